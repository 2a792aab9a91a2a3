// Host trees written to an image, loaded with the reader and extracted
// again come back byte for byte, every folder included.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "BuilderSupport.h"
#include "xdfs/Extraction.h"
#include "xdfs/ImageReader.h"
#include "xdfs/VolumeSource.h"

namespace zarn {
namespace {

using namespace test;

void MakeHostTree(const fs::path& root) {
  auto file = [&](const std::string& rel, size_t size, uint8_t seed) {
    fs::create_directories((root / rel).parent_path());
    WriteHostFile((root / rel).string(), Pattern(size, seed));
  };
  auto folder = [&](const std::string& rel) { fs::create_directories(root / rel); };
  file("My Documents/notes.txt", 1000, 1);
  file("My Documents/Café/Résumé.doc", 2049, 2);
  file("deep/a/b/c/d/leaf.bin", 4096, 3);
  folder("deep/a/b/c/d/empty at depth");
  folder("empty");
  folder("holder/inner empty");
  file("Readme", 10, 4);
  file("MiXeD/README", 20, 5);  // equal to a root name but for case
  file("MiXeD/é.txt", 1, 6);
  file("MiXeD/É.txt", 2, 7);
  file("€uro Ž/price€.txt", 33, 8);
  file("under_score/__init__", 0, 9);
  for (int i = 0; i < 150; ++i)  // a table of several sectors
    file("many/file-" + std::to_string(1000 + i) + "-with-a-longer-name.dat", size_t(i) * 37, uint8_t(i));
  file(std::string(255, 'n'), 5, 10);
  file("zero.bin", 0, 11);
  file("big.bin", 300000, 12);
  file("pieces.bin", 2 * 1048576 + 3, 14);  // across the 1 MiB copy pieces
  file("spaced  name", 7, 13);
}

struct TRoundTrip {
  const char* Name;
  bool WholeFolder;  // AddFolder instead of AddFolderContents
  bool OtherFileSystem;
};

void PrintTo(const TRoundTrip& c, std::ostream* os) { *os << c.Name; }

class RoundTripTest : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(RoundTripTest, ExtractedTreeEqualsTheSource) {
  if (GetParam().OtherFileSystem && !HaveRamDisk()) GTEST_SKIP() << kNoRamDisk;
  TSourceTree t;
  auto sources = GetParam().OtherFileSystem ? std::make_unique<TTempDir>(kRamDisk) : std::make_unique<TTempDir>();
  const fs::path src = sources->Path / "src";
  MakeHostTree(src);
  if (GetParam().WholeFolder)
    ASSERT_TRUE(t.Manager.AddFolder(src.string()));
  else
    ASSERT_TRUE(t.Manager.AddFolderContents(src.string()));
  EXPECT_TRUE(t.Manager.Skipped.empty());

  const auto run = WriteImage(t.Manager, t.ImagePath());
  ASSERT_TRUE(run.Result);
  EXPECT_EQ(run.Progress.size(), size_t(t.Manager.CountFiles()));

  TLoadedImage loaded;
  ASSERT_TRUE(LoadImageTree(t.ImagePath(), loaded));
  EXPECT_EQ(loaded.FileCount, t.Manager.CountFiles());
  EXPECT_EQ(loaded.FolderCount, t.Manager.Count() - t.Manager.CountFiles());

  const fs::path out = t.Work.Path / "out";
  fs::create_directory(out);
  TImageFileSource source(t.ImagePath());
  const auto report = ExtractTree(source, loaded, out.string(), 0);
  EXPECT_TRUE(report.IncompleteFiles.empty());
  EXPECT_TRUE(report.SkippedEntries.empty());
  if (GetParam().WholeFolder) {
    std::vector<std::string> topLevel;
    for (const auto& e : fs::directory_iterator(out)) topLevel.push_back(e.path().filename().string());
    EXPECT_EQ(topLevel, std::vector<std::string>{"src"});
    EXPECT_EQ(Snapshot(out / "src"), Snapshot(src));
  } else {
    EXPECT_EQ(Snapshot(out), Snapshot(src));
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, RoundTripTest,
                         ::testing::Values(TRoundTrip{"FolderContents", false, false},
                                           TRoundTrip{"WholeFolder", true, false},
                                           TRoundTrip{"FolderContentsFromRamDisk", false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every table and every file's data has sectors of its own, and together
// they fill the image from sector 33 to the tail without a gap.
TEST(RoundTripTest, TablesAndDataTileTheImage) {
  TSourceTree t;
  MakeHostTree(t.Work.Path / "src");
  ASSERT_TRUE(t.Manager.AddFolderContents(t.Work / "src"));
  ASSERT_TRUE(WriteImage(t.Manager, t.ImagePath()).Result);
  TLoadedImage loaded;
  ASSERT_TRUE(LoadImageTree(t.ImagePath(), loaded));
  const TWrittenImage image(t.ImagePath());

  std::vector<std::pair<int64_t, int64_t>> ranges;  // [first, end) sectors
  const auto vd = image.Descriptor();
  ranges.push_back({vd.RootSector, vd.RootSector + SectorCount(vd.RootSize)});
  for (const auto& e : loaded.Entries)
    if (e.Size != 0) ranges.push_back({e.SectorIn, e.SectorIn + SectorCount(e.Size)});
  std::sort(ranges.begin(), ranges.end());
  int64_t next = 33;
  for (const auto& [first, end] : ranges) {
    EXPECT_EQ(first, next) << "gap or overlap";
    next = end;
  }
  EXPECT_EQ(next, image.DataSectors());
}

}  // namespace
}  // namespace zarn

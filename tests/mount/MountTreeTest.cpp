// The tree a mount shows, built from a walked image.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "builder/ImageRewrite.h"
#include "mount/MountTree.h"
#include "support/Fixtures.h"
#include "support/TreeImage.h"
#include "xdfs/DiscReader.h"
#include "xdfs/Extraction.h"
#include "xdfs/ImageReader.h"
#include "xdfs/VolumeSource.h"

namespace {

using namespace zarn;
using namespace zarn::test;

TLoadedImage Load(const std::function<void(TImageFile&)>& write) {
  TTempDir dir;
  {
    TImageFile file(dir / "image");
    write(file);
  }
  TLoadedImage image;
  EXPECT_TRUE(LoadImageTree(dir / "image", image));
  return image;
}

TEST(MountTreeTest, HoldsWhatExtractionWouldCreate) {
  const TLoadedImage image = Load([](TImageFile& file) {
    TTreeWriter(file).Write({
        File("caf\xE9", Pattern(3)),
        File("a:b", Pattern(1)),  // unusable as a host name
        File("..", Pattern(1)),
        Folder("dir", {File("x", Pattern(5)), Folder("inner", {File("y")})}),
        File("dup", Pattern(7, 1)),
        File("dup", Pattern(8, 2)),
    });
  });
  const TMountTree tree(image);
  const int64_t cafe = tree.Find(TMountTree::kRoot, "caf\xC3\xA9");
  ASSERT_GE(cafe, 0);
  EXPECT_EQ(tree.Node(uint32_t(cafe)).Size, 3);
  EXPECT_EQ(tree.Find(TMountTree::kRoot, "a:b"), -1);
  EXPECT_EQ(tree.Find(TMountTree::kRoot, ".."), -1);
  const int64_t dup = tree.Find(TMountTree::kRoot, "dup");
  ASSERT_GE(dup, 0);
  EXPECT_EQ(tree.Node(uint32_t(dup)).Size, 7);  // the first of the two
  EXPECT_EQ(tree.Node(TMountTree::kRoot).KidCount, 3u);
  const int64_t dir = tree.Find(TMountTree::kRoot, "dir");
  ASSERT_GE(dir, 0);
  EXPECT_EQ(tree.Node(uint32_t(dir)).SubFolders, 1u);
  const int64_t inner = tree.Find(uint32_t(dir), "inner");
  ASSERT_GE(inner, 0);
  EXPECT_GE(tree.Find(uint32_t(inner), "y"), 0);
  EXPECT_EQ(tree.Find(uint32_t(inner), "x"), -1);
  EXPECT_EQ(tree.Node(uint32_t(tree.Find(uint32_t(inner), "y"))).Parent, uint32_t(inner));
}

// The image read one request at a time: files written on the walking thread.
class TOneThreadSource : public TImageFileSource {
 public:
  using TImageFileSource::TImageFileSource;
  bool CopiesConcurrently() const override { return false; }
};

// Two entries of one name in a folder: extraction, the mount and a rewrite
// all take the first and name the others.
TEST(RepeatedNamesTest, TheFirstIsTakenByExtractionTheMountAndTheRewriteAndTheOthersAreNamed) {
  TTempDir dir;
  const std::string path = dir / "image.iso";
  {
    TImageFile file(path);
    TTreeWriter(file).Write({
        File("dup", Pattern(7, 1)),
        File("dup", Pattern(8, 2)),
        Folder("same", {File("x", Pattern(3, 3))}),
        File("same", Pattern(4, 4)),
        Folder("d", {File("k", Pattern(5, 5)), Folder("k", {File("z")})}),
    });
  }
  TLoadedImage image;
  ASSERT_TRUE(LoadImageTree(path, image));

  // Extraction, on one thread and on several.
  for (const bool oneThread : {true, false}) {
    const std::string out = dir / (oneThread ? "one" : "several");
    std::filesystem::create_directory(out);
    std::unique_ptr<TVolumeSource> source;
    if (oneThread)
      source = std::make_unique<TOneThreadSource>(path);
    else
      source = std::make_unique<TImageFileSource>(path);
    const TExtractReport report = ExtractTree(*source, image, out, 0);
    EXPECT_EQ(ReadWholeFile(out + "/dup"), Pattern(7, 1));
    EXPECT_EQ(ReadWholeFile(out + "/same/x"), Pattern(3, 3));
    EXPECT_EQ(ReadWholeFile(out + "/d/k"), Pattern(5, 5));
    EXPECT_EQ(report.RefusedEntries, (std::vector<TRefusedEntry>{{out + "/dup", TRefusal::Repeated},
                                                                 {out + "/same", TRefusal::Repeated},
                                                                 {out + "/d/k", TRefusal::Repeated}}));
  }

  // The mount.
  const TMountTree tree(image);
  EXPECT_EQ(tree.Node(uint32_t(tree.Find(TMountTree::kRoot, "dup"))).Size, 7);
  EXPECT_TRUE(tree.Node(uint32_t(tree.Find(TMountTree::kRoot, "same"))).Folder);
  EXPECT_EQ(tree.Repeated(), (std::vector<std::string>{"/dup", "/same", "/d/k"}));

  // The rewrite.
  TFileManager manager;
  TImageRewrite rewrite(path, dir / "rewritten.iso");
  ASSERT_EQ(rewrite.Prepare(manager), TRewriteOutcome::Ready);
  std::vector<std::pair<std::string, TTextId>> leftOut;
  for (const auto& p : rewrite.LeftOut()) leftOut.emplace_back(p.Path, p.Reason);
  EXPECT_EQ(leftOut,
            (std::vector<std::pair<std::string, TTextId>>{
                {"/dup", SRewriteNameRepeated}, {"/same", SRewriteNameRepeated}, {"/d/k", SRewriteNameRepeated}}));
  TAdminZARN writer(manager);
  writer.DataSource = rewrite.DataSource();
  ASSERT_TRUE(writer.CrearZARN(dir / "rewritten.iso"));
  const std::string again = dir / "again";
  std::filesystem::create_directory(again);
  TLoadedImage rewritten;
  ASSERT_TRUE(LoadImageTree(dir / "rewritten.iso", rewritten));
  TImageFileSource source(dir / "rewritten.iso");
  EXPECT_TRUE(ExtractTree(source, rewritten, again, 0).Complete());
  EXPECT_EQ(ReadWholeFile(again + "/dup"), Pattern(7, 1));
  EXPECT_EQ(ReadWholeFile(again + "/same/x"), Pattern(3, 3));
  EXPECT_EQ(ReadWholeFile(again + "/d/k"), Pattern(5, 5));
}

TEST(MountTreeTest, AFolderWhoseTableWasWalkedBeforeIsEmpty) {
  const TLoadedImage image = Load([](TImageFile& file) {
    TTable root;
    root.Add({"loop", 33, 0, kFolder});
    TTable::Put32(root.Bytes.data() + 8, root.Size());
    file.WriteDescriptor(33, root.Size());
    file.WriteTable(33, root);
  });
  const TMountTree tree(image);
  const int64_t loop = tree.Find(TMountTree::kRoot, "loop");
  ASSERT_GE(loop, 0);
  EXPECT_TRUE(tree.Node(uint32_t(loop)).Folder);
  EXPECT_EQ(tree.Node(uint32_t(loop)).KidCount, 0u);
  EXPECT_EQ(tree.Size(), 2u);
}

// A disc in memory whose LBA 0 is byte 0 of `Bytes`.
class TMemoryDisc : public TSectorReader {
 public:
  bool ReadSectors(int64_t lba, int64_t count, void* buffer) override {
    for (int64_t s = lba; s < lba + count; ++s)
      if (Failing.count(s) || (s + 1) * kSector > int64_t(Bytes.size())) return false;
    std::memcpy(buffer, Bytes.data() + lba * kSector, size_t(count * kSector));
    return true;
  }
  int64_t SectorTotal() override { return int64_t(Bytes.size()) / kSector; }
  std::vector<uint8_t> Bytes;
  std::set<int64_t> Failing;
};

// Reads of a file's data at any offset, from an image file and from a disc:
// exactly the entry's bytes, short only where the medium ends.
TEST(ReadFileDataTest, ReadsAnyRangeOfAFilesData) {
  constexpr int64_t kDataSector = 40;  // volume sector of the file's data
  const auto data = Pattern(100000, 9);
  TTempDir dir;
  {
    TImageFile file(dir / "image");
    file.WriteSector(kDataSector, data);
  }
  TImageFileSource image(dir / "image");
  TMemoryDisc disc;
  disc.Bytes.resize(size_t(kDataSector * kSector), 0);
  disc.Bytes.insert(disc.Bytes.end(), data.begin(), data.end());
  disc.Bytes.resize(size_t(SectorCount(int64_t(disc.Bytes.size())) * kSector), 0);
  TDiscVolumeSource onDisc(disc, 32);

  struct TCase {
    int64_t Offset, Size;
  };
  const TCase cases[] = {{0, 10}, {1, 2047}, {2047, 2}, {2048, 2048}, {3000, 70000}, {99990, 10}, {0, 100000}};
  for (TVolumeSource* source : std::initializer_list<TVolumeSource*>{&image, &onDisc}) {
    for (const auto& c : cases) {
      std::vector<uint8_t> got(size_t(c.Size));
      ASSERT_EQ(source->ReadFileData(kDataSector, c.Offset, c.Size, got.data()), c.Size) << c.Offset;
      EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + c.Offset)) << c.Offset << "+" << c.Size;
    }
  }
  // The image file ends with the data; the disc ends at its last whole sector.
  std::vector<uint8_t> past(5000);
  EXPECT_EQ(image.ReadFileData(kDataSector, 99000, 5000, past.data()), 1000);
  EXPECT_EQ(onDisc.ReadFileData(kDataSector, 99000, 5000, past.data()),
            int64_t(disc.Bytes.size()) - (kDataSector * kSector + 99000));
  EXPECT_EQ(image.ReadFileData(kDataSector, 200000, 10, past.data()), 0);
}

TEST(ReadFileDataTest, AFailedDiscReadGivesNoBytes) {
  TMemoryDisc disc;
  disc.Bytes = Pattern(64 * kSector);
  disc.Failing = {50};
  int readErrors = 0;
  TDiscVolumeSource source(disc, 32, [&](const std::vector<int64_t>&) { ++readErrors; });
  std::vector<uint8_t> got(10 * kSector);
  EXPECT_EQ(source.ReadFileData(40, 0, 10 * kSector, got.data()), 10 * kSector);
  EXPECT_EQ(source.ReadFileData(45, 0, 10 * kSector, got.data()), -1);
  EXPECT_EQ(readErrors, 1);
}

}  // namespace

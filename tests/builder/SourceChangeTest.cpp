// Source files that change or vanish between being added and being written.
// Sources on a RAM disk make the writer copy through its buffer instead of
// in the kernel.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "BuilderSupport.h"

namespace zarn {
namespace {

using namespace test;

class SourceFiles {
 public:
  explicit SourceFiles(bool otherFileSystem)
      : Dir(otherFileSystem ? std::make_unique<TTempDir>(kRamDisk) : std::make_unique<TTempDir>()) {}
  std::string Add(TSourceTree& tree, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = *Dir / name;
    WriteHostFile(path, bytes);
    EXPECT_TRUE(tree.Manager.AddFile(path));
    return path;
  }
  std::unique_ptr<TTempDir> Dir;
};

struct TChange {
  const char* Name;
  size_t Recorded;
  size_t Now;
};

void PrintTo(const TChange& c, std::ostream* os) { *os << c.Name; }

class ChangedSizeTest : public ::testing::TestWithParam<std::tuple<TChange, bool>> {};

TEST_P(ChangedSizeTest, ImageHoldsTheRecordedLengthAndLaterDataStaysPut) {
  const auto [change, otherFileSystem] = GetParam();
  if (otherFileSystem && !HaveRamDisk()) GTEST_SKIP() << kNoRamDisk;
  TSourceTree t;
  SourceFiles sources(otherFileSystem);
  const std::string a = sources.Add(t, "a", Pattern(change.Recorded, 1));
  sources.Add(t, "b", Pattern(2500, 2));
  t.NewFolder("c");
  t.Enter("c");
  sources.Add(t, "d", Pattern(100, 3));
  WriteHostFile(a, Pattern(change.Now, 5));

  const auto run = WriteImage(t.Manager, t.ImagePath(), true);
  ASSERT_TRUE(run.Result);
  const size_t kept = std::min(change.Recorded, change.Now);
  EXPECT_NE(std::find(run.Messages.begin(), run.Messages.end(), "changed " + a + " to " + std::to_string(kept)),
            run.Messages.end());
  EXPECT_EQ(run.Messages.back(), "65216");

  const TWrittenImage image(t.ImagePath());
  const auto ra = image.Find("a");
  EXPECT_EQ(ra.SectorIn, 34u);
  EXPECT_EQ(ra.Size, uint32_t(change.Recorded));
  const uint32_t sectors = uint32_t(SectorCount(int64_t(change.Recorded)));
  // What the file holds now, cut or zero-filled, up to its last sector.
  auto expected = Pattern(change.Now, 5);
  expected.resize(sectors * kSector, 0);
  std::fill(expected.begin() + std::ptrdiff_t(kept), expected.end(), 0);
  EXPECT_EQ(image.Range(34 * kSector, sectors * kSector), expected);

  const auto rb = image.Find("b");
  EXPECT_EQ(rb.SectorIn, 34 + sectors);
  EXPECT_EQ(image.Data(rb), Pattern(2500, 2));
  EXPECT_EQ(image.Find("c").SectorIn, 36 + sectors);
  EXPECT_EQ(image.Data(image.Find("c/d")), Pattern(100, 3));
  EXPECT_EQ(image.DataSectors(), 38 + sectors);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedSizeTest,
    ::testing::Combine(::testing::Values(TChange{"Grew", 3000, 8000}, TChange{"Shrank", 5000, 1000},
                                         TChange{"Emptied", 5000, 0}, TChange{"GrewFromEmpty", 0, 100},
                                         TChange{"ShrankToASectorEdge", 4096, 2048},
                                         TChange{"GrewPastTheCopyBuffer", 70000, 200000},
                                         TChange{"ShrankAcrossTheCopyBuffer", 200000, 70000}),
                       ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).Name) + (std::get<1>(info.param) ? "_Buffered" : "");
    });

// A file deleted since it was read is one that shrank to nothing: named,
// zero-filled, and the rest is written where it was counted.
TEST(DeletedSourceTest, IsNamedAndZeroFilledAsAFileThatShrankToNothing) {
  TSourceTree t;
  SourceFiles sources(false);
  sources.Add(t, "a", Pattern(10));
  const std::string gone = sources.Add(t, "b", Pattern(3000, 2));
  sources.Add(t, "c", Pattern(10, 3));
  ASSERT_EQ(::unlink(gone.c_str()), 0);

  TAdminZARN writer(t.Manager);
  writer.TextSource = TestText;
  std::vector<std::string> notices;
  writer.AvisosZarn = [&](const std::string& m) { notices.push_back(m); };
  ASSERT_TRUE(writer.CrearZARN(t.ImagePath()));
  EXPECT_EQ(notices, std::vector<std::string>{"changed " + gone + " to 0"});
  const TWrittenImage image(t.ImagePath());
  EXPECT_EQ(image.Find("b").Size, 3000u);
  EXPECT_EQ(image.Data(image.Find("b")), std::vector<uint8_t>(3000, 0));
  EXPECT_EQ(image.Data(image.Find("c")), Pattern(10, 3));
}

// Of two files that turned into folders, the first in the image's order
// ends the run, with the progress of exactly the files before it.
TEST(UnreadableSourceTest, AmongManySmallFilesTheRunEndsAtTheFirstOneThatCannotBeRead) {
  TSourceTree t;
  SourceFiles sources(false);
  std::vector<std::string> names, paths;
  for (int i = 0; i < 400; ++i) {
    names.push_back("f" + std::to_string(1000 + i));
    paths.push_back(sources.Add(t, names.back(), Pattern(size_t((1000 + i) % 3000), 1)));
  }
  for (const int k : {300, 350}) {
    ASSERT_EQ(::unlink(paths[k].c_str()), 0);
    ASSERT_EQ(::mkdir(paths[k].c_str(), 0755), 0);
  }

  const auto run = WriteImage(t.Manager, t.ImagePath(), true, true);
  EXPECT_FALSE(run.Result);
  ASSERT_EQ(run.Errors.size(), 1u);
  EXPECT_EQ(run.Errors[0], "unreadable " + paths[300] + ": " + std::strerror(EISDIR));
  ASSERT_EQ(run.Progress.size(), 300u);
  for (size_t k = 0; k < run.Progress.size(); ++k) EXPECT_EQ(run.Progress[k], "65243" + names[k]);
  EXPECT_FALSE(fs::exists(t.ImagePath()));
}

// A run that ends early says that no image was written, and whether an
// earlier file of that name was kept.
TEST(AbortedRunTest, EndsSayingNoImageWasWrittenAndTheEarlierOneWasKept) {
  for (const bool earlier : {false, true}) {
    TSourceTree t;
    SourceFiles sources(false);
    const std::string folder = sources.Add(t, "a", Pattern(10));
    ASSERT_EQ(::unlink(folder.c_str()), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);  // no longer a file to read
    if (earlier) WriteHostFile(t.ImagePath(), Pattern(5));
    TAdminZARN writer(t.Manager);
    writer.TextSource = [](TTextId id) {
      return id == SNoImageKept ? std::string("kept %1") : id == SNoImageMade ? "not made %1" : std::to_string(int(id));
    };
    std::vector<std::string> notices;
    writer.AvisosZarn = [&](const std::string& m) { notices.push_back(m); };
    EXPECT_FALSE(writer.CrearZARN(t.ImagePath()));
    EXPECT_EQ(notices, std::vector<std::string>{(earlier ? "kept " : "not made ") + t.ImagePath()});
    if (earlier) {
      EXPECT_EQ(ReadWholeFile(t.ImagePath()), Pattern(5));
    }
  }
}

TEST(FailureChannelTest, EndingFailuresGoToTheErrorChannelWhenSet) {
  TSourceTree t;
  SourceFiles sources(false);
  const std::string gone = sources.Add(t, "gone", Pattern(10));
  ::unlink(gone.c_str());
  ::mkdir(gone.c_str(), 0755);
  const auto aborted = WriteImage(t.Manager, t.ImagePath(), true, true);
  EXPECT_FALSE(aborted.Result);
  ASSERT_EQ(aborted.Errors.size(), 1u);
  EXPECT_EQ(aborted.Errors[0].rfind("unreadable " + gone + ": ", 0), 0u);
  EXPECT_EQ(aborted.Messages.back(), std::to_string(int(SNoImageMade)));
  for (const auto& m : aborted.Messages) EXPECT_EQ(m.find("unreadable"), std::string::npos) << m;

  t.Manager.AddNewFolder("a:b");
  const auto refused = WriteImage(t.Manager, t.Work / "other.iso", true, true);
  EXPECT_FALSE(refused.Result);
  EXPECT_EQ(refused.Errors, std::vector<std::string>{"refused /a:b: 65312"});
  EXPECT_TRUE(refused.Messages.empty());
}

TEST(FailureChannelTest, NoticesGoToTheNoticeChannelWhenSet) {
  TSourceTree t;
  SourceFiles sources(false);
  const std::string grows = sources.Add(t, "grows", Pattern(10));
  WriteHostFile(grows, Pattern(20));
  TAdminZARN writer(t.Manager);
  writer.TextSource = TestText;
  std::vector<std::string> messages, notices;
  writer.MensajesZarn = [&](const std::string& m) { messages.push_back(m); };
  writer.AvisosZarn = [&](const std::string& m) { notices.push_back(m); };
  ASSERT_TRUE(writer.CrearZARN(t.ImagePath()));
  EXPECT_EQ(notices, std::vector<std::string>{"changed " + grows + " to 10"});
  for (const auto& m : messages) EXPECT_EQ(m.find("changed"), std::string::npos) << m;
}

}  // namespace
}  // namespace zarn

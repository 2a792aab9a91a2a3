// Source files that change or vanish between being added and being written.
// Sources on a RAM disk make the writer copy through its buffer instead of
// in the kernel.
#include <gtest/gtest.h>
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

TEST(DeletedSourceTest, AbortsNamingTheFile) {
  TSourceTree t;
  SourceFiles sources(false);
  sources.Add(t, "a", Pattern(10));
  const std::string gone = sources.Add(t, "b", Pattern(10));
  sources.Add(t, "c", Pattern(10));
  ASSERT_EQ(::unlink(gone.c_str()), 0);

  const auto run = WriteImage(t.Manager, t.ImagePath(), true);
  EXPECT_FALSE(run.Result);
  const std::string prefix = "unreadable " + gone + ": ";
  EXPECT_NE(std::find_if(run.Messages.begin(), run.Messages.end(),
                         [&](const std::string& m) { return m.rfind(prefix, 0) == 0 && m.size() > prefix.size(); }),
            run.Messages.end());
  ASSERT_FALSE(run.Messages.empty());
  EXPECT_EQ(run.Messages.back(), "65244");
  EXPECT_EQ(std::count(run.Messages.begin(), run.Messages.end(), "65216"), 0);
  EXPECT_EQ(run.Progress, std::vector<std::string>{"65243a"});
}

// Of two files gone, the first in the image's order ends the run, with the
// progress of exactly the files before it.
TEST(DeletedSourceTest, AmongManySmallFilesTheRunEndsAtTheFirstOneGone) {
  TSourceTree t;
  SourceFiles sources(false);
  std::vector<std::string> names, paths;
  for (int i = 0; i < 400; ++i) {
    names.push_back("f" + std::to_string(1000 + i));
    paths.push_back(sources.Add(t, names.back(), Pattern(size_t((1000 + i) % 3000), 1)));
  }
  ASSERT_EQ(::unlink(paths[300].c_str()), 0);
  ASSERT_EQ(::unlink(paths[350].c_str()), 0);

  const auto run = WriteImage(t.Manager, t.ImagePath(), true, true);
  EXPECT_FALSE(run.Result);
  ASSERT_EQ(run.Errors.size(), 1u);
  EXPECT_EQ(run.Errors[0], "unreadable " + paths[300] + ": " + std::strerror(ENOENT));
  ASSERT_EQ(run.Progress.size(), 300u);
  for (size_t k = 0; k < run.Progress.size(); ++k) EXPECT_EQ(run.Progress[k], "65243" + names[k]);
  EXPECT_FALSE(fs::exists(t.ImagePath()));
}

TEST(FailureChannelTest, EndingFailuresGoToTheErrorChannelWhenSet) {
  TSourceTree t;
  SourceFiles sources(false);
  const std::string gone = sources.Add(t, "gone", Pattern(10));
  ::unlink(gone.c_str());
  const auto aborted = WriteImage(t.Manager, t.ImagePath(), true, true);
  EXPECT_FALSE(aborted.Result);
  ASSERT_EQ(aborted.Errors.size(), 1u);
  EXPECT_EQ(aborted.Errors[0].rfind("unreadable " + gone + ": ", 0), 0u);
  EXPECT_EQ(aborted.Messages.back(), "65244");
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

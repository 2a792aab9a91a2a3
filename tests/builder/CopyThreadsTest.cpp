// Large files are copied on several threads, each stretch to its place in
// the image. Whatever the number of threads, the image, the progress and
// the messages must be those of one thread, also when a source changes
// size or the run is stopped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "BuilderSupport.h"
#include "builder/ImageForms.h"
#include "builder/ImageRewrite.h"
#include "xdfs/StopToken.h"

namespace zarn {
namespace {

using namespace test;

constexpr size_t kMiB = 1024 * 1024;

// What one run showed, for comparing runs on different numbers of threads.
struct TThreadedRun {
  bool Result = false;
  std::vector<uint8_t> Image;  // creation time blanked
  std::vector<std::string> Messages;
  std::vector<std::string> Progress;
  std::vector<std::pair<int64_t, int64_t>> Advance;
  bool Left = false;  // a file is at the image's name
};

std::vector<uint8_t> WithoutTime(std::vector<uint8_t> image) {
  if (image.size() > 33 * kSector) std::fill_n(image.begin() + 32 * kSector + kVdCreationTimeOffset, 8, 0);
  return image;
}

TThreadedRun WriteOn(TFileManager& manager, const std::string& image, int threads,
                     const std::function<void(TAdminZARN&)>& setUp = {}) {
  ::unlink(image.c_str());
  TAdminZARN writer(manager);
  writer.CopyThreads = threads;
  writer.TextSource = TestText;
  TThreadedRun run;
  writer.MensajesZarn = [&](const std::string& m) { run.Messages.push_back(m); };
  writer.ProgresoZarn = [&](const std::string& p) { run.Progress.push_back(p); };
  writer.AvanceZarn = [&](int64_t done, int64_t size) { run.Advance.emplace_back(done, size); };
  if (setUp) setUp(writer);
  run.Result = writer.CrearZARN(image);
  run.Left = ::access(image.c_str(), F_OK) == 0;
  if (run.Left) run.Image = WithoutTime(ReadWholeFile(image));
  return run;
}

void ExpectSameRun(const TThreadedRun& one, const TThreadedRun& many, int threads) {
  EXPECT_EQ(many.Result, one.Result) << threads << " threads";
  EXPECT_EQ(many.Left, one.Left) << threads << " threads";
  EXPECT_TRUE(many.Image == one.Image) << threads << " threads: the images differ";
  EXPECT_EQ(many.Messages, one.Messages) << threads << " threads";
  EXPECT_EQ(many.Progress, one.Progress) << threads << " threads";
  EXPECT_EQ(many.Advance, one.Advance) << threads << " threads";
}

// Sizes around the stretch (8 MiB), the piece (1 MiB) and the sector.
TEST(CopyThreadsTest, LargeFilesComeOutAsOnOneThreadWithTheSameProgress) {
  TSourceTree t;
  t.AddFile("a", Pattern(1000, 1));  // the next file starts mid-page
  t.AddFile("b16", Pattern(16 * kMiB, 2));
  t.AddFile("c16plus1", Pattern(16 * kMiB + 1, 3));
  t.AddFile("d25", Pattern(25 * kMiB - 1, 4));
  t.AddFile("e8", Pattern(8 * kMiB, 5));
  t.NewFolder("f");
  t.Enter("f");
  t.AddFile("g", Pattern(17 * kMiB + 2049, 6));
  const TThreadedRun one = WriteOn(t.Manager, t.ImagePath(), 1);
  ASSERT_TRUE(one.Result);
  const TWrittenImage image(t.ImagePath());
  EXPECT_EQ(image.Data(image.Find("d25")), Pattern(25 * kMiB - 1, 4));
  for (const int threads : {2, 3}) ExpectSameRun(one, WriteOn(t.Manager, t.ImagePath(), threads), threads);
}

// The blocks of a large file are allocated before it is copied: none may
// be left past the image's end, on any number of threads.
TEST(CopyThreadsTest, TheBlocksAllocatedAheadEndWithTheImage) {
  TSourceTree t;
  t.AddFile("a", Pattern(kMiB + 1, 1));
  t.AddFile("b", Pattern(16 * kMiB + 3, 2));
  t.AddFile("c", Pattern(3000, 3));
  for (const int threads : {1, 2}) {
    ASSERT_TRUE(WriteOn(t.Manager, t.ImagePath(), threads).Result);
    struct stat st {};
    ASSERT_EQ(::stat(t.ImagePath().c_str(), &st), 0);
    // One block more for the file system's own index of them.
    EXPECT_LE(int64_t(st.st_blocks) * 512, (int64_t(st.st_size) + 4095) / 4096 * 4096 + 4096)
        << threads << " threads: " << st.st_blocks << " blocks for " << st.st_size << " bytes";
  }
}

struct TLargeChange {
  const char* Name;
  size_t Recorded;
  size_t Now;
};

void PrintTo(const TLargeChange& c, std::ostream* os) { *os << c.Name; }

class CopyThreadsChangeTest : public ::testing::TestWithParam<TLargeChange> {};

// A file that changed between being read and being written: cut or
// zero-filled to the recorded length, the same notice.
TEST_P(CopyThreadsChangeTest, AChangedLargeFileIsCutOrFilledAsOnOneThread) {
  const TLargeChange change = GetParam();
  TSourceTree t;
  t.AddFile("a", Pattern(10, 1));
  t.AddFile("big", Pattern(change.Recorded, 2));
  t.AddFile("z", Pattern(3000, 3));
  WriteHostFile(t.Entry("big")->FullPath, Pattern(change.Now, 4));
  const TThreadedRun one = WriteOn(t.Manager, t.ImagePath(), 1);
  ASSERT_TRUE(one.Result);
  ASSERT_EQ(std::count_if(one.Messages.begin(), one.Messages.end(),
                          [](const std::string& m) { return m.rfind("changed ", 0) == 0; }),
            1);
  ExpectSameRun(one, WriteOn(t.Manager, t.ImagePath(), 2), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyThreadsChangeTest,
                         ::testing::Values(TLargeChange{"Grew", 17 * kMiB, 18 * kMiB},
                                           TLargeChange{"GrewByOneByte", 16 * kMiB, 16 * kMiB + 1},
                                           TLargeChange{"ShrankIntoAnEarlierStretch", 30 * kMiB, 9 * kMiB + 5},
                                           TLargeChange{"ShrankToAStretchEdge", 20 * kMiB, 16 * kMiB},
                                           TLargeChange{"Emptied", 20 * kMiB, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Stopped during a large file, by the writer's own flag or by the token a
// window's Stop or a signal sets: nothing is left at the image's name, and
// the progress until the stop is that of one thread.
TEST(CopyThreadsTest, AStopDuringALargeFileLeavesNoImage) {
  TSourceTree t;
  t.AddFile("big", Pattern(40 * kMiB, 1));
  for (const bool byToken : {false, true}) {
    TStopToken token;
    const auto stopAt16 = [&](TAdminZARN& writer) {
      writer.StopToken = &token;
      auto told = writer.AvanceZarn;
      writer.AvanceZarn = [&writer, &token, told, byToken](int64_t done, int64_t size) {
        told(done, size);
        if (done < int64_t(16 * kMiB)) return;
        if (byToken)
          token.Request();
        else
          writer.Stop = true;
      };
    };
    for (const int threads : {1, 2}) {
      token.Reset();
      const TThreadedRun run = WriteOn(t.Manager, t.ImagePath(), threads, stopAt16);
      EXPECT_FALSE(run.Result) << threads << (byToken ? " by token" : "");
      EXPECT_FALSE(run.Left) << threads << (byToken ? " by token" : "");
      EXPECT_TRUE(run.Progress.empty()) << threads;
      const std::vector<std::pair<int64_t, int64_t>> told{{int64_t(8 * kMiB), int64_t(40 * kMiB)},
                                                          {int64_t(16 * kMiB), int64_t(40 * kMiB)}};
      EXPECT_EQ(run.Advance, told) << threads << (byToken ? " by token" : "");
    }
  }
}

// A rewrite gives back the plain image on every number of threads, from the
// plain image itself (its large files spread over the threads) and from its
// CSO form (whose bytes come through their own reader, on the calling thread).
TEST(CopyThreadsTest, ARewriteOfALargeFileIsThePlainImageOnEveryNumberOfThreadsAndFromEveryForm) {
  TSourceTree t;
  t.AddFile("a", Pattern(1000, 1));
  t.AddFile("big", Pattern(24 * kMiB + 4097, 2));
  ASSERT_TRUE(WriteImage(t.Manager, t.ImagePath()).Result);
  const std::vector<uint8_t> plain = WithoutTime(ReadWholeFile(t.ImagePath()));
  TStopToken stop;
  TFormConversion conversion(t.ImagePath(), t.Work / "game.cso", false, stop);
  ASSERT_EQ(conversion.Run(), TConvertOutcome::Done);
  const std::string out = t.Work / "out.iso";
  for (const std::string& source : {t.ImagePath(), conversion.Written().back()}) {
    for (const int threads : {1, 2}) {
      TFileManager manager;
      TImageRewrite rewrite(source, out);
      ASSERT_EQ(rewrite.Prepare(manager), TRewriteOutcome::Ready);
      const TThreadedRun run = WriteOn(manager, out, threads, [&](TAdminZARN& writer) {
        writer.DataSource = rewrite.DataSource();
        writer.FormDataSource = rewrite.FormDataSource();
      });
      ASSERT_TRUE(run.Result) << source << ", " << threads << " threads";
      EXPECT_TRUE(run.Image == plain) << source << ", " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace zarn

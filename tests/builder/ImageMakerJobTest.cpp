// The image-making action that every front-end runs: one outcome with its
// lists, names escaped in its texts, and an earlier image left byte for byte
// as it was whenever no new image took its place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "builder/ImageMakerJob.h"
#include "support/Fixtures.h"
#include "xdfs/HostFile.h"

namespace zarn::test {
namespace {

namespace fs = std::filesystem;

std::string JobText(TTextId id) {
  switch (id) {
    case SNamesDifferInCase:
      return "case %1 %2";
    case SDestinationInSource:
      return "inside %1 %2";
    case SNotAnImage:
      return "no image";
    case SConsoleNamesRefused:
      return "console%1";
    case SLargerThanDisc:
      return "larger %1 %2";
    default:
      return std::to_string(int(id));
  }
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Read(const fs::path& path) {
  const auto bytes = ReadWholeFile(path.string());
  return std::string(bytes.begin(), bytes.end());
}

struct TJobCase {
  const char* Name;
  // Fills the source folder and names the image; returns the image path.
  std::function<fs::path(const fs::path& source, const fs::path& out)> Prepare;
  bool Rewrite = false;
  bool StopFirst = false;
  TOutcomeKind Kind;
  // In the problem text; no raw control character may be there.
  std::string Problem;
  size_t Skipped = 0;
};

void PrintTo(const TJobCase& c, std::ostream* os) { *os << c.Name; }

const TJobCase kCases[] = {
    {"PlainFolderIsDone",
     [](const fs::path& s, const fs::path& o) {
       Write(s / "a.txt", "a");
       return o / "new.iso";
     },
     false, false, TOutcomeKind::Done, "", 0},
    {"AFifoIsSkippedAndTheImageDiffers",
     [](const fs::path& s, const fs::path& o) {
       Write(s / "a.txt", "a");
       ::mkfifo((s / "fifo\x1b[2J\ny").c_str(), 0600);
       return o / "new.iso";
     },
     false, false, TOutcomeKind::DoneWithDifferences, "", 1},
    {"NamesThatDifferInCaseAreRefusedEscaped",
     [](const fs::path& s, const fs::path& o) {
       Write(s / "N\x1bx", "1");
       Write(s / "n\x1bx", "2");
       return o / "new.iso";
     },
     false, false, TOutcomeKind::Refused, "\\x1bx", 0},
    {"AnImageNameInsideTheFolderIsRefused",
     [](const fs::path& s, const fs::path&) {
       Write(s / "keep\n.txt", "not an image");
       return s / "keep\n.txt";
     },
     false, false, TOutcomeKind::Refused, "keep\\n.txt", 0},
    {"AFolderAsTheImageFailsWithItsEscapedPath",
     [](const fs::path& s, const fs::path& o) {
       Write(s / "a.txt", "a");
       fs::create_directory(o / "dir\x1b");
       return o / "dir\x1b";
     },
     false, false, TOutcomeKind::Failed, "dir\\x1b", 0},
    {"ANameTheConsoleCannotUseIsRefusedEscaped",
     [](const fs::path& s, const fs::path& o) {
       Write(s / "a\x1b[2J.txt", "a");
       return o / "new.iso";
     },
     false, false, TOutcomeKind::Refused, "a\\x1b[2J.txt", 0},
    {"AStopBeforeTheFirstPieceLeavesNothing",
     [](const fs::path& s, const fs::path& o) {
       Write(s / "a.txt", "a");
       return o / "new.iso";
     },
     false, true, TOutcomeKind::Stopped, "", 0},
    {"ARewriteOfNoImageIsRefused",
     [](const fs::path& s, const fs::path& o) {
       Write(s / "junk.iso", std::string(100000, 'j'));
       return o / "new.iso";
     },
     true, false, TOutcomeKind::Refused, "no image", 0},
};

class ImageMakerJobTest : public ::testing::TestWithParam<TJobCase> {};

TEST_P(ImageMakerJobTest, EndsWithOneOutcomeAndKeepsAnEarlierImageUnlessDone) {
  TTempDir dir;
  const fs::path source = dir.Path / "src", out = dir.Path / "out";
  fs::create_directories(source);
  fs::create_directories(out);
  const fs::path image = GetParam().Prepare(source, out);
  const bool earlier = !fs::exists(image);
  if (earlier) Write(image, "earlier image");
  const std::string before = fs::is_regular_file(image) ? Read(image) : std::string();

  std::unique_ptr<TImageMakerJob> job =
      GetParam().Rewrite ? TImageMakerJob::Rewriting((source / "junk.iso").string(), image.string(), JobText)
                         : std::make_unique<TImageMakerJob>(source.string(), image.string(), JobText);
  if (GetParam().StopFirst) job->RequestStop();
  const TActionOutcome outcome = job->Run();

  EXPECT_EQ(outcome.Kind, GetParam().Kind) << outcome.Problem;
  EXPECT_EQ(outcome.Skipped.size(), GetParam().Skipped);
  EXPECT_NE(outcome.Problem.find(GetParam().Problem), std::string::npos) << outcome.Problem;
  for (const char c : outcome.Problem)
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << outcome.Problem;
  if (fs::is_regular_file(image) && !outcome.Succeeded()) {
    EXPECT_EQ(Read(image), before);
  }
  if (outcome.Succeeded()) {
    EXPECT_GT(fs::file_size(image), fs::path::string_type::size_type(1 << 20));
  }
  // No temporary stays beside the image.
  for (const auto& entry : fs::directory_iterator(image.parent_path()))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageMakerJobTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TRecordingView : TActionView {
  void ProgressStart(int64_t total) override { Total = total; }
  void ProgressStep(const std::string& text) override { Steps.push_back(text); }
  void Message(const std::string& text) override { Messages.push_back(text); }
  void Notice(const std::string& text) override { Notices.push_back(text); }
  int64_t Total = -1;
  std::vector<std::string> Steps, Messages, Notices;
};

// A build refuses the names that would need escaping (the refusal cases
// above show them escaped); a rewrite keeps them and says so.
TEST(ImageMakerJobView, HearsTheFileCountAStepAFileAndTheMessages) {
  TTempDir dir;
  fs::create_directories(dir.Path / "src/sub");
  Write(dir.Path / "src/a.txt", "a");
  Write(dir.Path / "src/sub/b.txt", "b");
  Write(dir.Path / "src/sub/c.txt", "c");
  TRecordingView view;
  TImageMakerJob job((dir.Path / "src").string(), dir / "v.iso", JobText);
  job.UseView(view);
  const TActionOutcome outcome = job.Run();
  EXPECT_EQ(outcome.Kind, TOutcomeKind::Done) << outcome.Problem;
  EXPECT_EQ(view.Total, 3);
  ASSERT_EQ(view.Steps.size(), 3u);
  EXPECT_NE(view.Steps[1].find("b.txt"), std::string::npos) << view.Steps[1];
  EXPECT_FALSE(view.Messages.empty());
  EXPECT_TRUE(view.Notices.empty());
}

// An image larger than a disc is complete and the same as its folder: the
// run is done (status 0) and says so as a notice, which is shown also where
// messages are silenced.
TEST(ImageMakerJobView, AnImageLargerThanTheDiscIsDoneAndSaidAsANoticeWithBothSizes) {
  TTempDir dir;
  fs::create_directories(dir.Path / "src");
  Write(dir.Path / "src/a.txt", "a");
  TRecordingView view;
  TImageMakerJob job((dir.Path / "src").string(), dir / "big.iso", JobText);
  job.UseView(view);
  job.SetDiscCapacity(2048);
  const TActionOutcome outcome = job.Run();
  EXPECT_EQ(outcome.Kind, TOutcomeKind::Done) << outcome.Problem;
  EXPECT_EQ(ExitStatus(outcome.Kind), 0);
  EXPECT_TRUE(outcome.Problem.empty()) << outcome.Problem;
  EXPECT_TRUE(outcome.Differences.empty());
  const std::string size = std::to_string(fs::file_size(dir.Path / "big.iso"));
  EXPECT_EQ(view.Notices, std::vector<std::string>{"larger " + size + " 2048"});
}

// A job given no image name asks for it once, on the thread that runs it,
// before anything is written: no answer writes nothing, an answer is where
// the image goes, and a stop while the question is open writes nothing.
TEST(ImageMakerJobQuestions, AnImageNameNotGivenIsAskedForOnTheJobsThread) {
  struct TAnswers : TActionQuestions {
    std::string AskResultPath() override {
      ++Asked;
      AskedOn = std::this_thread::get_id();
      if (StopWhileAsked) Job->RequestStop();
      return Answer;
    }
    std::string Answer;
    bool StopWhileAsked = false;
    TImageMakerJob* Job = nullptr;
    int Asked = 0;
    std::thread::id AskedOn;
  };
  const struct {
    const char* Name;
    bool Answered, StopWhileAsked;
    TOutcomeKind Kind;
    bool Declined, Written;
  } cases[] = {{"NoAnswer", false, false, TOutcomeKind::Stopped, true, false},
               {"Answered", true, false, TOutcomeKind::Done, false, true},
               {"StoppedWhileAsked", true, true, TOutcomeKind::Stopped, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    fs::create_directories(dir.Path / "src");
    Write(dir.Path / "src/a.txt", "a");
    TFileManager tree;
    ASSERT_TRUE(tree.AddFile((dir.Path / "src/a.txt").string()));
    TImageMakerJob job(tree, std::string(), JobText);
    TAnswers answers;
    answers.Answer = c.Answered ? (dir.Path / "asked.iso").string() : std::string();
    answers.StopWhileAsked = c.StopWhileAsked;
    answers.Job = &job;
    job.UseQuestions(answers);
    TActionOutcome outcome;
    std::thread::id ranOn;
    std::thread worker([&] {
      ranOn = std::this_thread::get_id();
      outcome = job.Run();
    });
    worker.join();
    EXPECT_EQ(answers.Asked, 1);
    EXPECT_EQ(answers.AskedOn, ranOn);
    EXPECT_EQ(outcome.Kind, c.Kind) << outcome.Problem;
    EXPECT_EQ(job.NameDeclined(), c.Declined);
    EXPECT_EQ(fs::exists(dir.Path / "asked.iso"), c.Written);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path), fs::directory_iterator()), c.Written ? 2 : 1)
        << "nothing but the source folder and the image";
  }
}

TEST(FilledText, ReplacesEachPlaceholderOnceAndLeavesOneInsideAnArgument) {
  EXPECT_EQ(FilledText("%1 and %2", "a%2", "b"), "a%2 and b");
  EXPECT_EQ(FilledText("100% %3 %1", "x"), "100% %3 x");
}

TEST(ExceptionMessage, AHostFileErrorNamesItsEscapedPathAndReason) {
  const auto texts = [](TTextId id) {
    return id == SRefusedNotRegular ? std::string("no regular file") : std::string();
  };
  EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(EHostFileError("a\x1b\nb", ENOENT)), texts),
            "a\\x1b\\nb: No such file or directory");
  EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(EHostFileError("p", EINVAL, SRefusedNotRegular)), texts),
            "p: no regular file");
  EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(std::runtime_error("what")), texts), "what");
  // A reason with a value of its own (a form's part, a block).
  const auto withValue = [](TTextId id) {
    return id == SFormPartMissing ? std::string("part %1 missing") : std::string();
  };
  EXPECT_EQ(
      ExceptionMessage(std::make_exception_ptr(EHostFileError("g.2.cso", ENOENT, SFormPartMissing, "2")), withValue),
      "g.2.cso: part 2 missing");
}

}  // namespace
}  // namespace zarn::test

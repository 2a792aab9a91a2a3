// What an extraction met, as the one outcome the window and the terminal
// present: its kind decides the exit status, its lists keep every path.
#include <gtest/gtest.h>

#include <string>

#include "xdfs/Extraction.h"

namespace zarn {
namespace {

std::string Texts(TTextId id) { return "text " + std::to_string(int(id)); }

struct TOutcomeCase {
  const char* Name;
  TExtractReport Report;
  TOutcomeKind Kind;
  int Status;
};

void PrintTo(const TOutcomeCase& c, std::ostream* os) { *os << c.Name; }

// A report with only what `fill` sets.
template <typename F>
TExtractReport With(F fill) {
  TExtractReport r;
  fill(r);
  return r;
}

TExtractReport Stopped() {
  TExtractReport r;
  r.IncompleteFiles = {"out/cut"};
  r.Stopped = true;
  return r;
}

const TOutcomeCase kCases[] = {
    {"EverythingWritten", {}, TOutcomeKind::Done, 0},
    {"SkippedNamesAloneStillSucceed", With([](auto& r) { r.SkippedEntries = {"out/a:b"}; }), TOutcomeKind::Done, 0},
    {"AFileWrittenShortFails", With([](auto& r) { r.IncompleteFiles = {"out/short"}; }), TOutcomeKind::Failed, 1},
    {"AnUnreadableFolderFails", With([](auto& r) { r.UnreadableFolders = {"out/d"}; }), TOutcomeKind::Failed, 1},
    {"ARefusedEntryFails", With([](auto& r) {
       r.RefusedEntries = {{"out/link", TRefusal::Link}};
     }),
     TOutcomeKind::Failed, 1},
    {"AStopWinsOverWhatItCut", Stopped(), TOutcomeKind::Stopped, 1},
};

class ExtractionOutcomeTest : public ::testing::TestWithParam<TOutcomeCase> {};

TEST_P(ExtractionOutcomeTest, HasTheKindAndStatusAndKeepsEveryList) {
  const TExtractReport& report = GetParam().Report;
  const TActionOutcome outcome = ExtractionOutcome(report, Texts);
  EXPECT_EQ(outcome.Kind, GetParam().Kind);
  EXPECT_EQ(ExitStatus(outcome.Kind), GetParam().Status);
  EXPECT_EQ(outcome.Skipped.size(), report.SkippedEntries.size());
  EXPECT_EQ(outcome.Incomplete.size(), report.IncompleteFiles.size());
  EXPECT_EQ(outcome.UnreadableFolders.size(), report.UnreadableFolders.size());
  ASSERT_EQ(outcome.Refused.size(), report.RefusedEntries.size());
  for (size_t i = 0; i < outcome.Refused.size(); ++i) {
    EXPECT_EQ(outcome.Refused[i].Path, report.RefusedEntries[i].Path);
    EXPECT_EQ(outcome.Refused[i].Reason, Texts(RefusalText(report.RefusedEntries[i].Reason)));
  }
  EXPECT_EQ(outcome.Problem, report.Stopped ? Texts(SProcessAborted) : std::string());
}

INSTANTIATE_TEST_SUITE_P(Reports, ExtractionOutcomeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zarn

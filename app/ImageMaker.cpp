#include "app/ImageMaker.h"

#include <QCoreApplication>
#include <algorithm>

#include "app/TerminalReport.h"
#include "app/TextConsts.h"
#include "app/UserDialogs.h"

namespace zarn {

QString SkippedText(const std::vector<TSkippedPath>& skipped, size_t limit, TTextId heading) {
  std::vector<QString> lines;
  for (const auto& p : skipped) lines.push_back(EscapedText(p.Path) + ": " + QString::fromStdString(p.Reason));
  return ListText(heading, lines, limit);
}

std::vector<TOutcomeList> OutcomeLists(const TActionOutcome& outcome, TTextId skipped, TTextId incomplete) {
  std::vector<TOutcomeList> lists;
  auto add = [&](TTextId heading, const std::vector<TListedEntry>& entries) {
    if (entries.empty()) return;
    TOutcomeList& list = lists.emplace_back(TOutcomeList{heading, {}});
    for (const TListedEntry& e : entries)
      list.Lines.push_back(e.Reason.empty() ? EscapedText(e.Path)
                                            : EscapedText(e.Path) + ": " + QString::fromStdString(e.Reason));
  };
  add(skipped, outcome.Skipped);
  add(SRewriteLeftOut, outcome.LeftOut);
  add(SUnreadableFolders, outcome.UnreadableFolders);
  add(SRefusedEntries, outcome.Refused);
  add(incomplete, outcome.Incomplete);
  return lists;
}

namespace {

// Without a display: messages on standard output, the progress line on a
// terminal's standard error; the caller's signals set the stop token.
class TTerminalMakerView : public TActionView {
 public:
  explicit TTerminalMakerView(TTerminalReport& report) : Report(report) {}
  void ProgressStart(int64_t total) override { Files = total; }
  void ProgressStep(const std::string& text) override {
    ++Done;
    Report.Progress(QString("[%1/%2] %3").arg(Done).arg(Files).arg(QString::fromStdString(text)), Done == Files);
  }
  void Message(const std::string& text) override {
    Report.Tell(QString::fromStdString(text), TMessageIcon::Information);
  }
  // Shown also when messages are off, as errors are.
  void Notice(const std::string& text) override { Report.Warn(QString::fromStdString(text)); }

 private:
  TTerminalReport& Report;
  int64_t Files = 0, Done = 0;
};

TActionOutcome RunOnTerminal(TImageMakerJob& job, bool quiet, TStopToken* stop) {
  TTerminalReport report(!quiet);
  TTerminalMakerView view(report);
  job.UseView(view);
  TStopToken own;
  TStopToken& token = stop ? *stop : own;
  job.UseStopToken(token);
  // Signals stop the run when no one else catches them.
  std::optional<TSignalStop> onSignal;
  if (!stop) onSignal.emplace(token);
  const TActionOutcome outcome = job.Run();
  report.EndProgressLine();
  report.Present(outcome);
  return outcome;
}

}  // namespace

TProgressForms& ProgressForms() {
  static TProgressForms forms;
  return forms;
}

namespace {
// With the progress form where there are windows (the forms are loaded
// only with them) and a window calls or a desktop session runs.
bool ShowsForm(QWidget* caller) {
  const QCoreApplication* app = QCoreApplication::instance();
  return ProgressForms().Make && app && app->inherits("QApplication") && (caller || IsGraphicalSession());
}
}  // namespace

TActionOutcome LaunchImageMaker(const std::string& folder, const std::string& imageName, bool quiet, QWidget* caller,
                                TStopToken* stop, bool split) {
  if (ShowsForm(caller)) return ProgressForms().Make(folder, imageName, quiet, caller, stop, split);
  TImageMakerJob job(folder, imageName, AppTexts());
  job.SplitOutput = split;
  return RunOnTerminal(job, quiet, stop);
}

TActionOutcome LaunchImageRewrite(const std::string& source, const std::string& imageName, bool quiet, QWidget* caller,
                                  TStopToken* stop, bool split) {
  if (ShowsForm(caller)) return ProgressForms().Rewrite(source, imageName, quiet, caller, stop, split);
  const auto job = TImageMakerJob::Rewriting(source, imageName, AppTexts());
  job->SplitOutput = split;
  return RunOnTerminal(*job, quiet, stop);
}

}  // namespace zarn

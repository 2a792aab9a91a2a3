#include "app/TerminalReport.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "app/TextConsts.h"

namespace zarn {

TTerminalReport::TTerminalReport(bool showMessages)
    : FShowMessages(showMessages), FShowProgress(showMessages && ::isatty(STDERR_FILENO)) {}

void TTerminalReport::Progress(const QString& text, bool last) {
  if (!FShowProgress) return;
  const auto now = std::chrono::steady_clock::now();
  if (!last && FLineShown && now - FLastShown < std::chrono::milliseconds(100)) return;
  FLastShown = now;
  std::fprintf(stderr, "\r%s\033[K", text.toUtf8().constData());
  FLineShown = true;
}

void TTerminalReport::EndProgressLine() {
  if (!FLineShown) return;
  std::fputs("\r\033[K", stderr);
  FLineShown = false;
}

void TTerminalReport::Tell(const QString& text, TMessageIcon icon) {
  EndProgressLine();
  if (FShowMessages) Dialogs().Message(text, LoadResString(SCaptionZarn), icon);
}

void TTerminalReport::Always(const QString& text, TTextId caption, TMessageIcon icon) {
  EndProgressLine();
  if (FShowMessages)
    Dialogs().Message(text, LoadResString(caption), icon);
  else
    std::fprintf(stderr, "zarn: %s\n", text.toUtf8().constData());
}

void TTerminalReport::Warn(const QString& text) { Always(text, SCaptionZarn, TMessageIcon::Warning); }

void TTerminalReport::Error(const QString& text) { Always(text, SErrorCaption, TMessageIcon::Error); }

void TTerminalReport::WarnList(TTextId heading, const std::vector<QString>& lines) {
  if (lines.empty()) return;
  Warn(ListText(heading, lines, Dialogs().ShowsLongLists() ? 50 : 20));
}

int TTerminalReport::Present(const TActionOutcome& outcome, TTextId skipped, TTextId incomplete) {
  for (const TOutcomeList& list : OutcomeLists(outcome, skipped, incomplete)) WarnList(list.Heading, list.Lines);
  const QString problem = QString::fromStdString(outcome.Problem);
  switch (outcome.Kind) {
    case TOutcomeKind::Done:
    case TOutcomeKind::DoneWithDifferences:
      break;
    case TOutcomeKind::Refused:
      if (!problem.isEmpty()) Warn(problem);
      break;
    case TOutcomeKind::Failed:
      if (!problem.isEmpty()) Error(problem);
      break;
    case TOutcomeKind::Stopped:
      // As the writer says it: a message, on standard error with "-n".
      if (FShowMessages && !problem.isEmpty())
        Tell(problem, TMessageIcon::Information);
      else if (!FShowMessages)
        Warn(problem.isEmpty() ? LoadResString(SProcessAborted) : problem);
      break;
  }
  return ExitStatus(outcome.Kind);
}

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
std::atomic<TStopToken*> SignalledToken{nullptr};

void OnStopSignal(int) {
  if (TStopToken* token = SignalledToken.load()) token->Request();
}

}  // namespace

TSignalStop::TSignalStop(TStopToken& token) {
  SignalledToken = &token;
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // A write to a pipe whose reader went away then fails with EPIPE instead.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 4; ++i) ::sigaction(kStopSignals[i], &action, &FPrevious[i]);
}

TSignalStop::~TSignalStop() {
  for (int i = 0; i < 4; ++i) ::sigaction(kStopSignals[i], &FPrevious[i], nullptr);
  SignalledToken = nullptr;
}

}  // namespace zarn

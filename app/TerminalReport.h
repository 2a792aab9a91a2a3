// The terminal's side of every long action: the progress line, messages
// under the "-n" rule, the outcome's lists and exit status, and the
// signals that stop the action.
#pragma once

#include <QString>
#include <chrono>
#include <csignal>

#include "app/ImageMaker.h"
#include "app/UserDialogs.h"
#include "xdfs/ActionOutcome.h"
#include "xdfs/StopToken.h"
#include "xdfs/TextIds.h"

namespace zarn {

class TTerminalReport {
 public:
  // `showMessages` is false for "-n".
  explicit TTerminalReport(bool showMessages);
  ~TTerminalReport() { EndProgressLine(); }

  bool ShowsMessages() const { return FShowMessages; }
  // A person watches standard error and messages are on.
  bool ShowsProgress() const { return FShowProgress; }
  // Replaces the progress line; at most ten times a second unless `last`.
  void Progress(const QString& text, bool last = false);
  // A message written while the progress line stands would be glued to it.
  void EndProgressLine();

  // A message of the action: silenced by "-n".
  void Tell(const QString& text, TMessageIcon icon);
  // A refusal, or a difference: shown also with "-n", on standard error.
  void Warn(const QString& text);
  // An error that ends the action: always shown.
  void Error(const QString& text);
  // A heading with a list of paths (the first ones, and how many more),
  // as a warning.
  void WarnList(TTextId heading, const std::vector<QString>& lines);

  // Shows what the outcome met and how it ended; returns the exit status.
  int Present(const TActionOutcome& outcome, TTextId skipped = SSkippedSources, TTextId incomplete = SIncompleteFiles);

 private:
  // Shown with "-n" too: on standard error then.
  void Always(const QString& text, TTextId caption, TMessageIcon icon);
  bool FShowMessages;
  bool FShowProgress;
  bool FLineShown = false;
  std::chrono::steady_clock::time_point FLastShown;
};

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGPIPE set `token` instead
// of ending the process, so that the action stops at its next look,
// removes its temporary and says so. One at a time.
class TSignalStop {
 public:
  explicit TSignalStop(TStopToken& token);
  ~TSignalStop();
  TSignalStop(const TSignalStop&) = delete;
  TSignalStop& operator=(const TSignalStop&) = delete;

 private:
  struct sigaction FPrevious[4];
};

}  // namespace zarn

// The studio's creation job: writes the studio's tree on a worker thread
// while the window keeps painting; the name the image-making job asks for
// is asked on the UI thread. Progress reaches the studio's bar on the UI
// thread; the end is told through QThread::finished.
#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "xdfs/ActionOutcome.h"

namespace zarn {

class TForm5;
class TImageMakerJob;

class TProgresoCreacionISO : public QThread, private TActionView, private TActionQuestions {
 public:
  explicit TProgresoCreacionISO(TForm5& form);
  ~TProgresoCreacionISO() override;

  // From the UI thread, at any time.
  void RequestStop();
  // Ends a wait for the image name as if the dialog had been cancelled.
  void CancelQuestion() { Answer(QString()); }
  bool StopRequested() const { return FStopRequested; }

  // After the end: how the action ended; none when the save dialog was
  // cancelled and nothing was written.
  const std::optional<TActionOutcome>& Outcome() const { return FOutcome; }
  // It failed because a source file vanished or could not be read.
  bool SourceFailed() const { return FSourceFailed; }

 protected:
  void run() override;  // Execute

 private:
  void Answer(const QString& name);
  // StepProgress: one copied file, handed to the UI thread.
  void StepProgress();
  // The studio shows the files copied; what else the writer says comes
  // with the outcome.
  void ProgressStart(int64_t) override {}
  void ProgressStep(const std::string&) override { StepProgress(); }
  void Message(const std::string&) override {}
  void Notice(const std::string&) override {}
  std::string AskResultPath() override;

  TForm5& Form;
  std::atomic<bool> FStopRequested{false};
  std::mutex FMutex;
  std::condition_variable FAnswered;
  std::optional<QString> FImageName;
  TImageMakerJob* FJob = nullptr;
  // Copied files, and whether the UI thread has yet to show the count.
  std::atomic<int> FSteps{0};
  std::atomic<bool> FStepPending{false};
  std::optional<TActionOutcome> FOutcome;
  bool FSourceFailed = false;
};

}  // namespace zarn

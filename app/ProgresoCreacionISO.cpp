#include "app/ProgresoCreacionISO.h"

#include <QFile>
#include <QMetaObject>

#include "app/FormCreacionISO.h"
#include "app/ImageMaker.h"
#include "app/TextConsts.h"

namespace zarn {

TProgresoCreacionISO::TProgresoCreacionISO(TForm5& form) : QThread(&form), Form(form) {}

TProgresoCreacionISO::~TProgresoCreacionISO() {
  RequestStop();
  CancelQuestion();
  wait();
}

void TProgresoCreacionISO::RequestStop() {
  FStopRequested = true;
  std::lock_guard lock(FMutex);
  if (FJob) FJob->RequestStop();
}

void TProgresoCreacionISO::Answer(const QString& name) {
  {
    std::lock_guard lock(FMutex);
    if (FImageName) return;
    FImageName = name;
  }
  FAnswered.notify_all();
}

void TProgresoCreacionISO::StepProgress() {
  ++FSteps;
  if (FStepPending.exchange(true)) return;  // the UI thread has yet to show the last one
  QMetaObject::invokeMethod(
      &Form,
      [this] {
        FStepPending = false;
        Form.ShowProgress(FSteps);
      },
      Qt::QueuedConnection);
}

void TProgresoCreacionISO::run() {
  // The dialog belongs to the UI thread; the job waits for its answer.
  QMetaObject::invokeMethod(&Form, [this] { Answer(Form.AskImageName()); }, Qt::QueuedConnection);
  QString name;
  {
    std::unique_lock lock(FMutex);
    FAnswered.wait(lock, [this] { return FImageName.has_value(); });
    name = *FImageName;
  }
  if (name.isEmpty()) return;
  if (FStopRequested) {
    // Stopped before the writer began: nothing is touched.
    FOutcome = TOutcome::Stopped;
    return;
  }

  TImageMakerJob job(*Form.Manager, QFile::encodeName(name).toStdString(), AppTexts());
  job.OnProgress = [this](const std::string&) { StepProgress(); };
  {
    std::lock_guard lock(FMutex);
    FJob = &job;
    if (FStopRequested) job.RequestStop();
  }
  const TActionOutcome outcome = job.Run();
  {
    std::lock_guard lock(FMutex);
    FJob = nullptr;
  }
  FProblem = QString::fromStdString(outcome.Problem);
  switch (outcome.Kind) {
    case TOutcomeKind::Done:
    case TOutcomeKind::DoneWithDifferences:
      FOutcome = TOutcome::Completed;
      break;
    case TOutcomeKind::Stopped:
      FOutcome = TOutcome::Stopped;
      break;
    case TOutcomeKind::Refused:
      FOutcome = TOutcome::Refused;
      break;
    case TOutcomeKind::Failed:
      FOutcome = job.SourceFailed() ? TOutcome::Aborted : TOutcome::Failed;
      break;
  }
}

}  // namespace zarn

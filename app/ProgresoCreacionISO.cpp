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

// The job asks on its own thread; the dialog belongs to the UI thread, and
// the job waits for its answer.
std::string TProgresoCreacionISO::AskResultPath() {
  QMetaObject::invokeMethod(
      &Form, [this] { Answer(Form.AskImageName()); }, Qt::QueuedConnection);
  std::unique_lock lock(FMutex);
  FAnswered.wait(lock, [this] { return FImageName.has_value(); });
  return QFile::encodeName(*FImageName).toStdString();
}

void TProgresoCreacionISO::run() {
  TImageMakerJob job(*Form.Manager, std::string(), AppTexts());
  job.UseView(*this);
  job.UseQuestions(*this);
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
  // The save dialog cancelled: nothing was written, nothing is told.
  if (job.NameDeclined()) return;
  FSourceFailed = outcome.Kind == TOutcomeKind::Failed && job.SourceFailed();
  FOutcome = outcome;
}

}  // namespace zarn

#include "app/ProgresoCreacionISO.h"

#include <QFile>
#include <QMetaObject>

#include "app/FormCreacionISO.h"
#include "app/ImageMaker.h"
#include "app/TextConsts.h"
#include "xdfs/HostFile.h"

namespace zarn {

std::atomic<bool> CreationDone{false};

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
  CreationDone = false;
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
    CreationDone = true;
    return;
  }

  TImageMakerJob job(*Form.Manager, QFile::encodeName(name).toStdString());
  job.OnProgress = [this](const std::string&) { StepProgress(); };
  job.OnFailure = [this](const std::string& message) { FProblem = QString::fromStdString(message); };
  {
    std::lock_guard lock(FMutex);
    FJob = &job;
    if (FStopRequested) job.RequestStop();
  }
  bool completed = false;
  try {
    completed = job.Run();
  } catch (const EHostFileError& e) {
    FOutcome = TOutcome::Failed;
    FProblem = QString::fromStdString(e.Describe());
  } catch (const std::exception& e) {
    FOutcome = TOutcome::Failed;
    FProblem = QString::fromUtf8(e.what());
  }
  {
    std::lock_guard lock(FMutex);
    FJob = nullptr;
  }
  if (FOutcome == TOutcome::Failed) return;
  CreationDone = true;
  if (completed)
    FOutcome = TOutcome::Completed;
  else if (FStopRequested)
    FOutcome = TOutcome::Stopped;
  else if (job.Stopped())
    FOutcome = TOutcome::Aborted;
  else
    FOutcome = TOutcome::Refused;
}

}  // namespace zarn

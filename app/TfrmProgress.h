// The progress form "Make Zarn": builds an image of ImageSourceFolder (or
// rewrites an image file) on a worker thread, showing the writer's
// messages, a bar that moves once per file and the time taken; "Stop"
// stops the writer.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <thread>

#include "xdfs/ActionOutcome.h"
#include "xdfs/StopToken.h"

namespace Ui {
class TfrmProgress;
}

namespace zarn {

class TImageMakerJob;

class TfrmProgress : public QDialog, private TActionView {
  Q_OBJECT

 public:
  explicit TfrmProgress(QWidget* owner = nullptr);
  ~TfrmProgress() override;

  // The file name preset in the save dialog; asked for when empty.
  QString SaveDialogFileName;
  // The folder the image is made of.
  QString ImageSourceFolder;
  // Set for a rewrite: the image file whose tree is written anew, instead
  // of ImageSourceFolder.
  QString RewriteSource;
  // Write the image in parts, as --split asks.
  bool SplitOutput = false;
  // The token the run looks at besides "Stop" (the terminal's signals);
  // not owned.
  TStopToken* StopToken = nullptr;
  QWidget* CallerForm = nullptr;
  // True once the image was completed.
  bool Completed() const { return FOutcome.Succeeded() && FEnded; }
  // How the run ended, once it has.
  const TActionOutcome& Outcome() const { return FOutcome; }
  bool Running() const { return FWorker.joinable(); }
  // True once the run has ended, completed or not; "Stop" is then "Close".
  bool Ended() const { return FEnded; }
  // Closes the form by itself when the run ends.
  bool CloseWhenDone = false;

 public slots:
  // Escape: while the writer runs, the same as "Stop".
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // What the writer tells, shown in the form.
  void ProgressStart(int64_t total) override;
  void ProgressStep(const std::string& text) override;
  void Message(const std::string& text) override;
  void Notice(const std::string& text) override;
  template <class F>
  void OnGui(F function);
  void FormShow();
  void Button1Click();
  // Escape and closing while the image is written ask first, as the
  // studio does: a stop throws away all the work done so far.
  void AskToStop();
  void Finished();
  void ShowTime();
  // Appends a line; one equal to the last becomes a count on that line.
  void AddLine(const QString& line);

  std::unique_ptr<Ui::TfrmProgress> ui;
  std::unique_ptr<TImageMakerJob> FJob;
  std::thread FWorker;
  QElapsedTimer FElapsed;
  QTimer FClock;
  bool FStarted = false;
  bool FEnded = false;
  QString FImageName;
  QString FLastLine;
  int FRepeats = 0;
  TActionOutcome FOutcome = [] {
    TActionOutcome stopped;
    stopped.Kind = TOutcomeKind::Stopped;
    return stopped;
  }();
  bool FStopRequested = false;
};

}  // namespace zarn

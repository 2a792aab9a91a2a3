#include "app/TfrmProgress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <climits>

#include "app/ImageMaker.h"
#include "app/TextConsts.h"
#include "app/UserDialogs.h"
#include "ui_TfrmProgress.h"

namespace zarn {

TfrmProgress::TfrmProgress(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmProgress>()) {
  ui->setupUi(this);
  // How far a long build is, in figures as well as by the bar.
  ui->ProgressBar1->setTextVisible(true);
  ui->ProgressBar1->setFormat(QStringLiteral("%p%"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  connect(ui->Button1, &QPushButton::clicked, this, &TfrmProgress::Button1Click);
  connect(&FClock, &QTimer::timeout, this, &TfrmProgress::ShowTime);
}

TfrmProgress::~TfrmProgress() {
  if (FJob) FJob->RequestStop();
  if (FWorker.joinable()) FWorker.join();
}

void TfrmProgress::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    ui->retranslateUi(this);
    if (FEnded) ui->Button1->setText(QCoreApplication::translate("TfrmProgress", "Close"));
  }
  QDialog::changeEvent(event);
}

void TfrmProgress::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  if (!FStarted) {
    FStarted = true;
    // After the form has painted.
    QTimer::singleShot(0, this, &TfrmProgress::FormShow);
  }
}

void TfrmProgress::FormShow() {
  QString name = SaveDialogFileName;
  if (name.isEmpty()) {
    name = Dialogs().SaveFileName(this, windowTitle(), "ISO XBOX (*.iso *.zarn)", "iso");
    if (name.isEmpty()) {
      FEnded = true;
      close();
      return;
    }
  }
  FImageName = name;
  FJob = RewriteSource.isEmpty()
             ? std::make_unique<TImageMakerJob>(ImageSourceFolder.toStdString(), name.toStdString(), AppTexts())
             : TImageMakerJob::Rewriting(RewriteSource.toStdString(), name.toStdString(), AppTexts());
  FJob->SplitOutput = SplitOutput;
  if (StopToken) FJob->UseStopToken(*StopToken);
  if (FStopRequested) FJob->RequestStop();  // "Stop" pressed before the start
  FJob->UseView(*this);
  FElapsed.start();
  FClock.start(1000);
  FWorker = std::thread([this] {
    TActionOutcome outcome = FJob->Run();
    OnGui([this, outcome = std::move(outcome)] {
      FOutcome = outcome;
      Finished();
    });
  });
}

// The writer tells on its own thread; the form is updated on its own.
template <class F>
void TfrmProgress::OnGui(F function) {
  QMetaObject::invokeMethod(this, std::move(function), Qt::QueuedConnection);
}

void TfrmProgress::ProgressStart(int64_t total) {
  OnGui([this, total] { ui->ProgressBar1->setRange(0, int(std::clamp<int64_t>(total, 1, INT_MAX))); });
}

void TfrmProgress::ProgressStep(const std::string&) {
  OnGui([this] { ui->ProgressBar1->setValue(ui->ProgressBar1->value() + 1); });
}

void TfrmProgress::Message(const std::string& text) {
  OnGui([this, line = QString::fromStdString(text)] { AddLine(line); });
}

void TfrmProgress::Notice(const std::string& text) { Message(text); }

void TfrmProgress::Button1Click() {
  if (FEnded) {
    close();
    return;
  }
  FStopRequested = true;
  if (FJob) FJob->RequestStop();
}

void TfrmProgress::AskToStop() {
  if (Dialogs().Ask(this, LoadResString(SStopSavingQuestion), LoadResString(SCaptionZarn)) && !FEnded) Button1Click();
}

void TfrmProgress::reject() {
  if (FStarted && !FEnded) {
    AskToStop();
    return;
  }
  QDialog::reject();
}

void TfrmProgress::Finished() {
  FWorker.join();
  Dialogs().EndQuestions(this);
  FClock.stop();
  ShowTime();
  ui->Label2->setVisible(true);
  FEnded = true;
  ui->Button1->setText(QCoreApplication::translate("TfrmProgress", "Close"));
  for (const TOutcomeList& list : OutcomeLists(FOutcome))
    ui->Memo1->appendPlainText(ListText(list.Heading, list.Lines, SIZE_MAX));
  const QString problem = QString::fromStdString(FOutcome.Problem);
  if (FOutcome.Succeeded()) {
    ui->ProgressBar1->setValue(ui->ProgressBar1->maximum());
    AddLine(LoadResString(SImageWritten)
                .arg(EscapedText(FImageName.toStdString()), QLocale().toString(QFileInfo(FImageName).size())));
  } else if (!problem.isEmpty()) {
    AddLine(problem);
    if (FOutcome.Kind == TOutcomeKind::Failed)
      Dialogs().Message(problem, LoadResString(SErrorCaption), TMessageIcon::Error, this);
  }
  if (CloseWhenDone) close();
}

void TfrmProgress::AddLine(const QString& line) {
  if (line != FLastLine || FRepeats == 0) {
    FLastLine = line;
    FRepeats = 1;
    ui->Memo1->appendPlainText(line);
    return;
  }
  ++FRepeats;
  QTextCursor cursor(ui->Memo1->document()->lastBlock());
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(LoadResString(SRepeatedLine).arg(line.trimmed()).arg(FRepeats));
}

void TfrmProgress::ShowTime() {
  const qint64 seconds = FElapsed.isValid() ? FElapsed.elapsed() / 1000 : 0;
  ui->Label3->setText(ClockText(seconds));
}

void TfrmProgress::closeEvent(QCloseEvent* event) {
  // Closing while the writer runs asks to stop: the form stays to say how
  // the run ended.
  if (FStarted && !FEnded) {
    AskToStop();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace zarn

#include "app/UserDialogs.h"

#include "app/DesktopOpen.h"
#include "app/TextConsts.h"
#include "drive/DriveMessages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QPushButton>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

namespace zarn {

namespace {
std::unique_ptr<TUserDialogs>& Current() {
  static std::unique_ptr<TUserDialogs> dialogs = std::make_unique<TTerminalDialogs>();
  return dialogs;
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}
}  // namespace

namespace {
QMessageBox::Icon BoxIcon(TMessageIcon icon) {
  return icon == TMessageIcon::Information ? QMessageBox::Information
         : icon == TMessageIcon::Warning   ? QMessageBox::Warning
         : icon == TMessageIcon::Error     ? QMessageBox::Critical
                                           : QMessageBox::NoIcon;
}
}  // namespace

void TQtDialogs::Message(const QString& text, const QString& caption, TMessageIcon icon, QWidget* owner) {
  QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, owner);
  box.exec();
}

bool TQtDialogs::MessageWithChoice(const QString& text, const QString& caption, TMessageIcon icon, QWidget* owner,
                                   const QString& choice) {
  QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, owner);
  const QAbstractButton* chosen = box.addButton(choice, QMessageBox::ActionRole);
  box.exec();
  return box.clickedButton() == chosen;
}

bool TQtDialogs::HasProgramChooser() const { return DesktopHasProgramChooser(); }

bool TQtDialogs::ChooseProgramFor(const QString& path) { return ChooseDesktopProgram(path); }

QString TQtDialogs::SaveFileName(QWidget* owner, const QString& caption, const QString& filter, const QString& suffix) {
  return SaveFileNameIn(owner, caption, filter, suffix, QString());
}

QString TQtDialogs::SaveFileNameIn(QWidget* owner, const QString& caption, const QString& filter, const QString& suffix,
                                   const QString& folder) {
  QFileDialog dialog(owner, caption, folder, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

QString TQtDialogs::OpenFileName(QWidget* owner, const QString& caption, const QString& filter, const QString& folder) {
  return OpenFileName(owner, caption, filter, folder, QString());
}

QString TQtDialogs::OpenFileName(QWidget* owner, const QString& caption, const QString& filter, const QString& folder,
                                 const QString& suffix) {
  QFileDialog dialog(owner, caption, folder, filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

QStringList TQtDialogs::OpenFileNames(QWidget* owner, const QString& caption, const QString& filter,
                                      const QString& folder) {
  QFileDialog dialog(owner, caption, folder, filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

bool TQtDialogs::AskText(QWidget* owner, const QString& caption, const QString& prompt, QString& text) {
  bool ok = false;
  const QString typed = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, text, &ok);
  if (ok) text = typed;
  return ok;
}

bool TQtDialogs::Ask(QWidget* owner, const QString& text, const QString& caption) {
  return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void TQtDialogs::EndQuestions(QWidget* owner) {
  if (!owner) return;
  for (QMessageBox* box : owner->findChildren<QMessageBox*>(Qt::FindDirectChildrenOnly))
    if (box->isVisible() && box->standardButtons().testFlag(QMessageBox::No)) box->done(QMessageBox::No);
}

QString TQtDialogs::PickFolder(QWidget* owner, const QString& title) { return PickFolderIn(owner, title, QString()); }

QString TQtDialogs::PickFolderIn(QWidget* owner, const QString& title, const QString& folder) {
  QFileDialog dialog(owner, title, folder);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

bool TQtDialogs::OpenWithDesktop(const QString& path) { return OpenWithDesktopProgram(QUrl::fromLocalFile(path)); }

bool TQtDialogs::OpenWebAddress(const QString& address) { return OpenWithDesktopProgram(QUrl(address)); }

void TTerminalDialogs::Message(const QString& text, const QString&, TMessageIcon icon, QWidget*) {
  const QByteArray bytes = text.toUtf8();
  if (icon == TMessageIcon::Information) {
    std::fprintf(stdout, "%s\n", bytes.constData());
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "zarn: %s\n", bytes.constData());
  }
}

namespace {
bool DisplayForgotten = false;
}

bool DisplayUsable() { return !DisplayForgotten; }
void ForgetDisplay() { DisplayForgotten = true; }

bool IsGraphicalSession() {
  if (DisplayForgotten || (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY"))) return false;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0))
    return false;
  return true;
}

void InstallDriveMessageHook(std::function<bool()> shown) {
  SetDriveMessageHook([shown = std::move(shown)](const std::string& text, const std::string& caption,
                                                 TDriveMessageIcon icon) {
    if (shown && !shown()) return;
    // A box belongs to the UI thread; a worker waits until it is answered.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
      QMetaObject::invokeMethod(
          app, [&] { Dialogs().Message(DriveText(text), DriveText(caption), MessageIconOf(icon)); },
          Qt::BlockingQueuedConnection);
      return;
    }
    Dialogs().Message(DriveText(text), DriveText(caption), MessageIconOf(icon));
  });
}

void RunOnWorkerThread(QWidget* owner, const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::exception_ptr error;
  QEventLoop loop;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
    // Wakes the loop below, and ends a question to stop that is still open.
    QMetaObject::invokeMethod(owner, [owner] { Dialogs().EndQuestions(owner); }, Qt::QueuedConnection);
  });
  while (!done) loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  worker.join();
  // The last steps queued.
  QCoreApplication::processEvents();
  if (error) std::rethrow_exception(error);
}

TMessageIcon MessageIconOf(TDriveMessageIcon icon) {
  switch (icon) {
    case TDriveMessageIcon::Information:
      return TMessageIcon::Information;
    case TDriveMessageIcon::Warning:
      return TMessageIcon::Warning;
    case TDriveMessageIcon::Error:
      return TMessageIcon::Error;
    case TDriveMessageIcon::None:
      break;
  }
  return TMessageIcon::None;
}

TUserDialogs& Dialogs() { return *Current(); }

void SetDialogs(std::unique_ptr<TUserDialogs> dialogs) { Current() = std::move(dialogs); }

}  // namespace zarn

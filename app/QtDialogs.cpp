// The dialogs of the windows (message boxes, Qt's file dialogs) and running work beside a window.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QUrl>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "app/DesktopOpen.h"
#include "app/TextConsts.h"
#include "app/UserDialogs.h"

namespace zarn {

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
    QMetaObject::invokeMethod(
        owner, [owner] { Dialogs().EndQuestions(owner); }, Qt::QueuedConnection);
  });
  while (!done) loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  worker.join();
  // The last steps queued.
  QCoreApplication::processEvents();
  if (error) std::rethrow_exception(error);
}

}  // namespace zarn

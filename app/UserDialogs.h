// The one way the program asks or tells the user something. Windows and
// commands go through it, so tests can answer and see what was shown.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "drive/DriveMessages.h"

class QWidget;

namespace zarn {

enum class TMessageIcon { None, Information, Warning, Error };

class TUserDialogs {
 public:
  virtual ~TUserDialogs() = default;
  virtual void Message(const QString& text, const QString& caption, TMessageIcon icon, QWidget* owner = nullptr) = 0;
  // A file name to save to, or empty when the user cancelled. `suffix` is
  // added to a name typed without one.
  virtual QString SaveFileName(QWidget* owner, const QString& caption, const QString& filter,
                               const QString& suffix) = 0;
  // An existing file to open, or empty when the user cancelled.
  virtual QString OpenFileName(QWidget* owner, const QString& caption, const QString& filter,
                               const QString& folder) = 0;
  // Existing files to open, none when the user cancelled. Where nobody can
  // be asked (the terminal), the questions below answer as if cancelled.
  virtual QStringList OpenFileNames(QWidget* /*owner*/, const QString& /*caption*/, const QString& /*filter*/,
                                    const QString& /*folder*/) {
    return {};
  }
  // A folder chosen by the user, or empty when cancelled.
  virtual QString PickFolder(QWidget* owner, const QString& title) = 0;
  // A line of text the user typed into `text` (shown first); false when cancelled.
  virtual bool AskText(QWidget* /*owner*/, const QString& /*caption*/, const QString& /*prompt*/, QString& /*text*/) {
    return false;
  }
  // A yes-or-no question; true for yes.
  virtual bool Ask(QWidget* /*owner*/, const QString& /*text*/, const QString& /*caption*/) { return false; }
  // Answers "no" to the questions open over `owner`: the work they ask
  // about has ended meanwhile.
  virtual void EndQuestions(QWidget* /*owner*/) {}
  // The same, starting in `folder`.
  virtual QString SaveFileNameIn(QWidget* owner, const QString& caption, const QString& filter, const QString& suffix,
                                 const QString& folder) {
    (void)folder;
    return SaveFileName(owner, caption, filter, suffix);
  }
  virtual QString PickFolderIn(QWidget* owner, const QString& title, const QString& folder) {
    (void)folder;
    return PickFolder(owner, title);
  }
  // Asks the desktop to open a file with the program it associates with
  // the file's type; false when no program could be started.
  virtual bool OpenWithDesktop(const QString& path) = 0;
  // A box with one more button than OK, `choice`; true when it was pressed.
  virtual bool MessageWithChoice(const QString& text, const QString& caption, TMessageIcon icon, QWidget* owner,
                                 const QString& /*choice*/) {
    Message(text, caption, icon, owner);
    return false;
  }
  // The desktop's "Open With" chooser for a file, where it has one.
  virtual bool HasProgramChooser() const { return false; }
  virtual bool ChooseProgramFor(const QString& /*path*/) { return false; }
  // Asks the desktop's browser to open a web address; false when none
  // could be started.
  virtual bool OpenWebAddress(const QString&) { return true; }
  // As OpenFileName; `suffix` is added to a name typed without one.
  virtual QString OpenFileName(QWidget* owner, const QString& caption, const QString& filter, const QString& folder,
                               const QString& suffix) {
    (void)suffix;
    return OpenFileName(owner, caption, filter, folder);
  }
  // False where a long text would not fit (a box), so lists are cut short.
  virtual bool ShowsLongLists() const { return false; }
};

// Message boxes.
class TQtDialogs : public TUserDialogs {
 public:
  void Message(const QString& text, const QString& caption, TMessageIcon icon, QWidget* owner) override;
  QString SaveFileName(QWidget* owner, const QString& caption, const QString& filter, const QString& suffix) override;
  QString OpenFileName(QWidget* owner, const QString& caption, const QString& filter, const QString& folder) override;
  QStringList OpenFileNames(QWidget* owner, const QString& caption, const QString& filter,
                            const QString& folder) override;
  QString OpenFileName(QWidget* owner, const QString& caption, const QString& filter, const QString& folder,
                       const QString& suffix) override;
  QString PickFolder(QWidget* owner, const QString& title) override;
  bool AskText(QWidget* owner, const QString& caption, const QString& prompt, QString& text) override;
  bool Ask(QWidget* owner, const QString& text, const QString& caption) override;
  void EndQuestions(QWidget* owner) override;
  QString SaveFileNameIn(QWidget* owner, const QString& caption, const QString& filter, const QString& suffix,
                         const QString& folder) override;
  QString PickFolderIn(QWidget* owner, const QString& title, const QString& folder) override;
  bool OpenWithDesktop(const QString& path) override;
  bool OpenWebAddress(const QString& address) override;
  bool MessageWithChoice(const QString& text, const QString& caption, TMessageIcon icon, QWidget* owner,
                         const QString& choice) override;
  bool HasProgramChooser() const override;
  bool ChooseProgramFor(const QString& path) override;
};

// The terminal, for runs without a graphical session: information on
// standard output, warnings and errors on standard error.
class TTerminalDialogs : public TUserDialogs {
 public:
  void Message(const QString& text, const QString& caption, TMessageIcon icon, QWidget* owner) override;
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString PickFolder(QWidget*, const QString&) override { return {}; }
  bool OpenWithDesktop(const QString&) override { return false; }
  bool ShowsLongLists() const override { return true; }
};

// True when windows can be shown: a display is named and Qt is not told to
// use a platform without one. Decided before any window object exists.
bool IsGraphicalSession();
// False once the window system was found unreachable: the run goes on as
// on a terminal.
bool DisplayUsable();
void ForgetDisplay();

// Shows the drive layer's boxes through Dialogs(), while `shown` (when
// given) says so.
void InstallDriveMessageHook(std::function<bool()> shown = {});

// Runs `work` on a thread of its own while `owner`'s window keeps painting
// and answering; once it ended, a question to stop that `owner` still shows
// is ended. What `work` throws is thrown here. Events are processed here
// rather than in a nested exec(), which a quitting application would end
// before the work is done.
void RunOnWorkerThread(QWidget* owner, const std::function<void()>& work);

// The icon of a box of the drive layer.
TMessageIcon MessageIconOf(TDriveMessageIcon icon);

TUserDialogs& Dialogs();
void SetDialogs(std::unique_ptr<TUserDialogs> dialogs);

}  // namespace zarn

// Dialog answers given by a test, and a record of what was shown.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <vector>

#include "app/UserDialogs.h"

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace zarn::test {

struct TShownMessage {
  QString Text;
  QString Caption;
  TMessageIcon Icon;
  QWidget* Owner = nullptr;
};

class TScriptedDialogs : public TUserDialogs {
 public:
  void Message(const QString& text, const QString& caption, TMessageIcon icon, QWidget* owner) override {
    Shown.push_back({text, caption, icon, owner});
    if (OnMessage) OnMessage(Shown.back());
  }
  QString SaveFileName(QWidget* owner, const QString& caption, const QString& filter, const QString& suffix) override {
    return SaveFileNameIn(owner, caption, filter, suffix, QString());
  }
  QString SaveFileNameIn(QWidget*, const QString& caption, const QString& filter, const QString& suffix,
                         const QString& folder) override {
    SaveRequests.push_back(caption + "|" + filter + "|" + suffix);
    if (OnSave) OnSave();
    SaveFolders.push_back(folder);
    return SaveAnswers.isEmpty() ? QString() : SaveAnswers.takeFirst();
  }

  QString OpenFileName(QWidget*, const QString& caption, const QString& filter, const QString& folder) override {
    OpenRequests.push_back(caption + "|" + filter + "|" + folder);
    return OpenAnswers.isEmpty() ? QString() : OpenAnswers.takeFirst();
  }
  QStringList OpenFileNames(QWidget*, const QString& caption, const QString& filter, const QString& folder) override {
    OpenRequests.push_back(caption + "|" + filter + "|" + folder);
    return OpenManyAnswers.empty() ? QStringList() : OpenManyAnswers.takeFirst();
  }
  bool AskText(QWidget*, const QString& caption, const QString& prompt, QString& text) override {
    TextRequests.push_back(caption + "|" + prompt + "|" + text);
    if (TextAnswers.isEmpty()) return false;
    text = TextAnswers.takeFirst();
    return true;
  }
  bool Ask(QWidget*, const QString& text, const QString& caption) override {
    Questions.push_back(caption + "|" + text);
    if (OnQuestion) OnQuestion();
    return !QuestionAnswers.empty() && QuestionAnswers.takeFirst();
  }
  QString OpenFileName(QWidget*, const QString& caption, const QString& filter, const QString& folder,
                       const QString& suffix) override {
    OpenRequests.push_back(caption + "|" + filter + "|" + folder + "|" + suffix);
    return OpenAnswers.isEmpty() ? QString() : OpenAnswers.takeFirst();
  }
  QString PickFolder(QWidget* owner, const QString& title) override { return PickFolderIn(owner, title, QString()); }
  QString PickFolderIn(QWidget*, const QString& title, const QString& folder) override {
    FolderRequests.push_back(title);
    PickFolderStarts.push_back(folder);
    return FolderAnswers.isEmpty() ? QString() : FolderAnswers.takeFirst();
  }
  // Recorded, never carried out: tests start no programs.
  bool OpenWithDesktop(const QString& path) override {
    DesktopOpens.push_back(path);
    return DesktopOpensFiles;
  }
  bool MessageWithChoice(const QString& text, const QString& caption, TMessageIcon icon, QWidget* owner,
                         const QString& choice) override {
    Message(text, caption, icon, owner);
    Choices.push_back(choice);
    return ChoiceAnswers.empty() ? false : ChoiceAnswers.takeFirst();
  }
  bool HasProgramChooser() const override { return ProgramChooser; }
  bool ChooseProgramFor(const QString& path) override {
    ChooserOpens.push_back(path);
    return true;
  }
  bool OpenWebAddress(const QString& address) override {
    WebOpens.push_back(address);
    return WebOpensAddresses;
  }

  std::vector<TShownMessage> Shown;
  // Called with each message as it is shown (while the window waits on it).
  std::function<void(const TShownMessage&)> OnMessage;
  QStringList SaveRequests;
  QStringList SaveFolders;       // where each save dialog started
  QStringList SaveAnswers;       // taken in turn; empty means "cancelled"
  std::function<void()> OnSave;  // called while the save dialog is "open"
  QStringList OpenRequests;
  QStringList OpenAnswers;
  QStringList FolderRequests;
  QStringList FolderAnswers;
  QList<QStringList> OpenManyAnswers;  // several files at once
  QStringList TextRequests;
  QStringList TextAnswers;  // empty means "cancelled"
  QStringList Questions;
  QList<bool> QuestionAnswers;  // empty means "no"
  std::function<void()> OnQuestion;
  QStringList PickFolderStarts;
  QStringList DesktopOpens;
  QStringList WebOpens;
  bool DesktopOpensFiles = true;  // false: the desktop has no program for them
  bool WebOpensAddresses = true;  // false: no browser
  bool ProgramChooser = false;    // the desktop has an "Open With" chooser
  QStringList Choices;            // the extra buttons of boxes shown
  QList<bool> ChoiceAnswers;      // empty means "OK"
  QStringList ChooserOpens;
};

}  // namespace zarn::test

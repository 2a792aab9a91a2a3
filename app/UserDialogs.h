// The one way the program asks or tells the user something. Windows and
// commands go through it, so tests can answer and see what was shown.
#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace zarn {

enum class TMessageIcon { Information, Warning, Error };

class TUserDialogs {
 public:
  virtual ~TUserDialogs() = default;
  virtual void Message(const QString& text, const QString& caption, TMessageIcon icon, QWidget* owner = nullptr) = 0;
  // A file name to save to, or empty when the user cancelled. `suffix` is
  // added to a name typed without one.
  virtual QString SaveFileName(QWidget* owner, const QString& caption, const QString& filter, const QString& suffix) = 0;
  // False where a long text would not fit (a box), so lists are cut short.
  virtual bool ShowsLongLists() const { return false; }
};

// Message boxes.
class TQtDialogs : public TUserDialogs {
 public:
  void Message(const QString& text, const QString& caption, TMessageIcon icon, QWidget* owner) override;
  QString SaveFileName(QWidget* owner, const QString& caption, const QString& filter, const QString& suffix) override;
};

// The terminal, for runs without a graphical session: information on
// standard output, warnings and errors on standard error.
class TTerminalDialogs : public TUserDialogs {
 public:
  void Message(const QString& text, const QString& caption, TMessageIcon icon, QWidget* owner) override;
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  bool ShowsLongLists() const override { return true; }
};

// True when windows can be shown: a display is named and Qt is not told to
// use a platform without one. Decided before any window object exists.
bool IsGraphicalSession();

TUserDialogs& Dialogs();
void SetDialogs(std::unique_ptr<TUserDialogs> dialogs);

}  // namespace zarn

#include "app/UserDialogs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/TextConsts.h"
#include "drive/DriveMessages.h"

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
  SetDriveMessageHook(
      [shown = std::move(shown)](const std::string& text, const std::string& caption, TDriveMessageIcon icon) {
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

#include <QApplication>
#include <QCoreApplication>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ShellIntegration.h"
#include "app/UserDialogs.h"
#include "app/reinit.h"
#include "app/ufrm_Language.h"
#include "app/ufrm_Main.h"

int main(int argc, char** argv) {
  using namespace zarn;
  // Read before Qt takes its own options out of argv.
  const std::vector<std::string> args(argv, argv + argc);
  const TCommandLine line = ParseCommandLine(args);
  // A mount forks into the background and serves from threads: no window
  // system, and nothing that may start a thread, before that.
  if (line.Error.empty() &&
      (line.Action == TAction::Mount || line.Action == TAction::MountDisc || line.Action == TAction::Unmount))
    return RunAction(line);
  const bool windowed = line.Action == TAction::None && line.Error.empty();
  // A platform named outright (offscreen for tests) can show the window;
  // without any display the actions run with no window system at all.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool showsWindows = IsGraphicalSession() || (windowed && platform && *platform);

  std::unique_ptr<QCoreApplication> app;
  if (showsWindows) {
    app = std::make_unique<QApplication>(argc, argv);
    UseProgramIcon();
    QGuiApplication::setDesktopFileName("zarn");
    SetDialogs(std::make_unique<TQtDialogs>());
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName("zarn");
  QCoreApplication::setApplicationVersion("1.1.5");
  // Before anything is shown: the actions' messages follow the language too.
  ChooseStartupLanguage();

  if (!windowed || !showsWindows) return RunAction(line);
  QGuiApplication::setApplicationDisplayName("Zarn 1.1.5");
  Tfrm_Main window(args);
  TfrmLanguage language(&window);
  window.show();
  return app->exec();
}

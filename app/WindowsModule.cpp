#include "app/WindowsModule.h"

#include <QApplication>
#include <memory>

#include "app/ShellIntegration.h"
#include "app/UserDialogs.h"
#include "app/ufrm_Language.h"
#include "app/ufrm_Main.h"

namespace zarn {

namespace {

QCoreApplication* StartApplication(int& argc, char** argv) {
  auto* app = new QApplication(argc, argv);
  UseProgramIcon();
  QGuiApplication::setDesktopFileName("zarn");
  SetDialogs(std::make_unique<TQtDialogs>());
  return app;
}

int RunMainWindow(const std::vector<std::string>& args) {
  // No display name: the platform would append it to every caption.
  Tfrm_Main window(args);
  TfrmLanguage language(&window);
  window.frmLanguage = &language;
  window.show();
  return QCoreApplication::exec();
}

const TWindowsModule kModule{&StartApplication, &RunMainWindow};

}  // namespace

}  // namespace zarn

extern "C" __attribute__((visibility("default"))) const zarn::TWindowsModule* zarn_windows_module() {
  return &zarn::kModule;
}

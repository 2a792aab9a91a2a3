// The main window's commands for the desktop: "Shell Extensions", "Site"
// and "About Zarn".
#include <QCoreApplication>

#include "app/ShellIntegration.h"
#include "app/TextConsts.h"
#include "app/ufrm_Main.h"

namespace zarn {

void Tfrm_Main::ExtensionesShell1Click() {
  TShellFailure failure;
  if (!RegisterShellExtensions(QCoreApplication::applicationFilePath(), failure))
    ShowError(failure.Path + ": " + failure.Reason);
}

void Tfrm_Main::Sitiooficial1Click() { Dialogs().OpenWebAddress(ZARN_WEB_SITE); }

void Tfrm_Main::AcercadeZarn2Click() {
  Dialogs().Message(AboutText(), LoadResString(SAboutCaption), TMessageIcon::Information, this);
}

}  // namespace zarn

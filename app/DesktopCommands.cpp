// The main window's commands for the desktop: "Shell Extensions", "Site"
// and "About Zarn".
#include <QCoreApplication>

#include "app/ShellIntegration.h"
#include "app/TextConsts.h"
#include "app/ufrm_Main.h"

namespace zarn {

void Tfrm_Main::ExtensionesShell1Click() {
  TShellFailure failure;
  TShellRegistration done;
  if (!RegisterShellExtensions(QCoreApplication::applicationFilePath(), failure, &done))
    return ShowError(failure.Path + ": " + failure.Reason);
  Dialogs().Message(RegistrationText(done), LoadResString(SMessageCaption), TMessageIcon::Information, this);
}

void Tfrm_Main::Sitiooficial1Click() {
  if (!Dialogs().OpenWebAddress(ZARN_WEB_SITE))
    Dialogs().Message(LoadResString(SNoBrowser).arg(ZARN_WEB_SITE), LoadResString(SMessageCaption),
                      TMessageIcon::Warning, this);
}

void Tfrm_Main::AcercadeZarn2Click() {
  Dialogs().Message(AboutText(), LoadResString(SAboutCaption), TMessageIcon::Information, this);
}

}  // namespace zarn

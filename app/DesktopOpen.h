// Opening a file or an address with the desktop's program for it, knowing
// whether a program was found: xdg-open exits at once with an error when
// none is, while QDesktopServices reports success as soon as it started.
#pragma once

#include <QUrl>

namespace zarn {

// False when the desktop's opener is missing or said it found no program.
bool OpenWithDesktopProgram(const QUrl& url);

// Whether the desktop offers its own "Open With" chooser (the desktop
// portal's), and asks it to let the user pick the program for `path`.
bool DesktopHasProgramChooser();
bool ChooseDesktopProgram(const QString& path);

}  // namespace zarn

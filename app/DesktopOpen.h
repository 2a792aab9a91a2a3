// Opening a file or an address with the desktop's program for it, knowing
// whether a program was found: xdg-open exits at once with an error when
// none is, while QDesktopServices reports success as soon as it started.
#pragma once

#include <QUrl>

namespace zarn {

// False when the desktop's opener is missing or said it found no program.
bool OpenWithDesktopProgram(const QUrl& url);

}  // namespace zarn

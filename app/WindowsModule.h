// The entry of the module that holds the windows (and the widget
// libraries), which the program loads only when it may show one.
#pragma once

#include <string>
#include <vector>

class QCoreApplication;

namespace zarn {

struct TWindowsModule {
  // The application of the window system, with the windows' dialogs and
  // the program's icon; owned by the caller.
  QCoreApplication* (*StartApplication)(int& argc, char** argv);
  // Shows the main window for the command line `args` and runs it.
  int (*RunMainWindow)(const std::vector<std::string>& args);
};

using TWindowsEntry = const TWindowsModule* (*)();
inline constexpr const char* kWindowsEntry = "zarn_windows_module";

}  // namespace zarn

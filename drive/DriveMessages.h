// The message boxes of the drive layer (sense texts, read errors). The
// layer has no windows: the program installs a hook that shows them, and
// tests install one that records them.
#pragma once

#include <functional>
#include <string>

namespace zarn {

enum class TDriveMessageIcon { None, Information, Warning, Error };

// `caption` empty: the system's default caption.
using TDriveMessageHook =
    std::function<void(const std::string& text, const std::string& caption, TDriveMessageIcon icon)>;

void SetDriveMessageHook(TDriveMessageHook hook);
// Shows a box through the hook (nothing when none is installed).
void ShowDriveMessage(const std::string& text, const std::string& caption = {},
                      TDriveMessageIcon icon = TDriveMessageIcon::None);

}  // namespace zarn

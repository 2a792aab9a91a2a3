// The message boxes of the drive layer (sense texts, read errors). The
// layer has no windows: the program installs a hook that shows them, and
// tests install one that records them.
#pragma once

#include <functional>
#include <string>

// Marks a text of the drive layer that reaches the user, so that the
// translation files list it; the program translates it in `context` when
// it shows it. The layer itself keeps the built-in text.
#define ZARN_TEXT(context, text) text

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

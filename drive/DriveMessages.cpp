/*
 * Keeps one process-wide hook in a function-local static and forwards messages to it, dropping
 * them while it is empty.
 */
#include "drive/DriveMessages.h"

namespace zarn {

namespace {
TDriveMessageHook& Hook() {
  static TDriveMessageHook hook;
  return hook;
}
}  // namespace

void SetDriveMessageHook(TDriveMessageHook hook) { Hook() = std::move(hook); }

void ShowDriveMessage(const std::string& text, const std::string& caption, TDriveMessageIcon icon) {
  if (Hook()) Hook()(text, caption, icon);
}

}  // namespace zarn

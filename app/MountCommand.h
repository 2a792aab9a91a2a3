// zarn --mount, --mount-disc and --unmount: an image's tree or a disc's as
// a read-only folder. Runs without any window system: the server forks
// into the background, which must happen before any thread exists.
#pragma once

#include <QString>
#include <string>

namespace zarn {

struct TMountRequest {
  std::string Source;  // the image file, or the drive's HA:TARGET:LUN
  bool Disc = false;
  std::string MountPoint;
  bool Foreground = false;
};

// Return the exit status; `error` receives the text of a failure.
int RunMount(const TMountRequest& request, QString& error);
int RunUnmount(const std::string& mountPoint, QString& error);

}  // namespace zarn

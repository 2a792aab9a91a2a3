// Serving a loaded XDFS tree as a read-only folder through FUSE: the tree
// is fixed for the life of the mount, file data is read straight from the
// volume source at each entry's range.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "mount/MountTree.h"
#include "xdfs/VolumeSource.h"

namespace zarn {

// FuseDenied: /dev/fuse exists but this user may not open it (where no udev
// runs, the kernel leaves it 0600).
// AlreadyMounted: something is mounted on the folder. NotMounted: nothing
// is. NotOurMount: what is mounted there is no mount of ours (Detail: its
// file system type).
enum class TMountProblem {
  None,
  NoFuse,
  FuseDenied,
  NoMountPoint,
  NotAFolder,
  NotEmpty,
  MountFailed,
  UnmountFailed,
  AlreadyMounted,
  NotMounted,
  NotOurMount
};

struct TMountFailure {
  TMountFailure() = default;
  TMountFailure(TMountProblem problem, std::string path, int error = 0, std::string detail = {})
      : Problem(problem), Path(std::move(path)), Error(error), Detail(std::move(detail)) {}
  TMountProblem Problem = TMountProblem::None;
  std::string Path;
  int Error = 0;  // errno, when the system gave one
  std::string Detail;
};

struct TMountSettings {
  std::string MountPoint;
  // What mount(8) and df show as the mounted thing.
  std::string SourceName;
  bool Foreground = false;
  // A drive takes one command at a time; image files are read concurrently.
  bool SerializeReads = false;
  // Modification time of every entry.
  int64_t Time = 0;
  uid_t Uid = 0;
  gid_t Gid = 0;
  // A file's data could not be read whole (a read error of the medium, an
  // image cut since it was mounted): the file's path in the image and the
  // error given to the reader. Runs on the thread that serves the read.
  std::function<void(const std::string& path, int error)> OnReadError;
};

// Whether this machine can mount FUSE file systems at all.
TMountFailure CheckFuse();
// An existing, empty folder to mount on, on which nothing is mounted yet.
TMountFailure CheckMountPoint(const std::string& path);

// Mounts the tree and serves it until it is unmounted or a signal ends it.
// The folder is mounted by its absolute path with links resolved, so that
// the server can unmount it after it has changed its working folder.
// Without Foreground the calling process exits with status 0 as soon as the
// folder is mounted, and a child in the background serves it; nothing may
// have started a thread before. Returns the serving process's exit status,
// or fills `failure` and returns non-zero when the folder cannot be mounted.
int ServeMount(const TMountTree& tree, TVolumeSource& source, const TMountSettings& settings, TMountFailure& failure);

// Ends a mount of ours, also named through a link; a folder where nothing
// or something else is mounted is refused, even for root.
TMountFailure Unmount(const std::string& mountPoint);

}  // namespace zarn

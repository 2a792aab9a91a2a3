// A file that takes the place of another only once it is complete: it is
// written under a temporary name beside its final target (same folder, so
// the same file system) and renamed over the target on Commit. Until then
// the previous file of that name stays as it was; a run that fails, is
// refused or is stopped leaves nothing behind.
#pragma once

#include <string>

#include "xdfs/HostFile.h"

namespace zarn {

// Where a file written to `path` ends up: `path` with every symbolic link
// followed, also one whose target does not exist yet. Throws EHostFileError
// when that is anything but a regular file or a new name (a folder: EISDIR;
// a pipe, a socket, a device: SRefusedNotRegular), or when a link cannot be
// read.
std::string ReplacedTarget(const std::string& path);

// Refuses to replace the existing file `target` (named `path`) that this
// user may not write, as cp does, although the folder would let a new file
// take its place: EHostFileError with EACCES, SReadOnlyTarget and its mode.
void RefuseUnwritableTarget(const std::string& path, const std::string& target);

class TReplacingFile {
 public:
  // Creates the temporary file, exclusively locked, with the mode of the file
  // it will replace (or the usual mode of a new file). Also locks the file it
  // replaces, so that two runs cannot replace the same file at once. Throws
  // EHostFileError naming `path`.
  explicit TReplacingFile(const std::string& path);
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~TReplacingFile();

  int Get() const { return File.Get(); }
  // The name given, for messages.
  const std::string& Path() const { return FPath; }
  const std::string& Target() const { return FTarget; }
  const std::string& TemporaryPath() const { return FTemporary; }
  // An earlier file will be replaced.
  bool Replaces() const { return Previous.Get() >= 0; }

  // Closes the complete file and renames it over the target. Throws
  // EHostFileError (the temporary file is then removed).
  void Commit();
  // Removes the temporary file; the target stays as it was.
  void Discard();

 private:
  std::string FPath;
  std::string FTarget;
  std::string FTemporary;
  TFileDescriptor File;
  TFileDescriptor Previous;  // the replaced file, held locked
};

}  // namespace zarn

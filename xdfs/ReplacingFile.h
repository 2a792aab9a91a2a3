// A file that takes the place of another only once it is complete: it is
// written under a temporary name beside its final target (same folder, so
// the same file system) and renamed over the target on Commit. Until then
// the previous file of that name stays as it was; a run that fails, is
// refused or is stopped leaves nothing behind.
//
// A run that dies without a word (kill -9, a power cut) leaves its temporary
// behind. Each one is named ".NAME.XXXXXXXX.zarn-temporary" (NAME cut to 200
// bytes, X from [0-9a-z]), carries the extended attribute
// "user.zarn.temporary" holding NAME in full from the moment it has a name,
// and is flock()ed for as long as its writer lives. The attribute is the
// mark: unlike the content it is there before the first byte is written, and
// the full NAME tells two long names apart. Where the file system takes no
// user attributes, the XDFS volume descriptor the image holds once its first
// piece is out is the mark instead.
#pragma once

#include <optional>
#include <string>
#include <vector>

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
  // Creates the temporary file, marked and exclusively locked, with the mode
  // of the file it will replace (writable by its owner until Commit) or the
  // usual mode of a new file. Also locks the file it replaces, so that two
  // runs cannot replace the same file at once. Throws EHostFileError naming
  // `path`.
  explicit TReplacingFile(const std::string& path);
  // A scratch file for work towards `path` (a plain image converted into
  // it): named, marked and locked as a temporary of its final target, so
  // that a killed run's is a leftover like any other and a live run's is
  // not, but never renamed. Commit leaves it where it is, still marked and
  // locked, until this goes; the target itself is neither opened nor locked.
  struct TScratch {};
  TReplacingFile(const std::string& path, TScratch);
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;
  // Removes the temporaries that earlier runs for `path` left beside its
  // final target: only files of this user with the temporary name for that
  // target, Zarn's mark and no lock held on them. Anything else, and a
  // target that cannot be looked at, is left alone. Returns the paths
  // removed, for the run to name.
  static std::vector<std::string> RemoveLeftovers(const std::string& path);

  // Removes the temporary file unless it was committed.
  ~TReplacingFile();

  int Get() const { return File.Get(); }
  // The name given, for messages.
  const std::string& Path() const { return FPath; }
  const std::string& Target() const { return FTarget; }
  const std::string& TemporaryPath() const { return FTemporary; }
  // An earlier file will be replaced.
  bool Replaces() const { return Previous.Get() >= 0; }
  // Drops what the page cache holds of the earlier file, which is never
  // read while it is replaced: removing it at the rename would otherwise
  // free all of that then (a tenth of a second a GiB). Its data is untouched.
  void DropPreviousCache() const;

  // Closes the complete file and renames it over the target (a scratch
  // file stays open where it is); where an earlier file is replaced, the new
  // one's data is written to the disk first. Throws EHostFileError (the
  // temporary file is then removed).
  void Commit();
  // Removes the temporary file; the target stays as it was.
  void Discard();

 private:
  std::string FPath;
  std::string FTarget;
  std::string FTemporary;
  TFileDescriptor File;
  TFileDescriptor Previous;       // the replaced file, held locked
  std::optional<unsigned> FMode;  // the replaced file's, given to the new one
  bool FScratch = false;

  void CreateTemporary();
};

}  // namespace zarn

// Host files: an owning descriptor and the one error type that carries the
// path and the system's reason up to the command that shows it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "xdfs/TextIds.h"

namespace zarn {

class EHostFileError : public std::system_error {
 public:
  EHostFileError(std::string path, int error);
  // A refusal the system has no reason of its own for: `reason` names the
  // text the program shows after the path; `error` is the nearest errno.
  EHostFileError(std::string path, int error, TTextId reason);
  // The same, with a value for the reason's "%1".
  EHostFileError(std::string path, int error, TTextId reason, std::string detail);
  const std::string& Path() const { return FPath; }
  // The program's own reason, or 0 when the system's wording applies.
  TTextId Reason() const { return FReasonId; }
  // What the reason's text names, or empty.
  const std::string& Detail() const { return FDetail; }
  // "path: reason", the system's own wording.
  std::string Describe() const;

 private:
  std::string FPath;
  TTextId FReasonId = TTextId(0);
  std::string FDetail;
};

class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int fd) : Fd(fd) {}
  TFileDescriptor(TFileDescriptor&& other) noexcept : Fd(other.Release()) {}
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor();

  int Get() const { return Fd; }
  int Release();
  // Closes and reports a failed close (a full disk may show only here).
  void Close(const std::string& path);

 private:
  int Fd = -1;
};

// open(2) that throws EHostFileError with the path.
TFileDescriptor OpenHostFile(const std::string& path, int flags, unsigned mode = 0666);

// Reads up to `count` bytes at `position`, retrying short reads; returns the
// bytes read (fewer only at the end of the file). Negative positions read
// nothing. Throws EHostFileError on a read error.
int64_t ReadAt(int fd, const std::string& path, void* buffer, int64_t count, int64_t position);
// The same, but a short read is not retried once `enough` bytes are there:
// for reading one byte past the expected end, to tell a file that grew,
// without a second call to learn that it did not.
int64_t ReadAtLeast(int fd, const std::string& path, void* buffer, int64_t count, int64_t enough, int64_t position);

// Writes all `count` bytes; throws EHostFileError on failure.
void WriteAll(int fd, const std::string& path, const void* buffer, int64_t count);

// Writes all `count` bytes at `position`; throws EHostFileError on failure.
void WriteAllAt(int fd, const std::string& path, const void* buffer, int64_t count, int64_t position);

// A copy buffer that starts on a page: the kernel copies into and out of
// one that does not (as malloc gives for large blocks) at about half the
// speed on this hardware.
class TPageBuffer {
 public:
  explicit TPageBuffer(int64_t size = 0) { Resize(size); }
  void Resize(int64_t size);
  char* Data() const { return FData.get(); }
  int64_t Size() const { return FSize; }

 private:
  struct TFree {
    void operator()(char* p) const;
  };
  std::unique_ptr<char, TFree> FData;
  int64_t FSize = 0;
};

// Size of an open file; throws EHostFileError.
int64_t FileLength(int fd, const std::string& path);

// Which file a descriptor is open on, to tell two names of one file apart.
struct TInode {
  dev_t Device = 0;
  ino_t Inode = 0;
  bool operator==(const TInode&) const = default;
};
TInode InodeOf(int fd, const std::string& path);

// True for what the tools may read and write as a file: a regular file, or a
// block device (a disc or a partition holding an image).
bool IsFileLike(mode_t mode);

// Whether `path` is a folder (or a link to one).
bool IsFolder(const std::string& path);
// Makes each missing folder of `path`, as mkdir -p does; whether that
// worked shows in IsFolder(path). Plain calls rather than std::filesystem,
// whose code a terminal action would otherwise map for this alone.
void MakeFolders(const std::string& path);

// Opens an existing input file (an image, a replacement, an XBE) without
// waiting on a FIFO or a device. Anything but a regular file or a block
// device is refused with SNotAFile. Throws EHostFileError.
TFileDescriptor OpenInputFile(const std::string& path, int flags);

// Why an output was not opened.
// Repeated: an earlier entry of the same folder has the name (extraction).
enum class TRefusal { None, Link, NotARegularFile, TheSource, Repeated };

struct TOutputFile {
  TFileDescriptor File;  // open for writing, emptied; unset when refused
  TRefusal Refusal = TRefusal::None;
};

// Creates the regular file `name` in the folder `folderFd` for writing, or
// empties the one there. Below a destination (`followLink` false) a link
// under that name is refused, and never followed, even one that appears
// meanwhile; a name the user gave outright (`folderFd` AT_FDCWD,
// `followLink` true) may be a link to a file. Whatever it is, a FIFO,
// socket or device is refused without being opened for writing, and so is
// the file `protect` (the image being read), before anything of it is
// truncated. `path` names the file in errors. Throws EHostFileError.
TOutputFile CreateOutputFile(int folderFd, const std::string& name, const std::string& path, bool followLink,
                             const std::optional<TInode>& protect);
// For tests: runs in CreateOutputFile once it has looked at what stands
// under an existing name and before it opens that name, with `path`, so
// that a test can put something else there meanwhile.
extern std::function<void(const std::string& path)> OutputCheckedHook;

struct TOutputFolder {
  TFileDescriptor Folder;  // open on the folder; unset when refused
  TRefusal Refusal = TRefusal::None;
};

// Creates the folder `name` in the folder `folderFd`, or uses the folder
// there. A link under that name is refused and never followed. Throws
// EHostFileError naming `path` when the folder can be neither created nor
// opened (a file of that name, a name too long, no rights).
TOutputFolder CreateOutputFolder(int folderFd, const std::string& name, const std::string& path);

// Opens the existing folder `path` that a destination starts at; a link
// naming it is followed, as the user chose it. Throws EHostFileError.
TFileDescriptor OpenDestinationFolder(const std::string& path);

}  // namespace zarn

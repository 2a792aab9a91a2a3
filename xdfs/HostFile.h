// Host files: an owning descriptor and the one error type that carries the
// path and the system's reason up to the command that shows it.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace zarn {

class EHostFileError : public std::system_error {
 public:
  EHostFileError(std::string path, int error);
  // A reason the system has no number for ("not a regular file").
  EHostFileError(std::string path, std::string reason);
  const std::string& Path() const { return FPath; }
  // "path: reason", the system's own wording.
  std::string Describe() const;

 private:
  std::string FPath;
  std::string FReason;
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

// Writes all `count` bytes; throws EHostFileError on failure.
void WriteAll(int fd, const std::string& path, const void* buffer, int64_t count);

// Writes all `count` bytes at `position`; throws EHostFileError on failure.
void WriteAllAt(int fd, const std::string& path, const void* buffer, int64_t count, int64_t position);

// Size of an open file; throws EHostFileError.
int64_t FileLength(int fd, const std::string& path);

}  // namespace zarn

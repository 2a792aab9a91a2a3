#include "xdfs/HostFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarn {

EHostFileError::EHostFileError(std::string path, int error)
    : std::system_error(error, std::generic_category(), path), FPath(std::move(path)) {}

EHostFileError::EHostFileError(std::string path, std::string reason)
    : std::system_error(EINVAL, std::generic_category(), path), FPath(std::move(path)), FReason(std::move(reason)) {}

std::string EHostFileError::Describe() const { return FPath + ": " + (FReason.empty() ? code().message() : FReason); }

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept {
  if (this != &other) {
    if (Fd >= 0) ::close(Fd);
    Fd = other.Release();
  }
  return *this;
}

TFileDescriptor::~TFileDescriptor() {
  if (Fd >= 0) ::close(Fd);
}

int TFileDescriptor::Release() {
  int fd = Fd;
  Fd = -1;
  return fd;
}

void TFileDescriptor::Close(const std::string& path) {
  int fd = Release();
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) throw EHostFileError(path, errno);
}

TFileDescriptor OpenHostFile(const std::string& path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw EHostFileError(path, errno);
  return TFileDescriptor(fd);
}

int64_t ReadAt(int fd, const std::string& path, void* buffer, int64_t count, int64_t position) {
  if (position < 0 || count <= 0) return 0;
  auto* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, out + done, size_t(count - done), off_t(position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Positions past what the file system can address hold no data.
      if (errno == EINVAL || errno == EOVERFLOW) break;
      throw EHostFileError(path, errno);
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

void WriteAll(int fd, const std::string& path, const void* buffer, int64_t count) {
  const auto* in = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, in + done, size_t(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EHostFileError(path, errno);
    }
    done += n;
  }
}

void WriteAllAt(int fd, const std::string& path, const void* buffer, int64_t count, int64_t position) {
  const auto* in = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd, in + done, size_t(count - done), off_t(position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EHostFileError(path, errno);
    }
    done += n;
  }
}

int64_t FileLength(int fd, const std::string& path) {
  // lseek rather than fstat: block devices report a size of 0 in st_size.
  off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) throw EHostFileError(path, errno);
  return int64_t(end);
}

}  // namespace zarn

#include "xdfs/HostFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zarn {

EHostFileError::EHostFileError(std::string path, int error)
    : std::system_error(error, std::generic_category(), path), FPath(std::move(path)) {}

std::string EHostFileError::Describe() const { return FPath + ": " + code().message(); }

EHostFileError::EHostFileError(std::string path, int error, TTextId reason) : EHostFileError(std::move(path), error) {
  FReasonId = reason;
}

EHostFileError::EHostFileError(std::string path, int error, TTextId reason, std::string detail)
    : EHostFileError(std::move(path), error, reason) {
  FDetail = std::move(detail);
}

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
  return ReadAtLeast(fd, path, buffer, count, count, position);
}

int64_t ReadAtLeast(int fd, const std::string& path, void* buffer, int64_t count, int64_t enough, int64_t position) {
  if (position < 0 || count <= 0) return 0;
  auto* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count && (done == 0 || done < enough)) {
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

namespace {

struct stat StatOf(int fd, const std::string& path) {
  struct stat info;
  if (::fstat(fd, &info) != 0) throw EHostFileError(path, errno);
  return info;
}

int OpenAt(int folderFd, const std::string& name, int flags, unsigned mode = 0) {
  int fd;
  do {
    fd = ::openat(folderFd, name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Back to blocking reads and writes once the open itself can no longer wait.
void ClearNonBlocking(int fd, const std::string& path) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) throw EHostFileError(path, errno);
}

}  // namespace

TInode InodeOf(int fd, const std::string& path) {
  const struct stat info = StatOf(fd, path);
  return {info.st_dev, info.st_ino};
}

bool IsFileLike(mode_t mode) { return S_ISREG(mode) || S_ISBLK(mode); }

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (!IsFolder(folder)) ::mkdir(folder.c_str(), 0777);
    if (slash == std::string::npos) return;
  }
}

TFileDescriptor OpenInputFile(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    struct stat info;
    // A FIFO that nobody reads refuses a writer with ENXIO.
    if (::stat(path.c_str(), &info) == 0 && !IsFileLike(info.st_mode) && !S_ISDIR(info.st_mode))
      throw EHostFileError(path, EINVAL, SNotAFile);
    throw EHostFileError(path, error);
  }
  TFileDescriptor file(fd);
  const mode_t mode = StatOf(file.Get(), path).st_mode;
  if (S_ISDIR(mode)) throw EHostFileError(path, EISDIR);
  if (!IsFileLike(mode)) throw EHostFileError(path, EINVAL, SNotAFile);
  ClearNonBlocking(file.Get(), path);
  return file;
}

std::function<void(const std::string& path)> OutputCheckedHook;

TOutputFile CreateOutputFile(int folderFd, const std::string& name, const std::string& path, bool followLink,
                             const std::optional<TInode>& protect) {
  TOutputFile out;
  // A free name is created exclusively: what opens is then a new, empty
  // regular file, since O_EXCL fails on any name that exists, a link (even
  // one to nothing) or a FIFO included. Most files of an extraction go this
  // way, with no checks to repeat and nothing to empty (emptying a file also
  // makes ext4 write it back when it is closed).
  const int created = OpenAt(folderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW, 0666);
  if (created >= 0) {
    out.File = TFileDescriptor(created);
    return out;
  }
  if (errno != EEXIST) throw EHostFileError(path, errno);
  // What is there already decides before anything is opened for writing:
  // opening a device or a FIFO to write can act on it or wait for ever.
  struct stat info;
  if (::fstatat(folderFd, name.c_str(), &info, followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(info.st_mode)) return {{}, TRefusal::Link};
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return {{}, TRefusal::NotARegularFile};
    if (protect && TInode{info.st_dev, info.st_ino} == *protect) return {{}, TRefusal::TheSource};
  }
  if (OutputCheckedHook) OutputCheckedHook(path);
  // No O_TRUNC: the file is emptied only once it is known to be the one
  // checked. O_NOFOLLOW and O_NONBLOCK hold against a link or a FIFO put
  // there meanwhile.
  const int fd =
      OpenAt(folderFd, name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW), 0666);
  if (fd < 0) {
    if (errno == ELOOP && !followLink) return {{}, TRefusal::Link};
    if (errno == ENXIO) return {{}, TRefusal::NotARegularFile};  // a FIFO nobody reads
    throw EHostFileError(path, errno);
  }
  out.File = TFileDescriptor(fd);
  info = StatOf(fd, path);
  if (!S_ISREG(info.st_mode)) return {{}, TRefusal::NotARegularFile};
  if (protect && TInode{info.st_dev, info.st_ino} == *protect) return {{}, TRefusal::TheSource};
  ClearNonBlocking(fd, path);
  if (info.st_size != 0 && ::ftruncate(fd, 0) != 0) throw EHostFileError(path, errno);
  return out;
}

TOutputFolder CreateOutputFolder(int folderFd, const std::string& name, const std::string& path) {
  if (::mkdirat(folderFd, name.c_str(), 0777) != 0 && errno != EEXIST) throw EHostFileError(path, errno);
  // O_PATH: a folder one may write into but not list is still usable.
  const int fd = OpenAt(folderFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) {
    const int error = errno;
    struct stat info;
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
      return {{}, TRefusal::Link};
    throw EHostFileError(path, error);
  }
  return {TFileDescriptor(fd), TRefusal::None};
}

TFileDescriptor OpenDestinationFolder(const std::string& path) {
  std::string named = path;
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  return OpenHostFile(named.empty() ? "." : named, O_PATH | O_DIRECTORY);
}

void TPageBuffer::TFree::operator()(char* p) const { std::free(p); }

void TPageBuffer::Resize(int64_t size) {
  constexpr int64_t kPage = 4096;
  FData.reset();
  FSize = 0;
  if (size <= 0) return;
  void* p = std::aligned_alloc(size_t(kPage), size_t((size + kPage - 1) / kPage * kPage));
  if (!p) throw std::bad_alloc();
  FData.reset(static_cast<char*>(p));
  FSize = size;
}

int64_t FileLength(int fd, const std::string& path) {
  // lseek rather than fstat: block devices report a size of 0 in st_size.
  off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) throw EHostFileError(path, errno);
  return int64_t(end);
}

}  // namespace zarn

#include "xdfs/ReplacingFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>

#include "xdfs/XdfsFormat.h"

namespace zarn {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows them
// Room for the hidden temporary name's dot and suffix within NAME_MAX.
constexpr size_t kMaxKeptName = 200;
constexpr size_t kSuffixLength = 8;
constexpr std::string_view kTemporaryEnd = ".zarn-temporary";
constexpr char kMarkAttribute[] = "user.zarn.temporary";

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomSuffix() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  for (size_t i = 0; i < kSuffixLength; ++i) out += kDigits[random() % 36];
  return out;
}

// What a temporary's name for the target named `name` starts with.
std::string TemporaryStem(const std::string& name) { return "." + name.substr(0, kMaxKeptName) + "."; }

bool IsTemporaryName(std::string_view name, std::string_view stem) {
  if (name.size() != stem.size() + kSuffixLength + kTemporaryEnd.size()) return false;
  if (!name.starts_with(stem) || !name.ends_with(kTemporaryEnd)) return false;
  for (const char c : name.substr(stem.size(), kSuffixLength))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// Whether the open file carries the mark of a temporary for the target
// named `name`.
bool HasMark(int fd, const std::string& name) {
  std::string value(name.size() + 1, '\0');
  const ssize_t n = ::fgetxattr(fd, kMarkAttribute, value.data(), value.size());
  if (n >= 0) return value.substr(0, size_t(n)) == name;
  if (errno != ENOTSUP) return false;
  // No attributes on this file system: an image being written is the mark.
  std::array<uint8_t, kSectorSize> sector{};
  try {
    if (ReadAt(fd, name, sector.data(), kSectorSize, kVolumeDescriptorSector * kSectorSize) != kSectorSize)
      return false;
  } catch (const EHostFileError&) {
    return false;
  }
  return IsVolumeDescriptor(sector);
}

}  // namespace

std::string ReplacedTarget(const std::string& path) {
  if (path.empty()) throw EHostFileError(path, ENOENT);
  std::string current = path;
  // Each round follows one link, so a 41st gives ELOOP, which also ends a circle of links.
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;  // a new name; its folder is checked on creation
      throw EHostFileError(path, errno);
    }
    if (S_ISREG(st.st_mode)) return current;
    if (S_ISDIR(st.st_mode)) throw EHostFileError(path, EISDIR);
    if (!S_ISLNK(st.st_mode)) throw EHostFileError(path, EINVAL, SRefusedNotRegular);
    if (links == kMaxLinks) throw EHostFileError(path, ELOOP);
    // One byte more than the link's length, so a completely filled buffer means the text may be
    // cut: a 10-byte link gets 11 bytes, and a result of 11 doubles them to 22. A reported size of
    // 0 starts at 256.
    std::string target(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = ::readlink(current.c_str(), target.data(), target.size())) == ssize_t(target.size()))
      target.resize(target.size() * 2);
    if (n < 0) throw EHostFileError(path, errno);
    target.resize(size_t(n));
    // A relative link counts from the folder it lies in: a/b pointing to c becomes a/c.
    current = target.starts_with('/') ? target : FolderOf(current) + "/" + target;
  }
}

void RefuseUnwritableTarget(const std::string& path, const std::string& target) {
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES) return;
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return;
  char mode[32];
  std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
  std::string text = mode;
  text += " (";
  for (int bit = 8; bit >= 0; --bit) text += (st.st_mode >> bit) & 1 ? "rwx"[2 - bit % 3] : '-';
  text += ")";
  throw EHostFileError(path, EACCES, SReadOnlyTarget, text);
}

TReplacingFile::TReplacingFile(const std::string& path) : FPath(path), FTarget(ReplacedTarget(path)) {
  // Held open without blocking, in case it became a pipe since it was looked at.
  int previous = ::open(FTarget.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (previous < 0 && errno == EACCES) previous = ::open(FTarget.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (previous < 0 && errno != ENOENT) throw EHostFileError(path, errno);
  Previous = TFileDescriptor(previous);
  struct stat old {};
  if (previous >= 0) {
    if (::fstat(previous, &old) != 0) throw EHostFileError(path, errno);
    if (!S_ISREG(old.st_mode)) throw EHostFileError(path, EINVAL, SRefusedNotRegular);
    if (::flock(previous, LOCK_EX | LOCK_NB) != 0) throw EHostFileError(path, errno);
    RefuseUnwritableTarget(path, FTarget);
  }

  // Writable by its owner until Commit, which takes the mark off.
  if (previous >= 0) FMode = old.st_mode & 07777;
  CreateTemporary();
}

TReplacingFile::TReplacingFile(const std::string& path, TScratch)
    : FPath(path), FTarget(ReplacedTarget(path)), FScratch(true) {
  CreateTemporary();
}

void TReplacingFile::CreateTemporary() {
  const std::string folder = FolderOf(FTarget);
  const std::string name = NameOf(FTarget);
  const std::string stem = folder + "/" + TemporaryStem(name);
  auto prepare = [&](int fd) {
    if (FMode && ::fchmod(fd, *FMode | S_IWUSR) != 0) throw EHostFileError(FPath, errno);
    // Without attributes the image is the mark (see the header).
    ::fsetxattr(fd, kMarkAttribute, name.data(), name.size(), 0);
  };
  // Made unnamed first where the file system can, so that its name appears
  // already marked and locked: another run cleaning up meanwhile never sees
  // it as a leftover.
  if (const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); fd >= 0) {
    TFileDescriptor unnamed(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      prepare(fd);
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      for (int attempt = 0; attempt <= 100; ++attempt) {
        std::string candidate = stem + RandomSuffix() + std::string(kTemporaryEnd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          File = std::move(unnamed);
          FTemporary = std::move(candidate);
          return;
        }
        if (errno != EEXIST) break;  // no /proc: named the usual way
      }
    }
  }
  for (int attempt = 0;; ++attempt) {
    std::string candidate = stem + RandomSuffix() + std::string(kTemporaryEnd);
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      File = TFileDescriptor(fd);
      FTemporary = std::move(candidate);
      // Locked before it is marked: a run cleaning up that holds it a moment
      // finds no mark and leaves it; this one then takes another name.
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
      const int error = errno;
      ::unlink(FTemporary.c_str());
      FTemporary.clear();
      File = TFileDescriptor();
      if (error != EWOULDBLOCK || attempt == 100) throw EHostFileError(FPath, error);
      continue;
    }
    if (errno != EEXIST && errno != EINTR) {
      // Without rights the folder is what to name: the new file goes there.
      throw EHostFileError(errno == EACCES || errno == EROFS || errno == EPERM ? folder : FPath, errno);
    }
    if (attempt == 100) throw EHostFileError(folder, EEXIST);
  }
  try {
    prepare(File.Get());
  } catch (...) {
    Discard();
    throw;
  }
}

TReplacingFile::~TReplacingFile() { Discard(); }

void TReplacingFile::Commit() {
  if (FScratch) return;  // kept marked and locked for the work it is for
  try {
    // A second descriptor keeps the lock through the rename: the complete
    // file is never a leftover to another run.
    TFileDescriptor held(::fcntl(File.Get(), F_DUPFD_CLOEXEC, 0));
    // The earlier file goes only once the new one is on the disk: a crash
    // after the rename leaves the whole new file, and a write-back error is
    // told while the earlier one is still there.
    if (Replaces() && ::fdatasync(File.Get()) != 0) throw EHostFileError(FPath, errno);
    File.Close(FTemporary);
    if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0) throw EHostFileError(FPath, errno);
    FTemporary.clear();
    if (held.Get() >= 0) {
      ::fremovexattr(held.Get(), kMarkAttribute);
      if (FMode && !(*FMode & S_IWUSR)) ::fchmod(held.Get(), *FMode);
    }
  } catch (...) {
    Discard();
    throw;
  }
  Previous = TFileDescriptor();
}

void TReplacingFile::DropPreviousCache() const {
  if (Previous.Get() >= 0) (void)::posix_fadvise(Previous.Get(), 0, 0, POSIX_FADV_DONTNEED);
}

void TReplacingFile::Discard() {
  // Removed while still locked, so that no other run names it as its own find.
  if (!FTemporary.empty()) ::unlink(FTemporary.c_str());
  FTemporary.clear();
  File = TFileDescriptor();
  Previous = TFileDescriptor();
}

std::vector<std::string> TReplacingFile::RemoveLeftovers(const std::string& path) {
  std::vector<std::string> removed;
  std::string target;
  try {
    target = ReplacedTarget(path);
  } catch (const EHostFileError&) {
    return removed;  // the run itself says what is wrong with it
  }
  const std::string folder = FolderOf(target);
  std::string prefix = target.substr(0, target.rfind('/') + 1);
  if (prefix == "./" && !path.starts_with("./")) prefix.clear();  // as a link in this folder gave it
  const std::string name = NameOf(target);
  const std::string stem = TemporaryStem(name);
  const TFileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) return removed;
  std::vector<std::string> found;
  if (DIR* listing = ::fdopendir(::fcntl(dir.Get(), F_DUPFD_CLOEXEC, 0))) {
    while (const dirent* e = ::readdir(listing))
      if (IsTemporaryName(e->d_name, stem)) found.emplace_back(e->d_name);
    ::closedir(listing);
  }
  for (const auto& leftover : found) {
    struct stat seen {};
    if (::fstatat(dir.Get(), leftover.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
        seen.st_uid != ::geteuid())
      continue;
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::openat(dir.Get(), leftover.c_str(), O_RDONLY | kFlags);
    if (fd < 0 && errno == EACCES) fd = ::openat(dir.Get(), leftover.c_str(), O_WRONLY | kFlags);
    const TFileDescriptor file(fd);
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) continue;
    // A live writer holds its lock; a killed one's went with it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !HasMark(fd, name)) continue;
    // Still the file looked at, not one put in its place meanwhile.
    struct stat now {};
    if (::fstatat(dir.Get(), leftover.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != opened.st_dev ||
        now.st_ino != opened.st_ino)
      continue;
    if (::unlinkat(dir.Get(), leftover.c_str(), 0) == 0) removed.push_back(prefix + leftover);
  }
  return removed;
}

}  // namespace zarn

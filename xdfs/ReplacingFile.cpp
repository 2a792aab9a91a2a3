#include "xdfs/ReplacingFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace zarn {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows them
// Room for the hidden temporary name's dot and suffix within NAME_MAX.
constexpr size_t kMaxKeptName = 200;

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
  for (int i = 0; i < 8; ++i) out += kDigits[random() % 36];
  return out;
}

}  // namespace

std::string ReplacedTarget(const std::string& path) {
  if (path.empty()) throw EHostFileError(path, ENOENT);
  std::string current = path;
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
    std::string target(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = ::readlink(current.c_str(), target.data(), target.size())) == ssize_t(target.size()))
      target.resize(target.size() * 2);
    if (n < 0) throw EHostFileError(path, errno);
    target.resize(size_t(n));
    current = target.starts_with('/') ? target : FolderOf(current) + "/" + target;
  }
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

  const std::string folder = FolderOf(FTarget);
  const std::string stem = folder + "/." + NameOf(FTarget).substr(0, kMaxKeptName) + ".";
  for (int attempt = 0;; ++attempt) {
    std::string candidate = stem + RandomSuffix();
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      File = TFileDescriptor(fd);
      FTemporary = std::move(candidate);
      break;
    }
    if (errno != EEXIST && errno != EINTR) {
      // Without rights the folder is what to name: the new file goes there.
      throw EHostFileError(errno == EACCES || errno == EROFS || errno == EPERM ? folder : path, errno);
    }
    if (attempt == 100) throw EHostFileError(folder, EEXIST);
  }
  try {
    if (previous >= 0 && ::fchmod(File.Get(), old.st_mode & 07777) != 0) throw EHostFileError(FTemporary, errno);
    if (::flock(File.Get(), LOCK_EX | LOCK_NB) != 0) throw EHostFileError(FTemporary, errno);
  } catch (...) {
    Discard();
    throw;
  }
}

TReplacingFile::~TReplacingFile() { Discard(); }

void TReplacingFile::Commit() {
  try {
    File.Close(FTemporary);
    if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0) throw EHostFileError(FPath, errno);
  } catch (...) {
    Discard();
    throw;
  }
  FTemporary.clear();
  Previous = TFileDescriptor();
}

void TReplacingFile::Discard() {
  File = TFileDescriptor();
  if (!FTemporary.empty()) ::unlink(FTemporary.c_str());
  FTemporary.clear();
  Previous = TFileDescriptor();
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

}  // namespace zarn

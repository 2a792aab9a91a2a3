#define FUSE_USE_VERSION 312
#include "mount/XdfsMount.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "xdfs/SharedLibrary.h"

extern char** environ;

namespace zarn {

namespace {

// libfuse is opened when a mount is served, not linked: loading and
// relocating it cost every other action a tenth of a MiB before its work.
// Each function by the version these headers ask for, as the linker binds it.
constexpr const char* kFuseLibrary = "libfuse3.so.3";
#define ZARN_FUSE_FUNCTIONS(X)                                            \
  X(req_userdata, fuse_req_userdata, "FUSE_3.0")                          \
  X(reply_entry, fuse_reply_entry, "FUSE_3.0")                            \
  X(reply_err, fuse_reply_err, "FUSE_3.0")                                \
  X(reply_attr, fuse_reply_attr, "FUSE_3.0")                              \
  X(reply_open, fuse_reply_open, "FUSE_3.0")                              \
  X(reply_buf, fuse_reply_buf, "FUSE_3.0")                                \
  X(add_direntry, fuse_add_direntry, "FUSE_3.0")                          \
  X(reply_statfs, fuse_reply_statfs, "FUSE_3.0")                          \
  X(opt_add_opt, fuse_opt_add_opt, "FUSE_3.0")                            \
  X(opt_add_opt_escaped, fuse_opt_add_opt_escaped, "FUSE_3.0")            \
  X(opt_add_arg, fuse_opt_add_arg, "FUSE_3.0")                            \
  X(opt_free_args, fuse_opt_free_args, "FUSE_3.0")                        \
  X(session_new, fuse_session_new, "FUSE_3.0")                            \
  X(session_mount, fuse_session_mount, "FUSE_3.0")                        \
  X(session_destroy, fuse_session_destroy, "FUSE_3.0")                    \
  X(daemonize, fuse_daemonize, "FUSE_3.0")                                \
  X(set_signal_handlers, fuse_set_signal_handlers, "FUSE_3.0")            \
  X(session_unmount, fuse_session_unmount, "FUSE_3.0")                    \
  X(loop_cfg_create, fuse_loop_cfg_create, "FUSE_3.12")                   \
  X(loop_cfg_set_max_threads, fuse_loop_cfg_set_max_threads, "FUSE_3.12") \
  X(loop_cfg_destroy, fuse_loop_cfg_destroy, "FUSE_3.12")                 \
  X(remove_signal_handlers, fuse_remove_signal_handlers, "FUSE_3.0")      \
  X(session_loop_mt, fuse_session_loop_mt, "FUSE_3.12")

struct TFuseLibrary {
  TFuseLibrary() {
#define ZARN_FUSE_FIND(member, function, version) Library.Find(member, #function, version);
    ZARN_FUSE_FUNCTIONS(ZARN_FUSE_FIND)
#undef ZARN_FUSE_FIND
  }
  TSharedLibrary Library{kFuseLibrary};
#define ZARN_FUSE_MEMBER(member, function, version) decltype(&::function) member;
  ZARN_FUSE_FUNCTIONS(ZARN_FUSE_MEMBER)
#undef ZARN_FUSE_MEMBER
};

const TFuseLibrary& Fuse() {
  static const TFuseLibrary library;
  return library;
}

// Nothing of a mounted tree ever changes, so the kernel may keep what it
// learnt for as long as it likes.
constexpr double kForever = 365.0 * 24 * 3600;

struct TServer {
  const TMountTree& Tree;
  TVolumeSource& Source;
  const TMountSettings& Settings;
  int64_t MediumLength;
  std::mutex ReadLock;
};

TServer& Server(fuse_req_t req) { return *static_cast<TServer*>(Fuse().req_userdata(req)); }

// Inode numbers are node indexes plus one; the root is FUSE's inode 1.
const TMountNode* NodeOf(const TServer& server, fuse_ino_t ino) {
  return ino >= 1 && ino <= server.Tree.Size() ? &server.Tree.Node(uint32_t(ino - 1)) : nullptr;
}

struct stat Attributes(const TServer& server, fuse_ino_t ino) {
  const TMountNode& node = *NodeOf(server, ino);
  struct stat st {};
  st.st_ino = ino;
  st.st_mode = node.Folder ? (S_IFDIR | 0555) : (S_IFREG | 0444);
  st.st_nlink = node.Folder ? 2 + node.SubFolders : 1;
  st.st_uid = server.Settings.Uid;
  st.st_gid = server.Settings.Gid;
  st.st_size = node.Folder ? 2048 : node.Size;
  st.st_blksize = 131072;
  st.st_blocks = (st.st_size + 511) / 512;
  st.st_atim.tv_sec = st.st_mtim.tv_sec = st.st_ctim.tv_sec = time_t(server.Settings.Time);
  return st;
}

// True when the medium ends inside the file's data.
bool EndsInside(const TServer& server, const TMountNode& node) {
  return SectorPosition(node.Sector, server.Source.BaseSector()) + node.Size > server.MediumLength;
}

void Init(void*, fuse_conn_info* conn) {
  // Listings without attributes: a walk such as find's then costs one
  // request per folder, with no inode made for every file it passes (twice
  // as fast on 100,000 entries); whoever stats a file looks it up once,
  // and the kernel keeps the answer.
  conn->want &= ~unsigned(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO);
  // The files never change: cached pages need no check against attributes.
  conn->want &= ~unsigned(FUSE_CAP_AUTO_INVAL_DATA);
}

void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  TServer& server = Server(req);
  fuse_entry_param e{};
  e.attr_timeout = e.entry_timeout = kForever;
  const int64_t found = NodeOf(server, parent) ? server.Tree.Find(uint32_t(parent - 1), name) : -1;
  if (found >= 0) {
    e.ino = fuse_ino_t(found + 1);
    e.attr = Attributes(server, e.ino);
  }
  // Inode 0 is a negative entry, which the kernel keeps as long.
  Fuse().reply_entry(req, &e);
}

void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  TServer& server = Server(req);
  if (!NodeOf(server, ino)) {
    Fuse().reply_err(req, ENOENT);
    return;
  }
  const struct stat st = Attributes(server, ino);
  Fuse().reply_attr(req, &st, kForever);
}

void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  TServer& server = Server(req);
  const TMountNode* node = NodeOf(server, ino);
  if (!node) {
    Fuse().reply_err(req, ENOENT);
  } else if (node->Folder) {
    Fuse().reply_err(req, EISDIR);
  } else if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC)) {
    Fuse().reply_err(req, EROFS);
  } else {
    // The page cache would take a short read for the end of the file;
    // where the image ends inside the data, every read comes here instead,
    // so that what exists is read and the rest fails.
    if (EndsInside(server, *node))
      fi->direct_io = 1;
    else
      fi->keep_cache = 1;
    Fuse().reply_open(req, fi);
  }
}

void Read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
  TServer& server = Server(req);
  const TMountNode* node = NodeOf(server, ino);
  if (!node || node->Folder) {
    Fuse().reply_err(req, node ? EISDIR : ENOENT);
    return;
  }
  if (offset < 0 || offset >= node->Size) {
    Fuse().reply_buf(req, nullptr, 0);
    return;
  }
  const int64_t want = std::min<int64_t>(int64_t(size), node->Size - offset);
  std::vector<char> buffer(static_cast<size_t>(want));
  int64_t got;
  if (server.Settings.SerializeReads) {
    std::lock_guard<std::mutex> hold(server.ReadLock);
    got = server.Source.ReadFileData(node->Sector, offset, want, buffer.data());
  } else {
    got = server.Source.ReadFileData(node->Sector, offset, want, buffer.data());
  }
  // Fewer bytes than the entry claims: the medium ends, or failed, here (it
  // may have been cut since it was mounted). Through the page cache a short
  // reply would pass for the end of the file; only a file read directly
  // (the image ended inside it at mount time) gives what exists first.
  if (got <= 0 || (got < want && !EndsInside(server, *node))) {
    if (server.Settings.OnReadError) server.Settings.OnReadError(server.Tree.PathOf(uint32_t(ino - 1)), EIO);
    Fuse().reply_err(req, EIO);
    return;
  }
  Fuse().reply_buf(req, buffer.data(), size_t(got));
}

void OpenDir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  TServer& server = Server(req);
  const TMountNode* node = NodeOf(server, ino);
  if (!node) {
    Fuse().reply_err(req, ENOENT);
  } else if (!node->Folder) {
    Fuse().reply_err(req, ENOTDIR);
  } else if ((fi->flags & O_ACCMODE) != O_RDONLY) {
    Fuse().reply_err(req, EROFS);
  } else {
    fi->cache_readdir = 1;
    fi->keep_cache = 1;
    Fuse().reply_open(req, fi);
  }
}

// Entry k of a folder listing: ".", "..", then the children in image order;
// its offset is k + 1.
void ReadDir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
  TServer& server = Server(req);
  const TMountNode* node = NodeOf(server, ino);
  if (!node || !node->Folder) {
    Fuse().reply_err(req, node ? ENOTDIR : ENOENT);
    return;
  }
  std::vector<char> buffer(size);
  size_t used = 0;
  const uint64_t total = uint64_t(node->KidCount) + 2;
  for (uint64_t k = uint64_t(std::max<off_t>(offset, 0)); k < total; ++k) {
    struct stat st {};
    const char* name;
    if (k < 2) {
      name = k == 0 ? "." : "..";
      st.st_ino = k == 0 || ino == FUSE_ROOT_ID ? ino : fuse_ino_t(node->Parent) + 1;
      st.st_mode = S_IFDIR;
    } else {
      st.st_ino = fuse_ino_t(server.Tree.Kid(*node, uint32_t(k - 2))) + 1;
      const TMountNode& child = *NodeOf(server, st.st_ino);
      name = child.Name.c_str();
      st.st_mode = child.Folder ? S_IFDIR : S_IFREG;
    }
    const size_t length = Fuse().add_direntry(req, buffer.data() + used, size - used, name, &st, off_t(k + 1));
    if (length > size - used) break;
    used += length;
  }
  Fuse().reply_buf(req, buffer.data(), used);
}

void StatFs(fuse_req_t req, fuse_ino_t) {
  TServer& server = Server(req);
  struct statvfs st {};
  st.f_bsize = st.f_frsize = 2048;
  st.f_blocks = fsblkcnt_t((server.MediumLength + 2047) / 2048);
  st.f_files = fsfilcnt_t(server.Tree.Size());
  st.f_namemax = 255;
  st.f_flag = ST_RDONLY;
  Fuse().reply_statfs(req, &st);
}

void Refuse(fuse_req_t req) { Fuse().reply_err(req, EROFS); }

// `path` with links resolved, or as given when it cannot be.
std::string Resolved(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string out = resolved;
  std::free(resolved);
  return out;
}

// A field of /proc/self/mountinfo with its octal escapes ("\040") undone.
std::string Unescaped(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The file system type of the uppermost mount on the folder `where` (an
// absolute path with links resolved), or empty when nothing is mounted there.
std::string MountedType(const std::string& where) {
  FILE* table = std::fopen("/proc/self/mountinfo", "re");
  if (!table) return {};
  std::string type;
  char* line = nullptr;
  size_t capacity = 0;
  while (::getline(&line, &capacity, table) > 0) {
    // ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [TAGS...] - TYPE SOURCE ...
    std::vector<std::string> fields;
    for (char *save = nullptr, *f = ::strtok_r(line, " \n", &save); f; f = ::strtok_r(nullptr, " \n", &save))
      fields.emplace_back(f);
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end()) continue;
    if (Unescaped(fields[4]) == where) type = *(dash + 1);
  }
  std::free(line);
  std::fclose(table);
  return type;
}

constexpr const char* kOurType = "fuse.zarn";

}  // namespace

TMountFailure CheckFuse() {
  if (const TFuseLibrary& library = Fuse(); !library.Library.Error().empty())
    return {TMountProblem::NoFuse, kFuseLibrary, ENOENT, library.Library.Error()};
  const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    const bool denied = error == EACCES || error == EPERM;
    return {denied ? TMountProblem::FuseDenied : TMountProblem::NoFuse, "/dev/fuse", error};
  }
  ::close(fd);
  // Without root, mounting goes through the setuid helper of the fuse3 package.
  if (::geteuid() != 0) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    bool found = false;
    for (size_t start = 0; !found && start <= dirs.size();) {
      const size_t end = std::min(dirs.find(':', start), dirs.size());
      const std::string candidate = dirs.substr(start, end - start) + "/fusermount3";
      found = ::access(candidate.c_str(), X_OK) == 0;
      start = end + 1;
    }
    if (!found) return {TMountProblem::NoFuse, "fusermount3", ENOENT};
  }
  return {};
}

TMountFailure CheckMountPoint(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {TMountProblem::NoMountPoint, path, errno};
  if (!S_ISDIR(st.st_mode)) return {TMountProblem::NotAFolder, path, ENOTDIR};
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return {TMountProblem::NoMountPoint, path, errno};
  bool empty = true;
  while (const dirent* d = ::readdir(dir)) {
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(dir);
  if (!empty) return {TMountProblem::NotEmpty, path, ENOTEMPTY};
  // An empty tree looks like an empty folder: a second mount would stack.
  if (const std::string type = MountedType(Resolved(path)); !type.empty())
    return {TMountProblem::AlreadyMounted, path, EBUSY, type};
  return {};
}

int ServeMount(const TMountTree& tree, TVolumeSource& source, const TMountSettings& settings, TMountFailure& failure) {
  if (const TFuseLibrary& library = Fuse(); !library.Library.Error().empty()) {
    failure = {TMountProblem::NoFuse, kFuseLibrary, ENOENT, library.Library.Error()};
    return 1;
  }
  TServer server{tree, source, settings, source.Length(), {}};
  fuse_lowlevel_ops ops{};
  ops.init = Init;
  ops.lookup = Lookup;
  ops.getattr = GetAttr;
  ops.open = Open;
  ops.read = Read;
  ops.opendir = OpenDir;
  ops.readdir = ReadDir;
  ops.statfs = StatFs;
  // The mount is read-only, so the kernel refuses these itself; answer the
  // same should one arrive.
  ops.setattr = [](fuse_req_t req, fuse_ino_t, struct stat*, int, fuse_file_info*) { Refuse(req); };
  ops.mknod = [](fuse_req_t req, fuse_ino_t, const char*, mode_t, dev_t) { Refuse(req); };
  ops.mkdir = [](fuse_req_t req, fuse_ino_t, const char*, mode_t) { Refuse(req); };
  ops.unlink = [](fuse_req_t req, fuse_ino_t, const char*) { Refuse(req); };
  ops.rmdir = [](fuse_req_t req, fuse_ino_t, const char*) { Refuse(req); };
  ops.rename = [](fuse_req_t req, fuse_ino_t, const char*, fuse_ino_t, const char*, unsigned) { Refuse(req); };
  ops.create = [](fuse_req_t req, fuse_ino_t, const char*, mode_t, fuse_file_info*) { Refuse(req); };

  char* options = nullptr;
  Fuse().opt_add_opt(&options, "ro,noatime,default_permissions,subtype=zarn");
  Fuse().opt_add_opt_escaped(&options, ("fsname=" + settings.SourceName).c_str());
  fuse_args args = FUSE_ARGS_INIT(0, nullptr);
  Fuse().opt_add_arg(&args, "zarn");
  Fuse().opt_add_arg(&args, "-o");
  Fuse().opt_add_arg(&args, options);
  std::free(options);
  fuse_session* session = Fuse().session_new(&args, &ops, sizeof ops, &server);
  Fuse().opt_free_args(&args);
  // libfuse changes to "/" once mounted, and unmounts by the same path.
  const std::string mountPoint = Resolved(settings.MountPoint);
  if (!session || Fuse().session_mount(session, mountPoint.c_str()) != 0) {
    if (session) Fuse().session_destroy(session);
    failure = {TMountProblem::MountFailed, settings.MountPoint, 0};
    return 1;
  }
  // From here on the folder is mounted; in the background only the child
  // returns from this call.
  if (Fuse().daemonize(settings.Foreground ? 1 : 0) != 0 || Fuse().set_signal_handlers(session) != 0) {
    Fuse().session_unmount(session);
    Fuse().session_destroy(session);
    failure = {TMountProblem::MountFailed, settings.MountPoint, 0};
    return 1;
  }
  fuse_loop_config* config = Fuse().loop_cfg_create();
  Fuse().loop_cfg_set_max_threads(config, 16);
  const int result = Fuse().session_loop_mt(session, config);
  Fuse().loop_cfg_destroy(config);
  Fuse().remove_signal_handlers(session);
  Fuse().session_unmount(session);
  Fuse().session_destroy(session);
  return result < 0 ? 1 : 0;
}

TMountFailure Unmount(const std::string& mountPoint) {
  struct stat st {};
  if (::stat(mountPoint.c_str(), &st) != 0) return {TMountProblem::NoMountPoint, mountPoint, errno};
  const std::string where = Resolved(mountPoint);
  const std::string type = MountedType(where);
  if (type.empty()) return {TMountProblem::NotMounted, mountPoint, EINVAL};
  if (type != kOurType) return {TMountProblem::NotOurMount, mountPoint, EINVAL, type};
  std::string program = "fusermount3", u = "-u", end = "--", path = where;
  char* argv[] = {program.data(), u.data(), end.data(), path.data(), nullptr};
  pid_t pid;
  const int spawned = ::posix_spawnp(&pid, "fusermount3", nullptr, nullptr, argv, environ);
  if (spawned == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // fusermount3 has said why on standard error.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return {TMountProblem::UnmountFailed, mountPoint, 0};
  }
  if (::geteuid() == 0) {
    if (::umount2(where.c_str(), 0) == 0) return {};
    return {TMountProblem::UnmountFailed, mountPoint, errno};
  }
  return {TMountProblem::UnmountFailed, mountPoint, spawned};
}

}  // namespace zarn

// Test fixtures laid out byte by byte, independent of any image writer.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarn::test {

inline constexpr int64_t kSector = 2048;
inline constexpr uint8_t kFolder = 0x10;
inline constexpr uint8_t kFile = 0x20;

struct TFixtureEntry {
  std::string Name;
  uint32_t Sector = 0;
  uint32_t Size = 0;
  uint8_t Attributes = kFile;
  uint16_t Left = 0;
  uint16_t Right = 0;
};

// A directory table: entries placed in the order added, 4-byte aligned,
// moved to the next sector when they would not fit, 0xFF elsewhere.
class TTable {
 public:
  // Places an entry by the writers' rule; returns its offset.
  size_t Add(const TFixtureEntry& e) {
    size_t offset = (Bytes.size() + 3) & ~size_t(3);
    const size_t length = 14 + e.Name.size();
    const size_t room = kSector - offset % kSector;
    if (length > room) offset += room;
    return AddAt(offset, e);
  }
  // Places an entry at an exact offset (for layouts a sane writer avoids).
  size_t AddAt(size_t offset, const TFixtureEntry& e) {
    const size_t length = 14 + e.Name.size();
    if (Bytes.size() < offset + length) Bytes.resize(offset + length, 0xFF);
    uint8_t* p = Bytes.data() + offset;
    Put16(p, e.Left);
    Put16(p + 2, e.Right);
    Put32(p + 4, e.Sector);
    Put32(p + 8, e.Size);
    p[12] = e.Attributes;
    p[13] = uint8_t(e.Name.size());
    std::copy(e.Name.begin(), e.Name.end(), p + 14);
    return offset;
  }
  // The table padded with 0xFF to whole sectors.
  std::vector<uint8_t> Sectors() const {
    auto out = Bytes;
    out.resize(size_t((out.size() + kSector - 1) / kSector * kSector), 0xFF);
    return out;
  }
  uint32_t Size() const { return uint32_t(Sectors().size()); }

  static void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
  }
  static void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
  }

  std::vector<uint8_t> Bytes;
};

// A temporary folder, removed with everything in it.
class TTempDir {
 public:
  TTempDir() : TTempDir(std::filesystem::temp_directory_path()) {}
  // Below `parent`, for tests that need a particular file system.
  explicit TTempDir(const std::filesystem::path& parent) {
    std::string templ = (parent / "zarn-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    Path = templ;
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(Path, ec);
  }
  std::string operator/(const std::string& name) const { return (Path / name).string(); }
  std::filesystem::path Path;
};

// Tests that cross file systems use /dev/shm; where it is no file system of
// its own (a container without it mounted), they cannot, and say so.
inline constexpr const char* kRamDisk = "/dev/shm";
inline constexpr const char* kNoRamDisk = "no file system of its own is mounted at /dev/shm";
inline bool HaveRamDisk() {
  struct stat shm {
  }, tmp{};
  return ::stat(kRamDisk, &shm) == 0 && S_ISDIR(shm.st_mode) &&
         ::stat(std::filesystem::temp_directory_path().c_str(), &tmp) == 0 && shm.st_dev != tmp.st_dev;
}

// Mounts a tmpfs of `bytes` on the folder `folder`, seen only by this
// test's process and its children (a mount namespace of their own, which
// ends with them, so nothing of the machine changes). Empty when mounted;
// otherwise why it could not be, for the skip.
inline std::string MountSmallTmpfs(const std::string& folder, size_t bytes) {
  if (::unshare(CLONE_NEWNS) != 0)
    return std::string("this user may not make a mount namespace of its own: ") + std::strerror(errno);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("the mounts cannot be made private: ") + std::strerror(errno);
  const std::string options = "size=" + std::to_string(bytes);
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return std::string("this user may not mount a tmpfs: ") + std::strerror(errno);
  return {};
}

// An image file written at byte positions; unwritten ranges stay holes, so
// images of many gigabytes cost no disk space.
class TImageFile {
 public:
  explicit TImageFile(std::string path) : Path(std::move(path)) {
    Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0) throw std::runtime_error("cannot create " + Path);
  }
  ~TImageFile() { ::close(Fd); }

  void WriteAt(int64_t position, const std::vector<uint8_t>& bytes) {
    if (::pwrite(Fd, bytes.data(), bytes.size(), position) != ssize_t(bytes.size()))
      throw std::runtime_error("pwrite failed");
  }
  void WriteAt(int64_t position, const std::string& bytes) {
    WriteAt(position, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  void WriteSector(int64_t sector, const std::vector<uint8_t>& bytes) { WriteAt(sector * kSector, bytes); }
  void WriteTable(int64_t sector, const TTable& table) { WriteSector(sector, table.Sectors()); }
  // The descriptor and, at `sector`, the root table holding `entries` in the
  // order given: a whole volume of one table. Returns that table.
  TTable WriteRootTable(const std::vector<TFixtureEntry>& entries, uint32_t sector = 33) {
    TTable root;
    for (const auto& e : entries) root.Add(e);
    WriteDescriptor(sector, root.Size());
    WriteTable(sector, root);
    return root;
  }

  // The volume descriptor at sector 32 of a volume that starts at sector
  // `volumeStart` (0, or further in for a full-disc dump), both magic fields
  // by default.
  void WriteDescriptor(uint32_t rootSector, uint32_t rootSize, bool secondMagic = true, int64_t volumeStart = 0) {
    std::vector<uint8_t> vd(kSector, 0);
    const std::string magic = "MICROSOFT*XBOX*MEDIA";
    std::copy(magic.begin(), magic.end(), vd.begin());
    if (secondMagic) std::copy(magic.begin(), magic.end(), vd.begin() + 2028);
    TTable::Put32(vd.data() + 20, rootSector);
    TTable::Put32(vd.data() + 24, rootSize);
    WriteSector(volumeStart + 32, vd);
  }
  void SetLength(int64_t length) {
    if (::ftruncate(Fd, length) != 0) throw std::runtime_error("ftruncate failed");
  }

  std::string Path;
  int Fd;
};

// A socket file at `path`, as a file manager or a daemon might leave one.
inline void MakeSocket(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  if (bound != 0) throw std::runtime_error("cannot bind " + path);
}

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed = 1) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = uint8_t(seed + i * 7 + (i >> 11));
  return out;
}

// An XBE header and certificate laid out byte by byte.
inline std::vector<uint8_t> TitledXbe(const std::u16string& title, uint32_t titleId, uint32_t regions) {
  std::vector<uint8_t> xbe(0x1000, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) xbe[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  std::memcpy(xbe.data(), "XBEH", 4);
  put(0x104, 0x10000);          // base address
  put(0x108, 0x1000);           // size of the headers
  put(0x118, 0x10000 + 0x400);  // certificate address
  const size_t cert = 0x400;
  put(cert, 0x1D0);
  put(cert + 0x08, titleId);
  for (size_t i = 0; i < title.size(); ++i) {
    xbe[cert + 0x0C + 2 * i] = uint8_t(title[i]);
    xbe[cert + 0x0C + 2 * i + 1] = uint8_t(title[i] >> 8);
  }
  put(cert + 0x9C, 0x2 | 0x1);  // DVD-X2, hard disk
  put(cert + 0xA0, regions);
  put(cert + 0xA8, 2);      // disc 2
  put(cert + 0xAC, 0x102);  // version
  return xbe;
}

// An XBE header of `size` bytes (the rest a pattern; a shorter one is cut
// off after its first `size` bytes): base address 0x10000, image size
// 0x20000, entry point 0x11000 encoded with the development-kit key, or with
// the retail key when `retail`.
inline std::vector<uint8_t> XbeHeader(bool retail, size_t size = 1000) {
  std::vector<uint8_t> out = Pattern(std::max<size_t>(size, 0x15C), 4);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
  };
  std::memcpy(out.data(), "XBEH", 4);
  put(0x104, 0x10000);
  put(0x10C, 0x20000);
  put(0x128, 0x11000 ^ (retail ? 0xA8FC57ABu : 0x94859D4Bu));
  put(0x158, 0x80012345u ^ (retail ? 0x5B6D40B6u : 0xEFB1F152u));
  out.resize(size);
  return out;
}

inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Every path below `root` with the bytes of each file ("/" for folders),
// keyed by `key` of the path relative to `root` (by that path itself when
// no `key` is given).
using TSnapshot = std::map<std::string, std::string>;
inline TSnapshot Snapshot(const std::filesystem::path& root, const std::function<std::string(std::string)>& key = {}) {
  TSnapshot out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    auto rel = std::filesystem::relative(e.path(), root).string();
    if (key) rel = key(std::move(rel));
    if (e.is_directory()) {
      out[rel] = "/";
    } else {
      const auto bytes = ReadWholeFile(e.path().string());
      out[rel] = std::string(bytes.begin(), bytes.end());
    }
  }
  return out;
}

// Growth of this process's peak resident memory while `fn` runs, in MiB;
// ctest runs each test in a process of its own.
inline int64_t PeakGrowthMiB(const std::function<void()>& fn) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  fn();
  getrusage(RUSAGE_SELF, &after);
  return (after.ru_maxrss - before.ru_maxrss) / 1024;
}

// Runs `fn` on a thread with a small stack, so that code recursing once per
// tree level overflows in any build. `fn` must not throw.
inline void RunOnSmallStack(const std::function<void()>& fn, size_t stackSize = 256 * 1024) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackSize);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  const int error = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&fn));
  pthread_attr_destroy(&attr);
  if (error != 0) throw std::runtime_error("pthread_create failed");
  pthread_join(thread, nullptr);
}

}  // namespace zarn::test

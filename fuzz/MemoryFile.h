// A file in memory for a fuzz target's input or scratch copy, and the
// check that ends a run on a fault; needs nothing but the C library, so
// every target can use it.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace zarn::fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// A file in memory, named by a /proc path that every opener can use: no
// disk traffic, nothing left behind, holes cost nothing.
class TMemoryFile {
 public:
  explicit TMemoryFile(const char* name) : Fd(memfd_create(name, MFD_CLOEXEC)) {
    Check(Fd >= 0);
    PathName = "/proc/self/fd/" + std::to_string(Fd);
  }
  const std::string& Path() const { return PathName; }
  void Resize(int64_t size) { Check(ftruncate(Fd, off_t(size)) == 0); }
  void WriteAt(int64_t position, const uint8_t* data, size_t size) {
    for (size_t done = 0; done < size;) {
      const ssize_t n = pwrite(Fd, data + done, size - done, off_t(position + int64_t(done)));
      Check(n > 0);
      done += size_t(n);
    }
  }
  // Exactly `size` bytes of `data`.
  void Set(const uint8_t* data, size_t size) {
    Resize(0);
    WriteAt(0, data, size);
  }
  int64_t Length() const { return int64_t(lseek(Fd, 0, SEEK_END)); }
  std::vector<uint8_t> Read(int64_t position, int64_t size) const {
    std::vector<uint8_t> out(static_cast<size_t>(size));
    int64_t done = 0;
    while (done < size) {
      const ssize_t n = pread(Fd, out.data() + done, size_t(size - done), off_t(position + done));
      if (n <= 0) break;
      done += n;
    }
    out.resize(size_t(done));
    return out;
  }

 private:
  int Fd;
  std::string PathName;
};

}  // namespace zarn::fuzz

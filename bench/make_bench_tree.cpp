// Writes the host folders that bench/peer builds images of, the same bytes
// every time (a fixed seed).
//   make_bench_tree large DIR [TOTAL_SIZE [FILES [FOLDERS]]]   default 1G in 8 files, 2 folders
//   make_bench_tree many DIR [TOP [SUB [FILES]]]   default 10 x 100 folders of 100 files
// Small files hold 0-1,023 random bytes; sizes take a K, M or G suffix.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSize.h"

namespace {

uint64_t State = 0x9E3779B97F4A7C15ull;

uint64_t Next() {
  State ^= State << 13;
  State ^= State >> 7;
  State ^= State << 17;
  return State;
}

void Fill(std::vector<char>& buffer, size_t size) {
  buffer.resize((size + 7) / 8 * 8);
  for (size_t i = 0; i < buffer.size(); i += 8) {
    const uint64_t v = Next();
    std::memcpy(buffer.data() + i, &v, 8);
  }
  buffer.resize(size);
}

void Fail(const std::string& path) { throw std::runtime_error(path + ": " + std::strerror(errno)); }

void MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) Fail(path);
}

void WriteFile(const std::string& path, long long size, std::vector<char>& buffer) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) Fail(path);
  const long long piece = 1 << 20;
  for (long long done = 0; done < size;) {
    const size_t n = size_t(std::min(piece, size - done));
    Fill(buffer, n);
    if (::write(fd, buffer.data(), n) != ssize_t(n)) Fail(path);
    done += static_cast<long long>(n);
  }
  if (::close(fd) != 0) Fail(path);
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_bench_tree large DIR [TOTAL_SIZE [FILES [FOLDERS]]]\n"
               "       make_bench_tree many DIR [TOP [SUB [FILES]]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string kind = argv[1], dir = argv[2];
  try {
    std::vector<char> buffer;
    MakeFolder(dir);
    if (kind == "large") {
      const long long total = argc > 3 ? zarn::bench::ParseSize(argv[3]) : 1ll << 30;
      const int files = argc > 4 ? std::stoi(argv[4]) : 8;
      const int folders = argc > 5 ? std::stoi(argv[5]) : 2;
      for (int f = 0; f < folders; ++f) MakeFolder(dir + "/folder" + std::to_string(f));
      for (int i = 0; i < files; ++i)
        WriteFile(dir + "/folder" + std::to_string(i % folders) + "/file" + std::to_string(i) + ".bin", total / files,
                  buffer);
    } else if (kind == "many") {
      const int top = argc > 3 ? std::stoi(argv[3]) : 10;
      const int sub = argc > 4 ? std::stoi(argv[4]) : 100;
      const int files = argc > 5 ? std::stoi(argv[5]) : 100;
      for (int t = 0; t < top; ++t) {
        const std::string a = dir + "/dir" + std::to_string(t);
        MakeFolder(a);
        for (int s = 0; s < sub; ++s) {
          const std::string b = a + "/sub" + std::to_string(s);
          MakeFolder(b);
          for (int i = 0; i < files; ++i)
            WriteFile(b + "/f" + std::to_string(i) + ".dat", static_cast<long long>(Next() % 1024), buffer);
        }
      }
    } else {
      return Usage();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_bench_tree: %s\n", e.what());
    return 1;
  }
  return 0;
}

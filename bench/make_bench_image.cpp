// Writes the synthetic images of the benchmarks.
//   make_bench_image large PATH [TOTAL_SIZE [FILES]]   default 2G in 8 files
//   make_bench_image many PATH [FOLDERS [FILES_PER_FOLDER]]   default 1000 x 99
//   make_bench_image deep PATH [LEVELS]   default 1024, nested folders
// Sizes take a K, M or G suffix (powers of 1024).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench/BenchImage.h"
#include "bench/BenchSize.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: make_bench_image large PATH [TOTAL_SIZE [FILES]]\n"
               "       make_bench_image many PATH [FOLDERS [FILES_PER_FOLDER]]\n"
               "       make_bench_image deep PATH [LEVELS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string kind = argv[1], path = argv[2];
  try {
    if (kind == "large") {
      const long long total = argc > 3 ? zarn::bench::ParseSize(argv[3]) : 2ll << 30;
      const int files = argc > 4 ? std::stoi(argv[4]) : 8;
      zarn::bench::WriteLargeFileImage(path, total, files);
    } else if (kind == "many") {
      const int folders = argc > 3 ? std::stoi(argv[3]) : 1000;
      const int perFolder = argc > 4 ? std::stoi(argv[4]) : 99;
      zarn::bench::WriteManyFileImage(path, folders, perFolder);
    } else if (kind == "deep") {
      zarn::bench::WriteDeepImage(path, argc > 3 ? std::stoi(argv[3]) : 1024);
    } else {
      return Usage();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_bench_image: %s\n", e.what());
    return 1;
  }
  return 0;
}

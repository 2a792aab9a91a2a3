// Times making an image of a host folder with the writer, the way "-m"
// does, and prints one line of key=value figures for bench/run.
// Usage: write_bench SOURCE_FOLDER IMAGE
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "builder/CreacionISO.h"
#include "builder/zarnmakerv2.h"
#include "xdfs/HostFile.h"

namespace {
double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_bench SOURCE_FOLDER IMAGE\n");
    return 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    zarn::TFileManager manager;
    manager.AddFolderContents(argv[1]);
    const double scan = Since(start);
    zarn::TAdminZARN writer(manager);
    std::string failure;
    writer.ErroresZarn = [&](const std::string& message) { failure = message; };
    if (!writer.CrearZARN(argv[2])) {
      std::fprintf(stderr, "write_bench: %s\n", failure.c_str());
      return 1;
    }
    const double total = Since(start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("scan_s=%.6f write_s=%.6f total_s=%.6f files=%d entries=%d maxrss_kib=%ld\n", scan, total - scan, total,
                manager.CountFiles(), manager.Count(), usage.ru_maxrss);
  } catch (const zarn::EHostFileError& e) {
    std::fprintf(stderr, "write_bench: %s\n", e.Describe().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "write_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}

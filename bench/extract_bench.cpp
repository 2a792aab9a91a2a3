// Times loading an image and extracting its whole tree with the core, the
// way the program does, and prints one line of key=value figures for
// bench/run. Usage: extract_bench IMAGE DESTINATION_FOLDER
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "xdfs/Extraction.h"
#include "xdfs/ImageReader.h"
#include "xdfs/VolumeSource.h"

namespace {
double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: extract_bench IMAGE DESTINATION_FOLDER\n");
    return 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    zarn::TLoadedImage image;
    if (!zarn::LoadImageTree(argv[1], image)) {
      std::fprintf(stderr, "extract_bench: %s is no XDFS image\n", argv[1]);
      return 1;
    }
    const double load = Since(start);
    zarn::TImageFileSource source(argv[1]);
    const auto report = zarn::ExtractTree(source, image, argv[2], 0);
    const double total = Since(start);
    // A benchmark of a broken extraction would be meaningless.
    if (!report.IncompleteFiles.empty() || !report.SkippedEntries.empty()) {
      std::fprintf(stderr, "extract_bench: %zu incomplete, %zu skipped\n", report.IncompleteFiles.size(),
                   report.SkippedEntries.size());
      return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("load_s=%.6f extract_s=%.6f total_s=%.6f files=%d folders=%d bytes=%lld maxrss_kib=%ld\n", load,
                total - load, total, image.FileCount, image.FolderCount, static_cast<long long>(image.TotalSize),
                usage.ru_maxrss);
  } catch (const zarn::EHostFileError& e) {
    std::fprintf(stderr, "extract_bench: %s\n", e.Describe().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "extract_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}

// Times loading an image and extracting its whole tree with the core, the
// way the program does, and prints one line of key=value figures for
// bench/run. Usage: extract_bench IMAGE DESTINATION_FOLDER
#include <cstdio>

#include "bench/BenchTiming.h"
#include "xdfs/Extraction.h"
#include "xdfs/ImageReader.h"
#include "xdfs/VolumeSource.h"

using zarn::bench::Since;

int main(int argc, char** argv) {
  return zarn::bench::RunTimed(argc, "extract_bench", "IMAGE DESTINATION_FOLDER", [argv](auto start) {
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
    std::printf("load_s=%.6f extract_s=%.6f total_s=%.6f files=%d folders=%d bytes=%lld maxrss_kib=%ld\n", load,
                total - load, total, image.FileCount, image.FolderCount, static_cast<long long>(image.TotalSize),
                zarn::bench::MaxRssKib());
    return 0;
  });
}

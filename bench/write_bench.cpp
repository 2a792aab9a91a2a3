// Times making an image of a host folder with the writer, the way "-m"
// does, and prints one line of key=value figures for bench/run.
// Usage: write_bench SOURCE_FOLDER IMAGE
#include <cstdio>
#include <string>

#include "bench/BenchTiming.h"
#include "builder/CreacionISO.h"
#include "builder/zarnmakerv2.h"

using zarn::bench::Since;

int main(int argc, char** argv) {
  return zarn::bench::RunTimed(argc, "write_bench", "SOURCE_FOLDER IMAGE", [argv](auto start) {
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
    std::printf("scan_s=%.6f write_s=%.6f total_s=%.6f files=%d entries=%d maxrss_kib=%ld\n", scan, total - scan, total,
                manager.CountFiles(), manager.Count(), zarn::bench::MaxRssKib());
    return 0;
  });
}

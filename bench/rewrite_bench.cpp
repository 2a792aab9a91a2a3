// Times rewriting an image into a compact one, the way "--rewrite" does,
// and prints one line of key=value figures for bench/rewrite.
// Usage: rewrite_bench IN OUT
#include <cstdio>
#include <string>

#include "bench/BenchTiming.h"
#include "builder/ImageRewrite.h"

int main(int argc, char** argv) {
  return zarn::bench::RunTimed(argc, "rewrite_bench", "IN OUT", [argv](auto start) {
    zarn::TFileManager manager;
    zarn::TImageRewrite rewrite(argv[1], argv[2]);
    if (rewrite.Prepare(manager) != zarn::TRewriteOutcome::Ready) {
      std::fprintf(stderr, "rewrite_bench: %s cannot be rewritten\n", argv[1]);
      return 1;
    }
    zarn::TAdminZARN writer(manager);
    writer.DataSource = rewrite.DataSource();
    std::string failure;
    writer.ErroresZarn = [&](const std::string& message) { failure = message; };
    if (!writer.CrearZARN(argv[2])) {
      std::fprintf(stderr, "rewrite_bench: %s\n", failure.c_str());
      return 1;
    }
    const double total = zarn::bench::Since(start);
    std::printf("total_s=%.6f files=%d maxrss_kib=%ld\n", total, manager.CountFiles(), zarn::bench::MaxRssKib());
    return 0;
  });
}

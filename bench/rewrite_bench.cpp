// Times rewriting an image into a compact one, the way "--rewrite" does,
// and prints one line of key=value figures for bench/rewrite.
// Usage: rewrite_bench IN OUT
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "builder/ImageRewrite.h"
#include "xdfs/HostFile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rewrite_bench IN OUT\n");
    return 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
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
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("total_s=%.6f files=%d maxrss_kib=%ld\n", total, manager.CountFiles(), usage.ru_maxrss);
  } catch (const zarn::EHostFileError& e) {
    std::fprintf(stderr, "rewrite_bench: %s\n", e.Describe().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rewrite_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}

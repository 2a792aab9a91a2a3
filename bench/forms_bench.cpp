// Extraction from compressed images against the same plain image, side by
// side in one run. Usage: forms_bench IMAGE SCRATCH_FOLDER [ROUNDS]
// Makes half of every file's data compressible (as game data is in part),
// converts IMAGE to CSO and CCI, then extracts the plain, CSO and CCI
// images in turn, ROUNDS times (default 3), and prints the times and the
// ratio of the best compressed time to the best plain time.
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "builder/ImageForms.h"
#include "xdfs/Extraction.h"
#include "xdfs/ImageForms.h"
#include "xdfs/ImageReader.h"

namespace {

using zarn::bench::Since;

// Words and numbers, about a quarter of their size under LZ4.
void FillCompressible(char* out, size_t size, uint64_t seed) {
  static const char* words[] = {"texture ", "model ", "level ", "sound ", "0.125 ", "vertex ", "mesh ", "1024 "};
  size_t at = 0;
  while (at < size) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const char* w = words[(seed >> 33) % 8];
    for (; *w && at < size; ++w) out[at++] = *w;
  }
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc < 3) {
    std::fprintf(stderr, "usage: forms_bench IMAGE SCRATCH_FOLDER [ROUNDS]\n");
    return 2;
  }
  const std::string plain = argv[1];
  const fs::path scratch = argv[2];
  const int rounds = argc > 3 ? std::stoi(argv[3]) : 3;
  try {
    zarn::TLoadedImage image;
    if (!zarn::LoadImageTree(plain, image)) {
      std::fprintf(stderr, "forms_bench: %s is no XDFS image\n", plain.c_str());
      return 1;
    }
    {
      // Every other 64 KiB of each file's data becomes compressible.
      zarn::TFileDescriptor file = zarn::OpenHostFile(plain, O_RDWR);
      std::vector<char> chunk(64 * 1024);
      uint64_t seed = 1;
      for (const auto& e : image.Entries) {
        if (e.IsFolder()) continue;
        const int64_t start = zarn::SectorPosition(e.SectorIn, image.FileBaseSector);
        for (int64_t at = 0; at + int64_t(chunk.size()) <= e.Size; at += 2 * int64_t(chunk.size())) {
          FillCompressible(chunk.data(), chunk.size(), seed++);
          zarn::WriteAllAt(file.Get(), plain, chunk.data(), int64_t(chunk.size()), start + at);
        }
      }
      file.Close(plain);
    }
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"plain", plain}, {"cso", (scratch / "bench.1.cso").string()}, {"cci", (scratch / "bench.cci").string()}};
    for (const char* out : {"bench.cso", "bench.cci"}) {
      zarn::TStopToken stop;
      zarn::TFormConversion conversion(plain, (scratch / out).string(), false, stop);
      const auto start = std::chrono::steady_clock::now();
      if (conversion.Run() != zarn::TConvertOutcome::Done) throw std::runtime_error("conversion failed");
      std::printf("convert_%s_s=%.3f\n", out + 6, Since(start));
    }
    for (const auto& [name, path] : forms)
      std::printf("%s_bytes=%lld\n", name.c_str(), static_cast<long long>(zarn::OpenImageBytes(path)->StoredLength()));
    std::vector<double> best(forms.size(), 1e9);
    for (int round = 1; round <= rounds; ++round) {
      for (size_t i = 0; i < forms.size(); ++i) {
        const fs::path out = scratch / ("out-" + forms[i].first);
        fs::remove_all(out);
        fs::create_directories(out);
        const auto start = std::chrono::steady_clock::now();
        zarn::TLoadedImage loaded;
        if (!zarn::LoadImageTree(forms[i].second, loaded)) throw std::runtime_error("not an image");
        auto source = zarn::OpenImageSource(forms[i].second, loaded.FileBaseSector);
        const auto report = zarn::ExtractTree(*source, loaded, out.string(), 0);
        const double seconds = Since(start);
        if (!report.Complete()) throw std::runtime_error("incomplete extraction");
        best[i] = std::min(best[i], seconds);
        std::printf("round=%d extract_%s_s=%.3f\n", round, forms[i].first.c_str(), seconds);
        fs::remove_all(out);
      }
    }
    std::printf("best_plain_s=%.3f best_cso_s=%.3f best_cci_s=%.3f cso_ratio=%.2f cci_ratio=%.2f\n", best[0], best[1],
                best[2], best[1] / best[0], best[2] / best[0]);
  } catch (const zarn::EHostFileError& e) {
    std::fprintf(stderr, "forms_bench: %s\n", e.Describe().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "forms_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}

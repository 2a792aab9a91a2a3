// Loading the tree of an image of 100,000 entries in 1,000 folders, warm
// cache (target: under 0.3 s), and the two whole-tree passes that follow a
// load. The image is $ZARN_BENCH_IMAGE, or one generated for the run.
// Then the same passes against nesting depth.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchImage.h"
#include "xdfs/Extraction.h"
#include "xdfs/ImageReader.h"

namespace {

std::string ImagePath;

void BM_LoadImageTree(benchmark::State& state) {
  int64_t entries = 0;
  for (auto _ : state) {
    zarn::TLoadedImage image;
    if (!zarn::LoadImageTree(ImagePath, image)) {
      state.SkipWithError("not an XDFS image");
      return;
    }
    entries = int64_t(image.Entries.size());
    benchmark::DoNotOptimize(image.Entries.data());
  }
  state.counters["entries"] = double(entries);
  state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_LoadImageTree)->Unit(benchmark::kMillisecond)->UseRealTime();

const zarn::TLoadedImage& Loaded() {
  static const auto image = [] {
    auto loaded = std::make_unique<zarn::TLoadedImage>();
    zarn::LoadImageTree(ImagePath, *loaded);
    return loaded;
  }();
  return *image;
}

// What listing the image costs after the load.
void BM_ForEachEntryPath(benchmark::State& state) {
  const auto& image = Loaded();
  for (auto _ : state) {
    size_t bytes = 0;
    zarn::ForEachEntryPath(image, [&](const zarn::TImageEntry&, const std::string& path) { bytes += path.size(); });
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(image.Entries.size()));
}
BENCHMARK(BM_ForEachEntryPath)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SubtreeTotals(benchmark::State& state) {
  const auto& image = Loaded();
  for (auto _ : state) benchmark::DoNotOptimize(zarn::SubtreeTotals(image, 0));
  state.SetItemsProcessed(state.iterations() * int64_t(image.Entries.size()));
}
BENCHMARK(BM_SubtreeTotals)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cost against nesting depth. The paths of a tree nested n deep hold
// O(n^2) bytes in all; the passes that keep one path string must grow
// linearly, or an image of a few MiB exhausts memory. The fitted
// complexity shows which.
const std::string& DeepImage(int levels) {
  static zarn::test::TTempDir folder;
  static std::map<int, std::string> images;
  auto& path = images[levels];
  if (path.empty()) {
    path = folder / ("deep" + std::to_string(levels) + ".xiso");
    zarn::bench::WriteDeepImage(path, levels);
  }
  return path;
}

template <class Pass>
void DeepPass(benchmark::State& state, Pass pass) {
  zarn::TLoadedImage image;
  if (!zarn::LoadImageTree(DeepImage(int(state.range(0))), image)) {
    state.SkipWithError("not an XDFS image");
    return;
  }
  for (auto _ : state) pass(image);
  state.counters["entries"] = double(image.Entries.size());
  state.SetComplexityN(state.range(0));
}

void BM_ForEachEntryPathDeep(benchmark::State& state) {
  DeepPass(state, [](const zarn::TLoadedImage& image) {
    size_t bytes = 0;
    zarn::ForEachEntryPath(image, [&](const zarn::TImageEntry&, const std::string& path) { bytes += path.size(); });
    benchmark::DoNotOptimize(bytes);
  });
}
BENCHMARK(BM_ForEachEntryPathDeep)->RangeMultiplier(2)->Range(256, 2048)->Complexity()->Unit(benchmark::kMillisecond);

void BM_SubtreeTotalsDeep(benchmark::State& state) {
  DeepPass(state, [](const zarn::TLoadedImage& image) { benchmark::DoNotOptimize(zarn::SubtreeTotals(image, 0)); });
}
BENCHMARK(BM_SubtreeTotalsDeep)->RangeMultiplier(2)->Range(256, 2048)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::unique_ptr<zarn::test::TTempDir> scratch;
  if (const char* given = std::getenv("ZARN_BENCH_IMAGE"); given && *given) {
    ImagePath = given;
  } else {
    scratch = std::make_unique<zarn::test::TTempDir>();
    ImagePath = *scratch / "many.xiso";
    std::fprintf(stderr, "generating %s\n", ImagePath.c_str());
    zarn::bench::WriteManyFileImage(ImagePath, 1000, 99);
  }
  // One load first, so that every timed load finds the image in the cache.
  zarn::TLoadedImage warm;
  if (!zarn::LoadImageTree(ImagePath, warm)) {
    std::fprintf(stderr, "%s is no XDFS image\n", ImagePath.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

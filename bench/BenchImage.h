// Synthetic XDFS images for the benchmarks, laid out with the test
// fixtures: the benchmarks must not depend on any image writer under test.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Fixtures.h"

namespace zarn::bench {

using test::kFile;
using test::kFolder;
using test::kSector;
using test::TFixtureEntry;
using test::TImageFile;
using test::TTable;

// splitmix64: fast, and every file gets distinct non-zero bytes, so no
// layer below can shortcut the copy (holes, zero pages, deduplication).
inline uint64_t Mix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline void FillRandom(uint8_t* out, size_t size, uint64_t seed) {
  uint64_t state = seed * 0x2545F4914F6CDD1Dull + 1;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const uint64_t v = Mix(state) | 0x0101010101010101ull;  // no zero byte at all
    for (int b = 0; b < 8; ++b) out[i + b] = uint8_t(v >> (8 * b));
  }
  const uint64_t v = Mix(state) | 0x0101010101010101ull;
  for (int b = 0; i < size; ++i, ++b) out[i] = uint8_t(v >> (8 * b));
}

// A table whose LeftNode/RightNode form a balanced search tree by name,
// the root entry at offset 0 as writers place it. `entries` must be sorted
// by name (case-insensitively); their Left/Right are overwritten.
inline TTable BalancedTable(std::vector<TFixtureEntry> entries) {
  // Physical order is the pre-order of the balanced tree.
  std::vector<int> order, left(entries.size(), -1), right(entries.size(), -1);
  struct TRange {
    int Lo, Hi, Parent;
    bool IsLeft;
  };
  std::vector<TRange> todo{{0, int(entries.size()) - 1, -1, false}};
  while (!todo.empty()) {
    const TRange r = todo.back();
    todo.pop_back();
    if (r.Lo > r.Hi) continue;
    const int mid = r.Lo + (r.Hi - r.Lo) / 2;
    order.push_back(mid);
    if (r.Parent >= 0) (r.IsLeft ? left : right)[size_t(r.Parent)] = mid;
    todo.push_back({mid + 1, r.Hi, mid, false});
    todo.push_back({r.Lo, mid - 1, mid, true});  // popped first: left subtree next
  }
  // First pass finds the offsets, the second writes the links to them.
  TTable dry;
  std::vector<size_t> offset(entries.size());
  for (int i : order) offset[size_t(i)] = dry.Add(entries[size_t(i)]);
  TTable table;
  for (int i : order) {
    TFixtureEntry e = entries[size_t(i)];
    e.Left = left[size_t(i)] < 0 ? 0 : uint16_t(offset[size_t(left[size_t(i)])] / 4);
    e.Right = right[size_t(i)] < 0 ? 0 : uint16_t(offset[size_t(right[size_t(i)])] / 4);
    table.AddAt(offset[size_t(i)], e);
  }
  return table;
}

inline int64_t Sectors(int64_t bytes) { return (bytes + kSector - 1) / kSector; }

inline std::string Numbered(const char* prefix, int n, const char* suffix = "") {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%05d%s", prefix, n, suffix);
  return buffer;
}

inline void WriteRandomRange(TImageFile& image, int64_t position, int64_t size, uint64_t seed) {
  constexpr int64_t kChunk = 4 << 20;
  auto buffer = std::make_unique<uint8_t[]>(size_t(kChunk));
  for (int64_t done = 0; done < size;) {
    const int64_t n = std::min(kChunk, size - done);
    FillRandom(buffer.get(), size_t(n), seed ^ (uint64_t(done / kChunk) << 20));
    if (::pwrite(image.Fd, buffer.get(), size_t(n), position + done) != ssize_t(n))
      throw std::runtime_error("cannot write " + image.Path);
    done += n;
  }
}

// (a) `fileCount` files in the root sharing `totalBytes` of random data.
inline void WriteLargeFileImage(const std::string& path, int64_t totalBytes, int fileCount) {
  if (fileCount < 1 || totalBytes < 0 || (totalBytes + fileCount - 1) / fileCount > 0xFFFFFFFFll)
    throw std::invalid_argument("each file must hold less than 4 GiB");
  TImageFile image(path);
  std::vector<TFixtureEntry> entries;
  int64_t next = 48;  // after the descriptor (32) and the root table (33..)
  for (int i = 0; i < fileCount; ++i) {
    const int64_t size = totalBytes / fileCount + (i < totalBytes % fileCount ? 1 : 0);
    entries.push_back({Numbered("large", i, ".bin"), uint32_t(next), uint32_t(size), kFile});
    next += Sectors(size);
  }
  const TTable root = BalancedTable(entries);
  if (33 + root.Size() / kSector > 48) throw std::invalid_argument("too many files");
  image.WriteDescriptor(33, root.Size());
  image.WriteTable(33, root);
  for (int i = 0; i < fileCount; ++i)
    WriteRandomRange(image, int64_t(entries[size_t(i)].Sector) * kSector, entries[size_t(i)].Size, uint64_t(i) + 1);
  image.SetLength(next * kSector);
}

// (b) `folders` folders in the root, each holding `filesPerFolder` files of
// 0..4096 bytes: folders * (filesPerFolder + 1) entries in all.
inline void WriteManyFileImage(const std::string& path, int folders, int filesPerFolder) {
  TImageFile image(path);
  uint64_t sizes = 12345;
  int64_t next = 33;
  auto allocate = [&](int64_t bytes) {
    const int64_t at = next;
    next += Sectors(bytes);
    return at;
  };
  // Sizes of the root table and of every folder table do not depend on the
  // sectors in them, so tables go first and file data after, as on discs.
  std::vector<TFixtureEntry> folderEntries;
  for (int d = 0; d < folders; ++d) folderEntries.push_back({Numbered("dir", d), 0, 0, kFolder});
  const int64_t rootSector = allocate(BalancedTable(folderEntries).Size());
  auto files = std::vector<std::vector<TFixtureEntry>>(size_t(folders));
  for (int d = 0; d < folders; ++d) {
    for (int f = 0; f < filesPerFolder; ++f)
      files[size_t(d)].push_back({Numbered("file", f, ".dat"), 0, uint32_t(Mix(sizes) % 4097), kFile});
    const uint32_t tableSize = filesPerFolder > 0 ? BalancedTable(files[size_t(d)]).Size() : 0;
    folderEntries[size_t(d)].Size = tableSize;
    folderEntries[size_t(d)].Sector = tableSize ? uint32_t(allocate(tableSize)) : 0;
  }
  std::vector<uint8_t> data;
  for (int d = 0; d < folders; ++d) {
    for (auto& file : files[size_t(d)]) file.Sector = uint32_t(allocate(file.Size));
    if (!files[size_t(d)].empty()) image.WriteTable(folderEntries[size_t(d)].Sector, BalancedTable(files[size_t(d)]));
  }
  const TTable root = BalancedTable(folderEntries);
  image.WriteDescriptor(uint32_t(rootSector), root.Size());
  image.WriteTable(rootSector, root);
  // File data in one sequential pass, sector padding included.
  const int64_t dataStart = files.empty() || files[0].empty() ? next : files[0][0].Sector;
  std::vector<uint8_t> run(size_t((next - dataStart) * kSector), 0);
  uint64_t seed = 1;
  for (const auto& folder : files)
    for (const auto& file : folder)
      FillRandom(run.data() + (int64_t(file.Sector) - dataStart) * kSector, file.Size, seed++);
  if (!run.empty()) image.WriteSector(dataStart, run);
  image.SetLength(next * kSector);
}

// (c) Folders nested `levels` deep, one sector of table per level, each
// holding the next folder and six files, all names 255 characters: the
// most path bytes per image byte, as a hostile image would have.
inline void WriteDeepImage(const std::string& path, int levels) {
  TImageFile image(path);
  image.WriteDescriptor(33, uint32_t(kSector));
  for (int level = 0; level < levels; ++level) {
    std::vector<TFixtureEntry> entries;
    const bool last = level == levels - 1;
    entries.push_back(
        {std::string(255, 'A'), last ? 0u : uint32_t(34 + level), last ? 0u : uint32_t(kSector), kFolder});
    for (char c = 'B'; c <= 'G'; ++c) entries.push_back({std::string(255, c), 0, 0, kFile});
    image.WriteTable(33 + level, BalancedTable(entries));
  }
}

}  // namespace zarn::bench

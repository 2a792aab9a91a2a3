// Plain re-readings of the format for the fuzz targets to compare the core
// against: written from the layout alone, slow and simple, sharing no code
// with xdfs/.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zarn::reference {

constexpr int64_t kSector = 2048;

inline uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

struct TEntry {
  int64_t Offset;
  uint16_t Left, Right;
  uint32_t SectorIn, Size;
  uint8_t Attributes, NameLength;
  std::span<const uint8_t> Name;  // the bytes of it that exist
};

// One table: per sector, entries 4-byte aligned until 0xFFFF or the
// sector's end; an entry running past the end is read whole and the next
// sector starts over. `claimed` is the size the table claims.
inline std::vector<TEntry> WalkTable(std::span<const uint8_t> table, int64_t claimed) {
  std::vector<TEntry> out;
  const auto size = int64_t(table.size());
  const int64_t sectors = claimed <= 0 ? 0 : (claimed - 1) / kSector + 1;
  for (int64_t sector = 0; sector < sectors && sector * kSector < size; ++sector) {
    int64_t at = sector * kSector;
    while (at < (sector + 1) * kSector && at + 14 <= size) {
      const uint8_t* p = table.data() + at;
      if (Le(p, 2) == 0xFFFF) break;
      const uint8_t length = p[13];
      out.push_back({at, uint16_t(Le(p, 2)), uint16_t(Le(p + 2, 2)), Le(p + 4, 4), Le(p + 8, 4), p[12], length,
                     table.subspan(size_t(at + 14), size_t(std::min<int64_t>(length, size - at - 14)))});
      at = (at + 14 + length + 3) / 4 * 4;
    }
  }
  return out;
}

struct TImageEntry {
  std::string Name;  // up to its first zero byte
  uint32_t SectorIn, Size;
  uint8_t Attributes;
  int32_t ParentNode, NodeId;
};

// The whole tree of an image file's bytes, folders numbered in pre-order;
// empty when there is no volume descriptor. Every table is read once, and
// all of them together no more bytes than the image holds.
inline std::optional<std::vector<TImageEntry>> LoadImage(std::span<const uint8_t> image) {
  const std::string_view magic = "MICROSOFT*XBOX*MEDIA";
  const int64_t vd = 32 * kSector;
  auto hasMagic = [&](int64_t at) {
    return int64_t(image.size()) >= at + 20 &&
           std::string_view(reinterpret_cast<const char*>(image.data() + at), 20) == magic;
  };
  if (!hasMagic(vd) || !hasMagic(vd + 2028)) return std::nullopt;

  struct TFrame {
    std::vector<TEntry> Entries;
    size_t Next;
    int32_t Parent;
  };
  std::vector<TImageEntry> out;
  std::vector<TFrame> stack;
  std::unordered_set<int64_t> walked;
  std::vector<std::vector<uint8_t>> tables;  // kept alive for the name spans
  int64_t budget = int64_t(image.size());
  int32_t counter = 0;
  auto enter = [&](uint32_t volumeSector, uint32_t claimed) {
    const int64_t sector = int32_t(volumeSector);  // a signed field on the medium
    if (sector == -1 || !walked.insert(sector).second) return;
    std::vector<uint8_t> bytes;
    const int64_t at = sector * kSector, want = std::min<int64_t>(claimed, budget);
    if (at >= 0 && at < int64_t(image.size()))
      bytes.assign(image.begin() + at, image.begin() + std::min<int64_t>(at + want, int64_t(image.size())));
    budget -= int64_t(bytes.size());
    tables.push_back(std::move(bytes));
    stack.push_back({WalkTable(tables.back(), claimed), 0, counter});
  };
  enter(Le(image.data() + vd + 20, 4), Le(image.data() + vd + 24, 4));
  while (!stack.empty()) {
    if (stack.back().Next == stack.back().Entries.size()) {
      stack.pop_back();
      continue;
    }
    const TEntry e = stack.back().Entries[stack.back().Next++];
    std::string name(e.Name.begin(), e.Name.end());
    name.resize(std::min(name.find('\0'), name.size()));
    TImageEntry& entry = out.emplace_back(TImageEntry{name, e.SectorIn, e.Size, e.Attributes, stack.back().Parent, 0});
    if (e.Attributes & 0x10) {
      ++counter;
      entry.NodeId = e.Size != 0 && e.SectorIn != 0 ? counter : -1;
      if (entry.NodeId > 0) enter(e.SectorIn, e.Size);
    }
  }
  return out;
}

}  // namespace zarn::reference

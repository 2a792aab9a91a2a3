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
// empty when there is no volume descriptor. A table reads at most 128
// sectors and no sector another table read before: one starting in such a
// sector has no entries, one running into it stops before it. Entries whose
// name is empty up to its first zero byte are left out.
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
  std::unordered_set<int64_t> read;          // every sector some table has read
  std::vector<std::vector<uint8_t>> tables;  // kept alive for the name spans
  int32_t counter = 0;
  auto enter = [&](uint32_t volumeSector, uint32_t claimed) {
    const int64_t sector = int32_t(volumeSector);  // a signed field on the medium
    if (sector == -1 || read.count(sector)) return;
    const int64_t most = std::max<int64_t>(1, (std::min<int64_t>(claimed, 262144) + kSector - 1) / kSector);
    int64_t sectors = 0;
    while (sectors < most && !read.count(sector + sectors)) ++sectors;
    std::vector<uint8_t> bytes;
    const int64_t at = sector * kSector, want = std::min<int64_t>(claimed, sectors * kSector);
    if (at >= 0 && at < int64_t(image.size()))
      bytes.assign(image.begin() + at, image.begin() + std::min<int64_t>(at + want, int64_t(image.size())));
    const int64_t used = std::max<int64_t>(1, (int64_t(bytes.size()) + kSector - 1) / kSector);
    for (int64_t i = 0; i < used; ++i) read.insert(sector + i);
    tables.push_back(std::move(bytes));
    std::vector<TEntry> named;
    for (const TEntry& e : WalkTable(tables.back(), claimed))
      if (!e.Name.empty() && e.Name[0] != 0) named.push_back(e);
    stack.push_back({std::move(named), 0, counter});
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

// XDFS, the file system of Xbox DVDs: on-disc layout and sector arithmetic.
//
// A volume is a run of 2048-byte sectors, all numbers little-endian.
// Sector 32 of the volume holds the volume descriptor:
//
//   0     20  magic "MICROSOFT*XBOX*MEDIA"
//   20     4  sector of the root directory table
//   24     4  size in bytes of the root directory table
//   28     8  creation time (FILETIME, UTC)
//   2028  20  the magic again
//
// Each folder with entries has one directory table: consecutive sectors
// holding directory entries, each 4-byte aligned, none spanning a sector,
// the unused rest of every sector filled with 0xFF. An entry is
//
//   0   2  LeftNode   (offset / 4 of the left subtree root, 0 = none)
//   2   2  RightNode
//   4   4  SectorIn   (file data, or the folder's own table)
//   8   4  Size       (file bytes, or table bytes)
//   12  1  Attributes (0x10 = folder)
//   13  1  NameLength
//   14  n  Name       (8-bit characters, no terminator)
//
// Readers walk a table in physical order, sector by sector; a LeftNode of
// 0xFFFF ends the entries of a sector. The entries also form a search tree
// by name, which only the writer cares about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zarn {

inline constexpr int64_t kSectorSize = 2048;
// Sector of the volume descriptor in an image file whose volume starts at
// byte 0.
inline constexpr int64_t ImageBaseSector = 32;
inline constexpr int64_t kVolumeDescriptorSector = 32;
// Where image files are looked for a volume descriptor, in this order: a
// compact image, then full-disc dumps, whose volume lies in the game
// partition behind the disc's video partition (at 0x18300000, 0x0FD90000 or
// 0x02080000 bytes, by disc format).
inline constexpr int64_t kImageDescriptorSectors[] = {ImageBaseSector, 198176, 129856, 16672};

inline constexpr std::string_view kXdfsMagic = "MICROSOFT*XBOX*MEDIA";
inline constexpr size_t kVdMagicOffset = 0;
inline constexpr size_t kVdRootSectorOffset = 20;
inline constexpr size_t kVdRootSizeOffset = 24;
inline constexpr size_t kVdCreationTimeOffset = 28;
inline constexpr size_t kVdMagic2Offset = 2028;

inline constexpr size_t kEntryLeftNodeOffset = 0;
inline constexpr size_t kEntryRightNodeOffset = 2;
inline constexpr size_t kEntrySectorInOffset = 4;
inline constexpr size_t kEntrySizeOffset = 8;
inline constexpr size_t kEntryAttributesOffset = 12;
inline constexpr size_t kEntryNameLengthOffset = 13;
inline constexpr size_t kEntryNameOffset = 14;
inline constexpr size_t kEntryFixedSize = 14;
inline constexpr size_t kMaxNameLength = 255;

inline constexpr uint16_t kEndOfSectorMarker = 0xFFFF;

// Two limits on one table that look alike. The links are 16-bit counts of
// 4-byte steps: the writer makes no table larger than the last step they can
// number reaches (262,143 bytes), and the reader, which reads whole sectors,
// takes no more of a table than the 128 sectors that hold those bytes, so
// that a hostile size costs no more than a table can use.
inline constexpr int64_t kMaxLinkableTableSize = 4 * 65536 - 1;
inline constexpr int64_t kMaxTableBytesRead = 128 * kSectorSize;
static_assert(kMaxLinkableTableSize == 262143 && kMaxTableBytesRead == 262144);

inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;
inline constexpr uint8_t kAttrNormal = 0x80;

inline uint16_t ReadLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ReadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t ReadLE64(const uint8_t* p) { return uint64_t(ReadLE32(p)) | (uint64_t(ReadLE32(p + 4)) << 32); }
inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutLE64(uint8_t* p, uint64_t v) {
  PutLE32(p, uint32_t(v));
  PutLE32(p + 4, uint32_t(v >> 32));
}

// Number of sectors that n bytes occupy.
inline constexpr int64_t SectorCount(int64_t n) { return n / kSectorSize + (n % kSectorSize != 0 ? 1 : 0); }
static_assert(SectorCount(kMaxLinkableTableSize) * kSectorSize == kMaxTableBytesRead);

// Byte position of volume sector `sector` on a medium whose volume
// descriptor lies at sector `base`. Always 64-bit: data lies beyond 4 GiB.
inline constexpr int64_t SectorPosition(int64_t sector, int64_t base) {
  return (sector + base - kVolumeDescriptorSector) * kSectorSize;
}

struct TVolumeDescriptor {
  uint32_t RootSector = 0;
  uint32_t RootSize = 0;
  uint64_t CreationTime = 0;
};

// Both magic fields must match; nothing else is tested.
bool IsVolumeDescriptor(std::span<const uint8_t> sector);
std::optional<TVolumeDescriptor> ParseVolumeDescriptor(std::span<const uint8_t> sector);

// One directory entry as read from a table. The name bytes point into the
// table buffer and may be shorter than NameLength when the table's data
// ends inside the name.
struct TRawEntry {
  uint16_t LeftNode = kEndOfSectorMarker;
  uint16_t RightNode = 0;
  uint32_t SectorIn = 0;
  uint32_t Size = 0;
  uint8_t Attributes = 0;
  uint8_t NameLength = 0;
  std::span<const uint8_t> Name;
};

// Walks the entries of one directory table in physical order. `tableSize`
// is the size the table claims; `data` is what could be read of it.
// An entry that a foreign writer let run across a sector end is read whole;
// the next sector is then read from its own beginning.
class TTableCursor {
 public:
  TTableCursor(std::span<const uint8_t> data, int64_t tableSize);
  // The next entry, or false when the table has no more.
  bool Next(TRawEntry& entry);

 private:
  std::span<const uint8_t> Data;
  int64_t Sectors;
  int64_t Sector = 0;
  int64_t Cursor = 0;
};

}  // namespace zarn

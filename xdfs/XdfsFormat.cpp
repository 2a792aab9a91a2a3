/*
 * Decodes volume descriptors and directory tables from bytes already in memory. The descriptor
 * gives the root table's sector and size; once a table's bytes are read, TTableCursor::Next is
 * called until it returns false.
 */
#include "xdfs/XdfsFormat.h"

#include <algorithm>
#include <cstring>

namespace zarn {

namespace {
bool HasMagicAt(std::span<const uint8_t> sector, size_t offset) {
  return sector.size() >= offset + kXdfsMagic.size() &&
         std::memcmp(sector.data() + offset, kXdfsMagic.data(), kXdfsMagic.size()) == 0;
}
}  // namespace

bool IsVolumeDescriptor(std::span<const uint8_t> sector) {
  return HasMagicAt(sector, kVdMagicOffset) && HasMagicAt(sector, kVdMagic2Offset);
}

std::optional<TVolumeDescriptor> ParseVolumeDescriptor(std::span<const uint8_t> sector) {
  // The second magic ends at byte 2048, so a match also proves that the fields read below lie
  // within the span.
  if (!IsVolumeDescriptor(sector)) return std::nullopt;
  TVolumeDescriptor vd;
  vd.RootSector = ReadLE32(sector.data() + kVdRootSectorOffset);
  vd.RootSize = ReadLE32(sector.data() + kVdRootSizeOffset);
  vd.CreationTime = ReadLE64(sector.data() + kVdCreationTimeOffset);
  return vd;
}

TTableCursor::TTableCursor(std::span<const uint8_t> data, int64_t tableSize)
    : Data(data),
      // Sectors past the data read are all "no entry"; no need to visit them.
      Sectors(std::min(SectorCount(std::max<int64_t>(tableSize, 0)), SectorCount(int64_t(data.size())))) {}

bool TTableCursor::Next(TRawEntry& entry) {
  const auto size = int64_t(Data.size());
  while (Sector < Sectors) {
    // An entry across the boundary leaves Cursor too far on: one at 2040 with a 10-byte name ends
    // at 2064, and the walk returns to 2048.
    if (Cursor >= (Sector + 1) * kSectorSize) {
      ++Sector;
      Cursor = Sector * kSectorSize;
      continue;
    }
    // The default LeftNode is the end marker, so a header that does not fit in the data ends its
    // sector below.
    entry = TRawEntry{};
    if (Cursor + int64_t(kEntryFixedSize) <= size) {
      const uint8_t* p = Data.data() + Cursor;
      entry.LeftNode = ReadLE16(p + kEntryLeftNodeOffset);
      entry.RightNode = ReadLE16(p + kEntryRightNodeOffset);
      entry.SectorIn = ReadLE32(p + kEntrySectorInOffset);
      entry.Size = ReadLE32(p + kEntrySizeOffset);
      entry.Attributes = p[kEntryAttributesOffset];
      entry.NameLength = p[kEntryNameLengthOffset];
      const int64_t nameStart = Cursor + int64_t(kEntryFixedSize);
      const int64_t available = std::min<int64_t>(entry.NameLength, size - nameStart);
      entry.Name = Data.subspan(size_t(nameStart), size_t(available));
    }
    if (entry.LeftNode == kEndOfSectorMarker) {
      ++Sector;
      Cursor = Sector * kSectorSize;
      continue;
    }
    // The full NameLength counts even when the name was cut; 14 + 5 = 19 rounds up to 20.
    Cursor += int64_t(kEntryFixedSize) + entry.NameLength;
    Cursor = (Cursor + 3) & ~int64_t(3);
    return true;
  }
  return false;
}

}  // namespace zarn

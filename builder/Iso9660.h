// ISO 9660 fields shared by the image writer's minimal descriptor and the
// ISO 9660 view: byte order helpers, the volume descriptors, and the
// directory and path table records.
//
// Both-endian numbers are the little-endian value, then the big-endian one.
// The primary volume descriptor (one 2048-byte sector) is
//
//   0      1  type (1 primary, 255 set terminator)
//   1      5  standard identifier "CD001"
//   6      1  version (1)
//   80     8  volume space size in blocks (both-endian)
//   120    4  volume set size (both-endian)
//   124    4  volume sequence number (both-endian)
//   128    4  logical block size (both-endian)
//   132    8  path table size in bytes (both-endian)
//   140    4  sector of the L path table (little-endian)
//   148    4  sector of the M path table (big-endian)
//   156   34  directory record of the root
//   190  128  volume set, publisher, data preparer, application
//              identifiers (128 bytes each, in that order)
//   702   37  copyright, abstract, bibliographic file identifiers (37 each)
//   813   17  creation, modification, expiration, effective dates (17 each:
//              16 digits and a time zone byte)
//   881    1  file structure version (1)
//
// A directory record is
//
//   0   1  length of the record (even)
//   2   8  first sector of the extent (both-endian)
//   10  8  data length in bytes (both-endian)
//   25  1  flags (0x01 hidden, 0x02 directory)
//   32  1  length of the identifier
//   33  n  identifier, then a zero byte when n is even
//
// and a path table record (L: little-endian numbers, M: big-endian)
//
//   0   1  length of the identifier
//   1   1  length of the extended attribute record (0)
//   2   4  first sector of the directory's extent
//   6   2  number of the parent directory (the root is 1, its own parent)
//   8   n  identifier, then a zero byte when n is odd
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "xdfs/XdfsFormat.h"

namespace zarn {

inline constexpr int64_t kIsoPvdSector = 16;
inline constexpr int64_t kIsoTerminatorSector = 17;

inline constexpr std::string_view kIsoStandardId = "CD001";
inline constexpr uint8_t kIsoPrimaryType = 1;
inline constexpr uint8_t kIsoTerminatorType = 255;
inline constexpr uint8_t kIsoDescriptorVersion = 1;
inline constexpr size_t kIsoDescriptorHeaderSize = 7;  // type, identifier, version

inline constexpr size_t kPvdTypeOffset = 0;
inline constexpr size_t kPvdStandardIdOffset = 1;
inline constexpr size_t kPvdVersionOffset = 6;
inline constexpr size_t kPvdVolumeSpaceSizeOffset = 80;
inline constexpr size_t kPvdVolumeSetSizeOffset = 120;
inline constexpr size_t kPvdVolumeSequenceOffset = 124;
inline constexpr size_t kPvdBlockSizeOffset = 128;
inline constexpr size_t kPvdPathTableSizeOffset = 132;
inline constexpr size_t kPvdLPathTableOffset = 140;
inline constexpr size_t kPvdMPathTableOffset = 148;
inline constexpr size_t kPvdRootRecordOffset = 156;
inline constexpr size_t kPvdVolumeSetIdOffset = 190;
inline constexpr size_t kPvdPublisherIdOffset = 318;
inline constexpr size_t kPvdPreparerIdOffset = 446;
inline constexpr size_t kPvdApplicationIdOffset = 574;
inline constexpr size_t kPvdLongIdSize = 128;
inline constexpr size_t kPvdCopyrightFileOffset = 702;
inline constexpr size_t kPvdAbstractFileOffset = 739;
inline constexpr size_t kPvdBibliographicFileOffset = 776;
inline constexpr size_t kPvdFileIdSize = 37;
inline constexpr size_t kPvdCreationDateOffset = 813;
inline constexpr size_t kPvdModificationDateOffset = 830;
inline constexpr size_t kPvdExpirationDateOffset = 847;
inline constexpr size_t kPvdEffectiveDateOffset = 864;
inline constexpr size_t kPvdDateDigits = 16;
inline constexpr size_t kPvdFileStructureVersionOffset = 881;

inline constexpr size_t kRecordLengthOffset = 0;
inline constexpr size_t kRecordExtentOffset = 2;
inline constexpr size_t kRecordDataLengthOffset = 10;
inline constexpr size_t kRecordFlagsOffset = 25;
inline constexpr size_t kRecordNameLengthOffset = 32;
inline constexpr size_t kRecordNameOffset = 33;
inline constexpr uint8_t kRecordFlagHidden = 0x01;
inline constexpr uint8_t kRecordFlagDirectory = 0x02;

inline constexpr size_t kPathNameLengthOffset = 0;
inline constexpr size_t kPathExtendedLengthOffset = 1;
inline constexpr size_t kPathExtentOffset = 2;
inline constexpr size_t kPathParentOffset = 6;
inline constexpr size_t kPathNameOffset = 8;

inline uint16_t Swap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
inline uint32_t Swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

// Both-endian fields: the little-endian value, then the big-endian one.
inline void PutBoth16(uint8_t* p, uint16_t v) {
  PutLE16(p, v);
  PutLE16(p + 2, Swap16(v));
}
inline void PutBoth32(uint8_t* p, uint32_t v) {
  PutLE32(p, v);
  PutLE32(p + 4, Swap32(v));
}

// Type, "CD001" and version: how every descriptor begins.
inline void PutDescriptorHeader(uint8_t* sector, uint8_t type) {
  sector[kPvdTypeOffset] = type;
  std::memcpy(sector + kPvdStandardIdOffset, kIsoStandardId.data(), kIsoStandardId.size());
  sector[kPvdVersionOffset] = kIsoDescriptorVersion;
}

// A primary volume descriptor without path tables or root directory, into
// a zeroed 2048-byte block: empty identifiers, blank texts, no dates.
inline void FillPrimaryDescriptor(uint8_t* pvd, uint32_t volumeSpaceSize) {
  PutDescriptorHeader(pvd, kIsoPrimaryType);
  PutBoth32(pvd + kPvdVolumeSpaceSizeOffset, volumeSpaceSize);
  PutBoth16(pvd + kPvdVolumeSetSizeOffset, 1);
  PutBoth16(pvd + kPvdVolumeSequenceOffset, 1);
  PutBoth16(pvd + kPvdBlockSizeOffset, uint16_t(kSectorSize));
  for (size_t offset : {kPvdVolumeSetIdOffset, kPvdPublisherIdOffset, kPvdPreparerIdOffset, kPvdApplicationIdOffset})
    std::memset(pvd + offset, ' ', kPvdLongIdSize);
  for (size_t offset : {kPvdCopyrightFileOffset, kPvdAbstractFileOffset, kPvdBibliographicFileOffset})
    std::memset(pvd + offset, ' ', kPvdFileIdSize);
  for (size_t offset :
       {kPvdCreationDateOffset, kPvdModificationDateOffset, kPvdExpirationDateOffset, kPvdEffectiveDateOffset})
    std::memset(pvd + offset, '0', kPvdDateDigits);
  pvd[kPvdFileStructureVersionOffset] = 1;
}

// The volume descriptor set terminator, into a zeroed 2048-byte block.
inline void FillTerminator(uint8_t* sector) { PutDescriptorHeader(sector, kIsoTerminatorType); }

// Reads the first kIsoDescriptorHeaderSize bytes of `sector` only.
inline bool IsTerminator(const uint8_t* sector) {
  return sector[kPvdTypeOffset] == kIsoTerminatorType &&
         std::memcmp(sector + kPvdStandardIdOffset, kIsoStandardId.data(), kIsoStandardId.size()) == 0 &&
         sector[kPvdVersionOffset] == kIsoDescriptorVersion;
}

}  // namespace zarn

// ISO 9660 fields shared by the image writer's minimal descriptor and the
// ISO 9660 view: byte order helpers and the volume descriptors.
#pragma once

#include <cstdint>
#include <cstring>

#include "xdfs/XdfsFormat.h"

namespace zarn {

inline constexpr int64_t kIsoPvdSector = 16;
inline constexpr int64_t kIsoTerminatorSector = 17;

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

// A primary volume descriptor without path tables or root directory, into
// a zeroed 2048-byte block: empty identifiers, blank texts, no dates.
inline void FillPrimaryDescriptor(uint8_t* pvd, uint32_t volumeSpaceSize) {
  pvd[0] = 1;
  std::memcpy(pvd + 1, "CD001", 5);
  pvd[6] = 1;
  PutBoth32(pvd + 80, volumeSpaceSize);
  PutBoth16(pvd + 120, 1);                      // volume set size
  PutBoth16(pvd + 124, 1);                      // volume sequence number
  PutBoth16(pvd + 128, uint16_t(kSectorSize));  // logical block size
  for (size_t offset : {190, 318, 446, 574}) std::memset(pvd + offset, ' ', 128);
  for (size_t offset : {702, 739, 776}) std::memset(pvd + offset, ' ', 37);
  for (size_t offset : {813, 830, 847, 864}) std::memset(pvd + offset, '0', 16);
  pvd[881] = 1;  // file structure version
}

// The volume descriptor set terminator, into a zeroed 2048-byte block.
inline void FillTerminator(uint8_t* sector) {
  sector[0] = 255;
  std::memcpy(sector + 1, "CD001", 5);
  sector[6] = 1;
}

inline bool IsTerminator(const uint8_t* sector) {
  return sector[0] == 255 && std::memcmp(sector + 1, "CD001", 5) == 0 && sector[6] == 1;
}

}  // namespace zarn

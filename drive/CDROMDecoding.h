// Reading the responses of the members of TCDROM. For the files of the
// drive component only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "drive/CDROM.h"

namespace zarn::cdrom_detail {

// A response as far as it came back: bytes past its end read as zero.
class TResponse {
 public:
  TResponse(const uint8_t* data, size_t length) : FData(data), FLength(length) {}

  // The part a length field (of `width` bytes at `at`) says came back, counting the bytes up to the field's end.
  TResponse Announced(size_t at, int width) const { return UpTo(at + width + Be(at, width)); }
  TResponse UpTo(size_t length) const { return {FData, std::min(FLength, length)}; }

  uint8_t operator[](size_t i) const { return i < FLength ? FData[i] : 0; }
  bool Bit(size_t i, int bit) const { return ((*this)[i] >> bit) & 1; }
  uint64_t Be(size_t i, int width) const {
    uint64_t value = 0;
    for (int k = 0; k < width; ++k) value = value << 8 | (*this)[i + k];
    return value;
  }
  TMSF Msf(size_t i) const { return {(*this)[i], (*this)[i + 1], (*this)[i + 2]}; }
  // One character per byte, untrimmed.
  std::string Text(size_t i, size_t n) const {
    std::string text(n, '\0');
    for (size_t k = 0; k < n; ++k) text[k] = char((*this)[i + k]);
    return text;
  }
  // Copies what came back of the first `n` bytes; the rest stays as it is.
  template <size_t N>
  void CopyTo(std::array<uint8_t, N>& out, size_t n) const {
    const size_t count = std::min({n, N, FLength});
    std::copy_n(FData, count, out.begin());
  }

 private:
  const uint8_t* FData;
  size_t FLength;
};

// Decoding a member's response into its record. A field whose bytes did
// not come back decodes as zero.
TDeviceInfo FailedInquiry();
TDeviceInfo DecodeInquiry(const TResponse& r, uint8_t ha, uint8_t target, uint8_t lun);
TCDROMInfo FailedModeSense();
// Capabilities and mechanical status page 2Ah, after the header and any block descriptors.
TCDROMInfo DecodeCapabilities(const TResponse& r);
TCDInfo DecodeDiscInformation(const TResponse& r);
TInfoPista DecodeTrackInformation(const TResponse& r);
TATIP DecodeATIP(const TResponse& r);
void DecodeSubChannel(const TResponse& r, uint8_t adr, TSubChannel& sub);
// READ TOC format 0 (LBA) or format 0 in MSF: the track descriptors.
void DecodeTracks(const TResponse& r, bool msf, TTOCInfo& toc);
// READ TOC format 2: the raw descriptors of 11 bytes, then the session of each track.
void DecodeSessions(const TResponse& r, TTOCInfo& toc);

}  // namespace zarn::cdrom_detail

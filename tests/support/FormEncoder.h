// CSO and CCI images written for the tests straight from the forms' rules
// (README, "Image forms"), with an LZ4 block encoder of their own: nothing
// here comes from Zarn's writer or from the LZ4 library, so a reader that
// agrees with it agrees with the rules.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Fixtures.h"
#include "support/TreeImage.h"

namespace zarn::test {

// An LZ4 block for a sector that is any bytes followed by a run of its
// last byte: the bytes as literals, the run as a copy from one byte back,
// and the five literals a block must end with. None for other sectors.
// `lengthChange` makes the copy longer or shorter than the sector, for
// blocks that decode to too much or too little.
inline std::optional<std::vector<uint8_t>> EncodeRunBlock(const uint8_t* sector, size_t size, int lengthChange = 0) {
  size_t runStart = size - 1;
  while (runStart > 0 && sector[runStart - 1] == sector[size - 1]) --runStart;
  const size_t literals = runStart + 1;  // the run's first byte is a literal
  if (size - literals < 5 + 4 + 16) return std::nullopt;
  const size_t match = size - literals - 5 + size_t(lengthChange);
  std::vector<uint8_t> out;
  auto lengthBytes = [&](size_t rest) {
    while (rest >= 255) {
      out.push_back(255);
      rest -= 255;
    }
    out.push_back(uint8_t(rest));
  };
  const size_t matchCode = match - 4;
  out.push_back(uint8_t((literals >= 15 ? 15 : literals) << 4 | (matchCode >= 15 ? 15 : matchCode)));
  if (literals >= 15) lengthBytes(literals - 15);
  out.insert(out.end(), sector, sector + literals);
  out.push_back(1);  // offset 1, little-endian
  out.push_back(0);
  if (matchCode >= 15) lengthBytes(matchCode - 15);
  out.push_back(5 << 4);  // the last sequence: five literals
  for (int i = 0; i < 5; ++i) out.push_back(sector[size - 1]);
  return out;
}

inline void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
inline void SetLe(std::vector<uint8_t>& out, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Sectors whose block is to be encoded wrongly: decoding too long (+) or
// too short (-).
struct TBadBlock {
  size_t Block = SIZE_MAX;
  int LengthChange = 0;
};

// A CSO of `plain`: the 24-byte header, total blocks + 1 index entries, the
// blocks 4-byte aligned; a part ends once the position has passed
// `partLimit` (0xFFBF6000 for the loaders; small in tests), and positions
// in part 2 count from its start. Each part is padded with zeros as the
// writer pads (up to 1024 more bytes). Returns the parts' bytes.
inline std::vector<std::vector<uint8_t>> EncodeCso(const std::vector<uint8_t>& plain, uint64_t partLimit,
                                                   TBadBlock bad = {}) {
  const size_t blocks = plain.size() / 2048;
  std::vector<std::vector<uint8_t>> parts(1);
  auto* out = &parts[0];
  PutLe(*out, 0x4F534943, 4);
  PutLe(*out, 24, 4);
  PutLe(*out, plain.size(), 8);
  PutLe(*out, 2048, 4);
  out->push_back(2);
  out->push_back(2);
  out->push_back(0);
  out->push_back(0);
  std::vector<uint32_t> index(blocks + 1);
  out->resize(24 + index.size() * 4);
  for (size_t b = 0; b < blocks; ++b) {
    if (out->size() > partLimit) {
      if (parts.size() == 2) throw std::logic_error("a CSO has two parts at most");
      parts.emplace_back();
      out = &parts[1];
    }
    while (out->size() % 4 != 0) out->push_back(0);
    index[b] = uint32_t(out->size() >> 2);
    const uint8_t* sector = plain.data() + b * 2048;
    const auto lz4 = EncodeRunBlock(sector, 2048, b == bad.Block ? bad.LengthChange : 0);
    if (lz4 && lz4->size() + 4 + 12 < 2048) {
      index[b] |= 0x80000000;
      PutLe(*out, lz4->size(), 4);
      out->insert(out->end(), lz4->begin(), lz4->end());
    } else {
      out->insert(out->end(), sector, sector + 2048);
    }
  }
  index[blocks] = uint32_t(out->size() >> 2);
  for (size_t i = 0; i < index.size(); ++i) SetLe(parts[0], 24 + i * 4, index[i], 4);
  for (auto& part : parts) part.resize(part.size() + (0x400 - (part.size() & 0x3FF)), 0);
  return parts;
}

// A CCI of `plain`, `sectorsPerPart` sectors in each complete file: the
// 32-byte header, the blocks, then the index at the index offset. A
// compressed block is a byte giving the zero padding after its LZ4 block to
// the next multiple of 4, the block, the padding.
// `paddingPlusOne`: the byte as an older writer stored it, the padding + 1.
inline std::vector<std::vector<uint8_t>> EncodeCci(const std::vector<uint8_t>& plain, size_t sectorsPerPart,
                                                   TBadBlock bad = {}, bool paddingPlusOne = false) {
  const size_t sectors = plain.size() / 2048;
  std::vector<std::vector<uint8_t>> parts;
  for (size_t first = 0; first < sectors; first += sectorsPerPart) {
    const size_t count = std::min(sectorsPerPart, sectors - first);
    std::vector<uint8_t> out;
    PutLe(out, 0x4D494343, 4);
    PutLe(out, 32, 4);
    PutLe(out, count * 2048, 8);
    PutLe(out, 0, 8);  // the index offset, set below
    PutLe(out, 2048, 4);
    out.push_back(1);
    out.push_back(2);
    PutLe(out, 0, 2);
    std::vector<uint32_t> index;
    for (size_t s = first; s < first + count; ++s) {
      const uint8_t* sector = plain.data() + s * 2048;
      const auto lz4 = EncodeRunBlock(sector, 2048, s == bad.Block ? bad.LengthChange : 0);
      if (lz4 && lz4->size() < 2048 - 8) {
        index.push_back(uint32_t(out.size() >> 2) | 0x80000000);
        const size_t padding = (4 - (lz4->size() + 1) % 4) % 4;
        out.push_back(uint8_t(padding + (paddingPlusOne ? 1 : 0)));
        out.insert(out.end(), lz4->begin(), lz4->end());
        out.resize(out.size() + padding, 0);
      } else {
        index.push_back(uint32_t(out.size() >> 2));
        out.insert(out.end(), sector, sector + 2048);
      }
    }
    index.push_back(uint32_t(out.size() >> 2));
    SetLe(out, 16, out.size(), 8);
    for (const uint32_t entry : index) PutLe(out, entry, 4);
    parts.push_back(std::move(out));
  }
  return parts;
}

// Bytes that no compressor shrinks (xorshift).
inline std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = uint8_t(x >> 24);
  }
  return out;
}

// A sector of `prefix` varied bytes, then a run of one value.
inline std::vector<uint8_t> RunSector(size_t prefix, uint8_t seed) {
  auto sector = Noise(2048, seed);
  std::fill(sector.begin() + std::ptrdiff_t(prefix), sector.end(), uint8_t(seed + 1));
  return sector;
}

inline std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& pieces) {
  std::vector<uint8_t> out;
  for (const auto& p : pieces) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An image whose sectors mix what compresses (runs after 0, 20 and 300
// random bytes) and what does not, in files and a folder.
inline std::vector<uint8_t> MakePlainImage(const std::string& path) {
  TImageFile image(path);
  TTreeWriter(image).Write({
      File("default.xbe", Join({RunSector(0, 3), RunSector(20, 9), Noise(2048, 5), RunSector(300, 11)})),
      File("zeros.bin", std::vector<uint8_t>(9000, 0)),
      Folder("media", {File("pattern.bin", Noise(7000, 2)), File("tail.bin", Join({RunSector(1500, 4)}))}),
      File("empty.txt"),
  });
  return ReadWholeFile(path);
}

}  // namespace zarn::test

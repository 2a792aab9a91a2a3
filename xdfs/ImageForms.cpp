#include "xdfs/ImageForms.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <map>
#include <thread>

#include "xdfs/Lz4.h"

namespace zarn {

namespace {

// STEM.N.EXT: the stem (with its folder), the part number and ".EXT".
struct TNumberedName {
  std::string Stem;
  int Number = 0;
  std::string Extension;
};

std::optional<TNumberedName> ParseNumberedName(const std::string& path) {
  const auto slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return std::nullopt;
  const auto numberDot = path.rfind('.', dot - 1);
  if (numberDot == std::string::npos || numberDot < nameStart || numberDot + 1 == dot || dot == 0) return std::nullopt;
  const std::string digits = path.substr(numberDot + 1, dot - numberDot - 1);
  if (digits.size() > 3 || digits[0] == '0' ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  if (numberDot == nameStart) return std::nullopt;  // ".1.iso" has no stem
  return TNumberedName{path.substr(0, numberDot), std::stoi(digits), path.substr(dot)};
}

std::string PartName(const TNumberedName& name, int number) {
  return name.Stem + "." + std::to_string(number) + name.Extension;
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

uint32_t MagicOf(int fd, const std::string& path) {
  uint8_t magic[4] = {};
  return ReadAt(fd, path, magic, 4, 0) == 4 ? ReadLE32(magic) : 0;
}

// True when the file holds an XDFS volume descriptor where a compact image
// or a full-disc dump has it: a lone "NAME.2.iso" that is a whole image is
// no part of a set.
bool HoldsVolume(int fd, const std::string& path) {
  for (const int64_t sector : kImageDescriptorSectors) {
    char magic[20];
    if (ReadAt(fd, path, magic, 20, sector * kSectorSize) == 20 && std::string_view(magic, 20) == kXdfsMagic)
      return true;
  }
  return false;
}

[[noreturn]] void Refuse(const std::string& path, int error, TTextId reason) {
  throw EHostFileError(path, error, reason);
}

// Scratch memory of one thread, kept between reads.
std::vector<uint8_t>& Scratch(size_t size) {
  thread_local std::vector<uint8_t> scratch;
  if (scratch.size() < size) scratch.resize(size);
  return scratch;
}

}  // namespace

int64_t TImageBytes::StoredLength() const {
  int64_t total = 0;
  for (const int64_t length : FPartLengths) total += length;
  return total;
}

void TImageBytes::OpenParts(const std::vector<std::string>& paths) {
  FPaths = paths;
  for (const auto& path : paths) {
    FFiles.push_back(OpenInputFile(path, O_RDONLY));
    FPartLengths.push_back(FileLength(FFiles.back().Get(), path));
    FInodes.push_back(InodeOf(FFiles.back().Get(), path));
  }
}

// ---------------------------------------------------------------- split

namespace {

// Plain parts one after another.
class TSplitBytes : public TImageBytes {
 public:
  explicit TSplitBytes(const std::vector<std::string>& paths) {
    FForm = paths.size() > 1 ? TImageForm::Split : TImageForm::Plain;
    OpenParts(paths);
    for (size_t i = 0; i < FPaths.size(); ++i) {
      // Cut on sector boundaries: a part of another length was never cut
      // from the image the others were.
      if (i + 1 < FPaths.size() && FPartLengths[i] % kSectorSize != 0) Refuse(FPaths[i], EINVAL, SFormPartForeign);
      if (i > 0) {
        const uint32_t magic = MagicOf(FFiles[i].Get(), FPaths[i]);
        if (magic == kCsoMagic || magic == kCciMagic) Refuse(FPaths[i], EINVAL, SFormPartForeign);
      }
      FStarts.push_back(FLength);
      FLength += FPartLengths[i];
    }
  }

  int64_t Read(void* buffer, int64_t count, int64_t position) override {
    if (position < 0 || count <= 0 || position >= FLength) return 0;
    count = std::min(count, FLength - position);
    auto part = size_t(std::upper_bound(FStarts.begin(), FStarts.end(), position) - FStarts.begin() - 1);
    int64_t done = 0;
    while (done < count && part < FPaths.size()) {
      const int64_t inPart = position + done - FStarts[part];
      const int64_t want = std::min(count - done, FPartLengths[part] - inPart);
      const int64_t got = ReadAt(FFiles[part].Get(), FPaths[part], static_cast<char*>(buffer) + done, want, inPart);
      done += got;
      if (got < want) break;  // the part shrank meanwhile
      ++part;
    }
    return done;
  }

 private:
  std::vector<int64_t> FStarts;
};

}  // namespace

// ---------------------------------------------------------------- blocks

void TBlockImageBytes::Damaged(int64_t block, TTextId reason) const {
  throw EHostFileError(FPaths.front(), EIO, reason, std::to_string(block));
}

int64_t TBlockImageBytes::ReadStored(size_t part, uint8_t* out, int64_t size, int64_t position) {
  return ReadAt(FFiles[part].Get(), FPaths[part], out, size, position);
}

int64_t TBlockImageBytes::Read(void* buffer, int64_t count, int64_t position) {
  if (position < 0 || count <= 0 || position >= FLength) return 0;
  count = std::min(count, FLength - position);
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const int64_t at = position + done;
    const int64_t block = at / kFormBlockSize;
    const int64_t offset = at % kFormBlockSize;
    if (offset != 0 || count - done < kFormBlockSize) {
      const int64_t n = std::min(kFormBlockSize - offset, count - done);
      ReadPartial(block, offset, n, out + done);
      done += n;
      continue;
    }
    const int64_t whole = (count - done) / kFormBlockSize;
    ReadBlocks(block, whole, out + done);
    done += whole * kFormBlockSize;
  }
  return done;
}

void TBlockImageBytes::ReadBlocks(int64_t first, int64_t count, uint8_t* out) {
  // Blocks that lie one after another in one part are read with one call:
  // at most about 1 MiB of stored bytes at a time. No block needs more
  // than kMostPerBlock stored bytes; a longer span is damage, found when it
  // is decoded, and never read whole.
  static constexpr int64_t kMostStored = 1024 * 1024, kMostPerBlock = 2 * kFormBlockSize;
  int64_t block = first;
  const int64_t end = first + count;
  std::vector<TBlockPlace> places;
  while (block < end) {
    places.clear();
    places.push_back(Place(block));
    const int64_t start = places[0].Position;
    auto takenEnd = [](const TBlockPlace& p) { return p.Position + std::clamp<int64_t>(p.Span, 0, kMostPerBlock); };
    while (block + int64_t(places.size()) < end) {
      const TBlockPlace& last = places.back();
      if (last.Span > kMostPerBlock) break;
      const TBlockPlace next = Place(block + int64_t(places.size()));
      if (next.Part != last.Part || next.Position != last.Position + last.Span || takenEnd(next) - start > kMostStored)
        break;
      places.push_back(next);
    }
    const size_t part = places[0].Part;
    const int64_t wanted = std::max<int64_t>(std::min(takenEnd(places.back()), PartLength(part)) - start, 0);
    std::vector<uint8_t>& stored = Scratch(size_t(wanted));
    const int64_t got = wanted > 0 ? ReadStored(part, stored.data(), wanted, start) : 0;
    for (size_t i = 0; i < places.size(); ++i) {
      const int64_t from = places[i].Position - start;
      const int64_t have = std::clamp<int64_t>(got - from, 0, std::min(places[i].Span, kMostPerBlock));
      Decode(block + int64_t(i), places[i], stored.data() + from, have, out + int64_t(i) * kFormBlockSize);
    }
    block += int64_t(places.size());
    out += int64_t(places.size()) * kFormBlockSize;
  }
}

void TBlockImageBytes::ReadPartial(int64_t block, int64_t offset, int64_t count, uint8_t* out) {
  {
    std::lock_guard lock(FCacheMutex);
    for (auto& cached : FCache)
      if (cached.Block == block) {
        cached.Used = ++FClock;
        std::memcpy(out, cached.Data.data() + offset, size_t(count));
        return;
      }
  }
  std::vector<uint8_t> data(kFormBlockSize);
  ReadBlocks(block, 1, data.data());
  std::memcpy(out, data.data() + offset, size_t(count));
  std::lock_guard lock(FCacheMutex);
  if (FCache.size() < kCacheBlocks) {
    FCache.push_back({block, ++FClock, std::move(data)});
    return;
  }
  auto oldest = std::min_element(FCache.begin(), FCache.end(),
                                 [](const TCached& a, const TCached& b) { return a.Used < b.Used; });
  *oldest = {block, ++FClock, std::move(data)};
}

namespace {

// Decodes a raw LZ4 block that must give exactly one block of data.
bool DecodeLz4(const uint8_t* in, int64_t inSize, uint8_t* out) {
  if (inSize <= 0 || inSize > INT32_MAX) return false;
  return Lz4().DecompressSafe(reinterpret_cast<const char*>(in), reinterpret_cast<char*>(out), int(inSize),
                              int(kFormBlockSize)) == int(kFormBlockSize);
}

// ---------------------------------------------------------------- CSO

class TCsoBytes : public TBlockImageBytes {
 public:
  TCsoBytes(const std::string& first, const std::optional<std::string>& second) {
    Lz4();  // here, not on the threads that decode
    FForm = TImageForm::Cso;
    std::vector<std::string> paths{first};
    if (second) paths.push_back(*second);
    OpenParts(paths);
    uint8_t header[kCsoHeaderSize];
    if (ReadAt(FFiles[0].Get(), first, header, kCsoHeaderSize, 0) != kCsoHeaderSize || ReadLE32(header) != kCsoMagic ||
        ReadLE32(header + 4) != kCsoHeaderSize || ReadLE32(header + 16) != kFormBlockSize || header[20] != 2 ||
        header[21] != kIndexAlignment)
      Refuse(first, EINVAL, SFormHeaderDamaged);
    const uint64_t total = ReadLE64(header + 8);
    // The index must fit in the file, which bounds the memory it takes.
    const uint64_t blocks = total / kFormBlockSize;
    if (blocks > uint64_t(kMostFormBlocks) || kCsoHeaderSize + (blocks + 1) * 4 > uint64_t(FPartLengths[0]))
      Refuse(first, EINVAL, SFormHeaderDamaged);
    FBlocks = int64_t(blocks);
    FLength = FBlocks * kFormBlockSize;
    std::vector<uint8_t> raw(size_t(blocks + 1) * 4);
    ReadAt(FFiles[0].Get(), first, raw.data(), int64_t(raw.size()), kCsoHeaderSize);
    FIndex.resize(size_t(blocks + 1));
    for (size_t i = 0; i < FIndex.size(); ++i) FIndex[i] = ReadLE32(raw.data() + i * 4);
    CheckIndex(int64_t(kCsoHeaderSize + raw.size()));
  }

  TBlockPlace Place(int64_t block) const override {
    TBlockPlace place;
    place.Part = block >= FBreak ? 1 : 0;
    place.Position = Position(block);
    place.Compressed = (FIndex[size_t(block)] & kIndexCompressed) != 0;
    // The last block of a part ends with its file: the index's last entry
    // is the writer's end position shifted right, which drops up to 3 bytes
    // of an unaligned last block.
    const bool lastOfPart = block + 1 == FBreak || block + 1 == FBlocks;
    place.Span = (lastOfPart ? PartLength(place.Part) : Position(block + 1)) - place.Position;
    return place;
  }

  int64_t PartLength(size_t part) const override {
    return FJoined ? FPartLengths[0] + FPartLengths[1] : FPartLengths[part];
  }
  int64_t ReadStored(size_t part, uint8_t* out, int64_t size, int64_t position) override {
    if (!FJoined) return TBlockImageBytes::ReadStored(part, out, size, position);
    // Across the cut between the two files.
    int64_t done = 0;
    if (position < FPartLengths[0]) {
      const int64_t want = std::min(size, FPartLengths[0] - position);
      done = ReadAt(FFiles[0].Get(), FPaths[0], out, want, position);
      if (done < want) return done;
    }
    if (done < size)
      done += ReadAt(FFiles[1].Get(), FPaths[1], out + done, size - done, position + done - FPartLengths[0]);
    return done;
  }

  void Decode(int64_t block, const TBlockPlace& place, const uint8_t* stored, int64_t storedSize,
              uint8_t* out) const override {
    if (!place.Compressed) {
      if (storedSize < kFormBlockSize) Damaged(block, SFormBlockDamaged);
      std::memcpy(out, stored, size_t(kFormBlockSize));
      return;
    }
    // An LZ4 frame's data block without the frame: its length, then the
    // block; the length's top bit marks data the frame kept uncompressed.
    if (storedSize < 4) Damaged(block, SFormBlockDamaged);
    const uint32_t length = ReadLE32(stored);
    const int64_t size = length & 0x7FFFFFFF;
    if (size > storedSize - 4) Damaged(block, SFormBlockDamaged);
    if (length & 0x80000000) {
      if (size != kFormBlockSize) Damaged(block, SFormBlockDamaged);
      std::memcpy(out, stored + 4, size_t(kFormBlockSize));
    } else if (!DecodeLz4(stored + 4, size, out)) {
      Damaged(block, SFormBlockDamaged);
    }
  }

 private:
  int64_t Position(int64_t entry) const {
    return int64_t(FIndex[size_t(entry)] & ~kIndexCompressed) << kIndexAlignment;
  }

  // Positions grow block by block; in two parts they start again once, at
  // the first block of part 2. Two parts whose positions never start again
  // are one stream cut into files (as another writer splits it), read
  // joined. Every block lies inside its part.
  void CheckIndex(int64_t dataStart) {
    FBreak = FBlocks + 1;
    for (int64_t i = 1; i <= FBlocks; ++i)
      if (Position(i) < Position(i - 1)) {
        if (FBreak <= FBlocks || i == FBlocks) Damaged(i, SFormIndexDamaged);
        FBreak = i;
      }
    FJoined = FBreak > FBlocks && FPaths.size() > 1;
    for (int64_t i = 0; i <= FBlocks; ++i) {
      const int64_t position = Position(i);
      const bool second = i >= FBreak;
      if (!second && (position < dataStart || position > PartLength(0))) Damaged(i, SFormIndexDamaged);
      if (second && FPaths.size() > 1 && position > FPartLengths[1]) Damaged(i, SFormIndexDamaged);
    }
    if (FBreak <= FBlocks && FPaths.size() < 2) {
      // Without a part number in its name it can have no part 2: the index
      // is what is wrong.
      const auto name = ParseNumberedName(FPaths[0]);
      if (!name) Damaged(FBreak, SFormIndexDamaged);
      Refuse(PartName(*name, 2), ENOENT, SFormPartMissing);
    }
  }

  std::vector<uint32_t> FIndex;
  int64_t FBreak = 0;  // the first block of part 2; past the end without one
  bool FJoined = false;
};

// ---------------------------------------------------------------- CCI

class TCciBytes : public TBlockImageBytes {
 public:
  explicit TCciBytes(const std::vector<std::string>& paths) {
    Lz4();  // here, not on the threads that decode
    FForm = TImageForm::Cci;
    OpenParts(paths);
    for (size_t part = 0; part < FPaths.size(); ++part) ReadPart(part);
    FLength = FBlocks * kFormBlockSize;
  }

  TBlockPlace Place(int64_t block) const override {
    const auto part = size_t(std::upper_bound(FFirst.begin(), FFirst.end(), block) - FFirst.begin() - 1);
    const auto& index = FIndex[part];
    const auto local = size_t(block - FFirst[part]);
    TBlockPlace place;
    place.Part = part;
    place.Position = Position(index[local]);
    place.Span = Position(index[local + 1]) - place.Position;
    place.Compressed = (index[local] & kIndexCompressed) != 0 || place.Span < kFormBlockSize;
    return place;
  }

  void Decode(int64_t block, const TBlockPlace& place, const uint8_t* stored, int64_t storedSize,
              uint8_t* out) const override {
    if (storedSize < std::min(place.Span, kFormBlockSize) || (place.Compressed && place.Span > kFormBlockSize))
      Damaged(block, SFormBlockDamaged);
    if (!place.Compressed) {
      std::memcpy(out, stored, size_t(kFormBlockSize));
      return;
    }
    // One byte: how many zero bytes follow the LZ4 block to the next
    // multiple of 4. An older writer stored that number plus one; an LZ4
    // block decodes only when its length is exact, so the two cannot be
    // taken for each other.
    if (storedSize < 2) Damaged(block, SFormBlockDamaged);
    const int64_t padding = stored[0];
    if (DecodeLz4(stored + 1, storedSize - 1 - padding, out)) return;
    if (padding == 0 || !DecodeLz4(stored + 1, storedSize - padding, out)) Damaged(block, SFormBlockDamaged);
  }

 private:
  static int64_t Position(uint32_t entry) { return int64_t(entry & ~kIndexCompressed) << kIndexAlignment; }

  void ReadPart(size_t part) {
    const std::string& path = FPaths[part];
    uint8_t header[kCciHeaderSize];
    if (ReadAt(FFiles[part].Get(), path, header, kCciHeaderSize, 0) != kCciHeaderSize || ReadLE32(header) != kCciMagic)
      Refuse(path, EINVAL, part == 0 ? SFormHeaderDamaged : SFormPartForeign);
    if (ReadLE32(header + 4) != kCciHeaderSize || ReadLE32(header + 24) != kFormBlockSize || header[28] != 1 ||
        header[29] != kIndexAlignment)
      Refuse(path, EINVAL, SFormHeaderDamaged);
    const uint64_t size = ReadLE64(header + 8);
    const uint64_t indexOffset = ReadLE64(header + 16);
    const uint64_t sectors = size / kFormBlockSize;
    const auto length = uint64_t(FPartLengths[part]);
    if (sectors == 0 || sectors > uint64_t(kMostFormBlocks - FBlocks) || indexOffset < kCciHeaderSize ||
        indexOffset > length || (sectors + 1) * 4 > length - indexOffset)
      Refuse(path, EINVAL, SFormHeaderDamaged);
    std::vector<uint8_t> raw(size_t(sectors + 1) * 4);
    ReadAt(FFiles[part].Get(), path, raw.data(), int64_t(raw.size()), int64_t(indexOffset));
    std::vector<uint32_t> index(size_t(sectors + 1));
    for (size_t i = 0; i < index.size(); ++i) index[i] = ReadLE32(raw.data() + i * 4);
    // Blocks follow the header one after another and end before the index.
    for (size_t i = 0; i < index.size(); ++i) {
      const int64_t position = Position(index[i]);
      const bool bad =
          position < kCciHeaderSize || position > int64_t(indexOffset) || (i > 0 && position <= Position(index[i - 1]));
      if (bad) Damaged(FBlocks + int64_t(i), SFormIndexDamaged);
    }
    FFirst.push_back(FBlocks);
    FBlocks += int64_t(sectors);
    FIndex.push_back(std::move(index));
  }

  std::vector<int64_t> FFirst;  // the first block of each part
  std::vector<std::vector<uint32_t>> FIndex;
};

}  // namespace

// ---------------------------------------------------------------- finding

std::vector<std::string> FindNumberedParts(const std::string& path) {
  const auto name = ParseNumberedName(path);
  if (!name) return {};
  if (!Exists(PartName(*name, 1))) return {};
  // Every part the folder holds under this stem and extension.
  const auto slash = name->Stem.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : name->Stem.substr(0, slash + 1);
  int highest = 1;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string candidate = (slash == std::string::npos ? std::string() : folder) + entry->d_name;
      const auto other = ParseNumberedName(candidate);
      if (other && other->Stem == name->Stem && other->Extension == name->Extension)
        highest = std::max(highest, other->Number);
    }
    ::closedir(dir);
  }
  std::vector<std::string> parts;
  for (int number = 1; number <= highest; ++number) {
    const std::string part = PartName(*name, number);
    if (!Exists(part)) throw EHostFileError(part, ENOENT, SFormPartMissing);
    parts.push_back(part);
  }
  return parts;
}

namespace {

// Numbered plain files of which a later one holds a volume of its own are
// whole images (the discs of a game), not the parts of one.
bool WholeImagesEach(const std::vector<std::string>& parts) {
  for (size_t i = 1; i < parts.size(); ++i) {
    TFileDescriptor file = OpenInputFile(parts[i], O_RDONLY);
    if (HoldsVolume(file.Get(), parts[i])) return true;
  }
  return false;
}

}  // namespace

bool HoldsVolumeOfItsOwn(const std::string& path) {
  try {
    TFileDescriptor file = OpenInputFile(path, O_RDONLY);
    return HoldsVolume(file.Get(), path);
  } catch (const EHostFileError&) {
    return false;
  }
}

TImageForm DetectImageForm(const std::string& path) {
  const auto parts = FindNumberedParts(path);
  const std::string& first = parts.empty() ? path : parts.front();
  TFileDescriptor file;
  try {
    file = OpenInputFile(first, O_RDONLY);
  } catch (const EHostFileError& e) {
    if (e.Reason() == SNotAFile) return TImageForm::Plain;  // no image at all, and not waited on
    throw;
  }
  const uint32_t magic = MagicOf(file.Get(), first);
  if (magic == kCsoMagic) return TImageForm::Cso;
  if (magic == kCciMagic) return TImageForm::Cci;
  return parts.size() > 1 && !WholeImagesEach(parts) ? TImageForm::Split : TImageForm::Plain;
}

std::shared_ptr<TImageBytes> OpenImageForm(const std::string& path) {
  const auto name = ParseNumberedName(path);
  std::vector<std::string> parts = FindNumberedParts(path);
  if (parts.empty() && name && name->Number > 1) {
    // The first part is not there: the file is a whole image of its own, or the
    // rest of a set whose first part is missing.
    TFileDescriptor file = OpenInputFile(path, O_RDONLY);
    if (HoldsVolume(file.Get(), path)) return nullptr;
    throw EHostFileError(PartName(*name, 1), ENOENT, SFormPartMissing);
  }
  const std::string& first = parts.empty() ? path : parts.front();
  uint32_t magic;
  {
    TFileDescriptor file = OpenInputFile(first, O_RDONLY);
    magic = MagicOf(file.Get(), first);
  }
  if (magic == kCsoMagic) {
    if (parts.size() > 2) throw EHostFileError(parts[2], EINVAL, SFormPartForeign);
    return std::make_shared<TCsoBytes>(first, parts.size() == 2 ? std::optional(parts[1]) : std::nullopt);
  }
  if (magic == kCciMagic) return std::make_shared<TCciBytes>(parts.empty() ? std::vector{path} : parts);
  if (parts.size() > 1 && !WholeImagesEach(parts)) return std::make_shared<TSplitBytes>(parts);
  return nullptr;
}

TImageFiles ImageFiles(const std::string& path) {
  std::shared_ptr<TImageBytes> bytes;
  try {
    bytes = OpenImageForm(path);
  } catch (const EHostFileError& e) {
    if (e.Reason() != SNotAFile) throw;
  }
  if (!bytes) return {TImageForm::Plain, {path}};
  return {bytes->Form(), bytes->Parts()};
}

std::shared_ptr<TImageBytes> OpenImageBytes(const std::string& path) {
  if (auto bytes = OpenImageForm(path)) return bytes;
  return std::make_shared<TSplitBytes>(std::vector<std::string>{path});
}

// ---------------------------------------------------------------- source

std::vector<uint8_t> TFormSource::ReadTable(int64_t sector, int64_t size) {
  const int64_t position = sector * kSectorSize;
  if (position < 0 || size <= 0) return {};
  const int64_t available = std::clamp<int64_t>(Length() - position, 0, size);
  std::vector<uint8_t> table(static_cast<size_t>(available));
  table.resize(size_t(FBytes->Read(table.data(), available, position)));
  return table;
}

int64_t TFormSource::CopyFileData(int64_t sector, int64_t size, int outFd, const std::string& outPath) {
  const int64_t position = SectorPosition(sector, BaseSector());
  if (sector < 0 || position < 0 || size <= 0) return 0;
  const int64_t available = std::clamp<int64_t>(Length() - position, 0, size);
  constexpr int64_t kChunk = 1024 * 1024;
  // Decoding costs more than copying: a large file is decoded on a few
  // threads of its own, each writing its chunks in place.
  constexpr int64_t kSharedFrom = 16 * kChunk;
  if (available >= kSharedFrom && FBytes->Form() != TImageForm::Split && FBytes->Form() != TImageForm::Plain)
    return CopyOnThreads(position, available, outFd, outPath);
  thread_local TPageBuffer buffer;
  if (buffer.Size() == 0 && available > 0) buffer.Resize(kChunk);
  int64_t done = 0;
  while (done < available) {
    const int64_t want = std::min(kChunk, available - done);
    const int64_t got = FBytes->Read(buffer.Data(), want, position + done);
    WriteAll(outFd, outPath, buffer.Data(), got);
    done += got;
    if (got < want) break;
  }
  return done;
}

int64_t TFormSource::CopyOnThreads(int64_t position, int64_t size, int outFd, const std::string& outPath) {
  constexpr int64_t kChunk = 1024 * 1024;
  const off_t start = ::lseek(outFd, 0, SEEK_CUR);
  if (start < 0) throw EHostFileError(outPath, errno);
  const int64_t chunks = (size + kChunk - 1) / kChunk;
  const int threads = int(std::clamp<int64_t>(std::thread::hardware_concurrency() / 2, 1, 8));
  std::atomic<int64_t> next{0};
  std::atomic<int64_t> end{size};  // where the data ended early, if it did
  std::mutex errorMutex;
  std::exception_ptr error;
  std::atomic<bool> failed{false};
  auto work = [&] {
    try {
      TPageBuffer buffer(kChunk);
      for (int64_t chunk; !failed && (chunk = next++) < chunks;) {
        const int64_t at = chunk * kChunk;
        const int64_t want = std::min(kChunk, size - at);
        const int64_t got = FBytes->Read(buffer.Data(), want, position + at);
        WriteAllAt(outFd, outPath, buffer.Data(), got, start + at);
        if (got < want) {
          int64_t seen = end.load();
          while (at + got < seen && !end.compare_exchange_weak(seen, at + got)) {
          }
        }
      }
    } catch (...) {
      std::lock_guard lock(errorMutex);
      if (!error) error = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> helpers;
  for (int i = 1; i < threads; ++i) helpers.emplace_back(work);
  work();
  for (auto& helper : helpers) helper.join();
  if (error) std::rethrow_exception(error);
  // Nothing beyond the data that exists; the file goes on from its end.
  const int64_t done = end.load();
  if (done < size && ::ftruncate(outFd, start + done) != 0) throw EHostFileError(outPath, errno);
  if (::lseek(outFd, start + done, SEEK_SET) < 0) throw EHostFileError(outPath, errno);
  return done;
}

int64_t TFormSource::ReadFileData(int64_t sector, int64_t offset, int64_t size, void* buffer) {
  const int64_t position = SectorPosition(sector, BaseSector()) + offset;
  if (sector < 0 || position < 0 || offset < 0) return -1;  // in front of the volume
  try {
    return FBytes->Read(buffer, size, position);
  } catch (const EHostFileError&) {
    return -1;
  }
}

std::unique_ptr<TVolumeSource> OpenImageSource(const std::string& path, int64_t baseSector) {
  if (auto bytes = OpenImageForm(path)) return std::make_unique<TFormSource>(std::move(bytes), baseSector);
  return std::make_unique<TImageFileSource>(path, baseSector);
}

int64_t ReadImageBytes(TVolumeSource& source, void* buffer, int64_t count, int64_t position) {
  if (auto* form = dynamic_cast<TFormSource*>(&source)) return form->Bytes().Read(buffer, count, position);
  auto& file = dynamic_cast<TImageFileSource&>(source);
  return ReadAt(file.Fd(), file.Path(), buffer, count, position);
}

}  // namespace zarn

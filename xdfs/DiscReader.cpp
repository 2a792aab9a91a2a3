#include "xdfs/DiscReader.h"

#include <algorithm>
#include <vector>

#include "xdfs/Extraction.h"

namespace zarn {

TDiscVolumeSource::TDiscVolumeSource(TSectorReader& reader, int64_t baseSector, TReadErrorHandler onReadError)
    : FReader(reader), FBase(baseSector), FOnReadError(std::move(onReadError)) {
  const int64_t total = reader.SectorTotal();
  FLength = (total > 0 ? total : kLargestDiscSectors) * kSectorSize;
}

std::vector<uint8_t> TDiscVolumeSource::ReadTable(int64_t sector, int64_t size) {
  if (sector < 0 || size <= 0) return {};
  // A table that runs past the end is shortened, and one that starts there comes back empty
  // without a read.
  const int64_t sectors = std::min(SectorCount(size), std::max<int64_t>(FLength / kSectorSize - sector, 0));
  std::vector<uint8_t> table(size_t(sectors * kSectorSize));
  // In pieces, so that no read is larger than a drive takes in one command.
  for (int64_t done = 0; done < sectors; done += kDiscTableChunk) {
    // A table of 40 sectors is read as 32 and then 8.
    const int64_t count = std::min(kDiscTableChunk, sectors - done);
    if (!FReader.ReadSectors(sector + done, count, table.data() + done * kSectorSize)) return {};
  }
  return table;
}

int64_t TDiscVolumeSource::CopyFileData(int64_t sector, int64_t size, int outFd, const std::string& outPath) {
  // Nothing in front of the volume is file data: on a disc in the console's
  // layout that is the video partition.
  if (sector < 0) return 0;
  const int64_t first = SectorPosition(sector, FBase) / kSectorSize;
  std::vector<uint8_t> buffer(size_t(kDiscDataChunk * kSectorSize));
  std::vector<int64_t> unreadable;
  int64_t done = 0, missing = 0;
  bool ended = false;
  for (int64_t lba = first; done < size; lba += kDiscDataChunk) {
    // Never past the end of the disc: what lies beyond cannot be read.
    const int64_t onDisc = FLength - lba * kSectorSize;
    const int64_t count = std::min(kDiscDataChunk, SectorCount(std::min(size - done, onDisc)));
    if (lba < 0 || count <= 0) {
      ended = true;
      break;
    }
    if (!FReader.ReadSectors(lba, count, buffer.data())) {
      // One bad sector fails the whole chunk: read it sector by sector, so
      // that only the sectors that really cannot be read are missing.
      for (int64_t k = 0; k < count; ++k) {
        uint8_t* at = buffer.data() + k * kSectorSize;
        if (FReader.ReadSectors(lba + k, 1, at)) continue;
        std::fill_n(at, kSectorSize, 0);
        unreadable.push_back(lba + k);
        missing += std::min(kSectorSize, size - done - k * kSectorSize);
      }
    }
    const int64_t bytes = std::min(count * kSectorSize, size - done);
    WriteAll(outFd, outPath, buffer.data(), bytes);
    done += bytes;
  }
  if ((ended || !unreadable.empty()) && FOnReadError) FOnReadError(unreadable);
  return done - missing;
}

int64_t TDiscVolumeSource::ReadFileData(int64_t sector, int64_t offset, int64_t size, void* buffer) {
  const int64_t start = SectorPosition(sector, FBase) + offset;
  if (sector < 0 || start < 0 || offset < 0) return -1;  // in front of the volume
  const int64_t end = std::min(start + std::max<int64_t>(size, 0), FLength);
  auto* out = static_cast<uint8_t*>(buffer);
  std::vector<uint8_t> chunk(size_t(kDiscDataChunk * kSectorSize));
  int64_t done = 0;
  for (int64_t position = start; position < end;) {
    const int64_t lba = position / kSectorSize;
    const int64_t count = std::min(kDiscDataChunk, SectorCount(end - lba * kSectorSize));
    if (!FReader.ReadSectors(lba, count, chunk.data())) {
      if (FOnReadError) FOnReadError({});
      return -1;
    }
    const int64_t skip = position - lba * kSectorSize;
    const int64_t bytes = std::min(count * kSectorSize - skip, end - position);
    std::copy_n(chunk.data() + skip, bytes, out + done);
    done += bytes;
    position += bytes;
  }
  return done;
}

bool OpenDisc(TSectorReader& reader, TLoadedImage& image) {
  for (const int64_t base : {kConsoleDescriptorLba, ImageBaseSector}) {
    TDiscVolumeSource source(reader, base);
    // A new tree for each base, so nothing from a failed walk reaches the next attempt or the
    // image.
    TWalkResult tree;
    if (WalkVolume(source, base, tree)) {
      ReplaceTree(image, std::move(tree));
      // Only now: the tree kept after a failure must still be read where it was found.
      image.DiscBaseSector = base;
      return true;
    }
  }
  return false;
}

bool DiscHoldsTree(TSectorReader& reader, const TLoadedImage& image) {
  TDiscVolumeSource source(reader, image.DiscBaseSector);
  TWalkResult tree;
  if (!WalkVolume(source, image.DiscBaseSector, tree)) return false;
  auto same = [](const TImageEntry& a, const TImageEntry& b) {
    return a.LeftNode == b.LeftNode && a.RightNode == b.RightNode && a.SectorIn == b.SectorIn && a.Size == b.Size &&
           a.Attributes == b.Attributes && a.ParentNode == b.ParentNode && a.NodeId == b.NodeId &&
           a.NameView() == b.NameView();
  };
  // Given both ends, std::equal also compares the lengths, so a tree that merely begins with the
  // same entries does not match. Order counts as well.
  return std::equal(tree.Entries.begin(), tree.Entries.end(), image.Entries.begin(), image.Entries.end(), same);
}

bool ExtractDiscFile(TSectorReader& reader, int64_t baseSector, int64_t size, int64_t sector,
                     const std::string& outputPath, const TReadErrorHandler& onReadError) {
  TDiscVolumeSource source(reader, baseSector, onReadError);
  return ExtractFile(source, outputPath, size, sector);
}

}  // namespace zarn

// Reading an Xbox disc in a drive: the volume is found at LBA 198176 (the
// console's own layout) or at LBA 32 (a disc written from an image), and
// read through whatever reads sectors from the drive. The tree walk and
// extraction are those of image files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xdfs/ImageReader.h"
#include "xdfs/VolumeSource.h"

namespace zarn {

inline constexpr int64_t kConsoleDescriptorLba = 198176;
inline constexpr int64_t kDiscTableChunk = 32;  // sectors per table read
inline constexpr int64_t kDiscDataChunk = 16;   // sectors per data read
// A dual-layer DVD, for a disc whose capacity the drive does not tell.
inline constexpr int64_t kLargestDiscSectors = 4173824;

class TSectorReader {
 public:
  virtual ~TSectorReader() = default;
  // Reads `count` 2048-byte sectors from `lba` into `buffer`; false when
  // the drive reports a failure.
  virtual bool ReadSectors(int64_t lba, int64_t count, void* buffer) = 0;
  // Sectors on the medium, or -1 when the drive does not tell.
  virtual int64_t SectorTotal() { return -1; }
};

// Runs when file data cannot be read, with the sectors that could not be
// read when they are known (empty when not).
using TReadErrorHandler = std::function<void(const std::vector<int64_t>& unreadable)>;

// The volume on a disc whose descriptor lies at `baseSector`.
class TDiscVolumeSource : public TVolumeSource {
 public:
  TDiscVolumeSource(TSectorReader& reader, int64_t baseSector, TReadErrorHandler onReadError = {});

  int64_t BaseSector() const override { return FBase; }
  int64_t Length() const override { return FLength; }
  // Whole sectors, 32 at a time; a failed read gives no table at all.
  std::vector<uint8_t> ReadTable(int64_t sector, int64_t size) override;
  // 16 sectors at a time and one read for the rest; the output gets exactly
  // the bytes of the file. A failed chunk is read again sector by sector:
  // a sector that cannot be read is zeros in the output, is not counted in
  // what is returned, and is named to the read error handler once the file
  // is done. The end of the disc ends the copy.
  int64_t CopyFileData(int64_t sector, int64_t size, int outFd, const std::string& outPath) override;
  // Whole sectors around the range, 16 at a time; a failed read gives -1.
  int64_t ReadFileData(int64_t sector, int64_t offset, int64_t size, void* buffer) override;

 private:
  TSectorReader& FReader;
  int64_t FBase;
  int64_t FLength;
  TReadErrorHandler FOnReadError;
};

// True when the disc carries an XDFS volume: its tree then replaces the
// entries and counts of `image`, and DiscBaseSector says where it was found.
// False leaves the entries, counts and DiscBaseSector as they were.
bool OpenDisc(TSectorReader& reader, TLoadedImage& image);

// True when the disc still carries the volume whose tree `image` holds, at
// the same place and with the same entries.
bool DiscHoldsTree(TSectorReader& reader, const TLoadedImage& image);

// Copies `size` bytes of the file data at volume sector `sector` into a new
// host file. False when a read failed; the file keeps what was read.
bool ExtractDiscFile(TSectorReader& reader, int64_t baseSector, int64_t size, int64_t sector,
                     const std::string& outputPath, const TReadErrorHandler& onReadError = {});

}  // namespace zarn

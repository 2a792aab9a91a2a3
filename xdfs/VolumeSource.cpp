#include "xdfs/VolumeSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace zarn {

namespace {
constexpr int64_t kCopyChunk = 1024 * 1024;
}

TImageFileSource::TImageFileSource(const std::string& path, int64_t baseSector)
    : FPath(path),
      FFile(OpenInputFile(path, O_RDONLY)),
      FLength(FileLength(FFile.Get(), path)),
      FBase(baseSector),
      FInode(InodeOf(FFile.Get(), path)) {}

std::vector<uint8_t> TImageFileSource::ReadTable(int64_t sector, int64_t size) {
  const int64_t position = sector * kSectorSize;
  if (position < 0) return {};
  const int64_t available = std::clamp<int64_t>(FLength - position, 0, std::max<int64_t>(size, 0));
  std::vector<uint8_t> table(size_t(std::max<int64_t>(available, 0)));
  table.resize(size_t(ReadAt(FFile.Get(), FPath, table.data(), available, position)));
  return table;
}

int64_t TImageFileSource::CopyFileData(int64_t sector, int64_t size, int outFd, const std::string& outPath) {
  // Nothing before the volume's first sector is its data: in a dump that is
  // the video partition.
  const int64_t position = SectorPosition(sector, BaseSector());
  if (sector < 0 || position < 0 || size <= 0) return 0;
  // Only the part of the data range that the file holds is copied.
  const int64_t available = std::clamp<int64_t>(FLength - position, 0, size);
  return CopyWithBuffer(position, available, outFd, outPath);
}

int64_t TImageFileSource::ReadFileData(int64_t sector, int64_t offset, int64_t size, void* buffer) {
  // As for a copy, nothing in front of the volume's first sector is data.
  const int64_t position = SectorPosition(sector, BaseSector()) + offset;
  if (sector < 0 || position < 0 || offset < 0) return -1;
  try {
    return ReadAt(FFile.Get(), FPath, buffer, size, position);
  } catch (const EHostFileError&) {
    return -1;
  }
}

int64_t TImageFileSource::CopyWithBuffer(int64_t position, int64_t size, int outFd, const std::string& outPath) {
  // Plain reads and writes of 1 MiB: faster here than copy_file_range
  // between two files of one ext4 file system (bench/peer).
  // One buffer a thread, made at its first copy: extraction copies on
  // several threads from one source.
  thread_local TPageBuffer buffer;
  if (buffer.Size() == 0 && size > 0) buffer.Resize(kCopyChunk);
  int64_t done = 0;
  while (done < size) {
    const int64_t want = std::min(kCopyChunk, size - done);
    const int64_t got = ReadAt(FFile.Get(), FPath, buffer.Data(), want, position + done);
    WriteAll(outFd, outPath, buffer.Data(), got);
    done += got;
    if (got < want) break;
  }
  return done;
}

}  // namespace zarn

#include "xdfs/VolumeSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace zarn {

namespace {
constexpr int64_t kCopyChunk = 131072;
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
  int64_t done = 0;
  while (FCopyFileRange && done < available) {
    loff_t in = position + done;
    ssize_t n = ::copy_file_range(FFile.Get(), &in, outFd, nullptr, size_t(available - done), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Not supported between these files (or an error that the plain copy
      // below reports against the right file): fall back for good.
      if (n < 0) FCopyFileRange = false;
      break;
    }
    done += n;
  }
  if (done < available) done += CopyWithBuffer(position + done, available - done, outFd, outPath);
  return done;
}

int64_t TImageFileSource::ReadFileData(int64_t sector, int64_t offset, int64_t size, void* buffer) {
  const int64_t position = SectorPosition(sector, BaseSector()) + offset;
  if (position < 0 || offset < 0) return -1;
  try {
    return ReadAt(FFile.Get(), FPath, buffer, size, position);
  } catch (const EHostFileError&) {
    return -1;
  }
}

int64_t TImageFileSource::CopyWithBuffer(int64_t position, int64_t size, int outFd, const std::string& outPath) {
  auto buffer = std::make_unique<char[]>(kCopyChunk);
  int64_t done = 0;
  while (done < size) {
    const int64_t want = std::min(kCopyChunk, size - done);
    const int64_t got = ReadAt(FFile.Get(), FPath, buffer.get(), want, position + done);
    WriteAll(outFd, outPath, buffer.get(), got);
    done += got;
    if (got < want) break;
  }
  return done;
}

}  // namespace zarn

// Where the sectors of an XDFS volume come from: an image file here, a disc
// in a drive elsewhere. The reader and extraction only see this interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xdfs/HostFile.h"
#include "xdfs/XdfsFormat.h"

namespace zarn {

class TVolumeSource {
 public:
  virtual ~TVolumeSource() = default;

  // Sector of the volume descriptor on the medium (32 in image files).
  virtual int64_t BaseSector() const = 0;
  // Bytes of the medium; nothing of the volume lies beyond.
  virtual int64_t Length() const = 0;
  // Up to `size` bytes of the directory table at medium sector `sector`,
  // fewer when the medium ends first.
  virtual std::vector<uint8_t> ReadTable(int64_t sector, int64_t size) = 0;
  // Copies `size` bytes of file data from volume sector `sector` to the open
  // file `outFd` (named `outPath` in errors). Returns the bytes copied:
  // fewer than `size` when the medium ends inside the data or a part of it
  // cannot be read.
  virtual int64_t CopyFileData(int64_t sector, int64_t size, int outFd, const std::string& outPath) = 0;
  // Reads `size` bytes from byte `offset` of the file data at volume sector
  // `sector` into `buffer`. Returns the bytes read: fewer than `size` when
  // the medium ends first, -1 when it could not be read or `sector` is
  // negative (in front of the volume: in a dump, the video partition).
  virtual int64_t ReadFileData(int64_t sector, int64_t offset, int64_t size, void* buffer) = 0;
  // The host file the sectors come from, which extraction must not write.
  virtual std::optional<TInode> FileInode() const { return std::nullopt; }
  // True when CopyFileData may run on several threads at once.
  virtual bool CopiesConcurrently() const { return false; }
};

// An image file, opened for reading for as long as the source lives. Its
// volume descriptor lies at `baseSector`: 32, or further in for a full-disc
// dump (LoadImageTree finds it).
class TImageFileSource : public TVolumeSource {
 public:
  explicit TImageFileSource(const std::string& path, int64_t baseSector = ImageBaseSector);

  int64_t BaseSector() const override { return FBase; }
  void SetBaseSector(int64_t baseSector) { FBase = baseSector; }
  int64_t Length() const override { return FLength; }
  std::vector<uint8_t> ReadTable(int64_t sector, int64_t size) override;
  int64_t CopyFileData(int64_t sector, int64_t size, int outFd, const std::string& outPath) override;
  int64_t ReadFileData(int64_t sector, int64_t offset, int64_t size, void* buffer) override;
  std::optional<TInode> FileInode() const override { return FInode; }
  bool CopiesConcurrently() const override { return true; }

  const std::string& Path() const { return FPath; }
  int Fd() const { return FFile.Get(); }

 private:
  int64_t CopyWithBuffer(int64_t position, int64_t size, int outFd, const std::string& outPath);

  std::string FPath;
  TFileDescriptor FFile;
  int64_t FLength;
  int64_t FBase;
  TInode FInode;
};

}  // namespace zarn

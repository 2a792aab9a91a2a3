// The forms an image is kept in besides one plain file: split parts
// (NAME.1.iso, NAME.2.iso, ...), CSO (CISO version 2 with LZ4 blocks, in one
// or two parts) and CCI (CCIM, one or more complete files). Each is read as
// the plain image it holds, whichever of its parts is named. README
// ("Image forms") gives the rules and where they come from.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "xdfs/HostFile.h"
#include "xdfs/VolumeSource.h"
#include "xdfs/XdfsFormat.h"

namespace zarn {

enum class TImageForm { Plain, Split, Cso, Cci };

// The block size of both compressed forms, and a sector.
inline constexpr int64_t kFormBlockSize = 2048;
// CSO: magic "CISO", a 24-byte header, version 2, index positions shifted
// right by 2, the top bit marking an LZ4 block.
inline constexpr uint32_t kCsoMagic = 0x4F534943;
inline constexpr uint32_t kCsoHeaderSize = 24;
// CCI: magic "CCIM", a 32-byte header, version 1, the same index entries.
inline constexpr uint32_t kCciMagic = 0x4D494343;
inline constexpr uint32_t kCciHeaderSize = 32;
inline constexpr uint32_t kIndexCompressed = 0x80000000;
inline constexpr int kIndexAlignment = 2;
// The CSO writer moves to part 2 at the first block whose position has
// passed this; Zarn also keeps the parts of split and CCI images to it, so
// every part stays under FAT32's 4 GiB - 1.
inline constexpr int64_t kPartLimit = 0xFFBF6000;
// The most blocks a compressed image may hold: 16 GiB, beyond any disc of
// the console, so that a header cannot make its index take more than 32 MiB.
inline constexpr int64_t kMostFormBlocks = int64_t(8) << 20;

// Bytes of the plain image that a form holds.
class TImageBytes {
 public:
  virtual ~TImageBytes() = default;
  TImageForm Form() const { return FForm; }
  // The part files in order; the first names the image in errors.
  const std::vector<std::string>& Parts() const { return FPaths; }
  const std::vector<TInode>& Inodes() const { return FInodes; }
  // Bytes of the plain image.
  int64_t Length() const { return FLength; }
  // Bytes of the part files together.
  int64_t StoredLength() const;
  // Reads up to `count` bytes from `position` of the plain image: fewer only
  // at its end. Safe on several threads at once. Throws EHostFileError: a
  // part that cannot be read, or a damaged block (naming the image and it).
  virtual int64_t Read(void* buffer, int64_t count, int64_t position) = 0;

 protected:
  TImageForm FForm = TImageForm::Plain;
  std::vector<std::string> FPaths;
  std::vector<TFileDescriptor> FFiles;
  std::vector<int64_t> FPartLengths;
  std::vector<TInode> FInodes;
  int64_t FLength = 0;

  void OpenParts(const std::vector<std::string>& paths);
};

// Where a compressed block lies and how it is kept.
struct TBlockPlace {
  size_t Part = 0;
  int64_t Position = 0;  // in the part file
  int64_t Span = 0;      // bytes up to the next block or the part's end
  bool Compressed = false;
};

// A form kept in blocks of 2,048 bytes, each stored plain or compressed.
// Whole blocks are decoded straight into the reader's buffer; the partial
// ones at either end of a read go through a small cache, so that the many
// small reads of a table or a mount decode each block once.
class TBlockImageBytes : public TImageBytes {
 public:
  int64_t Read(void* buffer, int64_t count, int64_t position) override;
  int64_t Blocks() const { return FBlocks; }
  virtual TBlockPlace Place(int64_t block) const = 0;
  // Decodes block `block` from its stored bytes (`place.Span` of them, or
  // fewer where its part ends) into 2,048 bytes at `out`. Throws
  // EHostFileError naming the block when they do not decode to exactly that.
  virtual void Decode(int64_t block, const TBlockPlace& place, const uint8_t* stored, int64_t storedSize,
                      uint8_t* out) const = 0;

 protected:
  int64_t FBlocks = 0;
  [[noreturn]] void Damaged(int64_t block, TTextId reason) const;
  // The stored bytes of part `part` as blocks are placed in it: its file,
  // unless a form keeps one stream cut into files.
  virtual int64_t PartLength(size_t part) const { return FPartLengths[part]; }
  virtual int64_t ReadStored(size_t part, uint8_t* out, int64_t size, int64_t position);

 private:
  void ReadBlocks(int64_t first, int64_t count, uint8_t* out);
  void ReadPartial(int64_t block, int64_t offset, int64_t count, uint8_t* out);

  static constexpr size_t kCacheBlocks = 64;
  struct TCached {
    int64_t Block = -1;
    uint64_t Used = 0;
    std::vector<uint8_t> Data;
  };
  std::mutex FCacheMutex;
  std::vector<TCached> FCache;
  uint64_t FClock = 0;
};

// The form the file `path` is in, from its name and first bytes; Plain for
// anything else (including what is no image at all, or no file: a FIFO).
// Throws EHostFileError when `path` cannot be opened.
TImageForm DetectImageForm(const std::string& path);

// The paths of the parts of a split name (STEM.N.EXT) that exist beside it,
// part 1 first. Empty when `path` is no such name or part 1 is not there.
// Throws EHostFileError naming the first missing part when there is a gap.
std::vector<std::string> FindNumberedParts(const std::string& path);

// True when the file `path` holds an XDFS volume of its own where an image
// file has one (compact or full-disc dump): a numbered file that does is an
// image by itself, never a part of another. False where it cannot be read.
bool HoldsVolumeOfItsOwn(const std::string& path);

// The plain image held by `path` in any form but one plain file (nullptr
// for that, and for a single file that is no form at all). Throws
// EHostFileError: a part missing or not of the set, a damaged header or
// index, a file that cannot be read.
std::shared_ptr<TImageBytes> OpenImageForm(const std::string& path);

// The form of the image `path` and the files it is kept in, part 1 first:
// the parts of a split image or of a CSO or CCI, else `path` alone (also
// where it is no file one could read). Throws EHostFileError as
// OpenImageForm does.
struct TImageFiles {
  TImageForm Form = TImageForm::Plain;
  std::vector<std::string> Paths;
};
TImageFiles ImageFiles(const std::string& path);

// The plain image `path` holds, in whatever form, a single plain file too.
// Throws EHostFileError as OpenImageForm does.
std::shared_ptr<TImageBytes> OpenImageBytes(const std::string& path);

// Reads the sectors of an image held in a form.
class TFormSource : public TVolumeSource {
 public:
  TFormSource(std::shared_ptr<TImageBytes> bytes, int64_t baseSector = ImageBaseSector)
      : FBytes(std::move(bytes)), FBase(baseSector) {}

  int64_t BaseSector() const override { return FBase; }
  void SetBaseSector(int64_t baseSector) { FBase = baseSector; }
  int64_t Length() const override { return FBytes->Length(); }
  std::vector<uint8_t> ReadTable(int64_t sector, int64_t size) override;
  int64_t CopyFileData(int64_t sector, int64_t size, int outFd, const std::string& outPath) override;
  int64_t ReadFileData(int64_t sector, int64_t offset, int64_t size, void* buffer) override;
  std::optional<TInode> FileInode() const override { return FBytes->Inodes().front(); }
  bool CopiesConcurrently() const override { return true; }

  TImageBytes& Bytes() const { return *FBytes; }

 private:
  int64_t CopyOnThreads(int64_t position, int64_t size, int outFd, const std::string& outPath);

  std::shared_ptr<TImageBytes> FBytes;
  int64_t FBase;
};

// The source that reads the image `path` in whatever form it is kept.
// Throws EHostFileError as OpenImageForm does.
std::unique_ptr<TVolumeSource> OpenImageSource(const std::string& path, int64_t baseSector = ImageBaseSector);

// Reads `count` bytes at `position` of the plain image behind a source made
// by OpenImageSource (either kind); fewer at its end. Throws EHostFileError.
int64_t ReadImageBytes(TVolumeSource& source, void* buffer, int64_t count, int64_t position);

}  // namespace zarn

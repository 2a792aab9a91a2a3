// Loading the directory tree of an XDFS volume into a TLoadedImage, the
// model of what is open: the window's and the terminal run's own.
//
// The walk visits tables in physical order and each folder before its
// contents (pre-order), so a folder's node number is the position of its
// node in a pre-order tree. It is iterative, reads every table at most once
// per load and never more table bytes than the medium holds, so a hostile
// image can neither loop nor exhaust the stack or memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "xdfs/VolumeSource.h"
#include "xdfs/XdfsFormat.h"

namespace zarn {

struct TImageEntry {
  uint16_t LeftNode = 0;
  uint16_t RightNode = 0;
  int32_t SectorIn = 0;
  // The format's unsigned 32-bit size; a wider field so that files of 2 GiB
  // and more come out whole.
  int64_t Size = 0;
  uint8_t Attributes = 0;
  uint8_t NameLength = 0;
  // The name's bytes up to its terminating zero. A string rather than the
  // table's 256 bytes: most names fit inside it, and an image of 100,000
  // entries then takes less than a quarter of the memory.
  std::string Name;
  int32_t ParentNode = 0;
  // A folder's own node number, -1 when it has no table; 0 for files.
  int32_t NodeId = 0;

  bool IsFolder() const { return (Attributes & kAttrDirectory) != 0; }
  // The name up to its terminating zero.
  std::string_view NameView() const;
};

enum TSourceKind { sk_ImageFile = 0, sk_Disc = 1 };

struct TLoadedImage {
  std::vector<TImageEntry> Entries;
  // False until the first successful load.
  bool EntriesCreated = false;
  int32_t FileCount = 0;
  int32_t FolderCount = 0;
  int64_t TotalSize = 0;
  std::string ImagePath;
  TSourceKind SourceKind = sk_ImageFile;
  int64_t DiscBaseSector = 0;
  // Node numbers (0: the root) of the folders whose directory table could
  // not be read whole (a failed disc read, an image cut inside it). They are
  // listed with what could be read of it, usually nothing.
  std::vector<int32_t> UnreadableFolders;
  // Where LoadImageTree found the volume descriptor of the file: 32, or
  // further in for a full-disc dump. Set with the entries.
  int64_t FileBaseSector = ImageBaseSector;
};

struct TWalkResult {
  std::vector<TImageEntry> Entries;
  int32_t FileCount = 0;
  int32_t FolderCount = 0;
  int64_t TotalSize = 0;
  std::vector<int32_t> UnreadableFolders;  // as in TLoadedImage
};

// Walks the table of `size` bytes at medium sector `sector` and every folder
// below it, numbering folders from `counter` (advanced).
void WalkDirectoryTable(int64_t& counter, TVolumeSource& source, int64_t size, int64_t sector, TWalkResult& out);

// Reads the volume descriptor at `descriptorSector` of the source and walks
// the whole tree. False when that sector is no XDFS volume descriptor.
bool WalkVolume(TVolumeSource& source, int64_t descriptorSector, TWalkResult& out);

// True when `path` is an XDFS image, a compact one or a full-disc dump (the
// positions of kImageDescriptorSectors, the first that holds a descriptor
// wins): its tree then replaces the entries and counts of `image`, and
// FileBaseSector says where it was found. False when it is not (also when it
// is a FIFO, socket or character device, which is never waited on); `image`
// is then untouched. Any part of a split, CSO or CCI image names the image
// it is part of (ImageForms.h).
// Throws EHostFileError when the file cannot be opened or read, and when a
// form's part is missing or damaged.
bool LoadImageTree(const std::string& path, TLoadedImage& image);

// The host name of an entry: its 8-bit name converted to UTF-8.
std::string HostName(const TImageEntry& entry);

// The entries of each folder, in Entries order, found without scanning
// the whole list once per folder.
class TChildIndex {
 public:
  explicit TChildIndex(const TLoadedImage& image);
  // [begin, end) positions, for At(), of the entries of folder `node`.
  std::pair<size_t, size_t> Children(int32_t node) const;
  // The index in Entries of the entry at a position.
  size_t At(size_t position) const { return Order[position]; }

 private:
  std::vector<size_t> Start;
  std::vector<size_t> Order;
};

// Calls `visit` with every entry and its path inside the image, in Entries
// order: "/" and the UTF-8 names of its folders and its own, joined by "/".
void ForEachEntryPath(const TLoadedImage& image,
                      const std::function<void(const TImageEntry&, const std::string&)>& visit);
// The same paths, collected.
std::vector<std::string> EntryPaths(const TLoadedImage& image);

// The paths inside the image ("/" for the root, else as ForEachEntryPath
// gives them) of the folders whose table could not be read.
std::vector<std::string> UnreadableFolderPaths(const TLoadedImage& image);

// Replaces the entries and counts of `image` with a walk's result.
void ReplaceTree(TLoadedImage& image, TWalkResult&& tree);

}  // namespace zarn

// The ISO 9660 view of an XDFS image. Appended after the image's end:
//
//   L path table, M path table (whole sectors each)
//   one directory extent per folder, root first, in walk order
//   2 MiB of zero bytes
//
// and a primary volume descriptor at sector 16 that points at them. The
// directory records of files point at the XDFS file data already in the
// image, so no file data is copied. Directory number k + 1 is the folder
// with node number k; the root is 1.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

#include "builder/Iso9660.h"
#include "builder/zarnmakerv2.h"
#include "xdfs/HostFile.h"
#include "xdfs/ImageForms.h"
#include "xdfs/ImageReader.h"
#include "xdfs/XdfsFormat.h"

namespace zarn {

namespace {

constexpr int64_t kDotRecordLength = kRecordNameOffset + 1;
constexpr int64_t kDotRecords = 2 * kDotRecordLength;  // "." and ".." at the start of each extent
constexpr size_t kPathTableNameLimit = 30;
constexpr size_t kMaxRecordName = 255 - kRecordNameOffset - 1;  // the record (+1) must fit one length byte
constexpr size_t kMaxDirectories = 65535;                       // path table parent numbers are 16-bit
constexpr int64_t kTailBytes = 2 * 1024 * 1024;
constexpr int64_t kPvdPosition = kIsoPvdSector * kSectorSize;
constexpr int64_t kTerminatorPosition = kIsoTerminatorSector * kSectorSize;
constexpr const char* kApplicationId = "Zarn - Kalvern";

int64_t RoundUp(int64_t n, int64_t unit) { return (n + unit - 1) / unit * unit; }
int64_t RecordLength(size_t nameLength) {
  return int64_t(kRecordNameOffset) + int64_t(nameLength) + (nameLength % 2 == 0 ? 1 : 0);
}
// A path table record, padded to an even length.
int64_t PathRecordLength(size_t nameLength) {
  return int64_t(kPathNameOffset) + int64_t(nameLength) + int64_t(nameLength % 2);
}

struct TDirectory {
  int32_t Node;     // its node number; the root's is 0
  size_t Entry;     // its index in Entries (unused for the root)
  uint16_t Parent;  // parent directory number
  uint32_t Extent = 0;
  uint32_t Length = 0;
};

// The first `n` bytes of the name as the table holds it, into zeroed bytes:
// what followed a zero inside the name stays zero.
void PutName(uint8_t* to, const TImageEntry& e, size_t n) {
  std::memcpy(to, e.Name.data(), std::min(n, e.Name.size()));
}

// An XDFS name that cannot stand as an ISO 9660 identifier.
bool UnusableIdentifier(const TImageEntry& e) {
  if (e.NameLength == 0 || e.NameLength > kMaxRecordName) return true;
  // One byte 0x00 or 0x01 would read as "." or "..".
  return e.NameLength == 1 && (uint8_t(e.Name[0]) <= 1);
}

// A name that ISO 9660 readers would not give back as it is: they take
// ";" for the start of a version number and a final "." for an empty
// extension, split at "/", strip a leading "\" or drive letter ("C:") as
// from a Windows path, and list names line by line.
bool NameReadersChange(const TImageEntry& e) {
  std::string name = e.Name;  // the identifier's bytes: zeros after a zero in the name
  name.resize(e.NameLength, '\0');
  if (name.find_first_of(";/\n") != std::string_view::npos || name.ends_with('.') || name.starts_with('\\'))
    return true;
  const char first = name[0];
  return name.size() > 1 && name[1] == ':' && ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'));
}

// Bytes of the image that the XDFS tree reads: a file's data or a table.
struct TExtent {
  int64_t Sector = -1;  // -1: none
  int64_t Bytes = 0;
};

// The view's descriptors go to sectors 16 and 17 and its tables after the
// file's end: what the tree reads there would change under it.
std::optional<TTextId> PlacementProblem(const TExtent& extent, int64_t length) {
  if (extent.Sector < 0 || extent.Bytes <= 0) return std::nullopt;
  const int64_t end = extent.Sector + SectorCount(extent.Bytes);
  if (extent.Sector <= kIsoTerminatorSector && end > kIsoPvdSector) return SIsoInDescriptorSectors;
  if (extent.Sector * kSectorSize + extent.Bytes > length) return SIsoPastImageEnd;
  return std::nullopt;
}

// What the tree reads of an entry: a file's data, a folder's table.
TExtent ExtentOf(const TImageEntry& e) {
  if (!e.IsFolder()) return {e.SectorIn, e.Size};
  if (e.NodeId <= 0) return {};
  // The reader takes at most kMaxTableBytesRead of a table.
  return {e.SectorIn, std::min<int64_t>(e.Size, kMaxTableBytesRead)};
}

class TBridge {
 public:
  TBridge(const TLoadedImage& image) : Image(image), Index(image) {}

  // The directory list, and every entry the view cannot carry, in walk
  // order, so that all can be mended at once. `root` is the root table,
  // `length` the image file's.
  std::vector<TTreeProblem> Plan(const TExtent& root, int64_t length) {
    Directories.push_back({0, 0, 1});
    for (size_t i = 0; i < Image.Entries.size(); ++i) {
      const TImageEntry& e = Image.Entries[i];
      if (!e.IsFolder()) continue;
      if (Directories.size() >= kMaxDirectories) return {TTreeProblem{PathOf(i), SIsoTooManyFolders}};
      Directories.push_back({e.NodeId, i, uint16_t(e.ParentNode + 1)});
    }
    std::vector<TTreeProblem> problems;
    if (auto placed = PlacementProblem(root, length)) problems.push_back({"/", *placed});
    ForEachEntryPath(Image, [&](const TImageEntry& e, const std::string& path) {
      if (auto placed = PlacementProblem(ExtentOf(e), length))
        problems.push_back({path, *placed});
      else if (UnusableIdentifier(e))
        problems.push_back({path, SIsoNameUnusable});
      else if (NameReadersChange(e))
        problems.push_back({path, SIsoNameChanged});
    });
    return problems;
  }

  // Extent locations and lengths, from `start` (a sector boundary).
  void Layout(int64_t start) {
    PathTableSize = RoundUp(PathTableBytes(), kSectorSize);
    LTableSector = start / kSectorSize;
    MTableSector = LTableSector + PathTableSize / kSectorSize;
    int64_t position = start + 2 * PathTableSize;
    for (auto& d : Directories) {
      const int64_t extent = position;
      position += kDotRecords;
      ForEachChild(d, [&](const TImageEntry& e) {
        const int64_t length = RecordLength(e.NameLength);
        if (kSectorSize - position % kSectorSize < length) position = RoundUp(position, kSectorSize);
        position += length;
      });
      position = RoundUp(position, kSectorSize);
      d.Extent = uint32_t(extent / kSectorSize);
      d.Length = uint32_t(position - extent);
    }
    End = position;
  }

  // Writes the path tables and extents from `start`.
  void Write(int fd, const std::string& path, int64_t start) {
    std::vector<uint8_t> bytes(size_t(End - start), 0);
    WritePathTable(bytes.data(), false);
    WritePathTable(bytes.data() + PathTableSize, true);
    for (const auto& d : Directories) {
      uint8_t* extent = bytes.data() + (int64_t(d.Extent) * kSectorSize - start);
      DotRecord(extent, d.Extent, d.Length, 0);
      const TDirectory& parent = Directories[d.Parent - 1];
      DotRecord(extent + kDotRecordLength, parent.Extent, parent.Length, 1);
      int64_t offset = kDotRecords;
      ForEachChild(d, [&](const TImageEntry& e) {
        const int64_t length = RecordLength(e.NameLength);
        if (kSectorSize - offset % kSectorSize < length) offset = RoundUp(offset, kSectorSize);
        uint8_t* r = extent + offset;
        r[kRecordLengthOffset] = uint8_t(length);
        if (e.IsFolder()) {
          const TDirectory& child = Directories[FolderNumber(e)];
          PutBoth32(r + kRecordExtentOffset, child.Extent);
          PutBoth32(r + kRecordDataLengthOffset, child.Length);
        } else {
          PutBoth32(r + kRecordExtentOffset, uint32_t(e.SectorIn));
          PutBoth32(r + kRecordDataLengthOffset, uint32_t(e.Size));
        }
        r[kRecordFlagsOffset] =
            uint8_t((e.IsFolder() ? kRecordFlagDirectory : 0) | ((e.Attributes & kAttrHidden) ? kRecordFlagHidden : 0));
        r[kRecordNameLengthOffset] = e.NameLength;
        PutName(r + kRecordNameOffset, e, e.NameLength);
        offset += length;
      });
    }
    WriteAllAt(fd, path, bytes.data(), int64_t(bytes.size()), start);
  }

  void FillDescriptor(uint8_t* pvd) const {
    FillPrimaryDescriptor(pvd, uint32_t(End / kSectorSize));
    PutBoth32(pvd + kPvdPathTableSizeOffset, uint32_t(PathTableSize));
    PutLE32(pvd + kPvdLPathTableOffset, uint32_t(LTableSector));
    PutLE32(pvd + kPvdMPathTableOffset, Swap32(uint32_t(MTableSector)));
    DotRecord(pvd + kPvdRootRecordOffset, Directories[0].Extent, Directories[0].Length, 0);
    // The application's name, then zero bytes.
    std::memset(pvd + kPvdApplicationIdOffset, 0, kPvdLongIdSize);
    std::memcpy(pvd + kPvdApplicationIdOffset, kApplicationId, std::strlen(kApplicationId));
  }

  int64_t EndPosition() const { return End; }

 private:
  template <class F>
  void ForEachChild(const TDirectory& d, F f) const {
    if (d.Node < 0) return;  // a folder without a table
    auto [begin, end] = Index.Children(d.Node);
    for (size_t p = begin; p < end; ++p) {
      const size_t i = Index.At(p);
      // Only entries after the folder itself; the walk lists them so.
      if (d.Node == 0 || i > d.Entry) f(Image.Entries[i]);
    }
  }

  size_t FolderNumber(const TImageEntry& folder) const {
    // Directory numbers follow Entries order; find by the entry's index.
    const size_t index = size_t(&folder - Image.Entries.data());
    auto it = std::lower_bound(Directories.begin() + 1, Directories.end(), index,
                               [](const TDirectory& d, size_t i) { return d.Entry < i; });
    return size_t(it - Directories.begin());
  }

  int64_t PathTableBytes() const {
    int64_t size = PathRecordLength(1);  // the root's identifier is one byte
    for (size_t k = 1; k < Directories.size(); ++k)
      size += PathRecordLength(std::min<size_t>(Image.Entries[Directories[k].Entry].NameLength, kPathTableNameLimit));
    return size;
  }

  void WritePathTable(uint8_t* table, bool bigEndian) const {
    int64_t offset = 0;
    for (size_t k = 0; k < Directories.size(); ++k) {
      const TDirectory& d = Directories[k];
      const TImageEntry* e = k == 0 ? nullptr : &Image.Entries[d.Entry];
      const size_t n = e ? std::min<size_t>(e->NameLength, kPathTableNameLimit) : 1;
      uint8_t* r = table + offset;
      r[kPathNameLengthOffset] = uint8_t(n);
      r[kPathExtendedLengthOffset] = 0;
      PutLE32(r + kPathExtentOffset, bigEndian ? Swap32(d.Extent) : d.Extent);
      PutLE16(r + kPathParentOffset, bigEndian ? Swap16(d.Parent) : d.Parent);
      if (e) PutName(r + kPathNameOffset, *e, n);  // the root's identifier is one zero byte
      offset += PathRecordLength(n);
    }
  }

  static void DotRecord(uint8_t* r, uint32_t extent, uint32_t length, uint8_t identifier) {
    r[kRecordLengthOffset] = uint8_t(kDotRecordLength);
    PutBoth32(r + kRecordExtentOffset, extent);
    PutBoth32(r + kRecordDataLengthOffset, length);
    r[kRecordFlagsOffset] = kRecordFlagDirectory;
    r[kRecordNameLengthOffset] = 1;
    r[kRecordNameOffset] = identifier;
  }

  std::string PathOf(size_t index) const {
    std::string found;
    ForEachEntryPath(Image, [&, i = size_t(0)](const TImageEntry&, const std::string& path) mutable {
      if (i++ == index) found = path;
    });
    return found;
  }

  const TLoadedImage& Image;
  const TChildIndex Index;
  std::vector<TDirectory> Directories;
  int64_t PathTableSize = 0;
  int64_t LTableSector = 0;
  int64_t MTableSector = 0;
  int64_t End = 0;
};

}  // namespace

std::function<void(int64_t position)>& IsoViewWriteHook() {
  static auto* hook = new std::function<void(int64_t position)>;
  return *hook;
}

namespace {

// Sector 16 already describes a view: a primary descriptor whose root
// directory record points inside the file (the image writer's own
// descriptor has none).
bool HasIsoView(int fd, const std::string& path, int64_t length) {
  std::array<uint8_t, kSectorSize> pvd{};
  if (ReadAt(fd, path, pvd.data(), kSectorSize, kPvdPosition) < kSectorSize) return false;
  if (pvd[kPvdTypeOffset] != kIsoPrimaryType ||
      std::memcmp(pvd.data() + kPvdStandardIdOffset, kIsoStandardId.data(), kIsoStandardId.size()) != 0)
    return false;
  const uint8_t* root = pvd.data() + kPvdRootRecordOffset;
  const int64_t extent = ReadLE32(root + kRecordExtentOffset);
  return root[kRecordLengthOffset] >= kDotRecordLength && extent > kIsoTerminatorSector &&
         extent * kSectorSize < length;
}

// Writes at `position` and gives the test hook its turn.
void WriteView(int fd, const std::string& path, const void* data, int64_t count, int64_t position) {
  WriteAllAt(fd, path, data, count, position);
  if (IsoViewWriteHook()) IsoViewWriteHook()(position);
}

}  // namespace

TBridgeOutcome AddIso9660View(const std::string& aFile, std::optional<TTreeProblem>* problem,
                              std::vector<TTreeProblem>* problems) {
  // A list of its own: what the program has open stays as it is.
  TLoadedImage image;
  // The view is appended to one plain file: a part or a compressed file
  // would be broken by it.
  if (ImageFiles(aFile).Form != TImageForm::Plain)
    return LoadImageTree(aFile, image) ? TBridgeOutcome::OtherForm : TBridgeOutcome::NotAnImage;
  if (!LoadImageTree(aFile, image)) return TBridgeOutcome::NotAnImage;
  if (image.FileBaseSector != ImageBaseSector) return TBridgeOutcome::FullDiscDump;
  TFileDescriptor file = OpenHostFile(aFile, O_RDWR);
  const int64_t length = FileLength(file.Get(), aFile);
  if (HasIsoView(file.Get(), aFile, length)) return TBridgeOutcome::AlreadyThere;
  const int64_t start = RoundUp(length, kSectorSize);
  std::array<uint8_t, kSectorSize> descriptor{};
  TExtent root;
  if (ReadAt(file.Get(), aFile, descriptor.data(), kSectorSize, ImageBaseSector * kSectorSize) == kSectorSize) {
    if (const auto vd = ParseVolumeDescriptor(descriptor))
      root = {int32_t(vd->RootSector), std::min<int64_t>(vd->RootSize, kMaxTableBytesRead)};
  }

  std::optional<TBridge> bridge;
  try {
    bridge.emplace(image);
    if (auto found = bridge->Plan(root, length); !found.empty()) {
      if (problem) *problem = found.front();
      if (problems) *problems = std::move(found);
      return TBridgeOutcome::Refused;
    }
    bridge->Layout(start);
  } catch (const std::bad_alloc&) {
    return TBridgeOutcome::InternalFailure;
  }
  // Sectors 16 and 17 as they were, so that a failure anywhere below puts
  // the image back byte for byte.
  std::array<uint8_t, 2 * kSectorSize> saved{};
  const int64_t savedBytes = ReadAt(file.Get(), aFile, saved.data(), int64_t(saved.size()), kPvdPosition);
  try {
    // An image of a foreign writer may end mid-sector: the structures start
    // on the next boundary and the gap reads as zero.
    bridge->Write(file.Get(), aFile, start);
    std::vector<uint8_t> tail(size_t(kTailBytes), 0);
    const int64_t end = bridge->EndPosition();
    WriteView(file.Get(), aFile, tail.data(), int64_t(tail.size()), end);

    std::array<uint8_t, kSectorSize> pvd{};
    bridge->FillDescriptor(pvd.data());
    WriteView(file.Get(), aFile, pvd.data(), kSectorSize, kPvdPosition);
    // Complete the descriptor set when another writer left sector 17 without
    // a terminator; the image's own one is left as it is.
    std::array<uint8_t, kIsoDescriptorHeaderSize> seventeen{};
    if (ReadAt(file.Get(), aFile, seventeen.data(), int64_t(seventeen.size()), kTerminatorPosition) <
            int64_t(seventeen.size()) ||
        !IsTerminator(seventeen.data())) {
      std::array<uint8_t, kSectorSize> terminator{};
      FillTerminator(terminator.data());
      WriteView(file.Get(), aFile, terminator.data(), kSectorSize, kTerminatorPosition);
    }
    if (::fsync(file.Get()) != 0) throw EHostFileError(aFile, errno);
  } catch (...) {
    // Best effort: the first failure is the one reported.
    if (savedBytes > 0) (void)::pwrite(file.Get(), saved.data(), size_t(savedBytes), kPvdPosition);
    (void)::ftruncate(file.Get(), length);
    throw;
  }
  file.Close(aFile);
  return TBridgeOutcome::Done;
}

bool TAdminZARN::XDFS2ISO9660(const std::string& aFile) {
  std::optional<TTreeProblem> problem;
  const TBridgeOutcome outcome = AddIso9660View(aFile, &problem);
  if (outcome == TBridgeOutcome::Refused) Failure(SIsoRefused, problem->Path, Text(problem->Reason));
  if (outcome == TBridgeOutcome::FullDiscDump) Failure(SIsoDumpRefused, aFile, {});
  if (outcome == TBridgeOutcome::OtherForm) Failure(SIsoFormRefused, aFile, {});
  return outcome == TBridgeOutcome::Done;
}

}  // namespace zarn

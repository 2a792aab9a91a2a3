#include "xdfs/Replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "xdfs/Extraction.h"
#include "xdfs/HostFile.h"
#include "xdfs/ImageForms.h"
#include "xdfs/XdfsFormat.h"

namespace zarn {

namespace {
constexpr int64_t kStopLookEvery = 8 * 1024 * 1024;
}  // namespace

TReplaceResult ReplaceImageFile(const std::string& imagePath, const std::string& replacement, int64_t sector,
                                int64_t size, int64_t baseSector, const TStopToken* stop,
                                const std::function<void()>& writing) {
  auto stopped = [stop] { return stop && stop->Requested(); };
  // The parts as the reader takes them, so that the bytes go where the
  // shown tree says.
  const TImageFiles files = ImageFiles(imagePath);
  if (files.Form == TImageForm::Cso || files.Form == TImageForm::Cci) return TReplaceResult::CompressedImage;
  const std::vector<std::string>& paths = files.Paths;
  struct TPart {
    TFileDescriptor File;
    int64_t Start, Length;
  };
  std::vector<TPart> parts;
  int64_t imageLength = 0;
  for (const auto& path : paths) {
    TFileDescriptor file = OpenInputFile(path, O_WRONLY);
    // No other writer while the copy runs.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) throw EHostFileError(path, errno);
    const int64_t length = FileLength(file.Get(), path);
    parts.push_back({std::move(file), imageLength, length});
    imageLength += length;
    if (stopped()) return TReplaceResult::Stopped;
  }
  TFileDescriptor source = OpenInputFile(replacement, O_RDONLY);
  if (FileLength(source.Get(), replacement) != size) return TReplaceResult::SizesDiffer;

  // Only file data is written: never the volume descriptor or what lies
  // before it (in a dump the video partition), never past the end (the image
  // keeps its length).
  const int64_t start = SectorPosition(sector, baseSector);
  const int64_t dataStart = SectorPosition(kVolumeDescriptorSector + 1, baseSector);
  if (size > 0 && (start < dataStart || start + size > imageLength)) return TReplaceResult::OutsideData;
  // Read through first: the last point where a stop or an unreadable
  // replacement leaves the image untouched.
  {
    std::vector<char> piece(size_t(std::min(size, kStopLookEvery)));
    for (int64_t done = 0; done < size;) {
      if (stopped()) return TReplaceResult::Stopped;
      const int64_t want = std::min(size - done, kStopLookEvery);
      if (ReadAt(source.Get(), replacement, piece.data(), want, done) != want)
        throw EHostFileError(replacement, EIO);  // it shrank meanwhile
      done += want;
    }
  }
  if (stopped()) return TReplaceResult::Stopped;
  if (writing) writing();
  std::array<char, kSectorSize> block;
  size_t part = 0;
  for (int64_t done = 0; done < size;) {
    const int64_t at = start + done;
    while (at >= parts[part].Start + parts[part].Length) ++part;
    // Parts are cut on sectors, so a piece never spans two of them unless
    // a part is cut elsewhere: then the piece ends with the part.
    const int64_t want = std::min({kSectorSize, size - done, parts[part].Start + parts[part].Length - at});
    const int64_t got = ReadAt(source.Get(), replacement, block.data(), want, done);
    if (got != want) throw EHostFileError(replacement, EIO);  // it shrank meanwhile
    WriteAllAt(parts[part].File.Get(), paths[part], block.data(), got, at - parts[part].Start);
    done += got;
  }
  for (size_t i = 0; i < parts.size(); ++i) parts[i].File.Close(paths[i]);
  return TReplaceResult::Replaced;
}

namespace {
constexpr int64_t kBaseAddressField = 0x104;
constexpr int64_t kImageSizeField = 0x10C;
constexpr int64_t kEntryPointField = 0x128;
constexpr int64_t kThunkField = 0x158;
constexpr uint32_t kDevKitEntryKey = 0x94859D4B;
constexpr uint32_t kRetailEntryKey = 0xA8FC57AB;
constexpr uint32_t kEntryPointKeys = kDevKitEntryKey ^ kRetailEntryKey;
constexpr uint32_t kThunkKeys = 0xEFB1F152 ^ 0x5B6D40B6;
}  // namespace

bool PatchXBE(const std::string& path) {
  TFileDescriptor file;
  uint8_t header[kThunkField + 4];
  try {
    file = OpenInputFile(path, O_RDWR);
    if (ReadAt(file.Get(), path, header, sizeof header, 0) != int64_t(sizeof header))
      return false;  // too short to hold both fields
  } catch (const EHostFileError&) {
    return false;
  }
  if (std::memcmp(header, "XBEH", 4) != 0) throw EHostFileError(path, EINVAL, SXbeNotAnXbe);
  // The entry point, decoded with the right key, lies inside the image the
  // header describes; that tells the two forms apart, so that a second
  // patch never turns a retail file back.
  const uint32_t base = ReadLE32(header + kBaseAddressField);
  const uint64_t end = uint64_t(base) + ReadLE32(header + kImageSizeField);
  const uint32_t encoded = ReadLE32(header + kEntryPointField);
  auto inside = [&](uint32_t key) { return (encoded ^ key) >= base && (encoded ^ key) < end; };
  const bool devKit = inside(kDevKitEntryKey), retail = inside(kRetailEntryKey);
  if (retail && !devKit) throw EHostFileError(path, EINVAL, SXbeAlreadyRetail);
  if (!devKit || retail) throw EHostFileError(path, EINVAL, SXbeFormUnknown);
  uint8_t* entry = header + kEntryPointField;
  uint8_t* thunk = header + kThunkField;
  PutLE32(entry, ReadLE32(entry) ^ kEntryPointKeys);
  PutLE32(thunk, ReadLE32(thunk) ^ kThunkKeys);
  WriteAllAt(file.Get(), path, entry, 4, kEntryPointField);
  WriteAllAt(file.Get(), path, thunk, 4, kThunkField);
  file.Close(path);
  return true;
}

std::string ZeroPad10(int32_t value) {
  std::string text = std::to_string(value);
  if (text.size() < 10) text.insert(0, 10 - text.size(), '0');
  return text;
}

int CompareByParent(const TImageEntry& a, const TImageEntry& b) {
  return a.ParentNode < b.ParentNode ? -1 : a.ParentNode > b.ParentNode ? 1 : 0;
}

bool SaveFileList(const std::string& path, const TLoadedImage& image, const std::function<void()>& onEntry) {
  // The list never replaces the image it lists.
  std::optional<TInode> protect;
  if (image.SourceKind == sk_ImageFile && !image.ImagePath.empty()) {
    struct stat info;
    if (::stat(image.ImagePath.c_str(), &info) == 0) protect = TInode{info.st_dev, info.st_ino};
  }
  TOutputFile output = CreateOutputFile(AT_FDCWD, path, path, true, protect);
  if (output.Refusal != TRefusal::None) throw EHostFileError(path, EEXIST, RefusalText(output.Refusal));
  TFileDescriptor file = std::move(output.File);
  // The entries in folder order, by a stable sort of their indices: the
  // entries themselves keep the walk's order, which the window's views and
  // the path listing rely on. Each folder's entries are then one range, so
  // the list is made in one pass.
  std::vector<size_t> order(image.Entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return CompareByParent(image.Entries[a], image.Entries[b]) < 0; });
  auto childrenOf = [&](int32_t node) {
    const auto byParent = [&](size_t i, int32_t n) { return image.Entries[i].ParentNode < n; };
    const auto begin = std::lower_bound(order.begin(), order.end(), node, byParent);
    auto end = begin;
    while (end != order.end() && image.Entries[*end].ParentNode == node) ++end;
    return std::pair{begin, end};
  };
  std::string out;
  auto flush = [&] {
    WriteAll(file.Get(), path, out.data(), int64_t(out.size()));
    out.clear();
  };
  auto line = [&](int32_t number, const std::string& text) {
    out += ZeroPad10(number);
    out += ',';
    out += text;
    out += "\r\n";
    if (out.size() >= 65536) flush();
  };
  struct TFolder {
    int32_t Node;
    std::string Path;
    int32_t Number;
  };
  std::vector<TFolder> pending{{0, "\\", 0}};
  while (!pending.empty()) {
    TFolder folder = std::move(pending.back());
    pending.pop_back();
    line(folder.Number, folder.Path);
    std::vector<TFolder> below;
    const auto [begin, end] = folder.Node >= 0 ? childrenOf(folder.Node) : std::pair{order.end(), order.end()};
    for (auto p = begin; p != end; ++p) {
      const TImageEntry& e = image.Entries[*p];
      const std::string name(e.NameView());
      if (e.IsFolder() && e.SectorIn != 0) {
        // Folders are numbered above the folder that holds them; anything
        // else would loop, so it lists nothing.
        below.push_back({e.NodeId > folder.Node ? e.NodeId : -1, folder.Path + name + "\\", e.SectorIn});
      } else {
        line(e.SectorIn, folder.Path + name);
      }
      if (onEntry) onEntry();
    }
    // Depth first, in the order they were set aside.
    for (auto it = below.rbegin(); it != below.rend(); ++it) pending.push_back(std::move(*it));
  }
  flush();
  file.Close(path);
  return true;
}

}  // namespace zarn

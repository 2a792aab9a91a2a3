#include "xdfs/ImageReader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "xdfs/Cp1252.h"
#include "xdfs/ImageForms.h"

namespace zarn {

std::string_view TImageEntry::NameView() const { return Name; }

namespace {

// Medium sector of a table named by a volume sector number; -1 for none.
// The field is signed on the medium, and a negative one names no sector of
// the volume (in a dump it would lead into the video partition).
int64_t TableSector(uint32_t volumeSector, const TVolumeSource& source) {
  const int64_t sector = int32_t(volumeSector);
  return sector < 0 ? -1 : sector + source.BaseSector() - kVolumeDescriptorSector;
}

// An entry of a table, waiting for its turn: the table's bytes are not
// kept, only the entries found in them.
struct TPending {
  TRawEntry Fields;  // Name unused: the name is in TFrame::Names
  uint32_t NameStart;
  uint8_t NameSize;
};

struct TFrame {
  std::vector<TPending> Entries;
  std::string Names;
  size_t Next = 0;
  int32_t Parent;
};

// Sector ranges [start, end) of the tables read so far.
using TClaims = std::map<int64_t, int64_t>;

// How many sectors from `sector` on a table may read: none when another
// table holds that sector, and never into the next table read before.
int64_t UnclaimedSectors(const TClaims& claims, int64_t sector, int64_t wanted) {
  auto next = claims.upper_bound(sector);
  if (next != claims.begin() && std::prev(next)->second > sector) return 0;
  return next == claims.end() ? wanted : std::min(wanted, next->first - sector);
}

}  // namespace

void WalkDirectoryTable(int64_t& counter, TVolumeSource& source, int64_t size, int64_t sector, TWalkResult& out) {
  if (sector == -1) return;  // a SectorIn with all bits set names no table

  // A sound volume's tables never overlap and none is larger than its links
  // can reach, so every sector is read as part of one table at most and a
  // table reads at most 128 sectors: a hostile image costs reading and
  // memory in proportion to the tables it really holds. Only named entries
  // are kept, so a table of zeros costs nothing.
  TClaims claims;
  std::vector<TFrame> frames;
  frames.reserve(16);

  auto enter = [&](int64_t tableSector, int64_t tableSize) {
    if (tableSector == -1) return;
    const int64_t wanted = SectorCount(std::clamp<int64_t>(tableSize, 0, kMaxTableBytesRead));
    const int64_t sectors = UnclaimedSectors(claims, tableSector, std::max<int64_t>(wanted, 1));
    if (sectors == 0) return;
    const int64_t requested = std::min(tableSize, sectors * kSectorSize);
    const auto table = source.ReadTable(tableSector, requested);
    if (int64_t(table.size()) < requested) out.UnreadableFolders.push_back(int32_t(uint32_t(counter)));
    claims.emplace(tableSector, tableSector + std::max<int64_t>(SectorCount(int64_t(table.size())), 1));
    TFrame& frame = frames.emplace_back();
    frame.Parent = int32_t(uint32_t(counter));
    TTableCursor cursor(table, tableSize);
    TRawEntry raw;
    while (cursor.Next(raw)) {
      const auto name = std::string_view(reinterpret_cast<const char*>(raw.Name.data()), raw.Name.size());
      const auto named = name.substr(0, name.find('\0'));
      if (named.empty()) continue;  // no writer makes an entry without a name
      frame.Entries.push_back({raw, uint32_t(frame.Names.size()), uint8_t(named.size())});
      frame.Names += named;
    }
    if (frame.Entries.empty()) frames.pop_back();
  };

  enter(sector, size);
  while (!frames.empty()) {
    TFrame& frame = frames.back();
    if (frame.Next == frame.Entries.size()) {
      frames.pop_back();
      continue;
    }
    const TPending& pending = frame.Entries[frame.Next++];
    const TRawEntry& raw = pending.Fields;
    TImageEntry& entry = out.Entries.emplace_back();
    entry.LeftNode = raw.LeftNode;
    entry.RightNode = raw.RightNode;
    entry.SectorIn = int32_t(raw.SectorIn);
    entry.Size = raw.Size;
    entry.Attributes = raw.Attributes;
    entry.NameLength = raw.NameLength;
    entry.Name.assign(frame.Names, pending.NameStart, pending.NameSize);
    entry.ParentNode = frame.Parent;
    if (entry.IsFolder()) {
      ++out.FolderCount;
      ++counter;
      if (raw.Size != 0 && raw.SectorIn != 0) {
        entry.NodeId = int32_t(uint32_t(counter));
        // `frame` and `raw` may move here; neither is used again in this pass.
        enter(TableSector(raw.SectorIn, source), raw.Size);
      } else {
        entry.NodeId = -1;
      }
    } else {
      out.TotalSize += entry.Size;
      ++out.FileCount;
    }
  }
}

bool WalkVolume(TVolumeSource& source, int64_t descriptorSector, TWalkResult& out) {
  const auto sector = source.ReadTable(descriptorSector, kSectorSize);
  const auto vd = ParseVolumeDescriptor(sector);
  if (!vd) return false;
  int64_t counter = 0;
  WalkDirectoryTable(counter, source, vd->RootSize, TableSector(vd->RootSector, source), out);
  return true;
}

bool LoadImageTree(const std::string& path, TLoadedImage& image) {
  std::shared_ptr<TImageBytes> form;
  std::optional<TImageFileSource> opened;
  try {
    form = OpenImageForm(path);
    if (!form) opened.emplace(path);
  } catch (const EHostFileError& e) {
    if (e.Reason() == SNotAFile) return false;  // a FIFO, socket or character device holds no image
    throw;
  }
  std::optional<TFormSource> formSource;
  if (form) formSource.emplace(form);
  for (const int64_t base : kImageDescriptorSectors) {
    TVolumeSource* source;
    if (form) {
      formSource->SetBaseSector(base);
      source = &*formSource;
    } else {
      opened->SetBaseSector(base);
      source = &*opened;
    }
    TWalkResult tree;
    if (!WalkVolume(*source, base, tree)) continue;
    ReplaceTree(image, std::move(tree));
    image.FileBaseSector = base;
    return true;
  }
  return false;
}

TChildIndex::TChildIndex(const TLoadedImage& image) {
  const auto& entries = image.Entries;
  int64_t maxNode = 0;
  for (const auto& e : entries) maxNode = std::max<int64_t>(maxNode, e.ParentNode);
  Start.assign(size_t(maxNode) + 2, 0);
  for (const auto& e : entries)
    if (e.ParentNode >= 0) ++Start[size_t(e.ParentNode) + 1];
  for (size_t i = 1; i < Start.size(); ++i) Start[i] += Start[i - 1];
  Order.resize(Start.back());
  auto fill = Start;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].ParentNode >= 0) Order[fill[size_t(entries[i].ParentNode)]++] = i;
}

std::pair<size_t, size_t> TChildIndex::Children(int32_t node) const {
  if (node < 0 || size_t(node) + 1 >= Start.size()) return {0, 0};
  return {Start[size_t(node)], Start[size_t(node) + 1]};
}

std::string HostName(const TImageEntry& entry) { return Cp1252ToUtf8(entry.NameView()); }

void ForEachEntryPath(const TLoadedImage& image,
                      const std::function<void(const TImageEntry&, const std::string&)>& visit) {
  // Entries come in pre-order, so the folders above an entry are exactly
  // the open folders on this stack; one path string serves them all.
  struct TOpen {
    int32_t Node;
    size_t PathLength;
  };
  std::vector<TOpen> open{{0, 0}};
  std::string path;
  for (const auto& entry : image.Entries) {
    while (open.size() > 1 && open.back().Node != entry.ParentNode) open.pop_back();
    path.resize(open.back().PathLength);
    path += '/';
    path += HostName(entry);
    visit(entry, path);
    if (entry.IsFolder() && entry.NodeId > 0) open.push_back({entry.NodeId, path.size()});
  }
}

std::vector<std::string> EntryPaths(const TLoadedImage& image) {
  std::vector<std::string> paths;
  paths.reserve(image.Entries.size());
  ForEachEntryPath(image, [&](const TImageEntry&, const std::string& path) { paths.push_back(path); });
  return paths;
}

std::vector<std::string> UnreadableFolderPaths(const TLoadedImage& image) {
  std::vector<std::string> paths;
  if (image.UnreadableFolders.empty()) return paths;
  const std::unordered_set<int32_t> unreadable(image.UnreadableFolders.begin(), image.UnreadableFolders.end());
  if (unreadable.count(0)) paths.push_back("/");
  ForEachEntryPath(image, [&](const TImageEntry& entry, const std::string& path) {
    if (entry.IsFolder() && entry.NodeId > 0 && unreadable.count(entry.NodeId)) paths.push_back(path);
  });
  return paths;
}

void ReplaceTree(TLoadedImage& image, TWalkResult&& tree) {
  image.UnreadableFolders = std::move(tree.UnreadableFolders);
  image.Entries = std::move(tree.Entries);
  image.EntriesCreated = true;
  image.FileCount = tree.FileCount;
  image.FolderCount = tree.FolderCount;
  image.TotalSize = tree.TotalSize;
}

}  // namespace zarn

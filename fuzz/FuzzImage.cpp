// Fuzz target: the input is a whole image file. Loads its tree as the
// program does on opening it, then runs the whole-tree passes that follow a
// load, checking what the rest of the program relies on.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz/InputImage.h"
#include "fuzz/MemoryFile.h"
#include "fuzz/Reference.h"
#include "xdfs/Extraction.h"
#include "xdfs/ImageReader.h"

namespace {

using zarn::fuzz::Check;

// One memory file for the whole run: no disk traffic, nothing left behind.
zarn::fuzz::TMemoryFile& Input() {
  static zarn::fuzz::TMemoryFile file("zarn-fuzz-image");
  return file;
}

const std::string& InputPath() { return Input().Path(); }

// What SubtreeTotals must find below `node`, from the pre-order alone:
// an entry counts when its name is usable, its folder is `node` or a
// counted folder, and no earlier entry of that folder has its host name
// (of two such the first is taken, as extraction and the mount take it).
zarn::TTreeTotals ExpectedTotals(const zarn::TLoadedImage& image, int32_t node) {
  zarn::TTreeTotals totals;
  std::vector<bool> counted(size_t(image.FolderCount) + 1, false);
  counted[size_t(node)] = true;
  std::set<std::pair<int32_t, std::string>> names;
  for (const auto& entry : image.Entries) {
    if (!counted[size_t(entry.ParentNode)] || !zarn::IsUsableName(entry.NameView())) continue;
    if (!names.emplace(entry.ParentNode, zarn::HostName(entry)).second) continue;
    ++totals.Entries;
    if (!entry.IsFolder())
      totals.Bytes += entry.Size;
    else if (entry.NodeId > 0)
      counted[size_t(entry.NodeId)] = true;
  }
  return totals;
}

void CheckTotals(const zarn::TLoadedImage& image, int32_t node) {
  const auto got = zarn::SubtreeTotals(image, node);
  const auto want = ExpectedTotals(image, node);
  Check(got.Entries == want.Entries && got.Bytes == want.Bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input().Set(data, size);
  zarn::TLoadedImage image;
  // A CSO or CCI input is read as the image it decodes to; a damaged one
  // may be refused, naming the file.
  const auto input = zarn::fuzz::ReadInputImage(InputPath(), data, size);
  const auto expected = input.Whole ? zarn::reference::LoadImage(input.Bytes) : std::nullopt;
  bool loaded;
  try {
    loaded = zarn::LoadImageTree(InputPath(), image);
  } catch (const zarn::EHostFileError& e) {
    Check(!input.Whole && e.Path() == InputPath());
    return 0;
  }
  if (!loaded) {
    Check(!expected);
    Check(!image.EntriesCreated && image.Entries.empty());  // untouched
    return 0;
  }
  Check(image.EntriesCreated);
  if (input.Whole) {
    Check(expected && expected->size() == image.Entries.size());
    for (size_t i = 0; i < expected->size(); ++i) {
      const auto& want = (*expected)[i];
      const auto& got = image.Entries[i];
      Check(got.NameView() == want.Name && uint32_t(got.SectorIn) == want.SectorIn && got.Size == want.Size &&
            got.Attributes == want.Attributes && got.ParentNode == want.ParentNode && got.NodeId == want.NodeId);
    }
  }
  Check(int64_t(image.FileCount) + image.FolderCount == int64_t(image.Entries.size()));

  // Pre-order: every entry's folder is the root or a folder listed before
  // it; EntryPaths and the extraction walk depend on that.
  std::vector<bool> seen(size_t(image.FolderCount) + 1, false);
  seen[0] = true;
  int64_t bytes = 0;
  for (const auto& entry : image.Entries) {
    Check(entry.ParentNode >= 0 && entry.ParentNode <= image.FolderCount && seen[size_t(entry.ParentNode)]);
    Check(entry.NameView().size() <= entry.NameLength);
    if (entry.IsFolder()) {
      Check(entry.NodeId == -1 || (entry.NodeId > entry.ParentNode && entry.NodeId <= image.FolderCount));
      if (entry.NodeId > 0) seen[size_t(entry.NodeId)] = true;
    } else {
      Check(entry.Size >= 0 && entry.Size <= 0xFFFFFFFFll);
      bytes += entry.Size;
    }
  }
  Check(bytes == image.TotalSize);

  // The one-buffer path walk against paths rebuilt from each folder's own.
  std::vector<std::string> folderPaths(size_t(image.FolderCount) + 1);
  size_t visited = 0;
  zarn::ForEachEntryPath(image, [&](const zarn::TImageEntry& entry, const std::string& path) {
    Check(&entry == &image.Entries[visited++]);
    Check(path == folderPaths[size_t(entry.ParentNode)] + "/" + zarn::HostName(entry));
    if (entry.IsFolder() && entry.NodeId > 0) folderPaths[size_t(entry.NodeId)] = path;
  });
  Check(visited == image.Entries.size());
  const auto paths = zarn::EntryPaths(image);
  Check(paths.size() == image.Entries.size());

  CheckTotals(image, 0);
  // A few inner folders too.
  int inner = 0;
  for (const auto& entry : image.Entries) {
    if (!entry.IsFolder() || entry.NodeId <= 0) continue;
    CheckTotals(image, entry.NodeId);
    if (++inner == 8) break;
  }
  for (int32_t node : {-1, image.FolderCount + 1, INT32_MAX}) Check(zarn::SubtreeTotals(image, node).Entries == 0);
  return 0;
}

#include "xdfs/Extraction.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

namespace zarn {

bool IsUsableName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string_view::npos;
}

namespace {

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Pre-order numbering gives every folder a number above its parent's;
// refusing anything else keeps a malformed tree from looping.
bool HasContents(const TImageEntry& folder, int32_t parent) { return folder.NodeId > parent; }

struct TLevel {
  int32_t Node;
  size_t PathLength;  // of the folder's host path, with its "/"
  size_t Next, End;
};

// Visits the usable entries below `node` in extraction order; `folderDone`
// runs for a folder after its contents, `file` for each file. One path
// string serves every level, so deep trees cost memory by depth, not by
// depth squared.
template <class OnFolderStart, class OnFolderDone, class OnFile, class OnSkip>
void WalkTree(const TLoadedImage& image, const std::string& destination, int32_t node, OnFolderStart folderStart,
              OnFolderDone folderDone, OnFile file, OnSkip skip) {
  if (!image.EntriesCreated) return;
  const TChildIndex index(image);
  std::vector<TLevel> stack;
  std::string path = WithSeparator(destination);
  auto [b, e] = index.Children(node);
  stack.push_back({node, path.size(), b, e});
  while (!stack.empty()) {
    TLevel& level = stack.back();
    if (level.Next == level.End) {
      stack.pop_back();
      if (!stack.empty()) folderDone();  // the folder whose contents ended
      continue;
    }
    const TImageEntry& entry = image.Entries[index.At(level.Next++)];
    path.resize(level.PathLength);
    path += HostName(entry);
    if (!IsUsableName(entry.NameView())) {
      skip(path);
      continue;
    }
    if (entry.IsFolder()) {
      folderStart(entry, path);
      auto [cb, ce] = HasContents(entry, level.Node) ? index.Children(entry.NodeId) : std::pair<size_t, size_t>{0, 0};
      path += '/';
      stack.push_back({entry.NodeId, path.size(), cb, ce});
    } else {
      file(entry, path);
    }
  }
}

}  // namespace

TTreeTotals SubtreeTotals(const TLoadedImage& image, int32_t node) {
  TTreeTotals totals;
  WalkTree(
      image, std::string(), node, [](const TImageEntry&, const std::string&) {}, [&] { ++totals.Entries; },
      [&](const TImageEntry& entry, const std::string&) {
        ++totals.Entries;
        totals.Bytes += entry.Size;
      },
      [](const std::string&) {});
  return totals;
}

void ForEachExtractionTarget(const TLoadedImage& image, const std::string& destination, int32_t node,
                             const std::function<void(const std::string& path, bool folder)>& visit) {
  WalkTree(
      image, destination, node, [&](const TImageEntry&, const std::string& path) { visit(path, true); }, [] {},
      [&](const TImageEntry&, const std::string& path) { visit(path, false); }, [](const std::string&) {});
}

bool ExtractFile(TVolumeSource& source, const std::string& outputPath, int64_t size, int64_t sector) {
  TFileDescriptor out = OpenHostFile(outputPath, O_WRONLY | O_CREAT | O_TRUNC);
  const int64_t copied = source.CopyFileData(sector, size, out.Get(), outputPath);
  out.Close(outputPath);
  return copied == size;
}

bool ExtractImageFile(const std::string& imagePath, const std::string& outputPath, int64_t size, int64_t sector) {
  TImageFileSource source(imagePath);
  return ExtractFile(source, outputPath, size, sector);
}

TExtractReport ExtractTree(TVolumeSource& source, const TLoadedImage& image, const std::string& destination,
                           int32_t node, const TExtractCallback& onEntry) {
  TExtractReport report;
  TExtractProgress progress;
  auto step = [&] {
    ++progress.EntriesDone;
    if (onEntry) onEntry(progress);
  };
  const std::unordered_set<int32_t> unreadable(image.UnreadableFolders.begin(), image.UnreadableFolders.end());
  if (image.EntriesCreated && unreadable.count(node)) report.UnreadableFolders.push_back(destination);
  WalkTree(
      image, destination, node,
      // An existing folder is used as it is; any other failure shows at the
      // first file created inside it.
      [&](const TImageEntry& entry, const std::string& path) {
        ::mkdir(path.c_str(), 0777);
        if (entry.NodeId > 0 && unreadable.count(entry.NodeId)) report.UnreadableFolders.push_back(path);
      },
      step,
      [&](const TImageEntry& entry, const std::string& path) {
        if (!ExtractFile(source, path, entry.Size, entry.SectorIn)) report.IncompleteFiles.push_back(path);
        ++progress.FilesDone;
        progress.BytesDone += entry.Size;
        step();
      },
      [&](const std::string& path) { report.SkippedEntries.push_back(path); });
  return report;
}

}  // namespace zarn

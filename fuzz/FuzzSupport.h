// What the fuzz targets share after the reader: scratch copies in memory
// files, and the checks that more than one target runs over a loaded tree.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz/InputImage.h"
#include "fuzz/MemoryFile.h"
#include "fuzz/Reference.h"
#include "mount/MountTree.h"
#include "xdfs/Extraction.h"
#include "xdfs/ImageReader.h"
#include "xdfs/VolumeSource.h"

namespace zarn::fuzz {

// The targets after the reader work on plain images: a CSO or CCI input
// is replaced by the image it decodes to (the image target checks how a
// form's tree is read). False for a form that is damaged, too large to
// decode every run, or that decodes to a form again.
inline bool AsPlainInput(TMemoryFile& file, const uint8_t*& data, size_t& size) {
  static TInputImage input;
  input = ReadInputImage(file.Path(), data, size);
  if (!input.Form) return true;
  if (!input.Whole) return false;
  file.Set(input.Decoded.data(), input.Decoded.size());
  data = input.Decoded.data();
  size = input.Decoded.size();
  return DetectImageForm(file.Path()) == TImageForm::Plain;  // not a form again
}

// The loaded tree must be the one the plain reading of `volume` gives, where
// `volume` starts at the volume's sector 0.
inline void CheckSameAsReference(const TLoadedImage& image, const std::vector<zarn::reference::TImageEntry>& expected) {
  Check(expected.size() == image.Entries.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& want = expected[i];
    const auto& got = image.Entries[i];
    Check(got.NameView() == want.Name && uint32_t(got.SectorIn) == want.SectorIn && got.Size == want.Size &&
          got.Attributes == want.Attributes && got.ParentNode == want.ParentNode && got.NodeId == want.NodeId);
  }
}

// The mount's tree of a loaded image, against the image: the same folders
// and files that extraction creates, rebuilt here from the entries alone;
// a well-formed tree; and every file's data served from its own range,
// whole where the medium holds it and cut where it ends. The file at `path`
// of `mediumLength` bytes holds `volume` from byte `volumeStart` on, the
// volume's descriptor at `base`.
inline void CheckMountTree(const TLoadedImage& image, const std::string& path, const uint8_t* volume,
                           int64_t volumeStart, int64_t mediumLength, int64_t base) {
  const TMountTree tree(image);
  Check(tree.Size() >= 1 && tree.Node(TMountTree::kRoot).Folder && tree.Node(TMountTree::kRoot).Name.empty());

  // Breadth first from the root, each folder's children in Entries order:
  // entries of its image node with usable names, the first of a host name.
  struct TFolder {
    uint32_t Node;
    int32_t ImageNode;
  };
  std::vector<TFolder> queue{{TMountTree::kRoot, 0}};
  std::vector<int> parentOf(tree.Size(), -1);
  size_t listed = 1;
  for (size_t q = 0; q < queue.size(); ++q) {
    const TFolder folder = queue[q];
    const TMountNode& f = tree.Node(folder.Node);
    Check(f.Folder);
    std::map<std::string, bool> names;
    uint32_t k = 0, subFolders = 0;
    for (const TImageEntry& e : image.Entries) {
      if (e.ParentNode != folder.ImageNode || !IsUsableName(e.NameView())) continue;
      const std::string name = HostName(e);
      if (!names.emplace(name, true).second) continue;
      Check(k < f.KidCount);
      const uint32_t kid = tree.Kid(f, k++);
      Check(kid < tree.Size() && parentOf[kid] == -1);
      parentOf[kid] = int(folder.Node);
      ++listed;
      const TMountNode& n = tree.Node(kid);
      Check(n.Name == name && n.Parent == folder.Node && n.Folder == e.IsFolder());
      Check(tree.Find(folder.Node, name) == int64_t(kid));
      if (n.Folder) {
        ++subFolders;
        if (e.NodeId > folder.ImageNode)
          queue.push_back({kid, e.NodeId});
        else
          Check(n.KidCount == 0);
        continue;
      }
      Check(n.KidCount == 0 && tree.Find(kid, name) == -1);
      Check(n.Size == int64_t(uint32_t(e.Size)) && n.Sector == int64_t(uint32_t(e.SectorIn)));
    }
    Check(k == f.KidCount && subFolders == f.SubFolders);
    Check(tree.Find(folder.Node, "") == -1 && tree.Find(folder.Node, std::string(256, 'x')) == -1);
  }
  Check(listed == tree.Size());
  Check(tree.Find(uint32_t(tree.Size()), "a") == -1);

  // File data, as the mount reads it: the start, a piece across the end of
  // the medium when the range runs past it, and the last bytes.
  TImageFileSource source(path, base);
  Check(source.Length() == mediumLength);
  int files = 0;
  for (uint32_t i = 0; i < tree.Size() && files < 64; ++i) {
    const TMountNode& n = tree.Node(i);
    if (n.Folder || n.Size == 0) continue;
    ++files;
    const int64_t start = SectorPosition(n.Sector, base);
    Check(start >= volumeStart);  // never data of what lies in front
    const int64_t end = start + n.Size;
    const bool incomplete = end > mediumLength;
    std::vector<int64_t> offsets{0, n.Size - 1};
    if (incomplete && mediumLength > start) offsets.push_back(mediumLength - start - 1);
    for (int64_t offset : offsets) {
      const int64_t want = std::min<int64_t>(4096, n.Size - offset);
      std::vector<uint8_t> buffer(static_cast<size_t>(want));
      const int64_t got = source.ReadFileData(n.Sector, offset, want, buffer.data());
      const int64_t from = start + offset;
      const int64_t holds = std::clamp<int64_t>(mediumLength - from, 0, want);
      Check(got == holds);
      Check(std::equal(buffer.begin(), buffer.begin() + got, volume + (from - volumeStart)));
    }
  }
}

// What extraction visits, in its order: paths below `destination`,
// folders (and where each one's contents end), files, and the entries it
// leaves out: for an unusable name (Skipped) or because an earlier entry
// of its folder has its host name (Repeated; the first one wins).
struct TExtracted {
  enum TKind { Folder, FolderEnd, File, Skipped, Repeated } Kind;
  std::string Path;
  std::string Name;  // host name
  uint8_t Attributes = 0;
  int64_t Size = 0;
  int64_t SectorIn = 0;
};

inline std::vector<TExtracted> Extracted(const TLoadedImage& image, const std::string& destination) {
  std::vector<TExtracted> out;
  TTreeVisitor visitor;
  visitor.FolderStart = [&](const TImageEntry& e, const std::string& path) {
    out.push_back({TExtracted::Folder, path, HostName(e), e.Attributes, 0, 0});
  };
  visitor.FolderDone = [&] { out.push_back({TExtracted::FolderEnd, {}, {}, 0, 0, 0}); };
  visitor.File = [&](const TImageEntry& e, const std::string& path) {
    out.push_back({TExtracted::File, path, HostName(e), e.Attributes, e.Size, e.SectorIn});
  };
  visitor.Skip = [&](const std::string& path) { out.push_back({TExtracted::Skipped, path, {}, 0, 0, 0}); };
  visitor.Repeated = [&](const std::string& path) { out.push_back({TExtracted::Repeated, path, {}, 0, 0, 0}); };
  VisitExtractedTree(image, destination, 0, visitor);
  return out;
}

// The bytes of a file's data that the medium holds: none at a negative
// sector (a field of 2^31 or more), which lies in front of the volume and
// which extraction copies nothing of.
inline std::vector<uint8_t> DataOf(TVolumeSource& source, int64_t sector, int64_t size) {
  const int64_t start = SectorPosition(sector, source.BaseSector());
  const int64_t holds = sector < 0 || start < 0 ? 0 : std::clamp<int64_t>(source.Length() - start, 0, size);
  std::vector<uint8_t> bytes(static_cast<size_t>(holds));
  if (holds == 0) return bytes;
  const int64_t got = source.ReadFileData(sector, 0, holds, bytes.data());
  Check(got == holds);
  return bytes;
}

// A folder of its own for the scratch outputs of this process, removed at
// exit.
const std::string& ScratchFolder();

// Rewrites the image at `path`, already loaded as `source`, into a scratch
// file and checks the outcome against the source: the entries left out are
// exactly the unusable names and the later of two names that are the same,
// letter case aside (the first one wins), the incomplete list names
// exactly the unreadable folders and the files the medium ends inside of,
// and, when the kept
// files hold at most `maxBytes`, the written image reads back with the
// same folders, files, attributes and bytes as extracting the source gives.
void CheckRewrite(const std::string& path, const TLoadedImage& source, int64_t maxBytes);

}  // namespace zarn::fuzz

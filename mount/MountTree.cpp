#include "mount/MountTree.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

#include "xdfs/Extraction.h"

namespace zarn {

TMountTree::TMountTree(const TLoadedImage& image) {
  Nodes.emplace_back();
  Nodes[kRoot].Folder = true;
  if (!image.EntriesCreated) return;
  const TChildIndex index(image);
  struct TPending {
    uint32_t Node;
    int32_t ImageNode;
  };
  // Breadth first, so that the children of each folder are appended to
  // Kids in one run.
  std::deque<TPending> pending{{kRoot, 0}};
  std::unordered_set<std::string> names;
  while (!pending.empty()) {
    const TPending folder = pending.front();
    pending.pop_front();
    Nodes[folder.Node].FirstKid = uint32_t(Kids.size());
    names.clear();
    const auto [begin, end] = index.Children(folder.ImageNode);
    for (size_t position = begin; position < end; ++position) {
      const TImageEntry& entry = image.Entries[index.At(position)];
      if (!IsUsableName(entry.NameView())) continue;
      std::string name = HostName(entry);
      if (!names.insert(name).second) {
        FRepeated.push_back(PathOf(folder.Node) + "/" + name);
        continue;
      }
      const uint32_t node = uint32_t(Nodes.size());
      TMountNode& n = Nodes.emplace_back();
      n.Name = std::move(name);
      n.Parent = folder.Node;
      n.Folder = entry.IsFolder();
      if (n.Folder) {
        ++Nodes[folder.Node].SubFolders;
        // As extraction does: a folder's table counts only when it was
        // numbered after its parent's, which no cycle can be.
        if (entry.NodeId > folder.ImageNode) pending.push_back({node, entry.NodeId});
      } else {
        n.Size = int64_t(uint32_t(entry.Size));
        n.Sector = int64_t(uint32_t(entry.SectorIn));
      }
      Kids.push_back(node);
    }
    TMountNode& f = Nodes[folder.Node];
    f.KidCount = uint32_t(Kids.size()) - f.FirstKid;
  }
  ByName = Kids;
  for (const TMountNode& f : Nodes) {
    if (!f.Folder) continue;
    auto first = ByName.begin() + f.FirstKid;
    std::sort(first, first + f.KidCount, [this](uint32_t a, uint32_t b) { return Nodes[a].Name < Nodes[b].Name; });
  }
}

std::string TMountTree::PathOf(uint32_t node) const {
  std::vector<const std::string*> names;
  for (; node != kRoot; node = Nodes[node].Parent) names.push_back(&Nodes[node].Name);
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) path += "/" + **it;
  return path;
}

int64_t TMountTree::Find(uint32_t folder, std::string_view name) const {
  if (folder >= Nodes.size() || !Nodes[folder].Folder) return -1;
  const TMountNode& f = Nodes[folder];
  const auto first = ByName.begin() + f.FirstKid, last = first + f.KidCount;
  const auto it =
      std::lower_bound(first, last, name, [this](uint32_t node, std::string_view n) { return Nodes[node].Name < n; });
  return it != last && Nodes[*it].Name == name ? int64_t(*it) : -1;
}

}  // namespace zarn

// The tree a mounted image shows: the folders and files that extraction
// would create, with their host names, fixed for the life of the mount.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xdfs/ImageReader.h"

namespace zarn {

struct TMountNode {
  std::string Name;  // host name (UTF-8); empty for the root
  uint32_t Parent = 0;
  bool Folder = false;
  int64_t Size = 0;    // the entry's unsigned 32-bit size
  int64_t Sector = 0;  // volume sector of a file's data
  // Children, in image order, are Kids[FirstKid, FirstKid + KidCount); the
  // same range of ByName holds them sorted by name, for lookups.
  uint32_t FirstKid = 0;
  uint32_t KidCount = 0;
  uint32_t SubFolders = 0;
};

class TMountTree {
 public:
  // The usable entries of `image`: names extraction skips are left out, and
  // of two entries with the same host name in one folder the first is kept.
  explicit TMountTree(const TLoadedImage& image);

  static constexpr uint32_t kRoot = 0;
  size_t Size() const { return Nodes.size(); }
  const TMountNode& Node(uint32_t index) const { return Nodes[index]; }
  // The child of folder `folder` named `name`, or -1.
  int64_t Find(uint32_t folder, std::string_view name) const;
  // The index of the `i`-th child of `folder`, in image order.
  uint32_t Kid(const TMountNode& folder, uint32_t i) const { return Kids[folder.FirstKid + i]; }
  // Paths in the image ("/" between host names) of the entries left out
  // because an earlier one of their folder has the same host name.
  const std::vector<std::string>& Repeated() const { return FRepeated; }
  // The path of node `node` in the image; empty for the root.
  std::string PathOf(uint32_t node) const;

 private:
  std::vector<TMountNode> Nodes;
  std::vector<uint32_t> Kids;
  std::vector<uint32_t> ByName;
  std::vector<std::string> FRepeated;
};

}  // namespace zarn

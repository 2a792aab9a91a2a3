// A whole volume written from a tree description, for tests that care about
// the tree rather than the bytes of its tables.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/Fixtures.h"

namespace zarn::test {

struct TTreeNode {
  std::string Name;
  bool Folder = false;
  std::vector<uint8_t> Data;
  std::vector<TTreeNode> Children;
};

inline TTreeNode File(std::string name, std::vector<uint8_t> data = {}) {
  return TTreeNode{std::move(name), false, std::move(data), {}};
}
inline TTreeNode Folder(std::string name, std::vector<TTreeNode> children = {}) {
  return TTreeNode{std::move(name), true, {}, std::move(children)};
}

// Lays out tables and file data from sector 33 on, each folder's table
// before its contents, and writes the descriptor. A folder without children
// gets no table (sector 0, size 0).
class TTreeWriter {
 public:
  explicit TTreeWriter(TImageFile& image) : Image(image) {}

  void Write(const std::vector<TTreeNode>& root) {
    const auto [sector, size] = Place(root);
    Image.WriteDescriptor(sector, size);
    // Keep the image ending where its last data ends.
    Image.SetLength(std::max<int64_t>(Next * kSector, 33 * kSector));
  }

 private:
  static TTable TableOf(const std::vector<TTreeNode>& nodes, const std::vector<std::pair<uint32_t, uint32_t>>& where) {
    TTable table;
    for (size_t i = 0; i < nodes.size(); ++i)
      table.Add({nodes[i].Name, where[i].first, where[i].second, nodes[i].Folder ? kFolder : kFile});
    return table;
  }

  std::pair<uint32_t, uint32_t> Place(const std::vector<TTreeNode>& nodes) {
    if (nodes.empty()) return {0, 0};
    // The table's length depends only on the names.
    std::vector<std::pair<uint32_t, uint32_t>> where(nodes.size());
    const uint32_t tableSector = uint32_t(Next);
    const uint32_t tableSize = TableOf(nodes, where).Size();
    Next += tableSize / kSector;
    for (size_t i = 0; i < nodes.size(); ++i) {
      const auto& n = nodes[i];
      if (n.Folder) {
        where[i] = Place(n.Children);
      } else {
        where[i] = {uint32_t(Next), uint32_t(n.Data.size())};
        if (!n.Data.empty()) Image.WriteSector(Next, n.Data);
        Next += int64_t((n.Data.size() + kSector - 1) / kSector);
      }
    }
    Image.WriteTable(tableSector, TableOf(nodes, where));
    return {tableSector, tableSize};
  }

  TImageFile& Image;
  int64_t Next = 33;
};

// A chain of `depth` nested folders named `folderName`, one small table
// each from sector 33 on, the deepest table holding `leaf`.
inline void WriteChain(TImageFile& image, int depth, const TFixtureEntry& leaf, const std::string& folderName = "d") {
  auto aligned = [](size_t n) { return uint32_t((n + 3) & ~size_t(3)); };
  const uint32_t tableSize = std::max(aligned(14 + folderName.size()), aligned(14 + leaf.Name.size()));
  auto writeTable = [&](uint32_t sector, const TFixtureEntry& e) {
    TTable table;
    table.Add(e);
    const auto bytes = table.Sectors();
    image.WriteAt(sector * kSector, std::vector<uint8_t>(bytes.begin(), bytes.begin() + tableSize));
  };
  image.WriteDescriptor(33, tableSize);
  for (uint32_t level = 0; level < uint32_t(depth); ++level)
    writeTable(33 + level, {folderName, 34 + level, tableSize, kFolder});
  writeTable(33 + uint32_t(depth), leaf);
}

}  // namespace zarn::test

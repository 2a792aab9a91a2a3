// The tree a mount shows, built from a walked image.
#include <gtest/gtest.h>

#include <string>

#include "mount/MountTree.h"
#include "support/Fixtures.h"
#include "support/TreeImage.h"
#include "xdfs/ImageReader.h"

namespace {

using namespace zarn;
using namespace zarn::test;

TLoadedImage Load(const std::function<void(TImageFile&)>& write) {
  TTempDir dir;
  {
    TImageFile file(dir / "image");
    write(file);
  }
  TLoadedImage image;
  EXPECT_TRUE(LoadImageTree(dir / "image", image));
  return image;
}

TEST(MountTreeTest, HoldsWhatExtractionWouldCreate) {
  const TLoadedImage image = Load([](TImageFile& file) {
    TTreeWriter(file).Write({
        File("caf\xE9", Pattern(3)),
        File("a:b", Pattern(1)),  // unusable as a host name
        File("..", Pattern(1)),
        Folder("dir", {File("x", Pattern(5)), Folder("inner", {File("y")})}),
        File("dup", Pattern(7, 1)),
        File("dup", Pattern(8, 2)),
    });
  });
  const TMountTree tree(image);
  const int64_t cafe = tree.Find(TMountTree::kRoot, "caf\xC3\xA9");
  ASSERT_GE(cafe, 0);
  EXPECT_EQ(tree.Node(uint32_t(cafe)).Size, 3);
  EXPECT_EQ(tree.Find(TMountTree::kRoot, "a:b"), -1);
  EXPECT_EQ(tree.Find(TMountTree::kRoot, ".."), -1);
  const int64_t dup = tree.Find(TMountTree::kRoot, "dup");
  ASSERT_GE(dup, 0);
  EXPECT_EQ(tree.Node(uint32_t(dup)).Size, 7);  // the first of the two
  EXPECT_EQ(tree.Node(TMountTree::kRoot).KidCount, 3u);
  const int64_t dir = tree.Find(TMountTree::kRoot, "dir");
  ASSERT_GE(dir, 0);
  EXPECT_EQ(tree.Node(uint32_t(dir)).SubFolders, 1u);
  const int64_t inner = tree.Find(uint32_t(dir), "inner");
  ASSERT_GE(inner, 0);
  EXPECT_GE(tree.Find(uint32_t(inner), "y"), 0);
  EXPECT_EQ(tree.Find(uint32_t(inner), "x"), -1);
  EXPECT_EQ(tree.Node(uint32_t(tree.Find(uint32_t(inner), "y"))).Parent, uint32_t(inner));
}

TEST(MountTreeTest, AFolderWhoseTableWasWalkedBeforeIsEmpty) {
  const TLoadedImage image = Load([](TImageFile& file) {
    TTable root;
    root.Add({"loop", 33, 0, kFolder});
    TTable::Put32(root.Bytes.data() + 8, root.Size());
    file.WriteDescriptor(33, root.Size());
    file.WriteTable(33, root);
  });
  const TMountTree tree(image);
  const int64_t loop = tree.Find(TMountTree::kRoot, "loop");
  ASSERT_GE(loop, 0);
  EXPECT_TRUE(tree.Node(uint32_t(loop)).Folder);
  EXPECT_EQ(tree.Node(uint32_t(loop)).KidCount, 0u);
  EXPECT_EQ(tree.Size(), 2u);
}

}  // namespace

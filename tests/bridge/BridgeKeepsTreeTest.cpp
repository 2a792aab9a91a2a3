// What the XDFS tree of an image gives must read the same after the view
// is added, or the view must be refused with nothing written (the fuzzer's
// inputs that first showed both cases are in fuzz/findings/isoview/).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/BridgeSupport.h"
#include "xdfs/Extraction.h"

namespace zarn {
namespace {

using namespace test;

// Every entry's path, and each file's bytes as extraction reads them.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Contents(const std::string& path, TLoadedImage& tree) {
  EXPECT_TRUE(LoadImageTree(path, tree));
  TImageFileSource source(path);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  size_t i = 0;
  const auto paths = EntryPaths(tree);
  for (const TImageEntry& e : tree.Entries) {
    std::vector<uint8_t> bytes;
    if (!e.IsFolder()) {
      bytes.resize(size_t(e.Size));
      bytes.resize(size_t(std::max<int64_t>(0, source.ReadFileData(e.SectorIn, 0, e.Size, bytes.data()))));
    }
    out.emplace_back(paths[i++], std::move(bytes));
  }
  return out;
}

void ExpectTreeKept(const std::string& path) {
  TLoadedImage before, after;
  const auto contents = Contents(path, before);
  const auto bytes = ReadWholeFile(path);
  const TBridgeOutcome outcome = AddIso9660View(path);
  if (outcome != TBridgeOutcome::Done) {
    EXPECT_EQ(ReadWholeFile(path), bytes) << "a refused image was written";
    return;
  }
  EXPECT_EQ(Contents(path, after), contents) << "the view changed what the tree gives";
  EXPECT_EQ(after.UnreadableFolders, before.UnreadableFolders) << "the view changed which folders are unreadable";
}

TEST(BridgeKeepsTreeTest, DataInTheDescriptorSectorsIsKept) {
  TBridgeImage image;
  {
    TImageFile file(image.Path);
    WriteDataInDescriptorSectors(file);
  }
  ExpectTreeKept(image.Path);
}

// An image cut short: a folder's table lies past its end, where the view is
// appended.
TEST(BridgeKeepsTreeTest, ACutImageStaysCut) {
  TBridgeImage image;
  {
    TImageFile file(image.Path);
    file.WriteRootTable({{"inner", 35, 2048, kFolder}, {"a.bin", 34, 100, kFile}});
    file.WriteSector(34, std::vector<uint8_t>(100, 0xAB));
    file.SetLength(34 * kSector + 100);
  }
  ExpectTreeKept(image.Path);
}

}  // namespace
}  // namespace zarn

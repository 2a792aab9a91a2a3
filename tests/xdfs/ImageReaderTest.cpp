#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/Fixtures.h"
#include "support/TreeImage.h"
#include "xdfs/ImageReader.h"

namespace zarn {
namespace {

using namespace test;

constexpr uint32_t kRoot = 33;

// An image file in its own temporary folder.
struct TTestImage {
  TTempDir Dir;
  TImageFile Image{Dir / "image.iso"};
  const std::string& Path() const { return Image.Path; }
};

TLoadedImage LoadOk(const std::string& path) {
  TLoadedImage image;
  EXPECT_TRUE(LoadImageTree(path, image)) << path;
  return image;
}

std::vector<std::string> Names(const TLoadedImage& image) {
  std::vector<std::string> names;
  for (const auto& e : image.Entries) names.emplace_back(e.NameView());
  return names;
}

const TImageEntry* Find(const TLoadedImage& image, const std::string& name) {
  for (const auto& e : image.Entries)
    if (e.NameView() == name) return &e;
  return nullptr;
}

bool HasChildren(const TLoadedImage& image, int32_t node) {
  for (const auto& e : image.Entries)
    if (e.ParentNode == node) return true;
  return false;
}

// Contiguous entries from the table's current end up to `offset`, so that
// a sector holds no end marker before it.
std::vector<std::string> FillTo(TTable& table, size_t offset) {
  std::vector<std::string> names;
  while (table.Bytes.size() < offset) {
    const size_t remaining = offset - table.Bytes.size();
    const size_t length = remaining > 268 ? 128 : remaining;
    std::string name = "fill" + std::to_string(names.size());
    name.resize(length - 14, 'x');
    table.AddAt(table.Bytes.size(), {name, 0, 0, kFile});
    names.push_back(name);
  }
  return names;
}

// --- Node numbering ---

TEST(NodeNumberingTest, FoldersNumberedInPreOrderWithParents) {
  TTestImage t;
  TTreeWriter(t.Image).Write(
      {Folder("A", {Folder("A1", {File("a1f", {1})}), Folder("A2"), Folder("A3", {File("a3f", {2})})}),
       Folder("B", {File("bf", {3})}), File("rootfile", {4})});
  const auto image = LoadOk(t.Path());

  struct TExpected {
    const char* Name;
    int32_t NodeId;
    int32_t ParentNode;
  };
  // A2 has no table: NodeId -1, yet it takes number 3, so A3 is 4 and B 5.
  const std::vector<TExpected> expected = {
      {"A", 1, 0},   {"A1", 2, 1}, {"a1f", 0, 2}, {"A2", -1, 1},      {"A3", 4, 1},
      {"a3f", 0, 4}, {"B", 5, 0},  {"bf", 0, 5},  {"rootfile", 0, 0},
  };
  ASSERT_EQ(image.Entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].Name);
    EXPECT_EQ(image.Entries[i].NameView(), expected[i].Name);
    EXPECT_EQ(image.Entries[i].NodeId, expected[i].NodeId);
    EXPECT_EQ(image.Entries[i].ParentNode, expected[i].ParentNode);
  }
  EXPECT_EQ(image.FolderCount, 5);
  EXPECT_EQ(image.FileCount, 4);
  EXPECT_EQ(image.TotalSize, 4);
  EXPECT_TRUE(image.EntriesCreated);
}

TEST(NodeNumberingTest, CounterRestartsForEachLoad) {
  TTestImage t;
  TTreeWriter(t.Image).Write({Folder("A", {File("f", {1})})});
  LoadOk(t.Path());
  const auto image = LoadOk(t.Path());
  ASSERT_NE(Find(image, "A"), nullptr);
  EXPECT_EQ(Find(image, "A")->NodeId, 1);
}

struct TNoTableCase {
  const char* Name;
  uint32_t Sector;
  uint32_t Size;
};

void PrintTo(const TNoTableCase& c, std::ostream* os) { *os << c.Name; }

class FolderWithoutTableTest : public ::testing::TestWithParam<TNoTableCase> {};

TEST_P(FolderWithoutTableTest, HasNodeMinusOneButUsesItsNumber) {
  TTestImage t;
  TTable sub;
  sub.Add({"inner", 0, 0, kFile});
  TTable root;
  root.Add({"empty", GetParam().Sector, GetParam().Size, kFolder});
  root.Add({"next", 34, sub.Size(), kFolder});
  t.Image.WriteDescriptor(kRoot, root.Size());
  t.Image.WriteTable(kRoot, root);
  t.Image.WriteTable(34, sub);
  const auto image = LoadOk(t.Path());
  ASSERT_EQ(Names(image), (std::vector<std::string>{"empty", "next", "inner"}));
  EXPECT_EQ(image.Entries[0].NodeId, -1);
  EXPECT_EQ(image.Entries[1].NodeId, 2);
  EXPECT_EQ(image.Entries[2].ParentNode, 2);
  EXPECT_EQ(image.FolderCount, 2);
}

// A folder with a size but sector 0 would otherwise read the image's first
// sectors as a table.
INSTANTIATE_TEST_SUITE_P(Folders, FolderWithoutTableTest,
                         ::testing::Values(TNoTableCase{"SizeZero", 34, 0}, TNoTableCase{"SectorZero", 0, 2048},
                                           TNoTableCase{"BothZero", 0, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(EntryPathsTest, JoinsUtf8NamesOfEachEntrysFolders) {
  TTestImage t;
  TTreeWriter(t.Image).Write({Folder("caf\xE9", {Folder("empty"), Folder("sub", {File("\x80")})}), File("top")});
  const auto image = LoadOk(t.Path());
  EXPECT_EQ(EntryPaths(image), (std::vector<std::string>{"/café", "/café/empty", "/café/sub", "/café/sub/€", "/top"}));
}

// --- Table layouts: which entries a table yields ---

struct TLayout {
  TTable Table;
  int64_t RootSize;  // the size the descriptor claims
  std::vector<std::string> Expected;
};

struct TLayoutCase {
  const char* Name;
  std::function<TLayout()> Make;
};

void PrintTo(const TLayoutCase& c, std::ostream* os) { *os << c.Name; }

class TableLayoutTest : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(TableLayoutTest, YieldsTheEntriesAWalkInPhysicalOrderMeets) {
  TTestImage t;
  const TLayout layout = GetParam().Make();
  t.Image.WriteDescriptor(kRoot, uint32_t(layout.RootSize));
  t.Image.WriteTable(kRoot, layout.Table);
  const auto image = LoadOk(t.Path());
  EXPECT_EQ(Names(image), layout.Expected);
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TableLayoutTest,
    ::testing::Values(TLayoutCase{"EntryEndingAtSectorEndThenEntryAtNextSectorStart",
                                  [] {
                                    TLayout l;
                                    auto fill = FillTo(l.Table, 2048 - 16);
                                    l.Table.Add({"ab", 0, 0, kFile});  // 14 + 2 bytes: ends at 2048
                                    l.Table.AddAt(2048, {"next", 0, 0, kFile});
                                    l.RootSize = l.Table.Size();
                                    l.Expected = fill + std::vector<std::string>{"ab", "next"};
                                    return l;
                                  }},
                      TLayoutCase{"SectorStartingWithEndMarkerSkippedNextSectorRead",
                                  [] {
                                    TLayout l;
                                    l.Table.Add({"first", 0, 0, kFile});
                                    // Sector 1 holds only a marker; what follows it is no entry.
                                    l.Table.AddAt(2048 + 16, {"decoy", 0, 0, kFile});
                                    l.Table.AddAt(4096, {"third", 0, 0, kFile});
                                    l.RootSize = l.Table.Size();
                                    l.Expected = {"first", "third"};
                                    return l;
                                  }},
                      TLayoutCase{"FirstSectorOnlyAnEndMarker",
                                  [] {
                                    TLayout l;
                                    l.Table.AddAt(16, {"decoy", 0, 0, kFile});
                                    l.Table.AddAt(2048, {"second", 0, 0, kFile});
                                    l.RootSize = l.Table.Size();
                                    l.Expected = {"second"};
                                    return l;
                                  }},
                      TLayoutCase{"EndMarkerInsideSectorEndsOnlyThatSector",
                                  [] {
                                    TLayout l;
                                    l.Table.Add({"first", 0, 0, kFile});
                                    l.Table.AddAt(32, {"decoy", 0, 0, kFile});  // bytes 20..31 are 0xFF
                                    l.Table.AddAt(2048, {"second", 0, 0, kFile});
                                    l.RootSize = l.Table.Size();
                                    l.Expected = {"first", "second"};
                                    return l;
                                  }},
                      TLayoutCase{"SizeNotAMultipleOfSectorReadsOnlyThatFar",
                                  [] {
                                    TLayout l;
                                    l.Table.Add({"first", 0, 0, kFile});
                                    l.Table.AddAt(2048, {"inside", 0, 0, kFile});   // 2048..2068
                                    l.Table.AddAt(2072, {"outside", 0, 0, kFile});  // beyond the claimed size
                                    l.RootSize = 2072;
                                    l.Expected = {"first", "inside"};
                                    return l;
                                  }},
                      TLayoutCase{"SizeZeroYieldsNothing",
                                  [] {
                                    TLayout l;
                                    l.Table.Add({"first", 0, 0, kFile});
                                    l.RootSize = 0;
                                    return l;
                                  }},
                      TLayoutCase{"SizeWithTopBitSetReadsWhatExists",
                                  [] {
                                    TLayout l;
                                    l.Table.Add({"first", 0, 0, kFile});
                                    l.Table.AddAt(2048, {"second", 0, 0, kFile});
                                    l.RootSize = 0x80000000u + 4096;
                                    l.Expected = {"first", "second"};
                                    return l;
                                  }},
                      TLayoutCase{"SizeAllOnesReadsWhatExists",
                                  [] {
                                    TLayout l;
                                    l.Table.Add({"first", 0, 0, kFile});
                                    l.RootSize = 0xFFFFFFFFu;
                                    l.Expected = {"first"};
                                    return l;
                                  }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TableLayoutTest, NameOf255BytesHeldWhole) {
  TTestImage t;
  std::string name(255, 'n');
  name.front() = 'A';
  name.back() = 'Z';
  t.Image.WriteRootTable({{"before", 0, 0, kFile}, {name, 0, 7, kFile}, {"after", 0, 0, kFile}}, kRoot);
  const auto image = LoadOk(t.Path());
  ASSERT_EQ(image.Entries.size(), 3u);
  EXPECT_EQ(image.Entries[1].NameLength, 255);
  EXPECT_EQ(image.Entries[1].NameView(), name);
  EXPECT_EQ(image.Entries[1].Size, 7);
  EXPECT_EQ(image.Entries[2].NameView(), "after");
}

// A foreign writer let an entry run across the sector end. Its bytes in the
// next sector start with 0xFFFF, so sector 1 yields nothing after the
// restart at its beginning; an entry right after the crossing one's end
// must not be read.
TEST(EntryAcrossSectorEndTest, FixedPartAcrossTheEndIsReadWhole) {
  TTestImage t;
  TTable root;
  auto expected = FillTo(root, 2040);
  // SectorIn lies in sector 0, Size in sector 1; its low bytes are FF FF.
  root.AddAt(2040, {"xy", 0x12345678, 0x0000FFFF, kFile});
  root.AddAt(2056, {"decoy", 0, 0, kFile});
  root.AddAt(4096, {"next", 0, 0, kFile});
  t.Image.WriteDescriptor(kRoot, root.Size());
  t.Image.WriteTable(kRoot, root);
  const auto image = LoadOk(t.Path());
  EXPECT_EQ(Names(image), expected + std::vector<std::string>({"xy", "next"}));
  const auto* crossing = Find(image, "xy");
  ASSERT_NE(crossing, nullptr);
  EXPECT_EQ(crossing->SectorIn, 0x12345678);
  EXPECT_EQ(crossing->Size, 0xFFFF);
}

TEST(EntryAcrossSectorEndTest, NameAcrossTheEndIsReadWhole) {
  TTestImage t;
  TTable root;
  auto expected = FillTo(root, 2032);
  // Fixed part 2032..2046, name 2046..2054; its bytes at 2048 are FF FF.
  const std::string name =
      "ab\xFF\xFF"
      "cdef";
  root.AddAt(2032, {name, 0, 5, kFile});
  root.AddAt(2056, {"decoy", 0, 0, kFile});
  root.AddAt(4096, {"next", 0, 0, kFile});
  t.Image.WriteDescriptor(kRoot, root.Size());
  t.Image.WriteTable(kRoot, root);
  const auto image = LoadOk(t.Path());
  EXPECT_EQ(Names(image), expected + std::vector<std::string>({name, "next"}));
}

// --- Tables that would make a walk loop ---

TEST(RepeatedTableTest, FolderPointingAtItsOwnOrAnAncestorTableHasNoContents) {
  TTestImage t;
  TTable root;
  TTable sub;
  root.Add({"A", 34, 2048, kFolder});
  root.Add({"rootfile", 0, 0, kFile});
  sub.Add({"self", 34, 2048, kFolder});
  sub.Add({"toroot", kRoot, 2048, kFolder});
  sub.Add({"subfile", 0, 0, kFile});
  t.Image.WriteDescriptor(kRoot, root.Size());
  t.Image.WriteTable(kRoot, root);
  t.Image.WriteTable(34, sub);
  const auto image = LoadOk(t.Path());
  EXPECT_EQ(Names(image), (std::vector<std::string>{"A", "self", "toroot", "subfile", "rootfile"}));
  for (const char* name : {"self", "toroot"}) {
    SCOPED_TRACE(name);
    const auto* folder = Find(image, name);
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->IsFolder());
    EXPECT_FALSE(folder->NodeId > 0 && HasChildren(image, folder->NodeId));
  }
}

TEST(RepeatedTableTest, SecondFolderSharingATableHasNoContents) {
  TTestImage t;
  TTable root;
  TTable shared;
  root.Add({"first", 34, 2048, kFolder});
  root.Add({"second", 34, 2048, kFolder});
  shared.Add({"inner", 0, 0, kFile});
  t.Image.WriteDescriptor(kRoot, root.Size());
  t.Image.WriteTable(kRoot, root);
  t.Image.WriteTable(34, shared);
  const auto image = LoadOk(t.Path());
  EXPECT_EQ(Names(image), (std::vector<std::string>{"first", "inner", "second"}));
  EXPECT_EQ(image.Entries[1].ParentNode, image.Entries[0].NodeId);
  const auto& second = image.Entries[2];
  EXPECT_FALSE(second.NodeId > 0 && HasChildren(image, second.NodeId));
  EXPECT_NE(second.NodeId, image.Entries[0].NodeId);
}

TEST(DeepTreeTest, ChainOf20000TablesLoadsOnASmallStack) {
  constexpr int kDepth = 20000;
  TTestImage t;
  WriteChain(t.Image, kDepth, {"leaf", 0, 0, kFile});
  TLoadedImage image;
  bool loaded = false;
  RunOnSmallStack([&] { loaded = LoadImageTree(t.Path(), image); });
  ASSERT_TRUE(loaded);
  ASSERT_EQ(image.Entries.size(), size_t(kDepth) + 1);
  EXPECT_EQ(image.FolderCount, kDepth);
  EXPECT_EQ(image.Entries[kDepth - 1].NodeId, kDepth);
  EXPECT_EQ(image.Entries[kDepth].NameView(), "leaf");
  EXPECT_EQ(image.Entries[kDepth].ParentNode, kDepth);
}

// --- Hostile tables: memory in proportion to what the image really holds ---

// One sector of 128 one-letter folder entries (16 bytes each) that name
// the table at `target` + i % `spread` with `claimed` bytes, or no table.
std::vector<uint8_t> FolderSector(uint32_t target, uint32_t spread, uint32_t claimed) {
  TTable sector;
  for (uint32_t i = 0; i < 128; ++i)
    sector.Add({std::string(1, char('a' + i % 26)), target ? target + i % spread : 0, claimed, kFolder});
  return sector.Sectors();
}

struct THostileCase {
  const char* Name;
  // Lays out the image; returns how many entries a load must keep.
  std::function<size_t(TImageFile&)> Write;
};

void PrintTo(const THostileCase& c, std::ostream* os) { *os << c.Name; }

class HostileTableTest : public ::testing::TestWithParam<THostileCase> {};

TEST_P(HostileTableTest, LoadsInBoundedMemory) {
  TTestImage t;
  const size_t expected = GetParam().Write(t.Image);
  TLoadedImage image;
  bool loaded = false;
  [[maybe_unused]] const int64_t growth = PeakGrowthMiB([&] { loaded = LoadImageTree(t.Path(), image); });
  ASSERT_TRUE(loaded);
  EXPECT_EQ(image.Entries.size(), expected);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's quarantine keeps freed memory resident
  EXPECT_LT(growth, 32) << "MiB";
#endif
}

constexpr int64_t kMiB = 1 << 20;
// A table size of which the reader reads every byte.
constexpr uint32_t kLargestReadTable = uint32_t(kMaxTableBytesRead);

INSTANTIATE_TEST_SUITE_P(Images, HostileTableTest,
                         ::testing::Values(
                             // A sparse image whose root claims that many bytes of zeros.
                             THostileCase{"RootOf64MiBOfZeros",
                                          [](TImageFile& image) {
                                            image.WriteDescriptor(kRoot, 64 * kMiB);
                                            image.SetLength(kRoot * kSector + 64 * kMiB);
                                            return size_t(0);
                                          }},
                             THostileCase{"RootOf1GiBOfZeros",
                                          [](TImageFile& image) {
                                            image.WriteDescriptor(kRoot, 1024 * kMiB);
                                            image.SetLength(kRoot * kSector + 1024 * kMiB);
                                            return size_t(0);
                                          }},
                             // 32 MiB of real entries: only the first 128 sectors can be linked.
                             THostileCase{"RootOf32MiBOfOneLetterFolders",
                                          [](TImageFile& image) {
                                            image.WriteDescriptor(kRoot, 32 * kMiB);
                                            const auto sector = FolderSector(0, 1, 0);
                                            for (int64_t i = 0; i < 32 * kMiB / kSector; ++i)
                                              image.WriteSector(kRoot + i, sector);
                                            return size_t(128 * 128);
                                          }},
                             // 2048 nested tables that each claim 128 sectors and hold one folder
                             // at their start, the rest of them holes.
                             THostileCase{
                                 "ChainOfMostlyEmptyTables",
                                 [](TImageFile& image) {
                                   constexpr uint32_t kLevels = 2048, kStride = 128;
                                   image.WriteDescriptor(kRoot, kLargestReadTable);
                                   for (uint32_t level = 0; level < kLevels; ++level) {
                                     TTable table;
                                     table.Add({"d", kRoot + (level + 1) * kStride, kLargestReadTable, kFolder});
                                     image.WriteTable(kRoot + level * kStride, table);
                                   }
                                   image.SetLength((kRoot + (kLevels + 1) * kStride) * kSector);
                                   return size_t(kLevels);
                                 }},
                             // Folders naming tables that start inside the root's own sectors, in
                             // an image made long by holes: each would read most of the root again.
                             THostileCase{"FoldersNamingTablesInsideTheRoot",
                                          [](TImageFile& image) {
                                            image.WriteDescriptor(kRoot, kLargestReadTable);
                                            const auto sector = FolderSector(kRoot + 1, 127, kLargestReadTable);
                                            for (int64_t i = 0; i < 128; ++i) image.WriteSector(kRoot + i, sector);
                                            image.SetLength(4096 * kMiB);
                                            return size_t(128 * 128);
                                          }}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(HostileTableTest, EntriesWithoutANameAreLeftOutAndTheRestKept) {
  TTestImage t;
  t.Image.WriteRootTable(
      {{"first", 0, 0, kFile}, {"", 0, 0, kFolder}, {std::string("\0tail", 5), 0, 0, kFile}, {"last", 0, 0, kFile}},
      kRoot);
  const auto image = LoadOk(t.Path());
  EXPECT_EQ(Names(image), (std::vector<std::string>{"first", "last"}));
  EXPECT_EQ(image.FolderCount, 0);
}

TEST(HostileTableTest, ATableRunningIntoOneReadBeforeStopsThere) {
  TTestImage t;
  TTable root, sub, inner;
  root.Add({"sub", 35, 2048, kFolder});
  // Claims 3 sectors from 34 on: the third is the table of "sub", read first.
  root.Add({"wide", 34, 3 * 2048, kFolder});
  sub.Add({"insub", 0, 0, kFile});
  inner.Add({"inwide", 0, 0, kFile});
  t.Image.WriteDescriptor(kRoot, root.Size());
  t.Image.WriteTable(kRoot, root);
  t.Image.WriteTable(34, inner);
  t.Image.WriteTable(35, sub);
  const auto image = LoadOk(t.Path());
  EXPECT_EQ(Names(image), (std::vector<std::string>{"sub", "insub", "wide", "inwide"}));
}

// --- Sizes and positions beyond 32 bits ---

TEST(LargeValuesTest, FileSizesAreUnsignedAndSummedWithoutWrapping) {
  TTestImage t;
  t.Image.WriteRootTable({{"big1", 100, 0xFFFFFF00u, kFile}, {"big2", 100, 0x80000000u, kFile}}, kRoot);
  const auto image = LoadOk(t.Path());
  ASSERT_EQ(image.Entries.size(), 2u);
  EXPECT_EQ(image.Entries[0].Size, 0xFFFFFF00ll);
  EXPECT_EQ(image.Entries[1].Size, 0x80000000ll);
  EXPECT_EQ(image.TotalSize, 0xFFFFFF00ll + 0x80000000ll);
}

class TableBeyondTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(TableBeyondTest, TablesFarIntoASparseImageAreRead) {
  const uint32_t sector = GetParam();
  TTestImage t;
  TTable root;
  TTable sub;
  root.Add({"far", sector + 1, 2048, kFolder});
  sub.Add({"farther", 0, 0, kFile});
  t.Image.WriteDescriptor(sector, root.Size());
  t.Image.WriteTable(sector, root);
  t.Image.WriteTable(sector + 1, sub);
  const auto image = LoadOk(t.Path());
  EXPECT_EQ(Names(image), (std::vector<std::string>{"far", "farther"}));
}

// 2 GiB and 4 GiB into the image, and a table starting just before 4 GiB.
INSTANTIATE_TEST_SUITE_P(Sectors, TableBeyondTest, ::testing::Values(1048576u, 2097151u, 2097152u, 3000000u),
                         [](const auto& info) { return "Sector" + std::to_string(info.param); });

// --- Files that are no image, and cut images ---

// Leaves `image` in a state a load must not touch.
TLoadedImage Seeded() {
  TLoadedImage image;
  image.Entries.resize(1);
  image.Entries[0].Name = "seed";
  image.EntriesCreated = true;
  image.FileCount = 7;
  image.FolderCount = 8;
  image.TotalSize = 9;
  image.ImagePath = "seed.iso";
  return image;
}

void ExpectSeeded(const TLoadedImage& image) {
  ASSERT_EQ(image.Entries.size(), 1u);
  EXPECT_EQ(image.Entries[0].NameView(), "seed");
  EXPECT_TRUE(image.EntriesCreated);
  EXPECT_EQ(image.FileCount, 7);
  EXPECT_EQ(image.FolderCount, 8);
  EXPECT_EQ(image.TotalSize, 9);
  EXPECT_EQ(image.ImagePath, "seed.iso");
}

struct TNotImageCase {
  const char* Name;
  int64_t Length;  // of the file, the descriptor written before the cut
  bool SecondMagic;
};

void PrintTo(const TNotImageCase& c, std::ostream* os) { *os << c.Name; }

class NotAnImageTest : public ::testing::TestWithParam<TNotImageCase> {};

TEST_P(NotAnImageTest, ReturnsFalseAndLeavesTheLoadedImage) {
  TTestImage t;
  TTable root;
  root.Add({"entry", 0, 0, kFile});
  t.Image.WriteDescriptor(kRoot, root.Size(), GetParam().SecondMagic);
  t.Image.WriteTable(kRoot, root);
  t.Image.SetLength(GetParam().Length);
  auto image = Seeded();
  EXPECT_FALSE(LoadImageTree(t.Path(), image));
  ExpectSeeded(image);
}

INSTANTIATE_TEST_SUITE_P(Files, NotAnImageTest,
                         ::testing::Values(TNotImageCase{"Empty", 0, true},
                                           TNotImageCase{"EndsBeforeDescriptor", 65536, true},
                                           TNotImageCase{"EndsInsideFirstMagic", 65536 + 10, true},
                                           TNotImageCase{"EndsInsideSecondMagic", 67584 - 1, true},
                                           TNotImageCase{"OnlyFirstMagic", 67584 + 2048, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CutImageTest, DescriptorSectorWholeButNothingAfterIsAnEmptyImage) {
  TTestImage t;
  t.Image.WriteDescriptor(kRoot, 2048);
  t.Image.SetLength(67584);
  const auto image = LoadOk(t.Path());
  EXPECT_TRUE(image.Entries.empty());
  EXPECT_TRUE(image.EntriesCreated);
}

struct TCutCase {
  const char* Name;
  int64_t CutAfter;  // bytes of the root table left
  std::vector<std::string> Expected;
};

void PrintTo(const TCutCase& c, std::ostream* os) { *os << c.Name; }

class CutTableTest : public ::testing::TestWithParam<TCutCase> {};

TEST_P(CutTableTest, ListsTheEntriesBeforeTheCut) {
  TTestImage t;
  TTable root;
  root.Add({"first", 0, 0, kFile});   // 0..19
  root.Add({"second", 0, 0, kFile});  // 20..39
  root.AddAt(2048, {"third", 0, 0, kFile});
  t.Image.WriteDescriptor(kRoot, root.Size());
  t.Image.WriteTable(kRoot, root);
  t.Image.SetLength(kRoot * kSector + GetParam().CutAfter);
  const auto image = LoadOk(t.Path());
  EXPECT_EQ(Names(image), GetParam().Expected);
  // The root's table could not be read whole, and the load says so.
  EXPECT_EQ(image.UnreadableFolders, std::vector<int32_t>{0});
  EXPECT_EQ(UnreadableFolderPaths(image), std::vector<std::string>{"/"});
}

TEST(CutTableTest, AWholeImageHasNoUnreadableFolders) {
  TTestImage t;
  t.Image.WriteRootTable({{"first", 0, 0, kFile}}, kRoot);
  const auto image = LoadOk(t.Path());
  EXPECT_TRUE(image.UnreadableFolders.empty());
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutTableTest,
                         ::testing::Values(TCutCase{"BeforeTable", 0, {}},
                                           TCutCase{"InsideFixedPart", 20 + 7, {"first"}},
                                           TCutCase{"AfterSecondEntry", 40, {"first", "second"}},
                                           TCutCase{"InsideSecondSector", 2048 + 10, {"first", "second"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Replacing what is loaded ---

TEST(LoadReplaceTest, SecondImageReplacesTreeAndFailedLoadsKeepIt) {
  TTestImage one;
  TTreeWriter(one.Image).Write({Folder("A", {File("a", {1, 2})}), File("b", {3})});
  TTestImage two;
  TTreeWriter(two.Image).Write({File("only", {1, 2, 3, 4, 5})});
  TTestImage bad;
  bad.Image.SetLength(100000);

  TLoadedImage image;
  ASSERT_TRUE(LoadImageTree(one.Path(), image));
  ASSERT_TRUE(LoadImageTree(two.Path(), image));
  auto expectTwo = [&] {
    EXPECT_EQ(Names(image), std::vector<std::string>{"only"});
    EXPECT_EQ(image.FileCount, 1);
    EXPECT_EQ(image.FolderCount, 0);
    EXPECT_EQ(image.TotalSize, 5);
  };
  expectTwo();
  EXPECT_FALSE(LoadImageTree(bad.Path(), image));
  expectTwo();
  EXPECT_THROW(LoadImageTree(bad.Dir / "missing.iso", image), EHostFileError);
  expectTwo();
}

struct TOpenCase {
  const char* Name;
  std::function<std::string(const TTempDir&)> Path;
  int Error;
};

void PrintTo(const TOpenCase& c, std::ostream* os) { *os << c.Name; }

class LoadErrorTest : public ::testing::TestWithParam<TOpenCase> {};

TEST_P(LoadErrorTest, ThrowsHostFileErrorWithThePath) {
  TTempDir dir;
  TImageFile(dir / "regular").SetLength(10);
  const std::string path = GetParam().Path(dir);
  auto image = Seeded();
  try {
    LoadImageTree(path, image);
    ADD_FAILURE() << "no error for " << path;
  } catch (const EHostFileError& e) {
    EXPECT_EQ(e.Path(), path);
    if (GetParam().Error != 0) {
      EXPECT_EQ(e.code().value(), GetParam().Error);
    }
  }
  ExpectSeeded(image);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LoadErrorTest,
    ::testing::Values(TOpenCase{"Missing", [](const TTempDir& d) { return d / "missing.iso"; }, ENOENT},
                      TOpenCase{"BelowARegularFile", [](const TTempDir& d) { return d / "regular/image.iso"; },
                                ENOTDIR},
                      // The reason for a folder depends on the host file system.
                      TOpenCase{"AFolder", [](const TTempDir& d) { return d.Path.string(); }, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zarn

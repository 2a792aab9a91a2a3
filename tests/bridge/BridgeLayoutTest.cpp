// Where the bridge puts the ISO 9660 view and what its bytes hold.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bridge/BridgeSupport.h"

namespace zarn {
namespace {

using namespace test;

std::vector<uint8_t> Le32Bytes(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> Be32Bytes(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// --- The smallest view ---

TEST(EmptyRootTest, OneRecordPathTablesAndThreeSectorsAfterTheOldEnd) {
  TBridgeImage image;
  TFileManager manager;
  TAdminZARN writer(manager);
  ASSERT_TRUE(writer.CrearZARN(image.Path));
  const auto before = ReadWholeFile(image.Path);
  const int64_t old = int64_t(before.size());
  ASSERT_EQ(old % kIsoSector, 0);
  const uint32_t first = uint32_t(old / kIsoSector);

  ASSERT_EQ(image.Bridge(), TBridgeOutcome::Done);
  EXPECT_EQ(LengthOf(image.Path), old + 3 * kIsoSector + kViewTail);
  const auto view = ReadIsoView(image.Path);
  EXPECT_EQ(view.VolumeSpace, first + 3);
  EXPECT_EQ(view.PathTableSize, uint32_t(kIsoSector));
  EXPECT_EQ(view.LTable, first);
  EXPECT_EQ(view.MTable, first + 1);
  EXPECT_EQ(view.Root.Extent, first + 2);
  EXPECT_EQ(view.Root.Size, uint32_t(kIsoSector));
  EXPECT_TRUE(view.Entries.empty());
  // One 10-byte record: length 1, the root's own extent, parent 1, a zero
  // identifier and its padding.
  EXPECT_EQ(ReadRange(image.Path, old, 10), Cat({{1, 0}, Le32Bytes(first + 2), {1, 0}, {0, 0}}));
  EXPECT_EQ(ReadRange(image.Path, old + kIsoSector, 10), Cat({{1, 0}, Be32Bytes(first + 2), {0, 1}, {0, 0}}));
  ExpectSameOutside(before, ReadWholeFile(image.Path), {16});
  EXPECT_TRUE(image.Load().Entries.empty());
}

TEST(DescriptorTest, KeepsTheWritersFieldsAndNamesTheApplication) {
  TBridgeImage image;
  TFileManager manager;
  TAdminZARN writer(manager);
  ASSERT_TRUE(writer.CrearZARN(image.Path));
  const auto written = ReadRange(image.Path, 16 * kIsoSector, kIsoSector);
  ASSERT_EQ(image.Bridge(), TBridgeOutcome::Done);
  const auto bridged = ReadRange(image.Path, 16 * kIsoSector, kIsoSector);
  ASSERT_EQ(bridged.size(), written.size());
  // What the view sets: volume space size, path tables, root record, application.
  auto viewField = [](size_t i) { return (i >= 80 && i < 88) || (i >= 132 && i < 190) || (i >= 574 && i < 702); };
  for (size_t i = 0; i < written.size(); ++i)
    if (!viewField(i)) {
      EXPECT_EQ(int(bridged[i]), int(written[i])) << "descriptor byte " << i;
    }
  // The name, then zero bytes (not the writer's spaces).
  std::string application = "Zarn - Kalvern";
  application.resize(128, '\0');
  EXPECT_EQ(std::string(bridged.begin() + 574, bridged.begin() + 702), application);
}

// --- Identifiers and record lengths ---

struct TIdentifierCase {
  const char* Label;
  size_t Length;
  bool Folder;
  int RecordLength;
  int PathIdentifier;  // folders: identifier bytes in the path tables
};

void PrintTo(const TIdentifierCase& c, std::ostream* os) { *os << c.Label; }

class IdentifierTest : public ::testing::TestWithParam<TIdentifierCase> {};

TEST_P(IdentifierTest, WholeInItsRecordAndCutToThirtyInThePathTables) {
  const auto& c = GetParam();
  const std::string name = NameOf(c.Length);
  TBridgeImage image;
  // Records after it show that its length is what it claims.
  image.Tree(
      {c.Folder ? Folder(name, {File("in", {1})}) : File(name, {1, 2}), Folder("y", {File("w", {3})}), File("z", {4})});
  ASSERT_EQ(image.Bridge(), TBridgeOutcome::Done);
  const auto view = ReadIsoView(image.Path);
  ExpectViewHoldsTree(view, image.Load());

  const auto& root = view.Directories.at(0).Records;
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root[0].Id, name);
  EXPECT_EQ(int(root[0].Length), c.RecordLength);
  EXPECT_EQ(root[0].Position, int64_t(view.Root.Extent) * kIsoSector + 68);
  EXPECT_EQ(root[1].Position, root[0].Position + c.RecordLength);
  EXPECT_EQ(root[1].Id, "y");
  EXPECT_EQ(root[2].Position, root[1].Position + 34);
  EXPECT_EQ(root[2].Id, "z");

  if (!c.Folder) return;
  ASSERT_EQ(view.L.size(), 3u);
  EXPECT_EQ(view.L[1].Id, name.substr(0, size_t(c.PathIdentifier)));
  // The next path table record starts right after the padded identifier.
  const int64_t next = 10 + 8 + c.PathIdentifier + c.PathIdentifier % 2;
  for (const uint32_t table : {view.LTable, view.MTable}) {
    const auto bytes = ReadRange(image.Path, int64_t(table) * kIsoSector, next + 9);
    EXPECT_EQ(int(bytes[10]), c.PathIdentifier);
    EXPECT_EQ(int(bytes[size_t(next)]), 1);
    EXPECT_EQ(bytes[size_t(next) + 8], 'y');
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, IdentifierTest,
                         ::testing::Values(TIdentifierCase{"OneByteFile", 1, false, 34, 0},
                                           TIdentifierCase{"TwoByteFile", 2, false, 36, 0},
                                           TIdentifierCase{"ThreeByteFile", 3, false, 36, 0},
                                           TIdentifierCase{"OneByteFolder", 1, true, 34, 1},
                                           TIdentifierCase{"TwentyNineByteFolder", 29, true, 62, 29},
                                           TIdentifierCase{"ThirtyByteFolder", 30, true, 64, 30},
                                           TIdentifierCase{"ThirtyOneByteFolder", 31, true, 64, 30},
                                           TIdentifierCase{"FortyByteFolder", 40, true, 74, 30},
                                           TIdentifierCase{"LongestEvenFolder", 220, true, 254, 30},
                                           TIdentifierCase{"LongestFile", 221, false, 254, 0}),
                         [](const auto& info) { return std::string(info.param.Label); });

// --- Records at sector ends ---

struct TFillCase {
  const char* Label;
  size_t FirstNameLength;  // of the first file
  size_t NameLength;       // of the others
  size_t Count;
  size_t FirstInSecondSector;  // Count when all fit the first sector
  uint32_t ExtentSize;
};

void PrintTo(const TFillCase& c, std::ostream* os) { *os << c.Label; }

class SectorFillTest : public ::testing::TestWithParam<TFillCase> {};

TEST_P(SectorFillTest, RecordMovesToTheNextSectorOnlyWhenItDoesNotFit) {
  const auto& c = GetParam();
  std::vector<TTreeNode> files;
  for (size_t i = 0; i < c.Count; ++i) {
    std::string name = NameOf((i == 0 ? c.FirstNameLength : c.NameLength) - 3);
    name += char('0' + i / 100);
    name += char('0' + i / 10 % 10);
    name += char('0' + i % 10);
    files.push_back(File(name, {uint8_t(i)}));
  }
  TBridgeImage image;
  image.Tree({Folder("d", files)});
  ASSERT_EQ(image.Bridge(), TBridgeOutcome::Done);
  const auto view = ReadIsoView(image.Path);
  ExpectViewHoldsTree(view, image.Load());
  const auto* dir = view.Directory("/d");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(dir->Size, c.ExtentSize);
  ASSERT_EQ(dir->Records.size(), c.Count);
  const int64_t extent = int64_t(dir->Extent) * kIsoSector;
  int64_t expected = 68;
  for (size_t i = 0; i < c.Count; ++i) {
    if (i == c.FirstInSecondSector) expected = kIsoSector;
    EXPECT_EQ(dir->Records[i].Position - extent, expected) << "record " << i;
    expected += dir->Records[i].Length;
  }
}

// 68 bytes of "." and ".." leave 1980 in the first sector; records of 66
// and 68 bytes.
INSTANTIATE_TEST_SUITE_P(Fills, SectorFillTest,
                         ::testing::Values(TFillCase{"FirstSectorFilledExactly", 33, 33, 30, 30, 2048},
                                           TFillCase{"NextRecordAtTheSectorStart", 33, 33, 31, 30, 4096},
                                           TFillCase{"TwoBytesShort", 34, 33, 31, 29, 4096},
                                           TFillCase{"EightBytesLeftOver", 34, 34, 30, 29, 4096}),
                         [](const auto& info) { return std::string(info.param.Label); });

// --- Directory numbers ---

TEST(DirectoryNumberTest, ParentNumberThreeHundredInBothByteOrders) {
  // Directories 2 to 299 are table-less folders, "p" is 300, "c" 301.
  std::vector<TTreeNode> root;
  for (int i = 0; i < 298; ++i) root.push_back(Folder("a" + std::to_string(100 + i)));
  root.push_back(Folder("p", {Folder("c", {File("f", {1})})}));
  TBridgeImage image;
  image.Tree(root);
  ASSERT_EQ(image.Bridge(), TBridgeOutcome::Done);
  const auto view = ReadIsoView(image.Path);
  ExpectViewHoldsTree(view, image.Load());
  ASSERT_EQ(view.Directories.size(), 301u);
  EXPECT_EQ(view.Directories[299].Path, "/p");
  EXPECT_EQ(view.Directories[300].Path, "/p/c");
  // The records run on across the first sector's end: 3606 bytes.
  EXPECT_EQ(view.PathTableSize, uint32_t(2 * kIsoSector));
  EXPECT_EQ(view.MTable, view.LTable + 2);
  const int64_t last = 10 + 298 * 12 + 10;  // "c", the last record
  const auto l = ReadRange(image.Path, int64_t(view.LTable) * kIsoSector + last, 10);
  const auto m = ReadRange(image.Path, int64_t(view.MTable) * kIsoSector + last, 10);
  const uint32_t c = view.Directories[300].Extent;
  EXPECT_EQ(l, Cat({{1, 0}, Le32Bytes(c), {0x2C, 0x01}, {'c', 0}}));
  EXPECT_EQ(m, Cat({{1, 0}, Be32Bytes(c), {0x01, 0x2C}, {'c', 0}}));
}

TEST(TablelessFolderTest, GetsAPathTableRecordAndAOneSectorExtent) {
  TBridgeImage image;
  image.Tree({Folder("empty"), Folder("d", {Folder("inner empty")}), File("f", {1})});
  const auto loaded = image.Load();
  ASSERT_EQ(loaded.Entries[0].NodeId, -1) << "the fixture gives the folder a table";
  ASSERT_EQ(image.Bridge(), TBridgeOutcome::Done);
  const auto view = ReadIsoView(image.Path);
  ExpectViewHoldsTree(view, loaded);
  ASSERT_EQ(view.L.size(), 4u);
  for (const char* path : {"/empty", "/d/inner empty"}) {
    const auto* dir = view.Directory(path);
    ASSERT_NE(dir, nullptr) << path;
    EXPECT_EQ(dir->Size, uint32_t(kIsoSector)) << path;
    EXPECT_TRUE(dir->Records.empty()) << path;
  }
  EXPECT_EQ(view.Directory("/d/inner empty")->Parent, view.Directory("/d")->Number);
}

// --- Flags ---

struct TFlagCase {
  const char* Label;
  uint8_t Attributes;
  uint8_t Flags;
};

void PrintTo(const TFlagCase& c, std::ostream* os) { *os << c.Label; }

class FlagTest : public ::testing::TestWithParam<TFlagCase> {};

TEST_P(FlagTest, OnlyTheHiddenAttributeSetsTheHiddenFlag) {
  const auto& c = GetParam();
  const bool folder = (c.Attributes & kFolder) != 0;
  TBridgeImage image;
  {
    TImageFile file(image.Path);
    file.WriteRootTable({{"e", folder ? 0u : 34u, folder ? 0u : 3u, c.Attributes}, {"next", 35, 1, kFile}});
    file.WriteSector(34, {1, 2, 3});
    file.WriteSector(35, {4});
  }
  ASSERT_EQ(image.Bridge(), TBridgeOutcome::Done);
  const auto view = ReadIsoView(image.Path);
  ExpectViewHoldsTree(view, image.Load());
  ASSERT_NE(view.Find("/e"), nullptr);
  EXPECT_EQ(int(view.Find("/e")->Record.Flags), int(c.Flags));
  EXPECT_EQ(int(view.Find("/next")->Record.Flags), 0);
}

INSTANTIATE_TEST_SUITE_P(Attributes, FlagTest,
                         ::testing::Values(TFlagCase{"ArchiveFile", 0x20, 0}, TFlagCase{"HiddenFile", 0x22, 1},
                                           TFlagCase{"HiddenOnly", 0x02, 1}, TFlagCase{"ReadOnlyFile", 0x21, 0},
                                           TFlagCase{"SystemFile", 0x24, 0}, TFlagCase{"NormalFile", 0x80, 0},
                                           TFlagCase{"Folder", 0x10, 2}, TFlagCase{"HiddenFolder", 0x12, 3},
                                           TFlagCase{"HiddenReadOnlySystemFolder", 0x17, 3}),
                         [](const auto& info) { return std::string(info.param.Label); });

// --- Big images ---

TEST(FarImageTest, ExtentsBeyondFourGiBAreExact) {
  constexpr uint32_t kBig = 2100000;    // above 4 GiB / 2048 = 2,097,152
  constexpr uint32_t kTable = 4200000;  // "far"'s table, beyond 8 GiB
  constexpr uint32_t kSmall = kTable + 1;
  TBridgeImage image;
  {
    TImageFile file(image.Path);
    TTable far;
    far.Add({"x", kSmall, 5, kFile});
    TTable root;
    root.Add({"big", kBig, 0xFFFFFFFFu, kFile});
    root.Add({"far", kTable, far.Size(), kFolder});
    file.WriteDescriptor(33, root.Size());
    file.WriteTable(33, root);
    file.WriteSector(kBig, Pattern(100));
    file.WriteTable(kTable, far);
    file.WriteSector(kSmall, Pattern(5, 9));
    file.SetLength(int64_t(kSmall + 1) * kSector);
  }
  ASSERT_EQ(image.Bridge(), TBridgeOutcome::Done);
  const uint32_t first = kSmall + 1;
  const auto view = ReadIsoView(image.Path);
  ExpectViewHoldsTree(view, image.Load());
  EXPECT_EQ(view.LTable, first);
  EXPECT_EQ(view.MTable, first + 1);
  EXPECT_EQ(view.Root.Extent, first + 2);
  ASSERT_NE(view.Directory("/far"), nullptr);
  EXPECT_EQ(view.Directory("/far")->Extent, first + 3);
  EXPECT_EQ(view.VolumeSpace, first + 4);
  ASSERT_NE(view.Find("/big"), nullptr);
  EXPECT_EQ(view.Find("/big")->Record.Extent, kBig);
  EXPECT_EQ(view.Find("/big")->Record.Size, 0xFFFFFFFFu);
  ASSERT_NE(view.Find("/far/x"), nullptr);
  EXPECT_EQ(view.Find("/far/x")->Record.Extent, kSmall);
  EXPECT_EQ(ReadRange(image.Path, int64_t(kSmall) * kIsoSector, 5), Pattern(5, 9));
  EXPECT_EQ(LengthOf(image.Path), int64_t(first + 4) * kIsoSector + kViewTail);
}

class UnalignedEndTest : public ::testing::TestWithParam<int64_t> {};

TEST_P(UnalignedEndTest, ViewStartsAtTheNextSectorAfterAZeroGap) {
  const int64_t extra = GetParam();
  TBridgeImage image;
  image.Tree({File("a", Pattern(3000)), Folder("d", {File("b", {1})})});
  // Another writer's bytes after the last sector.
  WriteBytesAt(image.Path, LengthOf(image.Path), Pattern(size_t(extra), 77));
  const auto before = ReadWholeFile(image.Path);
  const int64_t old = int64_t(before.size());
  const int64_t start = (old + kIsoSector - 1) / kIsoSector * kIsoSector;

  ASSERT_EQ(image.Bridge(), TBridgeOutcome::Done);
  const auto view = ReadIsoView(image.Path);
  ExpectViewHoldsTree(view, image.Load());
  EXPECT_EQ(int64_t(view.LTable) * kIsoSector, start);
  EXPECT_EQ(int64_t(view.VolumeSpace) * kIsoSector, start + 4 * kIsoSector);
  const auto after = ReadWholeFile(image.Path);
  ExpectSameOutside(before, after, {16, 17});
  EXPECT_TRUE(AllZero(after.data() + old, size_t(start - old))) << "the gap before the view";
}

INSTANTIATE_TEST_SUITE_P(Remainders, UnalignedEndTest, ::testing::Values(0, 1, 100, 2047),
                         [](const auto& info) { return "Plus" + std::to_string(info.param); });

// --- Running it again ---

TEST(SecondRunTest, FindsTheViewAndLeavesTheImageAsItIs) {
  TBridgeImage image;
  image.Tree({Folder("d", {File("b", Pattern(5000))}), Folder("e"), File("a", {1})});
  ASSERT_EQ(image.Bridge(), TBridgeOutcome::Done);
  const auto once = ReadWholeFile(image.Path);
  ASSERT_EQ(image.Bridge(), TBridgeOutcome::AlreadyThere);
  EXPECT_EQ(ReadWholeFile(image.Path), once);
  ExpectViewHoldsTree(ReadIsoView(image.Path), image.Load());
}

// --- Sector 17 ---

struct TTerminatorCase {
  const char* Label;
  std::vector<uint8_t> Found;  // the first bytes of sector 17 before
  bool Kept;
};

void PrintTo(const TTerminatorCase& c, std::ostream* os) { *os << c.Label; }

class TerminatorTest : public ::testing::TestWithParam<TTerminatorCase> {};

TEST_P(TerminatorTest, KeptWhenPresentElseWritten) {
  const auto& c = GetParam();
  TBridgeImage image;
  image.Tree({File("a", {1})});
  std::vector<uint8_t> found = c.Found;
  found.resize(size_t(kIsoSector), 0);
  found[1000] = 0xAB;  // shows whether the sector was rewritten
  WriteBytesAt(image.Path, 17 * kIsoSector, found);
  ASSERT_EQ(image.Bridge(), TBridgeOutcome::Done);
  std::vector<uint8_t> terminator(size_t(kIsoSector), 0);
  const std::vector<uint8_t> head{255, 'C', 'D', '0', '0', '1', 1};
  std::copy(head.begin(), head.end(), terminator.begin());
  EXPECT_EQ(ReadRange(image.Path, 17 * kIsoSector, kIsoSector), c.Kept ? found : terminator);
}

INSTANTIATE_TEST_SUITE_P(
    Sector17, TerminatorTest,
    ::testing::Values(TTerminatorCase{"Terminator", {255, 'C', 'D', '0', '0', '1', 1}, true},
                      TTerminatorCase{"Zero", {}, false},
                      TTerminatorCase{"SupplementaryDescriptor", {2, 'C', 'D', '0', '0', '1', 1}, false},
                      TTerminatorCase{"TerminatorOfVersionZero", {255, 'C', 'D', '0', '0', '1', 0}, false}),
    [](const auto& info) { return std::string(info.param.Label); });

}  // namespace
}  // namespace zarn

// The bytes of written images: system area, descriptors, tables, where data
// goes and the messages of a run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BuilderSupport.h"
#include "builder/ImageRewrite.h"

namespace zarn {
namespace {

using namespace test;

// Offset of the first byte that differs from `value`, -1 when none does.
int64_t FirstNot(const std::vector<uint8_t>& bytes, uint8_t value) {
  const auto it = std::find_if(bytes.begin(), bytes.end(), [&](uint8_t b) { return b != value; });
  return it == bytes.end() ? -1 : int64_t(it - bytes.begin());
}

int64_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return int64_t(std::min(a.size(), b.size()));
  const auto m = std::mismatch(a.begin(), a.end(), b.begin());
  return m.first == a.end() ? -1 : int64_t(m.first - a.begin());
}

std::vector<uint8_t> ExpectedPvd(uint32_t volumeSectors) {
  std::vector<uint8_t> s(kSector, 0);
  auto both16 = [&](size_t at, uint16_t v) {
    s[at] = uint8_t(v), s[at + 1] = uint8_t(v >> 8), s[at + 2] = uint8_t(v >> 8), s[at + 3] = uint8_t(v);
  };
  s[0] = 1;
  std::memcpy(&s[1], "CD001", 5);
  s[6] = 1;
  for (int i = 0; i < 4; ++i) s[80 + i] = s[87 - i] = uint8_t(volumeSectors >> (8 * i));
  both16(120, 1);
  both16(124, 1);
  both16(128, 2048);
  for (size_t at : {190, 318, 446, 574}) std::fill_n(&s[at], 128, ' ');
  for (size_t at : {702, 739, 776}) std::fill_n(&s[at], 37, ' ');
  for (size_t at : {813, 830, 847, 864}) std::fill_n(&s[at], 16, '0');
  s[881] = 1;
  return s;
}

std::vector<uint8_t> ExpectedTerminator() {
  std::vector<uint8_t> s(kSector, 0);
  s[0] = 255;
  std::memcpy(&s[1], "CD001", 5);
  s[6] = 1;
  return s;
}

// The table for entries already in name order: placed by the writers' rule,
// LeftNode 0, RightNode the next entry's offset / 4.
std::vector<uint8_t> ExpectedTable(std::vector<TFixtureEntry> entries) {
  TTable probe;
  std::vector<size_t> offsets;
  for (const auto& e : entries) offsets.push_back(probe.Add(e));
  for (size_t k = 0; k < entries.size(); ++k) {
    entries[k].Left = 0;
    entries[k].Right = k + 1 < entries.size() ? uint16_t(offsets[k + 1] / 4) : 0;
  }
  TTable table;
  for (const auto& e : entries) table.Add(e);
  return table.Sectors();
}

void ExpectSystemArea(const TWrittenImage& image) {
  for (int64_t s = 0; s < 32; ++s) {
    if (s == 16 || s == 17) continue;
    EXPECT_EQ(FirstNot(image.Range(s * kSector, kSector), 0), -1) << "sector " << s;
  }
  EXPECT_EQ(FirstDifference(image.Range(16 * kSector, kSector), ExpectedPvd(uint32_t(image.DataSectors()))), -1);
  EXPECT_EQ(FirstDifference(image.Range(17 * kSector, kSector), ExpectedTerminator()), -1);
  EXPECT_EQ(FirstNot(image.Range(int64_t(image.Bytes.size()) - kTailBytes, kTailBytes), 0), -1);
}

// --- The empty tree ---

TEST(ImageLayoutTest, EmptyTreeIsSystemAreaDescriptorAndTail) {
  TSourceTree t;
  const uint64_t before = FileTimeNow();
  const auto run = WriteImage(t.Manager, t.ImagePath());
  const uint64_t after = FileTimeNow();
  ASSERT_TRUE(run.Result);
  const TWrittenImage image(t.ImagePath());
  ASSERT_EQ(int64_t(image.Bytes.size()), 33 * kSector + kTailBytes);
  ExpectSystemArea(image);
  EXPECT_EQ(image.Range(16 * kSector + 80, 8), (std::vector<uint8_t>{33, 0, 0, 0, 0, 0, 0, 33}));

  auto vd = image.Range(32 * kSector, kSector);
  EXPECT_EQ(std::string(vd.begin(), vd.begin() + 20), "MICROSOFT*XBOX*MEDIA");
  EXPECT_EQ(std::string(vd.begin() + 2028, vd.begin() + 2048), "MICROSOFT*XBOX*MEDIA");
  EXPECT_EQ(ReadLE32(&vd[20]), 33u);
  EXPECT_EQ(ReadLE32(&vd[24]), 0u);
  const uint64_t created = ReadLE64(&vd[28]);
  EXPECT_GE(created, before);
  EXPECT_LE(created, after);
  // Nothing else in the descriptor.
  std::fill_n(vd.begin(), 36, 0);
  std::fill_n(vd.begin() + 2028, 20, 0);
  EXPECT_EQ(FirstNot(vd, 0), -1);
}

// An image larger than one disc is built whole and said with both sizes;
// one that fits exactly is not. A smaller disc stands in for the DVD+R DL.
TEST(ImageLayoutTest, AnImageLargerThanTheDiscIsBuiltAndSaidWithBothSizes) {
  TFileManager manager;
  EXPECT_EQ(TAdminZARN(manager).DiscCapacity, 8547991552);
  const int64_t size = 33 * kSector + kTailBytes;  // an empty tree's image
  for (const int64_t capacity : {size - 1, size}) {
    TSourceTree t;
    TAdminZARN writer(t.Manager);
    writer.DiscCapacity = capacity;
    writer.TextSource = [](TTextId id) { return id == SLargerThanDisc ? std::string("%1 > %2") : std::string(); };
    std::vector<std::string> said;
    writer.AvisosZarn = [&](const std::string& m) { said.push_back(m); };
    ASSERT_TRUE(writer.CrearZARN(t.ImagePath()));
    EXPECT_EQ(int64_t(ReadWholeFile(t.ImagePath()).size()), size);
    if (capacity < size)
      EXPECT_EQ(said, std::vector<std::string>{std::to_string(size) + " > " + std::to_string(capacity)});
    else
      EXPECT_TRUE(said.empty());
  }
}

TEST(ImageLayoutTest, AnExistingLongerFileIsReplacedWhole) {
  TSourceTree t;
  WriteHostFile(t.ImagePath(), Pattern(3 * kTailBytes, 5));
  ASSERT_TRUE(WriteImage(t.Manager, t.ImagePath()).Result);
  const TWrittenImage image(t.ImagePath());
  EXPECT_EQ(int64_t(image.Bytes.size()), 33 * kSector + kTailBytes);
  ExpectSystemArea(image);
}

// --- Where tables and data go ---

TEST(SectorOrderTest, FolderTableThenFilesThenSubFoldersInNameOrderWhateverTheOrderAdded) {
  TSourceTree t;
  for (const char* name : {"Red", "Blue", "Green"}) {
    t.NewFolder(name);
    t.Enter(name);
    t.AddFile(std::string(name) + ".txt", Pattern(100, uint8_t(name[0])));
    if (name == std::string("Red")) {
      t.NewFolder("Void");
      t.NewFolder("Inner");
      t.Enter("Inner");
      t.AddFile("inner.txt", Pattern(10, 7));
      t.Back();
    }
    t.Back();
  }
  t.AddFile("zeta.txt", Pattern(3000, 9));
  const auto run = WriteImage(t.Manager, t.ImagePath());
  ASSERT_TRUE(run.Result);
  const TWrittenImage image(t.ImagePath());

  EXPECT_EQ(Names(image.Root()), (std::vector<std::string>{"Blue", "Green", "Red", "zeta.txt"}));
  struct TPlace {
    const char* Path;
    uint32_t Sector;
  };
  // Root table 33; the root's file; then by name Blue's whole subtree,
  // Green's, Red's, although Red was added first.
  for (const auto& [path, sector] :
       {TPlace{"zeta.txt", 34}, TPlace{"Blue", 36}, TPlace{"Blue/Blue.txt", 37}, TPlace{"Green", 38},
        TPlace{"Green/Green.txt", 39}, TPlace{"Red", 40}, TPlace{"Red/Red.txt", 41}, TPlace{"Red/Inner", 42},
        TPlace{"Red/Inner/inner.txt", 43}})
    EXPECT_EQ(image.Find(path).SectorIn, sector) << path;
  EXPECT_EQ(image.Find("Red/Void").SectorIn, 0u);
  EXPECT_EQ(image.DataSectors(), 44);
  ExpectSystemArea(image);
  EXPECT_EQ(image.Data(image.Find("zeta.txt")), Pattern(3000, 9));
  EXPECT_EQ(image.Data(image.Find("Blue/Blue.txt")), Pattern(100, 'B'));
  EXPECT_EQ(image.Data(image.Find("Red/Inner/inner.txt")), Pattern(10, 7));
  EXPECT_EQ(image.Find("Red").Size, 2048u);
}

// The names of a host folder in the order the host lists them.
std::vector<std::string> Listed(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// One tree made in two orders on one file system, listed in two orders:
// one image, byte for byte, SOURCE_DATE_EPOCH giving the creation time; a
// rewrite of it gives it again.
TEST(SectorOrderTest, TheSameTreeMadeInTwoOrdersGivesOneImage) {
  TTempDir work;
  const std::string disk = work / "disk";
  fs::create_directory(disk);
  if (const std::string why = MountSmallTmpfs(disk, 8 * 1024 * 1024); !why.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> folders = {"Alpha", "beta", "Gamma", "delta"};
  auto make = [&](const std::string& root, bool reversed) {
    std::vector<std::string> order = folders;
    if (reversed) std::reverse(order.begin(), order.end());
    for (const auto& name : order) {
      fs::create_directories(root + "/" + name + "/sub");
      WriteHostFile(root + "/" + name + "/" + name + ".txt", Pattern(3000, uint8_t(name[0])));
      WriteHostFile(root + "/" + name + "/sub/x", Pattern(10, uint8_t(name[1])));
      WriteHostFile(root + "/" + name + "2.bin", Pattern(5000, uint8_t(name[2])));
    }
  };
  make(disk + "/one", false);
  make(disk + "/two", true);
  if (Listed(disk + "/one") == Listed(disk + "/two")) GTEST_SKIP() << "this file system lists both in one order";

  ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  std::vector<std::vector<uint8_t>> images;
  for (const char* tree : {"one", "two"}) {
    TFileManager manager;
    ASSERT_TRUE(manager.AddFolderContents(disk + "/" + tree));
    const std::string image = work / (std::string(tree) + ".iso");
    ASSERT_TRUE(WriteImage(manager, image).Result);
    images.push_back(ReadWholeFile(image));
  }
  TFileManager manager;
  TImageRewrite rewrite(work / "one.iso", work / "again.iso");
  ASSERT_EQ(rewrite.Prepare(manager), TRewriteOutcome::Ready);
  TAdminZARN writer(manager);
  writer.DataSource = rewrite.DataSource();
  ASSERT_TRUE(writer.CrearZARN(work / "again.iso"));
  ::unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_TRUE(images[0] == images[1]) << "the listing order changed the image";
  EXPECT_TRUE(ReadWholeFile(work / "again.iso") == images[0]) << "the rewrite changed the image";
  const uint8_t* time = images[0].data() + 32 * kSector + kVdCreationTimeOffset;
  uint64_t stored = 0;
  for (int i = 7; i >= 0; --i) stored = stored << 8 | time[i];
  EXPECT_EQ(stored, 1700000000ull * 10000000ull + 116444736000000000ull);
}

TEST(SectorOrderTest, ZeroLengthFileTakesTheCurrentSectorWithoutAdvancing) {
  TSourceTree t;
  t.AddFile("b.txt", Pattern(5));
  t.AddFile("a.txt");
  t.NewFolder("c");
  t.Enter("c");
  t.AddFile("d");  // the last data of its folder
  t.Back();
  t.NewFolder("e");
  t.Enter("e");
  t.AddFile("f", Pattern(3));
  t.Back();
  t.AddFile("z");  // the last file of the root
  ASSERT_TRUE(WriteImage(t.Manager, t.ImagePath()).Result);
  const TWrittenImage image(t.ImagePath());
  EXPECT_EQ(image.Find("a.txt").SectorIn, 34u);
  EXPECT_EQ(image.Find("b.txt").SectorIn, 34u);
  EXPECT_EQ(image.Find("z").SectorIn, 35u);
  EXPECT_EQ(image.Find("c").SectorIn, 35u);
  EXPECT_EQ(image.Find("c/d").SectorIn, 36u);
  EXPECT_EQ(image.Find("e").SectorIn, 36u);
  EXPECT_EQ(image.Find("e/f").SectorIn, 37u);
  EXPECT_EQ(image.Find("a.txt").Size, 0u);
  EXPECT_EQ(image.DataSectors(), 38);
  EXPECT_EQ(image.Data(image.Find("b.txt")), Pattern(5));
}

TEST(SectorOrderTest, FileUsesWholeSectorsZeroPadded) {
  // Also at the edges of the 1 MiB pieces that file data is copied in, a
  // large file first, so that what a piece left in the buffer would show.
  const std::vector<size_t> sizes = {1,       2047,    2048,    2049,    4096,   4097, 10240,
                                     2097153, 1048575, 1048576, 1048577, 300000, 5,    0};
  auto name = [](size_t i) { return std::string(i < 10 ? "s0" : "s") + std::to_string(i); };
  TSourceTree t;
  // Names in the order of `sizes`, added backwards so that name order counts.
  for (size_t i = sizes.size(); i-- > 0;) t.AddFile(name(i), Pattern(sizes[i], uint8_t(i + 1)));
  ASSERT_TRUE(WriteImage(t.Manager, t.ImagePath()).Result);
  const TWrittenImage image(t.ImagePath());
  int64_t sector = 34;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const auto r = image.Find(name(i));
    EXPECT_EQ(r.SectorIn, uint32_t(sector)) << sizes[i];
    EXPECT_EQ(r.Size, uint32_t(sizes[i]));
    EXPECT_EQ(image.Data(r), Pattern(sizes[i], uint8_t(i + 1))) << sizes[i];
    const int64_t used = int64_t((sizes[i] + kSector - 1) / kSector);
    const int64_t end = sector * kSector + int64_t(sizes[i]);
    EXPECT_EQ(FirstNot(image.Range(end, (sector + used) * kSector - end), 0), -1) << sizes[i];
    sector += used;
  }
  EXPECT_EQ(image.DataSectors(), sector);
  ExpectSystemArea(image);
}

// --- Tables ---

TEST(TableTest, EntriesInNameOrderLinkedToTheNext) {
  // Digits, letters either case, underscore after letters, then the high
  // Windows-1252 bytes by value (not by their UTF-8 spelling), a prefix first.
  const std::vector<std::string> added = {"b", "_under", "B2", "é", "a1", "Ž", "abc", "A", "€", "ab", "0", "Zz"};
  const std::vector<std::string> expected = {"0", "A", "a1", "ab", "abc", "b", "B2", "Zz", "_under", "€", "Ž", "é"};
  TSourceTree t;
  for (const auto& name : added) t.AddFile(name, {uint8_t(name.size())});
  ASSERT_TRUE(WriteImage(t.Manager, t.ImagePath()).Result);
  const TWrittenImage image(t.ImagePath());
  const auto root = image.Root();
  ASSERT_EQ(Names(root), expected);
  for (size_t k = 0; k < root.size(); ++k) {
    EXPECT_EQ(root[k].Left, 0) << k;
    EXPECT_EQ(root[k].Right, k + 1 < root.size() ? uint16_t(root[k + 1].Offset / 4) : 0) << k;
    EXPECT_EQ(root[k].SectorIn, 34 + k) << "data in name order";
  }
  std::vector<TFixtureEntry> entries;
  for (size_t k = 0; k < expected.size(); ++k)
    entries.push_back({*Utf8ToCp1252(expected[k]), uint32_t(34 + k), 1, kFile});
  EXPECT_EQ(FirstDifference(image.TableBytes(33, 2048), ExpectedTable(entries)), -1);
}

TEST(TableTest, CompareNamesFoldsAsciiLettersOnly) {
  struct TOrder {
    const char* Less;
    const char* More;
  };
  for (const auto& [less, more] :
       {TOrder{"a", "B"}, TOrder{"A", "b"}, TOrder{"ab", "abc"}, TOrder{"z", "_"}, TOrder{"Z", "_"}, TOrder{"9", "a"},
        TOrder{"\xC9", "\xE9"}, TOrder{"z", "\x80"}, TOrder{"", "a"}, TOrder{"AA", "A_"}}) {
    EXPECT_TRUE(TAdminZARN::CompareNames(less, more)) << less << " < " << more;
    EXPECT_FALSE(TAdminZARN::CompareNames(more, less)) << more << " < " << less;
  }
  EXPECT_FALSE(TAdminZARN::CompareNames("abc", "ABC"));
  EXPECT_FALSE(TAdminZARN::CompareNames("ABC", "abc"));
}

std::string LongName(char first, size_t length) { return first + std::string(length - 1, 'x'); }

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  while (n-- > 0) out += s;
  return out;
}

struct TSizeCase {
  const char* Name;
  std::vector<std::string> Names;
  int64_t Size;
};

void PrintTo(const TSizeCase& c, std::ostream* os) { *os << c.Name; }

std::vector<std::string> Numbered(int count, int width) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    out.push_back(std::string(size_t(width) - n.size(), '0') + n);
  }
  return out;
}

std::vector<std::string> SevenLongAnd(const std::string& last) {
  std::vector<std::string> out;
  for (char c = 'A'; c < 'H'; ++c) out.push_back(LongName(c, 242));
  out.push_back(last);
  return out;
}

class DirectorySizeTest : public ::testing::TestWithParam<TSizeCase> {};

TEST_P(DirectorySizeTest, WholeSectorsOfPlacedEntries) {
  TFileManager m;
  for (const auto& name : GetParam().Names) m.AddNewFolder(name);
  ASSERT_EQ(m.Root()->RealCount(), int(GetParam().Names.size()));
  EXPECT_EQ(TAdminZARN::DirectorySize(m.Root()), GetParam().Size);
}

// Names of 242 bytes make entries of 256, eight to a sector.
INSTANTIATE_TEST_SUITE_P(Cases, DirectorySizeTest,
                         ::testing::Values(TSizeCase{"Empty", {}, 0}, TSizeCase{"OneShortName", {"a"}, 2048},
                                           TSizeCase{"LastEntryEndsTheSector", SevenLongAnd(LongName('H', 242)), 2048},
                                           TSizeCase{"LastEntryOneByteTooLong", SevenLongAnd(LongName('H', 243)), 4096},
                                           TSizeCase{"CountsWindows1252Bytes", SevenLongAnd(Repeat("é", 242)), 2048},
                                           TSizeCase{"AlignedEntriesFillOneSector", Numbered(102, 3), 2048},
                                           TSizeCase{"AlignmentPushesTheNextIntoASecondSector", Numbered(103, 3),
                                                     4096}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TableTest, GrowsBySectorWhenTheLastEntryDoesNotFit) {
  TSourceTree t;
  const auto rootNames = SevenLongAnd(LongName('H', 243));
  for (size_t i = 0; i < 7; ++i) t.AddFile(rootNames[i], {uint8_t(i)});
  t.NewFolder(rootNames[7]);
  t.Enter(rootNames[7]);
  for (const auto& name : SevenLongAnd(LongName('H', 243))) t.AddFile(name, {1});
  t.Back();
  const PEntry big = t.Entry(rootNames[7]);
  EXPECT_EQ(TAdminZARN::DirectorySize(t.Manager.Root()), 4096);
  EXPECT_EQ(TAdminZARN::DirectorySize(big->Contents), 4096);
  ASSERT_TRUE(WriteImage(t.Manager, t.ImagePath()).Result);
  const TWrittenImage image(t.ImagePath());

  EXPECT_EQ(image.Descriptor().RootSize, 4096u);
  const auto root = image.Root();
  ASSERT_EQ(root.size(), 8u);
  EXPECT_EQ(root[6].Offset, 1536u);
  EXPECT_EQ(root[7].Offset, 2048u);
  EXPECT_EQ(root[6].Right, 512);
  EXPECT_EQ(FirstNot(image.Range(33 * kSector + 1792, 256), 0xFF), -1);
  // Root table 33-34, seven files, then the folder's two sectors.
  EXPECT_EQ(root[7].SectorIn, 42u);
  EXPECT_EQ(root[7].Size, 4096u);
  const auto inner = image.Table(root[7].SectorIn, root[7].Size);
  ASSERT_EQ(inner.size(), 8u);
  EXPECT_EQ(inner[7].Offset, 2048u);
  EXPECT_EQ(inner[6].Right, 512);
  EXPECT_EQ(inner.front().SectorIn, 44u);
  EXPECT_EQ(image.DataSectors(), 52);
}

TEST(TableTest, AttributesSayFolderOrFileAndReadOnly) {
  TSourceTree t;
  t.AddFile("plain", {1});
  const std::string locked = t.MakeHostFile("locked", {2});
  ::chmod(locked.c_str(), 0444);
  ASSERT_TRUE(t.Manager.AddFile(locked));
  t.NewFolder("Empty");
  t.NewFolder("Full");
  t.Enter("Full");
  t.AddFile("x");
  t.Back();
  const std::string hostFolder = t.Work / "Fixed";
  fs::create_directory(hostFolder);
  WriteHostFile(hostFolder + "/y", {3});
  ::chmod(hostFolder.c_str(), 0555);
  ASSERT_TRUE(t.Manager.AddFolder(hostFolder));
  ::chmod(hostFolder.c_str(), 0755);
  ASSERT_TRUE(WriteImage(t.Manager, t.ImagePath()).Result);
  const TWrittenImage image(t.ImagePath());
  EXPECT_EQ(image.Find("plain").Attributes, 0x20);
  EXPECT_EQ(image.Find("locked").Attributes, 0x21);
  EXPECT_EQ(image.Find("Full").Attributes, 0x10);
  EXPECT_EQ(image.Find("Fixed").Attributes, 0x11);
  EXPECT_EQ(image.Find("Fixed/y").Attributes, 0x20);
  const auto empty = image.Find("Empty");
  EXPECT_EQ(empty.Attributes, 0x10);
  EXPECT_EQ(empty.SectorIn, 0u);
  EXPECT_EQ(empty.Size, 0u);
}

// --- What a run reports ---

TEST(WriterMessagesTest, MilestonesAndOneProgressPerFile) {
  TSourceTree t;
  t.AddFile("x", {1});
  t.NewFolder("A");
  t.Enter("A");
  t.AddFile("y");
  t.NewFolder("Inner");
  t.Enter("Inner");
  t.AddFile("é z", {2});
  t.Manager.Restart();
  t.NewFolder("Empty");
  const auto run = WriteImage(t.Manager, t.ImagePath());
  ASSERT_TRUE(run.Result);
  // One "generating tree" per folder that gets a table: root, A, Inner.
  EXPECT_EQ(run.Messages, (std::vector<std::string>{"65245", "65246", "65247", "65242", "65242", "65242", "65216"}));
  EXPECT_EQ(run.Progress, (std::vector<std::string>{"65243x", "65243y", "65243é z"}));
}

}  // namespace
}  // namespace zarn

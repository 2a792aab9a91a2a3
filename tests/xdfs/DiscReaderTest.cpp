// The disc reader over a fake drive that serves sectors of an image file
// placed at a chosen LBA, and records every read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "support/Fixtures.h"
#include "support/TreeImage.h"
#include "xdfs/DiscReader.h"
#include "xdfs/Extraction.h"

namespace zarn {
namespace {

using namespace zarn::test;

// A disc whose LBA `offset` holds byte 0 of the image file.
class TFakeDrive : public TSectorReader {
 public:
  TFakeDrive(const std::string& path, int64_t offset) : Path(path), Offset(offset) {}

  bool ReadSectors(int64_t lba, int64_t count, void* buffer) override {
    Reads.push_back({lba, count});
    for (int64_t s = lba; s < lba + count; ++s)
      if (FailingLbas.count(s)) return false;
    for (int64_t s = lba; s < lba + count; ++s)
      if (FailingOnce.erase(s)) return false;
    if (lba < Offset) {
      if (Front == 0) return false;
      std::fill_n(static_cast<char*>(buffer), count * kSector, char(Front));
      return true;
    }
    std::ifstream in(Path, std::ios::binary);
    in.seekg((lba - Offset) * kSector);
    std::vector<char> bytes(size_t(count * kSector), 0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    if (in.gcount() == 0) return false;  // beyond the end of the disc
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(buffer));
    return true;
  }

  std::string Path;
  int64_t Offset;
  std::vector<std::pair<int64_t, int64_t>> Reads;
  std::set<int64_t> FailingLbas;
  std::set<int64_t> FailingOnce;  // a transient fault: the first read covering it fails
  uint8_t Front = 0;              // not 0: the bytes of every sector in front of the image
};

// Sector 32 of the image then lies at LBA 198176: 198144 + 32. DiscBaseSector is the LBA of that
// sector, so it is 198176 here and 32 when the image starts at LBA 0.
constexpr int64_t kConsoleOffset = 198176 - 32;

class DiscReaderTest : public ::testing::Test {
 protected:
  // Leaves the image in Dir, where the drive opens it by path on each read. A second call in the
  // same test replaces the first image.
  std::string MakeImage(const std::vector<TTreeNode>& root) {
    TImageFile image(Dir / "disc.iso");
    TTreeWriter(image).Write(root);
    return image.Path;
  }
  TTempDir Dir;
};

TEST_F(DiscReaderTest, FindsTheVolumeInEitherLayout) {
  const std::string path = MakeImage({File("a.bin", Pattern(100)), Folder("f", {File("b", Pattern(5))})});
  // With offset 0 the first probe at LBA 198176 lies far beyond this small image and fails, so the
  // volume has to be found by going on to LBA 32.
  for (const auto& [offset, base] : {std::pair{kConsoleOffset, int64_t(198176)}, std::pair{int64_t(0), int64_t(32)}}) {
    SCOPED_TRACE(base);
    TFakeDrive drive(path, offset);
    TLoadedImage image;
    ASSERT_TRUE(OpenDisc(drive, image));
    EXPECT_EQ(image.DiscBaseSector, base);
    EXPECT_EQ(EntryPaths(image), (std::vector<std::string>{"/a.bin", "/f", "/f/b"}));
    EXPECT_EQ(drive.Reads.front(), (std::pair<int64_t, int64_t>{198176, 1}));  // the console's layout first
  }
}

TEST_F(DiscReaderTest, AForeignDiscLeavesTheTreeAsItWas) {
  TImageFile blank(Dir / "blank.iso");
  // 1 MiB is 512 sectors, so LBA 32 can be read and the refusal has to come from what it holds,
  // not from a read error.
  blank.SetLength(1 << 20);
  TFakeDrive drive(blank.Path, 0);
  TLoadedImage image;
  // Stands in for a tree loaded earlier; three entries make it possible to tell an untouched tree
  // from a cleared one.
  image.EntriesCreated = true;
  image.Entries.resize(3);
  image.FileCount = 3;
  EXPECT_FALSE(OpenDisc(drive, image));
  EXPECT_EQ(image.Entries.size(), 3u);
  EXPECT_EQ(image.FileCount, 3);
}

TEST_F(DiscReaderTest, ReadsATableOfMoreThan32SectorsInPieces) {
  std::vector<TTreeNode> many;
  // An entry takes 14 bytes plus its name, rounded up to a multiple of 4, which is at least 40
  // bytes here. 3000 of them need more than 58 sectors, so one read of 32 cannot hold the table.
  for (int i = 0; i < 3000; ++i) many.push_back(File("file-with-a-longer-name-" + std::to_string(i), Pattern(1)));
  TFakeDrive drive(MakeImage({Folder("big", many)}), 0);
  TLoadedImage image;
  ASSERT_TRUE(OpenDisc(drive, image));
  EXPECT_EQ(image.FileCount, 3000);
  for (const auto& [lba, count] : drive.Reads) EXPECT_LE(count, 32) << lba;
}

TEST_F(DiscReaderTest, CopiesFilesIn16SectorReadsAndExactlyTheirSize) {
  struct TCase {
    int64_t Size;
    std::vector<int64_t> ReadCounts;
  };
  const TCase cases[] = {{0, {}}, {32767, {16}}, {32768, {16}}, {32769, {16, 1}}, {100000, {16, 16, 16, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Size);
    const auto data = Pattern(size_t(c.Size), uint8_t(c.Size));
    TFakeDrive drive(MakeImage({File("f", data)}), kConsoleOffset);
    TLoadedImage image;
    ASSERT_TRUE(OpenDisc(drive, image));
    drive.Reads.clear();
    const TImageEntry& f = image.Entries[0];
    EXPECT_TRUE(ExtractDiscFile(drive, image.DiscBaseSector, f.Size, f.SectorIn, Dir / "out"));
    EXPECT_EQ(ReadWholeFile(Dir / "out"), data);
    std::vector<int64_t> counts;
    for (const auto& [lba, count] : drive.Reads) counts.push_back(count);
    EXPECT_EQ(counts, c.ReadCounts);
    if (!drive.Reads.empty()) {
      EXPECT_EQ(drive.Reads.front().first, f.SectorIn + kConsoleOffset);
    }
  }
}

// `data` with the sectors `zeroed` (numbered from the file's first) as zeros.
std::vector<uint8_t> WithZeroedSectors(std::vector<uint8_t> data, const std::vector<int64_t>& zeroed) {
  for (int64_t k : zeroed)
    std::fill(data.begin() + k * 2048, data.begin() + std::min<int64_t>((k + 1) * 2048, int64_t(data.size())), 0);
  return data;
}

// A sector field of 2^31 or more reads as negative: on a disc in the
// console's layout it points in front of the volume, into the video
// partition, which is no file's data. The drive is not asked for it.
TEST_F(DiscReaderTest, AFileWhoseSectorLiesInFrontOfTheVolumeIsNotReadFromThere) {
  {
    TImageFile file(Dir / "disc.iso");
    file.WriteRootTable({{"a.bin", 0xFFFFFF00u, 4096}});
  }
  TFakeDrive drive(Dir / "disc.iso", kConsoleOffset);
  drive.Front = 0x5A;
  TLoadedImage image;
  ASSERT_TRUE(OpenDisc(drive, image));
  ASSERT_EQ(image.Entries.size(), 1u);
  const TImageEntry& f = image.Entries[0];
  ASSERT_LT(f.SectorIn, 0);
  drive.Reads.clear();
  EXPECT_FALSE(ExtractDiscFile(drive, image.DiscBaseSector, f.Size, f.SectorIn, Dir / "out"));
  EXPECT_TRUE(ReadWholeFile(Dir / "out").empty());
  TDiscVolumeSource source(drive, image.DiscBaseSector);
  std::vector<uint8_t> buffer(4096, 0);
  EXPECT_EQ(source.ReadFileData(f.SectorIn, 0, 4096, buffer.data()), -1);
  EXPECT_TRUE(drive.Reads.empty());
}

TEST_F(DiscReaderTest, AReadErrorKeepsWhatWasReadAndExtractionGoesOn) {
  const auto big = Pattern(100000, 3);
  TFakeDrive drive(MakeImage({File("a", big), File("b", Pattern(10, 9))}), 0);
  TLoadedImage image;
  ASSERT_TRUE(OpenDisc(drive, image));
  const int64_t first = image.Entries[0].SectorIn;
  drive.FailingLbas.insert(first + 16);  // the second chunk of "a"
  std::vector<std::vector<int64_t>> named;
  TDiscVolumeSource source(drive, image.DiscBaseSector,
                           [&](const std::vector<int64_t>& unreadable) { named.push_back(unreadable); });
  std::filesystem::create_directory(Dir.Path / "out");
  const TExtractReport report = ExtractTree(source, image, Dir / "out", 0);
  EXPECT_EQ(named, (std::vector<std::vector<int64_t>>{{first + 16}}));
  EXPECT_EQ(report.IncompleteFiles, (std::vector<std::string>{Dir / "out/a"}));
  EXPECT_EQ(ReadWholeFile(Dir / "out/a"), WithZeroedSectors(big, {16}));
  EXPECT_EQ(ReadWholeFile(Dir / "out/b"), Pattern(10, 9));
}

// One bad sector fails its 16-sector read; read again sector by sector,
// only the sectors that cannot be read are missing (zeros in their place,
// named), and a fault that wears off loses nothing.
TEST_F(DiscReaderTest, AFailedChunkIsReadAgainSectorBySector) {
  const auto big = Pattern(100000, 3);  // 49 sectors, the last one partly
  struct {
    const char* Name;
    std::vector<int64_t> Failing;  // sectors of "a"
    bool Once;
    std::vector<int64_t> Missing;
  } const cases[] = {{"BadSectorInsideTheChunk", {20}, false, {20}},
                     {"TransientFault", {20}, true, {}},
                     {"BadFirstSector", {16}, false, {16}},
                     {"TwoInOneChunkAndTheLastPartSector", {17, 30, 48}, false, {17, 30, 48}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeDrive drive(MakeImage({File("a", big)}), 0);
    TLoadedImage image;
    ASSERT_TRUE(OpenDisc(drive, image));
    const int64_t first = image.Entries[0].SectorIn;
    for (int64_t k : c.Failing) (c.Once ? drive.FailingOnce : drive.FailingLbas).insert(first + k);
    std::vector<std::vector<int64_t>> named;
    const bool whole =
        ExtractDiscFile(drive, image.DiscBaseSector, image.Entries[0].Size, image.Entries[0].SectorIn, Dir / "out",
                        [&](const std::vector<int64_t>& unreadable) { named.push_back(unreadable); });
    EXPECT_EQ(whole, c.Missing.empty());
    std::vector<int64_t> lbas;
    for (int64_t k : c.Missing) lbas.push_back(first + k);
    EXPECT_EQ(named, c.Missing.empty() ? std::vector<std::vector<int64_t>>{} : std::vector<std::vector<int64_t>>{lbas});
    EXPECT_EQ(ReadWholeFile(Dir / "out"), WithZeroedSectors(big, c.Missing));
  }
}

TEST_F(DiscReaderTest, AFailedTableReadListsTheFolderEmpty) {
  TFakeDrive drive(MakeImage({Folder("f", {File("x", Pattern(3))}), File("y", Pattern(2))}), 0);
  TLoadedImage image;
  ASSERT_TRUE(OpenDisc(drive, image));
  const int64_t folderTable = image.Entries[0].SectorIn;
  drive.FailingLbas.insert(folderTable);
  // Opening again replaces the tree from the first load. That first load was needed to learn where
  // the folder's table lies.
  ASSERT_TRUE(OpenDisc(drive, image));
  EXPECT_EQ(EntryPaths(image), (std::vector<std::string>{"/f", "/y"}));
}

// The folders whose table could not be read are recorded, so that what
// copies or lists the tree can name them instead of passing them off as
// empty.
TEST_F(DiscReaderTest, FoldersWhoseTableCannotBeReadAreRecordedAndNamedByExtraction) {
  TFakeDrive drive(MakeImage({Folder("f", {Folder("g", {File("x", Pattern(3))}), File("z", Pattern(4))}),
                              Folder("h", {File("w", Pattern(5))}), File("y", Pattern(2))}),
                   0);
  TLoadedImage image;
  ASSERT_TRUE(OpenDisc(drive, image));
  EXPECT_TRUE(image.UnreadableFolders.empty());
  const auto paths = EntryPaths(image);
  auto tableOf = [&](const std::string& path) {
    return image.Entries[size_t(std::find(paths.begin(), paths.end(), path) - paths.begin())].SectorIn;
  };
  // Both lookups have to come before the disc is opened again: `paths` and `image.Entries` match
  // by position only while they stem from the same load.
  drive.FailingLbas = {tableOf("/f/g"), tableOf("/h")};
  ASSERT_TRUE(OpenDisc(drive, image));
  EXPECT_EQ(UnreadableFolderPaths(image), (std::vector<std::string>{"/f/g", "/h"}));

  std::filesystem::create_directory(Dir.Path / "out");
  TDiscVolumeSource source(drive, image.DiscBaseSector);
  const TExtractReport all = ExtractTree(source, image, Dir / "out", 0);
  EXPECT_EQ(all.UnreadableFolders, (std::vector<std::string>{Dir / "out/f/g", Dir / "out/h"}));
  EXPECT_TRUE(std::filesystem::is_directory(Dir.Path / "out/f/g"));
  EXPECT_EQ(ReadWholeFile(Dir / "out/f/z"), Pattern(4));
  // A folder extracted on its own is named as the destination it fills.
  const auto now = EntryPaths(image);
  // The second load no longer lists what is inside "/f/g" and "/h", so positions have moved and
  // the fresh path list has to be searched.
  const int32_t h = image.Entries[size_t(std::find(now.begin(), now.end(), "/h") - now.begin())].NodeId;
  std::filesystem::create_directory(Dir.Path / "h-only");
  EXPECT_EQ(ExtractTree(source, image, Dir / "h-only", h).UnreadableFolders,
            (std::vector<std::string>{Dir / "h-only"}));
}

TEST_F(DiscReaderTest, AnUnreadableRootTableLeavesAnEmptyTreeThatSaysSo) {
  TFakeDrive drive(MakeImage({File("y", Pattern(2))}), 0);
  TLoadedImage image;
  ASSERT_TRUE(OpenDisc(drive, image));
  drive.FailingLbas = {33};  // the root table, where TTreeWriter puts it
  // Opening still succeeds because the descriptor can be read; the lost root table is reported
  // under the path "/" instead.
  ASSERT_TRUE(OpenDisc(drive, image));
  EXPECT_TRUE(image.Entries.empty());
  EXPECT_EQ(UnreadableFolderPaths(image), std::vector<std::string>{"/"});
}

}  // namespace
}  // namespace zarn

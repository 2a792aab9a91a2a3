// Reading a game disc end to end through the drive layer: the disc reader
// over TCDROMSectorReader, TCDROM and a simulated drive holding the disc,
// so that every sector arrives as a READ(12) the drive answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "drive/CDROM.h"
#include "drive/DiscSource.h"
#include "drive/DriveMessages.h"
#include "drive/SimulatedDrive.h"
#include "support/Fixtures.h"
#include "support/TreeImage.h"
#include "xdfs/DiscReader.h"
#include "xdfs/Extraction.h"
#include "xdfs/ImageReader.h"

namespace zarn {

// One box the drive layer showed.
struct TShownMessage {
  std::string Text;
  std::string Caption;
  TDriveMessageIcon Icon = TDriveMessageIcon::None;
  bool operator==(const TShownMessage&) const = default;
};
void PrintTo(const TShownMessage& m, std::ostream* os) {
  *os << "{\"" << m.Text << "\", \"" << m.Caption << "\", icon " << int(m.Icon) << "}";
}

namespace {

namespace fs = std::filesystem;
using namespace zarn::test;

constexpr uint8_t kRead12 = 0xA8;
constexpr TDeviceAddress kRomAddress{7, 0, 0};
constexpr TSimulatedDrive::TSense kMediumError{3, 0x11, 0x00};

// The two places a volume lies: LBA of its sector 0, and of its descriptor.
struct TLayout {
  const char* Name;
  int64_t VolumeStart;
  int64_t Descriptor;
};
constexpr TLayout kImageLayout{"DescriptorAt32", 0, 32};
constexpr TLayout kConsoleLayout{"DescriptorAt198176", 198176 - 32, 198176};

// Writes the volume of `root` into a new sparse disc file so that its sector
// 0 lies at `volumeStart`; the disc ends where the volume's last data ends.
std::string WriteDisc(const TTempDir& dir, const std::string& name, const std::vector<TTreeNode>& root,
                      int64_t volumeStart) {
  const std::string volume = dir / (name + ".volume");
  {
    TImageFile image(volume);
    TTreeWriter(image).Write(root);
  }
  const std::string disc = dir / name;
  {
    TImageFile placed(disc);
    placed.WriteAt(volumeStart * kSector, ReadWholeFile(volume));
  }
  fs::remove(volume);
  return disc;
}

struct TRead {
  uint32_t Lba = 0;
  uint32_t Count = 0;
  bool operator==(const TRead&) const = default;
};
void PrintTo(const TRead& r, std::ostream* os) { *os << "READ(12) " << r.Lba << "+" << r.Count; }

// The READ(12) commands the drive received from command `from` on; each
// must ask for exactly its sectors' bytes.
std::vector<TRead> Reads(const TSimulatedDrive& drive, size_t from = 0) {
  std::vector<TRead> out;
  const auto received = drive.Received();
  for (size_t i = from; i < received.size(); ++i) {
    const auto& c = received[i];
    if (c.Cdb.empty() || c.Cdb[0] != kRead12) continue;
    EXPECT_EQ(c.Cdb.size(), 12u);
    auto be32 = [&](size_t at) {
      return uint32_t(c.Cdb[at]) << 24 | c.Cdb[at + 1] << 16 | c.Cdb[at + 2] << 8 | c.Cdb[at + 3];
    };
    const TRead read{be32(2), be32(6)};
    EXPECT_EQ(c.Length, read.Count * 2048u) << testing::PrintToString(read);
    EXPECT_EQ(c.Direction, TDataDirection::In) << testing::PrintToString(read);
    out.push_back(read);
  }
  return out;
}

// Host paths below `folder` that the tree must give, relative, and the
// bytes of each file.
void ExpectedTree(const std::vector<TTreeNode>& nodes, const std::string& prefix, std::set<std::string>& paths,
                  std::vector<std::pair<std::string, const std::vector<uint8_t>*>>& files) {
  for (const auto& n : nodes) {
    const std::string path = prefix + n.Name;
    paths.insert(path);
    if (n.Folder)
      ExpectedTree(n.Children, path + "/", paths, files);
    else
      files.emplace_back(path, &n.Data);
  }
}

std::set<std::string> Listing(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out.insert(fs::relative(e.path(), root).generic_string());
  return out;
}

// `folder` holds the tree and nothing else, every file byte for byte.
void ExpectExtracted(const std::vector<TTreeNode>& root, const fs::path& folder) {
  std::set<std::string> paths;
  std::vector<std::pair<std::string, const std::vector<uint8_t>*>> files;
  ExpectedTree(root, "", paths, files);
  EXPECT_EQ(Listing(folder), paths);
  for (const auto& [path, data] : files) {
    if (fs::is_regular_file(folder / path)) {
      EXPECT_TRUE(ReadWholeFile(folder / path) == *data) << path;
    }
  }
}

// A drive at 7:0:0 reached through the drive component as the program
// reaches it.
struct TDriveRig {
  explicit TDriveRig(bool errorEnable) : ErrorEnable(errorEnable) {}

  // Puts a drive of `kind` holding `path` in place of any before.
  TSimulatedDrive& Insert(const std::string& path, TSimulatedDriveKind kind = TSimulatedDriveKind::Rom) {
    Reader.reset();
    CDROM.reset();
    auto drive = std::make_unique<TSimulatedDrive>(kind, path);
    Drive = drive.get();
    std::vector<std::unique_ptr<TScsiTransport>> transports;
    transports.push_back(std::move(drive));
    CDROM = std::make_unique<TCDROM>(std::move(transports));
    CDROM->ErrorEnable = ErrorEnable;
    Reader = std::make_unique<TCDROMSectorReader>(*CDROM, kRomAddress);
    return *Drive;
  }

  bool ErrorEnable;
  TSimulatedDrive* Drive = nullptr;
  std::unique_ptr<TCDROM> CDROM;
  std::unique_ptr<TCDROMSectorReader> Reader;
};

// The parameter is ErrorEnable: off as built, on as the program configures
// its drive component.
class DiscThroughDrive : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    SetDriveMessageHook([this](const std::string& text, const std::string& caption, TDriveMessageIcon icon) {
      Messages.push_back({text, caption, icon});
    });
  }
  void TearDown() override { SetDriveMessageHook({}); }

  TSimulatedDrive& Insert(const std::string& path, TSimulatedDriveKind kind = TSimulatedDriveKind::Rom) {
    TSimulatedDrive& drive = Rig.Insert(path, kind);
    Reader = Rig.Reader.get();
    return drive;
  }
  TSimulatedDrive& InsertDisc(const std::vector<TTreeNode>& root, const TLayout& layout = kImageLayout) {
    return Insert(WriteDisc(Dir, "disc.iso", root, layout.VolumeStart));
  }

  // The whole loaded tree into a new folder "out".
  TExtractReport ExtractAll() {
    fs::create_directory(Dir.Path / "out");
    TDiscVolumeSource source(*Reader, LoadedImage.DiscBaseSector, ReadErrorHandler(*Reader));
    return ExtractTree(source, LoadedImage, Dir / "out", 0);
  }

  // What the disc showed, as a window or a terminal run holds it.
  TLoadedImage LoadedImage;
  TTempDir Dir;
  TDriveRig Rig{GetParam()};
  TCDROMSectorReader* Reader = nullptr;
  std::vector<TShownMessage> Messages;
};

// ---------------------------------------------------------------------------
// Finding the volume and reading the tree

std::vector<TTreeNode> GameTree() {
  return {
      File("default.xbe", Pattern(70000, 1)),
      Folder("media", {File("intro.vid", Pattern(4097, 2)), Folder("empty")}),
      File("zero"),
      // Nothing but empty files: its table is the disc's last sector, which
      // only a capacity counting that sector lets the reader reach.
      Folder("last", {File("e1"), File("e2")}),
  };
}
const std::vector<std::string> kGamePaths = {"/default.xbe", "/media", "/media/intro.vid", "/media/empty",
                                             "/zero",        "/last",  "/last/e1",         "/last/e2"};

TEST_P(DiscThroughDrive, FindsTheVolumeInEitherLayoutAndExtractsEveryFile) {
  for (const TLayout& layout : {kConsoleLayout, kImageLayout}) {
    SCOPED_TRACE(layout.Name);
    LoadedImage = TLoadedImage{};
    InsertDisc(GameTree(), layout);
    ASSERT_TRUE(OpenDisc(*Reader, LoadedImage));
    EXPECT_EQ(LoadedImage.DiscBaseSector, layout.Descriptor);
    EXPECT_EQ(EntryPaths(LoadedImage), kGamePaths);
    EXPECT_EQ(LoadedImage.FileCount, 5);
    EXPECT_EQ(LoadedImage.FolderCount, 3);

    const TExtractReport report = ExtractAll();
    EXPECT_TRUE(report.IncompleteFiles.empty());
    EXPECT_TRUE(report.SkippedEntries.empty());
    ExpectExtracted(GameTree(), Dir.Path / "out");
    EXPECT_TRUE(Messages.empty());
    fs::remove_all(Dir.Path / "out");
  }
}

TEST_P(DiscThroughDrive, ReadsATableOfMoreThan32SectorsIn32SectorPieces) {
  std::vector<TTreeNode> many;
  for (int i = 0; i < 3000; ++i) many.push_back(File("an-entry-with-a-longer-name-" + std::to_string(10000 + i)));
  const std::vector<TTreeNode> root = {File("first", Pattern(10, 5)), Folder("many", many)};
  const TSimulatedDrive& drive = InsertDisc(root, kConsoleLayout);
  ASSERT_TRUE(OpenDisc(*Reader, LoadedImage));

  ASSERT_EQ(LoadedImage.Entries.size(), 3002u);
  const TImageEntry& folder = LoadedImage.Entries[1];
  ASSERT_GT(folder.Size, 32 * kSector) << "the fixture's table is too small";
  EXPECT_EQ(LoadedImage.FileCount, 3001);
  const auto paths = EntryPaths(LoadedImage);
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), 3002u);
  EXPECT_EQ(paths.back(), "/many/an-entry-with-a-longer-name-12999");

  // The folder's table, read whole and no read larger than 32 sectors.
  const uint32_t start = uint32_t(kConsoleLayout.VolumeStart + folder.SectorIn);
  const uint32_t sectors = uint32_t((folder.Size + kSector - 1) / kSector);
  std::vector<TRead> expected;
  for (uint32_t done = 0; done < sectors; done += 32) expected.push_back({start + done, std::min(32u, sectors - done)});
  std::vector<TRead> ofTable;
  for (const TRead& r : Reads(drive)) {
    EXPECT_LE(r.Count, 32u) << testing::PrintToString(r);
    if (r.Lba >= start && r.Lba < start + sectors) ofTable.push_back(r);
  }
  EXPECT_EQ(ofTable, expected);
}

// A table claiming more bytes than the disc holds: what the disc has is
// read, and no read runs past its last sector.
TEST_P(DiscThroughDrive, ATableLongerThanTheDiscIsReadUpToTheDiscsEnd) {
  TTable root;
  root.Add({"a", 0, 0});
  root.Add({"b", 0, 0});
  TImageFile disc(Dir / "disc.iso");
  disc.WriteDescriptor(33, 1 << 20);
  disc.WriteTable(33, root);
  const TSimulatedDrive& drive = Insert(disc.Path);
  ASSERT_TRUE(OpenDisc(*Reader, LoadedImage));
  EXPECT_EQ(EntryPaths(LoadedImage), (std::vector<std::string>{"/a", "/b"}));
  for (const TRead& r : Reads(drive)) {
    if (r.Lba < 198176) {
      EXPECT_LE(r.Lba + r.Count, 34u) << testing::PrintToString(r);
    }
  }
}

// ---------------------------------------------------------------------------
// File data

struct TSizeCase {
  int64_t Size;
  std::vector<uint32_t> ReadCounts;  // sectors of each READ(12), in order
};

TEST_P(DiscThroughDrive, CopiesFileDataIn16SectorReadsAndOneForTheRest) {
  const TSizeCase cases[] = {
      {0, {}}, {32767, {16}}, {32768, {16}}, {32769, {16, 1}}, {100000, {16, 16, 16, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Size);
    const auto data = Pattern(size_t(c.Size), uint8_t(c.Size));
    const TSimulatedDrive& drive = InsertDisc({File("f", data), File("after", Pattern(3, 4))}, kConsoleLayout);
    ASSERT_TRUE(OpenDisc(*Reader, LoadedImage));
    const TImageEntry& f = LoadedImage.Entries[0];
    const size_t before = drive.Received().size();
    EXPECT_TRUE(
        ExtractDiscFile(*Reader, LoadedImage.DiscBaseSector, f.Size, f.SectorIn, Dir / "f", ReadErrorHandler(*Reader)));
    EXPECT_TRUE(ReadWholeFile(Dir / "f") == data);

    std::vector<TRead> expected;
    uint32_t lba = uint32_t(kConsoleLayout.VolumeStart + f.SectorIn);
    for (const uint32_t count : c.ReadCounts) {
      expected.push_back({lba, count});
      lba += count;
    }
    EXPECT_EQ(Reads(drive, before), expected);
    EXPECT_TRUE(Messages.empty());
  }
}

TEST_P(DiscThroughDrive, AnUnreadableSectorMidFileIsNamedAndOnlyItIsMissing) {
  const auto big = Pattern(100000, 3);
  const std::vector<TTreeNode> root = {
      Folder("d", {File("a", big), File("b", Pattern(5000, 4))}),
      File("c", Pattern(10, 5)),
  };
  TSimulatedDrive& drive = InsertDisc(root, kConsoleLayout);
  ASSERT_TRUE(OpenDisc(*Reader, LoadedImage));
  const TImageEntry& a = LoadedImage.Entries[1];
  ASSERT_EQ(EntryPaths(LoadedImage)[1], "/d/a");
  // A sector inside the second 16-sector read of "a" that never reads.
  const uint32_t aStart = uint32_t(kConsoleLayout.VolumeStart + a.SectorIn);
  drive.FailAtLba(aStart + 19, kMediumError, TSimulatedDrive::kAlways);
  const size_t before = drive.Received().size();

  const TExtractReport report = ExtractAll();

  // The bad sector is named; "a" is listed as incomplete.
  EXPECT_EQ(
      Messages,
      (std::vector<TShownMessage>{{"Error de lectura.\nSectors that could not be read:\n" + std::to_string(aStart + 19),
                                   "Error", TDriveMessageIcon::Error}}));
  EXPECT_EQ(report.IncompleteFiles, (std::vector<std::string>{Dir / "out/d/a"}));
  // Every sector but the bad one is kept; it is zeros.
  auto expected = big;
  std::fill_n(expected.begin() + 19 * kSector, kSector, 0);
  EXPECT_TRUE(ReadWholeFile(Dir / "out/d/a") == expected);
  EXPECT_TRUE(ReadWholeFile(Dir / "out/d/b") == Pattern(5000, 4));
  EXPECT_TRUE(ReadWholeFile(Dir / "out/c") == Pattern(10, 5));
  // The failed chunk is read again sector by sector, then the rest of "a".
  const auto reads = Reads(drive, before);
  ASSERT_GE(reads.size(), 20u);
  EXPECT_EQ(reads[0], (TRead{aStart, 16}));
  EXPECT_EQ(reads[1], (TRead{aStart + 16, 16}));
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(reads[2 + i], (TRead{aStart + 16 + i, 1}));
  EXPECT_EQ(reads[18], (TRead{aStart + 32, 16}));
  EXPECT_EQ(reads[19], (TRead{aStart + 48, 1}));
  for (size_t i = 20; i < reads.size(); ++i) EXPECT_GE(reads[i].Lba, aStart + 49) << testing::PrintToString(reads[i]);
}

// The sectors named: runs of neighbours as first-last, a long list cut short.
TEST_P(DiscThroughDrive, UnreadableSectorsAreNamedInRuns) {
  InsertDisc({File("a", Pattern(10))});
  std::vector<int64_t> many;
  for (int64_t i = 0; i < 30; ++i) many.push_back(1000 + 10 * i);
  const struct {
    std::vector<int64_t> Sectors;
    std::string Named;
  } cases[] = {{{7}, "7"},
               {{5, 6, 7, 9, 11, 12}, "5-7, 9, 11-12"},
               {many,
                "1000, 1010, 1020, 1030, 1040, 1050, 1060, 1070, 1080, 1090, 1100, 1110, 1120, 1130, 1140, "
                "1150, 1160, 1170, 1180, 1190, ..."}};
  for (const auto& c : cases) {
    Messages.clear();
    ShowReadError(*Reader, c.Sectors);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "Error de lectura.\nSectors that could not be read:\n" + c.Named);
  }
}

// ---------------------------------------------------------------------------
// Discs that carry no XDFS volume

struct TForeignCase {
  const char* Name;
  // Puts the disc in the drive.
  std::function<void(TDriveRig&, const TTempDir&)> Setup;
};

std::string RomImage(const TTempDir& dir, const std::vector<uint8_t>& bytes, int64_t length) {
  TImageFile image(dir / "foreign.iso");
  if (!bytes.empty()) image.WriteAt(0, bytes);
  image.SetLength(length);
  return image.Path;
}

const TForeignCase kForeignCases[] = {
    {"NoMedium",
     [](TDriveRig& rig, const TTempDir& dir) {
       TSimulatedDrive& drive = rig.Insert(WriteDisc(dir, "disc.iso", GameTree(), 0));
       drive.SetNoMedium(true);
     }},
    {"BlankRecordableDisc",
     [](TDriveRig& rig, const TTempDir& dir) { rig.Insert(dir / "burned.iso", TSimulatedDriveKind::Burner); }},
    {"ZerosPastBothDescriptors",
     [](TDriveRig& rig, const TTempDir& dir) { rig.Insert(RomImage(dir, {}, 200000 * kSector)); }},
    {"OtherData",
     [](TDriveRig& rig, const TTempDir& dir) { rig.Insert(RomImage(dir, Pattern(400 * kSector, 9), 400 * kSector)); }},
    {"EndsBeforeTheDescriptor",
     [](TDriveRig& rig, const TTempDir& dir) { rig.Insert(RomImage(dir, Pattern(16 * kSector, 9), 16 * kSector)); }},
};

// A tree loaded before, from another disc.
void LoadAnotherDisc(const TTempDir& dir, TLoadedImage& image) {
  const std::string path =
      WriteDisc(dir, "previous.iso", {File("kept", Pattern(9)), Folder("f", {File("g")})}, kConsoleLayout.VolumeStart);
  TDriveRig rig(false);
  rig.Insert(path);
  ASSERT_TRUE(OpenDisc(*rig.Reader, image));
}

TEST_P(DiscThroughDrive, ADiscWithoutAnXdfsVolumeIsRefusedAndTheLoadedTreeStays) {
  for (const auto& c : kForeignCases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    LoadedImage = TLoadedImage{};
    LoadAnotherDisc(dir, LoadedImage);
    const auto paths = EntryPaths(LoadedImage);
    const TLoadedImage before = LoadedImage;
    TDriveRig rig(GetParam());
    c.Setup(rig, dir);
    EXPECT_FALSE(OpenDisc(*rig.Reader, LoadedImage));
    EXPECT_EQ(EntryPaths(LoadedImage), paths);
    EXPECT_TRUE(LoadedImage.EntriesCreated);
    EXPECT_EQ(LoadedImage.FileCount, before.FileCount);
    EXPECT_EQ(LoadedImage.FolderCount, before.FolderCount);
    EXPECT_EQ(LoadedImage.TotalSize, before.TotalSize);
    // Probing shows nothing; what to say is the caller's.
    EXPECT_TRUE(Messages.empty());
  }
}

// Found: with ErrorEnable on, as the program sets it, the failed READ(12)
// to an address without a drive is followed by an abort that cannot
// succeed there, and "Error al ejecutar el comando "ServiceAbort"" raises
// out of ReadSectors instead of the read failing; zarn --extract-disc then
// shows that text instead of "The CD/DVD is not an XBOX CD/DVD.".
TEST_P(DiscThroughDrive, AnAddressWithoutADriveHoldsNoVolume) {
  InsertDisc(GameTree());
  TCDROMSectorReader elsewhere(*Rig.CDROM, TDeviceAddress{7, 3, 0});
  try {
    EXPECT_FALSE(OpenDisc(elsewhere, LoadedImage));
  } catch (const std::exception& e) {
    ADD_FAILURE() << "OpenDisc raised: " << e.what();
  }
  EXPECT_FALSE(LoadedImage.EntriesCreated);
}

// Found: a failed OpenDisc leaves DiscBaseSector at 32, the last place it
// looked, while the entries still describe the disc found at 198176; that
// tree then reads from the wrong sectors.
TEST_P(DiscThroughDrive, ADiscWithoutAnXdfsVolumeLeavesWhereTheLoadedTreeWasFound) {
  LoadAnotherDisc(Dir, LoadedImage);
  ASSERT_EQ(LoadedImage.DiscBaseSector, kConsoleLayout.Descriptor);
  Insert(RomImage(Dir, Pattern(400 * kSector, 9), 400 * kSector));
  EXPECT_FALSE(OpenDisc(*Reader, LoadedImage));
  EXPECT_EQ(LoadedImage.DiscBaseSector, kConsoleLayout.Descriptor);
}

TEST_P(DiscThroughDrive, ADiscInsertedAfterNoMediumIsFound) {
  TSimulatedDrive& drive = InsertDisc(GameTree(), kConsoleLayout);
  drive.SetNoMedium(true);
  EXPECT_FALSE(OpenDisc(*Reader, LoadedImage));
  drive.SetNoMedium(false);
  ASSERT_TRUE(OpenDisc(*Reader, LoadedImage));
  EXPECT_EQ(EntryPaths(LoadedImage), kGamePaths);
}

INSTANTIATE_TEST_SUITE_P(ErrorEnable, DiscThroughDrive, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "AsTheProgramSetsIt" : "Off");
                         });

}  // namespace
}  // namespace zarn

// "Read XDVD" against simulated drives: the disc's tree is shown under
// "XDVD" and extracted from the drive; a disc that is no Xbox disc leaves
// the image that was shown, and what is extracted still comes from it.
#include <QHeaderView>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/WindowTestSupport.h"
#include "drive/SgioTransport.h"

namespace zarn {
namespace {

namespace fs = std::filesystem;
using namespace test;

// a.bin spans two 16-sector reads.
std::vector<TTreeNode> DiscTree(uint8_t seed) {
  return {File("default.xbe", Pattern(40000, seed)), Folder("media", {File("a.bin", Pattern(33000, seed + 1))})};
}

class ReadXdvdTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Out = Dir.Path / "out";
    fs::create_directory(Out);
  }
  void ExtractAll() {
    Dialogs_->FolderAnswers = {QString::fromStdString(Out.string())};
    test::ExtractAll(*Window);
  }
  // The files of DiscTree(seed) are in Out.
  void ExpectExtracted(uint8_t seed) {
    EXPECT_EQ(ReadWholeFile((Out / "default.xbe").string()), Pattern(40000, seed));
    EXPECT_EQ(ReadWholeFile((Out / "media/a.bin").string()), Pattern(33000, seed + 1));
  }
  // A window whose one drive holds DiscTree(seed) in the console's layout,
  // read with Read XDVD; the drive, for faults.
  TSimulatedDrive* ShowConsoleDisc(uint8_t seed) {
    const std::string volume = WriteTreeImage(Dir / "volume.iso", DiscTree(seed));
    TSimulatedDrive* drive = nullptr;
    std::vector<std::unique_ptr<TScsiTransport>> drives;
    drives.push_back(RomDrive(WriteConsoleDisc(volume, Dir / "console.iso"), 0, &drive));
    MakeWindow({"zarn"}, std::move(drives));
    ReadDisc(*Window);
    return drive;
  }
  fs::path Out;
};

struct TLayoutCase {
  const char* Name;
  bool ConsoleLayout;
  int64_t Base;
};

class DiscLayoutTest : public ReadXdvdTest, public ::testing::WithParamInterface<TLayoutCase> {};

TEST_P(DiscLayoutTest, TheDiscIsShownUnderXdvdAndExtractedFromTheDrive) {
  const std::string volume = WriteTreeImage(Dir / "volume.iso", DiscTree(5));
  const std::string disc = GetParam().ConsoleLayout ? WriteConsoleDisc(volume, Dir / "console.iso") : volume;
  const std::string shown = WriteTreeImage(Dir / "shown.iso", {File("before")});
  std::vector<std::unique_ptr<TScsiTransport>> drives;
  drives.push_back(RomDrive(disc));
  MakeWindow({"zarn", "-o", shown}, std::move(drives));
  ReadDisc(*Window);

  EXPECT_TRUE(Dialogs_->Shown.empty()) << MessageTexts().join('\n').toStdString();
  EXPECT_EQ(RootText(), "XDVD");
  EXPECT_EQ(CurrentNodeText(), "XDVD");
  EXPECT_EQ(ListNames(), (QStringList{"default.xbe", "media"}));
  EXPECT_EQ(Window->LoadedImage.SourceKind, sk_Disc);
  EXPECT_EQ(Window->LoadedImage.DiscBaseSector, GetParam().Base);
  EXPECT_EQ(Window->LoadedImage.ImagePath, shown);  // not touched
  ExtractAll();
  ExpectExtracted(5);
  EXPECT_TRUE(MessageTexts().contains("End of extraction."));
}

INSTANTIATE_TEST_SUITE_P(Layouts, DiscLayoutTest,
                         ::testing::Values(TLayoutCase{"Console", true, 198176}, TLayoutCase{"FromAnImage", false, 32}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ReadXdvdTest, AForeignDiscLeavesTheImageShownAndExtractionReadsThatImage) {
  const std::string image = WriteTreeImage(Dir / "game.iso", DiscTree(7));
  {
    TImageFile foreign(Dir / "foreign.iso");
    foreign.WriteAt(0, Pattern(300 * kSector, 3));
  }
  std::vector<std::unique_ptr<TScsiTransport>> drives;
  drives.push_back(RomDrive(Dir / "foreign.iso"));
  MakeWindow({"zarn", "-o", image}, std::move(drives));
  ReadDisc(*Window);

  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Text, "The CD/DVD is not an XBOX CD/DVD.");
  EXPECT_EQ(Dialogs_->Shown[0].Caption, "Message");
  EXPECT_EQ(Dialogs_->Shown[0].Icon, TMessageIcon::Information);
  EXPECT_EQ(Window->LoadedImage.SourceKind, sk_ImageFile);
  EXPECT_EQ(RootText(), "game");
  ExtractAll();
  ExpectExtracted(7);
}

TEST_F(ReadXdvdTest, ExtractionReadsFromTheDriveTheDiscWasReadFromWhicheverTheListShows) {
  // Two discs of the same layout with other bytes.
  const std::string first = WriteTreeImage(Dir / "first.iso", DiscTree(11));
  const std::string second = WriteTreeImage(Dir / "second.iso", DiscTree(21));
  std::vector<std::unique_ptr<TScsiTransport>> drives;
  drives.push_back(RomDrive(first, 0));
  drives.push_back(RomDrive(second, 1));
  MakeWindow({"zarn"}, std::move(drives));
  ReadDisc(*Window);
  ASSERT_EQ(Window->LoadedImage.SourceKind, sk_Disc);
  Drives()->setCurrentIndex(1);
  ExtractAll();
  ExpectExtracted(11);
  fs::remove_all(Out);
  fs::create_directory(Out);
  SelectRows({"default.xbe"});
  Dialogs_->FolderAnswers = {QString::fromStdString(Out.string())};
  ExtractSelected(*Window);
  EXPECT_EQ(ReadWholeFile((Out / "default.xbe").string()), Pattern(40000, 11));
}

struct TGoneDiscCase {
  const char* Name;
  bool Emptied;  // no medium; otherwise another disc
};

class GoneDiscTest : public ReadXdvdTest, public ::testing::WithParamInterface<TGoneDiscCase> {};

TEST_P(GoneDiscTest, ADriveThatNoLongerHoldsTheShownDiscExtractsNothingAndSaysSo) {
  const std::string disc = WriteTreeImage(Dir / "disc.iso", DiscTree(3));
  TSimulatedDrive* drive = nullptr;
  std::vector<std::unique_ptr<TScsiTransport>> drives;
  drives.push_back(RomDrive(disc, 0, &drive));
  MakeWindow({"zarn"}, std::move(drives));
  ReadDisc(*Window);
  ASSERT_EQ(Window->LoadedImage.SourceKind, sk_Disc);
  if (GetParam().Emptied)
    drive->SetNoMedium(true);
  else
    WriteTreeImage(disc, {File("default.xbe", Pattern(40000, 9))});
  Dialogs_->Shown.clear();
  ExtractAll();

  EXPECT_TRUE(fs::is_empty(Out));
  const QStringList texts = MessageTexts();
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_TRUE(texts.back().startsWith("The drive 7:0:0 ")) << texts.back().toStdString();
  EXPECT_TRUE(
      texts.back().endsWith(" no longer holds the disc that is shown; nothing was extracted. Read the disc "
                            "again with Read XDVD."));
  EXPECT_FALSE(texts.contains("End of extraction."));
  EXPECT_EQ(ListNames(), (QStringList{"default.xbe", "media"}));
}

INSTANTIATE_TEST_SUITE_P(Changes, GoneDiscTest,
                         ::testing::Values(TGoneDiscCase{"Emptied", true}, TGoneDiscCase{"AnotherDisc", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ReadXdvdTest, TheDriveListNamesEachDriveInAddressOrderAndSelectsTheFirst) {
  const std::string image = WriteTreeImage(Dir / "game.iso", DiscTree(1));
  std::vector<std::unique_ptr<TScsiTransport>> drives;
  drives.push_back(RomDrive(image, 0));
  drives.push_back(RomDrive(image, 3));
  MakeWindow({"zarn"}, std::move(drives));
  ASSERT_EQ(Drives()->count(), 2);
  EXPECT_TRUE(Drives()->itemText(0).startsWith("7:0:0 ")) << Drives()->itemText(0).toStdString();
  EXPECT_TRUE(Drives()->itemText(1).startsWith("7:3:0 "));
  EXPECT_EQ(Drives()->currentIndex(), 0);
  EXPECT_EQ(Window->SelectedDrive(), (TDeviceAddress{7, 0, 0}));
  Drives()->setCurrentIndex(1);
  EXPECT_EQ(Window->SelectedDrive(), (TDeviceAddress{7, 3, 0}));
  EXPECT_EQ(Window->Devices().size(), 2u);
}

TEST_F(ReadXdvdTest, WithoutADriveReadXdvdSaysSoAndChangesNothing) {
  const std::string image = WriteTreeImage(Dir / "game.iso", DiscTree(1));
  MakeWindow({"zarn", "-o", image});
  EXPECT_EQ(Drives()->count(), 0);
  EXPECT_FALSE(Window->SelectedDrive());
  ReadDisc(*Window);
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Text, "There is no CD/DVD drive to read from.");
  EXPECT_EQ(Dialogs_->Shown[0].Caption, "Message");
  EXPECT_EQ(Window->LoadedImage.SourceKind, sk_ImageFile);
  EXPECT_EQ(RootText(), "game");
}

TEST_F(ReadXdvdTest, AnUnreadableSectorOfFileDataIsNamedAndTheExtractionGoesOn) {
  TSimulatedDrive* drive = ShowConsoleDisc(5);
  ASSERT_EQ(Window->LoadedImage.SourceKind, sk_Disc);
  int64_t sector = -1;
  for (const auto& entry : Window->LoadedImage.Entries)
    if (entry.NameView() == "a.bin") sector = entry.SectorIn;
  // The first sector of a.bin's second 16-sector read never reads: a medium error.
  drive->FailAtLba(uint32_t(sector + 198176 - 32 + 16), {0x03, 0x11, 0x00}, TSimulatedDrive::kAlways);
  ExtractAll();

  EXPECT_EQ(ReadWholeFile((Out / "default.xbe").string()), Pattern(40000, 5));
  // Only the bad sector is missing (zeros), and it is named.
  const std::string named =
      "Error de lectura.\nSectors that could not be read:\n" + std::to_string(sector + 198176 - 32 + 16);
  const auto bytes = ReadWholeFile((Out / "media/a.bin").string());
  ASSERT_EQ(bytes.size(), 33000u);  // its last sector, partly used, is the bad one
  EXPECT_TRUE(std::all_of(bytes.begin() + 16 * 2048, bytes.end(), [](uint8_t b) { return b == 0; }));
  const QStringList texts = MessageTexts();
  ASSERT_GE(texts.size(), 3);
  const auto readError = std::find_if(Dialogs_->Shown.begin(), Dialogs_->Shown.end(),
                                      [&](const auto& m) { return m.Text.toStdString() == named; });
  ASSERT_NE(readError, Dialogs_->Shown.end());
  EXPECT_EQ(readError->Caption, "Error");
  EXPECT_EQ(readError->Icon, TMessageIcon::Error);
  EXPECT_TRUE(texts[texts.size() - 2].contains(QString::fromStdString((Out / "media/a.bin").string())));
  EXPECT_EQ(texts.back(), "End of extraction.");
}

TEST_F(ReadXdvdTest, AFolderWhoseTableCannotBeReadIsNamedAfterTheExtraction) {
  TSimulatedDrive* drive = ShowConsoleDisc(5);
  int64_t sector = -1;
  for (const auto& entry : Window->LoadedImage.Entries)
    if (entry.NameView() == "media") sector = entry.SectorIn;
  ASSERT_GE(sector, 0);
  drive->FailAtLba(uint32_t(sector + 198176 - 32), {0x03, 0x11, 0x00}, TSimulatedDrive::kAlways);
  ReadDisc(*Window);
  ASSERT_EQ(Window->LoadedImage.SourceKind, sk_Disc);
  ExtractAll();

  EXPECT_EQ(ReadWholeFile((Out / "default.xbe").string()), Pattern(40000, 5));
  EXPECT_TRUE(fs::is_empty(Out / "media"));
  const QStringList texts = MessageTexts();
  ASSERT_GE(texts.size(), 2);
  EXPECT_EQ(texts[texts.size() - 2],
            "The contents of these folders could not be read whole; what could be read of them was extracted:\n  " +
                QString::fromStdString((Out / "media").string()));
  EXPECT_EQ(texts.back(), "End of extraction.");
}

// A drive whose reads the system refuses may well hold an Xbox disc: the
// message says why it could not be read.
TEST_F(ReadXdvdTest, ReadsTheSystemRefusedAreNamedWithTheSystemsReason) {
  TSimulatedDrive* drive = ShowConsoleDisc(5);
  drive->RefuseNext(0xA8, EIO, TSimulatedDrive::kAlways);
  Dialogs_->Shown.clear();
  ReadDisc(*Window);
  const QStringList texts = MessageTexts();
  ASSERT_EQ(texts.size(), 1);
  EXPECT_EQ(texts[0], "The CD/DVD is not an XBOX CD/DVD.\nsimulated rom: " +
                          QString::fromStdString(Dir / "console.iso") + ": Input/output error");
}

// A kernel drive (sysfs below `root`) whose node /dev/sr0 is missing.
void WriteDriveWithoutNode(const fs::path& root) {
  const fs::path device = root / "sys/devices/pci0000:00/host0/target0:0:0/0:0:0:0";
  fs::create_directories(device / "block/sr0/queue");
  std::ofstream(device / "type") << "5\n";
  fs::create_directories(root / "sys/class/scsi_host/host0");
  std::ofstream(root / "sys/class/scsi_host/host0/proc_name") << "ata_piix\n";
  fs::create_directory_symlink("../../../0:0:0:0", device / "block/sr0/device");
  fs::create_directories(root / "sys/class/block");
  fs::create_directory_symlink("../../devices/pci0000:00/host0/target0:0:0/0:0:0:0/block/sr0",
                               root / "sys/class/block/sr0");
  fs::create_directories(root / "dev");
}

TEST_F(ReadXdvdTest, ADriveThatCannotBeOpenedIsNamedOnceAndTheOthersAndTheImageStillOpen) {
  WriteDriveWithoutNode(Dir.Path / "kernel");
  const std::string image = WriteTreeImage(Dir / "game.iso", DiscTree(1));
  std::vector<std::unique_ptr<TScsiTransport>> drives;
  drives.push_back(std::make_unique<TSgioTransport>(Dir / "kernel/sys", Dir / "kernel/dev"));
  drives.push_back(RomDrive(image));
  MakeWindow({"zarn", "-o", image}, std::move(drives));
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Text.toStdString(),
            "These drives could not be opened:\n  " + Dir / "kernel/dev/sr0" + ": No such file or directory");
  EXPECT_EQ(Dialogs_->Shown[0].Caption, "Message");
  EXPECT_EQ(Dialogs_->Shown[0].Icon, TMessageIcon::Warning);
  ASSERT_EQ(Drives()->count(), 1);
  EXPECT_TRUE(Drives()->itemText(0).startsWith("7:0:0 "));
  EXPECT_EQ(RootText(), "game");
}

// The documented setting, as a user turns it on, with the machine's drives.
TEST_F(ReadXdvdTest, TheSimulatedDrivesSettingPutsADriveInTheListThatReadsItsDisc) {
  const std::string volume = WriteTreeImage(Dir / "volume.iso", DiscTree(9));
  const std::string disc = WriteConsoleDisc(volume, Dir / "console.iso");
  ::setenv("ZARN_SIMULATED_DRIVES", ("rom:" + disc).c_str(), 1);
  Window = std::make_unique<Tfrm_Main>(std::vector<std::string>{"zarn"});
  ::unsetenv("ZARN_SIMULATED_DRIVES");
  int item = -1;
  for (int i = 0; i < Drives()->count(); ++i)
    if (Drives()->itemText(i).startsWith("7:0:0 ")) item = i;
  ASSERT_GE(item, 0);
  Drives()->setCurrentIndex(item);
  Dialogs_->Shown.clear();  // a drive of the machine that may not be opened
  ReadDisc(*Window);
  EXPECT_EQ(RootText(), "XDVD");
  ExtractAll();
  ExpectExtracted(9);
}

}  // namespace
}  // namespace zarn

// The answers of the simulated drives to each command they know, and to the
// ones they do not.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "Commands.h"
#include "support/Fixtures.h"

namespace zarn {
namespace {

using namespace zarn::test;

constexpr uint32_t kImageBlocks = 100;

class SimulatedDriveTest : public ::testing::Test {
 protected:
  SimulatedDriveTest() {
    TImageFile image(Dir / "disc.iso");
    image.WriteAt(0, Pattern(kImageBlocks * kSector));
    ImagePath = image.Path;
  }
  TSimulatedDrive Rom() { return TSimulatedDrive(TSimulatedDriveKind::Rom, ImagePath); }
  TSimulatedDrive Burner() { return TSimulatedDrive(TSimulatedDriveKind::Burner, Dir / "burned.iso"); }

  TTempDir Dir;
  std::string ImagePath;
};

struct TOutcomeCase {
  const char* Name;
  TSimulatedDriveKind Kind;
  std::vector<uint8_t> Cdb;
  TDataDirection Direction;
  uint32_t Length;
  TSense Expected;
};

constexpr auto kRom = TSimulatedDriveKind::Rom;
constexpr auto kBurner = TSimulatedDriveKind::Burner;
constexpr auto kIn = TDataDirection::In;
constexpr auto kOut = TDataDirection::Out;
constexpr auto kNone = TDataDirection::None;

const TOutcomeCase kOutcomeCases[] = {
    {"RomIsReady", kRom, TestUnitReadyCdb(), kNone, 0, kGood},
    {"BlankBurnerIsReady", kBurner, TestUnitReadyCdb(), kNone, 0, kGood},
    {"ReadyPollWithAnUnusedBuffer", kRom, TestUnitReadyCdb(), kIn, 14, kGood},
    {"Inquiry", kRom, InquiryCdb(), kIn, 36, kGood},
    {"RequestSenseWithNothingPending", kRom, RequestSenseCdb(), kIn, 255, kGood},
    {"ReadCapacity", kRom, ReadCapacityCdb(), kIn, 8, kGood},
    {"Read10DeclaredAs12Bytes", kRom, Read10Cdb(0, 1), kIn, 2048, kGood},
    {"Read12OfTheLastBlock", kRom, Read12Cdb(kImageBlocks - 1, 1), kIn, 2048, kGood},
    {"ZeroLengthRead", kRom, Read12Cdb(5, 0), kIn, 0, kGood},
    {"ModeSenseCapabilities", kRom, ModeSenseCdb(0x2A), kIn, 255, kGood},
    {"ModeSenseWriteParameters", kBurner, ModeSenseCdb(0x05), kIn, 255, kGood},
    {"GetConfiguration", kRom, GetConfigurationCdb(0, 0), kIn, 0x400, kGood},
    {"DiscInformation", kRom, DiscInformationCdb(), kIn, 50, kGood},
    {"TrackOneInformation", kBurner, TrackInformationCdb(1, 1), kIn, 36, kGood},
    {"TrackInformationByLba", kRom, TrackInformationCdb(0, kImageBlocks - 1), kIn, 36, kGood},
    {"SetCdSpeed", kRom, SetCdSpeedCdb(0xFFFF, 0xFFFF), kIn, 255, kGood},
    {"SynchronizeCacheOnRom", kRom, SynchronizeCacheCdb(), kNone, 0, kGood},
    {"ReadAtTheEnd", kRom, Read12Cdb(kImageBlocks, 1), kIn, 2048, mmc::kSenseLbaOutOfRange},
    {"ReadAcrossTheEnd", kRom, Read10Cdb(kImageBlocks - 1, 2), kIn, 4096, mmc::kSenseLbaOutOfRange},
    {"ReadWhoseEndWrapsAround", kRom, Read12Cdb(0xFFFFFFFF, 2), kIn, 4096, mmc::kSenseLbaOutOfRange},
    {"ReadOfABlankDisc", kBurner, Read10Cdb(0, 1), kIn, 2048, mmc::kSenseLbaOutOfRange},
    {"WriteToRom", kRom, Write10Cdb(0, 1), kOut, kRaw, mmc::kSenseWriteProtected},
    {"WriteAheadOfTheNextWritableAddress", kBurner, Write10Cdb(5, 1), kOut, kRaw, mmc::kSenseInvalidAddressForWrite},
    {"WriteParametersToRom", kRom, ModeSelectCdb(64), kOut, 64, mmc::kSenseInvalidFieldInParameterList},
    {"ModeSelectWithoutPageFormat", kBurner, ModeSelectCdb(60, 0x00), kOut, 60, mmc::kSenseInvalidFieldInCdb},
    {"ModeSelectSavingPages", kBurner, ModeSelectCdb(60, 0x11), kOut, 60, mmc::kSenseSavingParametersNotSupported},
    {"CloseOnRom", kRom, CloseCdb(2), kNone, 0, mmc::kSenseIncompatibleFormat},
    {"CloseOfAnUnknownKind", kBurner, CloseCdb(3), kNone, 0, mmc::kSenseInvalidFieldInCdb},
    {"CloseOfTrackTwo", kBurner, CloseCdb(1, 2), kNone, 0, mmc::kSenseInvalidFieldInCdb},
    {"ReadTocOfTheLeadOut", kRom, {mmc::kReadTocPmaAtip, 0x02, 0, 0, 0, 0, 0xAA, 0, 0x0C, 0}, kIn, 12, kGood},
    {"ReadTocOfTrackTwo",
     kRom,
     {mmc::kReadTocPmaAtip, 0, 0, 0, 0, 0, 2, 0, 0x0C, 0},
     kIn,
     12,
     mmc::kSenseInvalidFieldInCdb},
    {"ReadTocInAnotherFormat",
     kRom,
     {mmc::kReadTocPmaAtip, 0, 5, 0, 0, 0, 0, 0, 0x0C, 0},
     kIn,
     12,
     mmc::kSenseInvalidFieldInCdb},
    {"ReadTocOfABlankDisc",
     kBurner,
     {mmc::kReadTocPmaAtip, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0},
     kIn,
     12,
     mmc::kSenseInvalidFieldInCdb},
    {"DvdStructureOfACd",
     kRom,
     {mmc::kReadDiscStructure, 0, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0},
     kIn,
     2048,
     mmc::kSenseIncompatibleMediumInstalled},
    {"EventStatusNotPolled",
     kRom,
     {mmc::kGetEventStatusNotification, 0, 0, 0, 0x10, 0, 0, 0, 8, 0},
     kIn,
     8,
     mmc::kSenseInvalidFieldInCdb},
    {"EventStatusOfTheMedia", kRom, {mmc::kGetEventStatusNotification, 1, 0, 0, 0x10, 0, 0, 0, 8, 0}, kIn, 8, kGood},
    {"PreventRemoval", kRom, {mmc::kPreventAllowMediumRemoval, 0, 0, 0, 1, 0}, kNone, 0, kGood},
    {"VendorOpcodeIsUnknown",
     kBurner,
     {0xD8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     kIn,
     2352,
     mmc::kSenseInvalidCommandOperationCode},
    {"StartUnit", kRom, {mmc::kStartStopUnit, 0, 0, 0, 1, 0}, kNone, 0, kGood},
    {"InquiryOfVitalProductData", kRom, {mmc::kInquiry, 0x01, 0x80, 0, 36, 0}, kIn, 36, mmc::kSenseInvalidFieldInCdb},
    {"ModeSenseOfAnAbsentPage", kRom, ModeSenseCdb(0x01), kIn, 255, mmc::kSenseInvalidFieldInCdb},
    {"RomHasNoWriteParameters", kRom, ModeSenseCdb(0x05), kIn, 255, mmc::kSenseInvalidFieldInCdb},
    {"ModeSenseOfSavedValues", kRom, ModeSenseCdb(0xC0 | 0x2A), kIn, 255, mmc::kSenseSavingParametersNotSupported},
    {"DiscInformationOfAnotherType",
     kRom,
     {mmc::kReadDiscInformation, 0x01, 0, 0, 0, 0, 0, 0, 50, 0},
     kIn,
     50,
     mmc::kSenseInvalidFieldInCdb},
    {"TrackTwo", kRom, TrackInformationCdb(1, 2), kIn, 36, mmc::kSenseInvalidFieldInCdb},
    {"InvisibleTrackOfAFinishedDisc", kRom, TrackInformationCdb(1, 0xFF), kIn, 36, mmc::kSenseInvalidFieldInCdb},
    {"TrackOfALbaBeyondTheDisc", kRom, TrackInformationCdb(0, kImageBlocks), kIn, 36, mmc::kSenseLbaOutOfRange},
    {"SessionTwo", kRom, TrackInformationCdb(2, 2), kIn, 36, mmc::kSenseInvalidFieldInCdb},
    {"ConfigurationOfAReservedType", kRom, GetConfigurationCdb(3, 0), kIn, 0x400, mmc::kSenseInvalidFieldInCdb},
    {"Read10InASixByteCdb", kRom, {mmc::kRead10, 0, 0, 0, 0, 1}, kIn, 2048, mmc::kSenseInvalidFieldInCdb},
};

void PrintTo(const TOutcomeCase& c, std::ostream* out) { *out << c.Name; }

class CommandOutcome : public SimulatedDriveTest, public ::testing::WithParamInterface<TOutcomeCase> {};

TEST_P(CommandOutcome, IsTheDrivesAnswer) {
  const auto& c = GetParam();
  TSimulatedDrive drive = c.Kind == kRom ? Rom() : Burner();
  const auto out = c.Cdb[0] == 0x55 ? WriteParametersList() : Pattern(c.Length);
  const TAnswer answer = Send(drive, c.Cdb, c.Direction, c.Length, c.Direction == kOut ? out : std::vector<uint8_t>{});
  EXPECT_EQ(answer.Outcome(), c.Expected);
  EXPECT_FALSE(answer.Overran);
  if (c.Expected == kGood) {
    EXPECT_EQ(answer.Result.SenseLength, 0);
  } else {
    // Auto-sense, fixed format, and nothing transferred.
    EXPECT_EQ(answer.Result.TargetStatus, 2);
    EXPECT_EQ(answer.Result.SenseLength, 18);
    EXPECT_EQ(answer.Result.Sense[0], 0x70);
    EXPECT_EQ(answer.Result.Sense[7], 10);
    EXPECT_EQ(answer.Result.Residual, c.Length);
    // The same sense waits for REQUEST SENSE.
    const TAnswer sense = In(drive, RequestSenseCdb(), 255);
    EXPECT_EQ((TSense{uint8_t(sense.Data[2] & 0x0F), sense.Data[12], sense.Data[13]}), c.Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandOutcome, ::testing::ValuesIn(kOutcomeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SimulatedDriveTest, InquiryNamesADvdDeviceOfEachKind) {
  for (auto [kind, product] : {std::pair{kRom, "SIMULATED DVD   "}, std::pair{kBurner, "SIMULATED DVD-RW"}}) {
    SCOPED_TRACE(product);
    TSimulatedDrive drive = kind == kRom ? Rom() : Burner();
    const TAnswer a = In(drive, InquiryCdb(), 36);
    ASSERT_EQ(a.Outcome(), kGood);
    EXPECT_EQ(a.Transferred(), 36u);
    EXPECT_EQ(a.Data[0], 0x05);  // connected, CD/DVD device
    EXPECT_EQ(a.Data[1] & 0x80, 0x80);
    EXPECT_EQ(a.Data[4], 31);
    EXPECT_EQ(std::string(a.Data.begin() + 8, a.Data.begin() + 16), "ZARN    ");
    EXPECT_EQ(std::string(a.Data.begin() + 16, a.Data.begin() + 32), product);
    EXPECT_EQ(std::string(a.Data.begin() + 32, a.Data.begin() + 36), "1.0 ");
    ASSERT_EQ(drive.Devices().size(), 1u);
    EXPECT_EQ(drive.Devices()[0].DeviceType, 5);
    EXPECT_EQ(drive.Devices()[0].Address, kFirst);
  }
}

// Commands with a response, each with a CDB for a given allocation length.
struct TResponseCase {
  const char* Name;
  std::vector<uint8_t> (*Cdb)(uint8_t allocation);
  uint32_t FullSize;
};
const TResponseCase kResponseCases[] = {
    {"Inquiry", [](uint8_t n) { return InquiryCdb(n); }, 36},
    {"RequestSense", [](uint8_t n) { return RequestSenseCdb(n); }, 18},
    {"ModeSense", [](uint8_t n) { return ModeSenseCdb(0x2A, n); }, 30},
    {"DiscInformation", [](uint8_t n) { return DiscInformationCdb(n); }, 34},
    {"TrackInformation", [](uint8_t n) { return TrackInformationCdb(1, 1, n); }, 36},
};

void PrintTo(const TResponseCase& c, std::ostream* out) { *out << c.Name; }

class AllocationLength : public SimulatedDriveTest, public ::testing::WithParamInterface<TResponseCase> {};

TEST_P(AllocationLength, LimitsTheTransferAsTheBufferDoes) {
  const auto& c = GetParam();
  TSimulatedDrive drive = Rom();
  const TAnswer full = In(drive, c.Cdb(255), 255);
  ASSERT_EQ(full.Outcome(), kGood);
  ASSERT_EQ(full.Transferred(), c.FullSize);
  struct {
    uint8_t Allocation;
    uint32_t Buffer;
    uint32_t Expected;
  } const limits[] = {{255, 255, c.FullSize}, {5, 255, 5}, {255, 7, 7}, {12, 9, 9}, {0, 255, 0}, {255, 0, 0}};
  for (const auto& l : limits) {
    SCOPED_TRACE(testing::Message() << "allocation " << int(l.Allocation) << ", buffer " << l.Buffer);
    // A SCSI host refuses an allocation the buffer cannot hold; ATAPI lets
    // the buffer cut the answer.
    drive.SetBus(TSimulatedBus::Scsi);
    if (l.Allocation > l.Buffer) {
      const TAnswer refused = In(drive, c.Cdb(l.Allocation), l.Buffer);
      EXPECT_EQ(refused.Outcome(), kUndelivered);
      EXPECT_EQ(refused.Result.Errno, EIO);
      drive.SetBus(TSimulatedBus::Atapi);
    }
    const TAnswer a = In(drive, c.Cdb(l.Allocation), l.Buffer);
    ASSERT_EQ(a.Outcome(), kGood);
    EXPECT_FALSE(a.Overran);
    EXPECT_EQ(a.Result.Residual, l.Buffer - l.Expected);
    const TAnswer whole = In(drive, c.Cdb(255), 255);  // on the same bus
    EXPECT_TRUE(std::equal(a.Data.begin(), a.Data.begin() + l.Expected, whole.Data.begin()));
    EXPECT_TRUE(std::all_of(a.Data.begin() + l.Expected, a.Data.end(), [](uint8_t b) { return b == 0xEE; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, AllocationLength, ::testing::ValuesIn(kResponseCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SimulatedDriveTest, ReadCapacityGivesTheLastLbaAndTheBlockSize) {
  TSimulatedDrive drive = Rom();
  const TAnswer a = In(drive, ReadCapacityCdb(), 8);
  ASSERT_EQ(a.Outcome(), kGood);
  EXPECT_EQ(a.Be32(0), kImageBlocks - 1);
  EXPECT_EQ(a.Be32(4), 2048u);
}

TEST_F(SimulatedDriveTest, ReadsTheSectorsOfTheImage) {
  TSimulatedDrive drive = Rom();
  const auto image = ReadWholeFile(ImagePath);
  for (auto cdb : {Read10Cdb(7, 3), Read12Cdb(7, 3)}) {
    SCOPED_TRACE(int(cdb[0]));
    const TAnswer a = In(drive, cdb, 3 * 2048);
    ASSERT_EQ(a.Outcome(), kGood);
    EXPECT_EQ(a.Result.Residual, 0u);
    EXPECT_TRUE(std::equal(a.Data.begin(), a.Data.end(), image.begin() + 7 * kSector));
  }
}

TEST_F(SimulatedDriveTest, ABufferLargerThanTheReadIsLeftAsResidual) {
  TSimulatedDrive drive = Rom();
  const TAnswer a = In(drive, Read12Cdb(0, 1), 3 * 2048);
  ASSERT_EQ(a.Outcome(), kGood);
  EXPECT_EQ(a.Result.Residual, 2u * 2048);
  EXPECT_EQ(a.Data[2048], 0xEE);
}

// The host refuses it on SCSI; an ATAPI drive aborts it (a real one after
// the whole time-out).
TEST_F(SimulatedDriveTest, AReadNeverWritesPastASmallerBuffer) {
  TSimulatedDrive drive = Rom();
  const TAnswer a = In(drive, Read12Cdb(0, 16), 1000);
  EXPECT_EQ(a.Outcome(), kUndelivered);
  EXPECT_FALSE(a.Overran);
  drive.SetBus(TSimulatedBus::Atapi);
  const TAnswer b = In(drive, Read12Cdb(0, 16), 1000);
  EXPECT_EQ(b.Outcome(), mmc::kSenseAbortedCommand);
  EXPECT_FALSE(b.Overran);
}

// As QEMU's drive counts an image: whole sectors only.
TEST_F(SimulatedDriveTest, TheShortLastSectorOfAnImageIsNotOnTheDisc) {
  TImageFile odd(Dir / "odd.iso");
  odd.WriteAt(0, Pattern(2 * 2048 + 100, 9));
  TSimulatedDrive drive(kRom, odd.Path);
  EXPECT_EQ(In(drive, ReadCapacityCdb(), 8).Be32(0), 1u);
  EXPECT_EQ(In(drive, Read12Cdb(1, 1), 2048).Outcome(), kGood);
  EXPECT_EQ(In(drive, Read12Cdb(2, 1), 2048).Outcome(), mmc::kSenseLbaOutOfRange);
}

TEST(SimulatedDriveLargeImage, ReadsASparseImageBeyondFourGibibytes) {
  TTempDir dir;
  TImageFile image(dir / "large.iso");
  constexpr uint32_t kBlocks = 5u * 1024 * 512;  // 5 GiB
  constexpr uint32_t kFar = 2'500'000;           // above 2,097,152: past 4 GiB
  image.SetLength(int64_t(kBlocks) * kSector);
  image.WriteSector(kFar, Pattern(2 * 2048, 3));
  image.WriteSector(kBlocks - 1, Pattern(2048, 5));
  TSimulatedDrive drive(kRom, image.Path);

  EXPECT_EQ(In(drive, ReadCapacityCdb(), 8).Be32(0), kBlocks - 1);
  for (auto cdb : {Read10Cdb(kFar, 2), Read12Cdb(kFar, 2)}) {
    SCOPED_TRACE(int(cdb[0]));
    const TAnswer a = In(drive, cdb, 2 * 2048);
    ASSERT_EQ(a.Outcome(), kGood);
    EXPECT_EQ(a.Data, Pattern(2 * 2048, 3));
  }
  EXPECT_EQ(In(drive, Read12Cdb(kBlocks - 1, 1), 2048).Data, Pattern(2048, 5));
  EXPECT_EQ(In(drive, Read12Cdb(kBlocks - 1, 2), 4096).Outcome(), mmc::kSenseLbaOutOfRange);
  EXPECT_EQ(In(drive, Read10Cdb(kBlocks, 1), 2048).Outcome(), mmc::kSenseLbaOutOfRange);
}

TEST_F(SimulatedDriveTest, RequestSenseReturnsTheFailureOnceThenNoSense) {
  TSimulatedDrive drive = Rom();
  In(drive, Read12Cdb(kImageBlocks, 1), 2048);
  const TAnswer first = In(drive, RequestSenseCdb(), 255);
  ASSERT_EQ(first.Outcome(), kGood);
  EXPECT_EQ(first.Transferred(), 18u);
  EXPECT_EQ(first.Data[0], 0x70);
  EXPECT_EQ(first.Data[2], 0x05);
  EXPECT_EQ(first.Data[12], 0x21);
  const TAnswer second = In(drive, RequestSenseCdb(), 255);
  EXPECT_EQ(second.Data[2], 0x00);
  EXPECT_EQ(second.Data[12], 0x00);
  EXPECT_EQ(second.Data[13], 0x00);
}

TEST_F(SimulatedDriveTest, AGoodCommandReplacesTheSenseOfAFailedOne) {
  TSimulatedDrive drive = Rom();
  In(drive, Read12Cdb(kImageBlocks, 1), 2048);
  ASSERT_EQ(NoData(drive, TestUnitReadyCdb()).Outcome(), kGood);
  EXPECT_EQ(In(drive, RequestSenseCdb(), 255).Data[2], 0x00);
}

TEST_F(SimulatedDriveTest, CapabilitiesPageShowsWhatEachKindReadsAndWrites) {
  struct {
    TSimulatedDriveKind Kind;
    uint8_t Writes;
  } const cases[] = {{kRom, 0x00}, {kBurner, 0x03}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Kind));
    TSimulatedDrive drive = c.Kind == kRom ? Rom() : Burner();
    const TAnswer a = In(drive, ModeSenseCdb(0x2A, 255), 255);
    ASSERT_EQ(a.Outcome(), kGood);
    EXPECT_EQ(a.Be16(6), 0);  // no block descriptors: the page is at byte 8
    const size_t p = 8 + a.Data[7];
    EXPECT_EQ(a.Data[p] & 0x3F, 0x2A);
    EXPECT_EQ(a.Data[p + 2] & 0x03, 0x03);  // CD-R, CD-RW
    EXPECT_EQ(a.Data[p + 2] & 0x08, 0x08);  // DVD-ROM
    EXPECT_EQ(a.Data[p + 3] & 0x03, c.Writes);
    EXPECT_EQ(a.Be16(0), a.Transferred() - 2);
  }
}

TEST_F(SimulatedDriveTest, SetCdSpeedIsReflectedInTheCapabilitiesPage) {
  struct {
    uint16_t Read, Write, ExpectedRead, ExpectedWrite;
  } const cases[] = {
      {0xFFFF, 0xFFFF, TSimulatedDrive::kMaxSpeed, TSimulatedDrive::kMaxSpeed},
      {255, 0x0C00, 255, 2822},  // 3072 kB/s snaps to 16x, the fastest offered at or below
      {0xFFFF, 0x2800, TSimulatedDrive::kMaxSpeed, TSimulatedDrive::kMaxSpeed},  // "40x" is above the drive's 48x
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Write);
    TSimulatedDrive drive = Burner();
    ASSERT_EQ(NoData(drive, SetCdSpeedCdb(c.Read, c.Write)).Outcome(), kGood);
    const TAnswer a = In(drive, ModeSenseCdb(0x2A), 255);
    EXPECT_EQ(a.Be16(8 + 14), c.ExpectedRead);
    EXPECT_EQ(a.Be16(8 + 20), c.ExpectedWrite);
  }
  TSimulatedDrive rom = Rom();
  NoData(rom, SetCdSpeedCdb(0xFFFF, 0xFFFF));
  EXPECT_EQ(In(rom, ModeSenseCdb(0x2A), 255).Be16(8 + 20), 0);
}

// The profiles of a GET CONFIGURATION answer with all features: number and
// whether it is current.
std::vector<std::pair<uint16_t, bool>> Profiles(const TAnswer& a) {
  std::vector<std::pair<uint16_t, bool>> out;
  EXPECT_EQ(a.Be16(8), 0x0000);  // the profile list comes first
  for (size_t at = 12; at < 12u + a.Data[11]; at += 4) out.push_back({a.Be16(at), (a.Data[at + 2] & 1) != 0});
  return out;
}

TEST_F(SimulatedDriveTest, ConfigurationNamesTheCurrentProfileOfEachKind) {
  struct {
    TSimulatedDriveKind Kind;
    uint16_t Current;
    int64_t Sectors;  // of the rom's image
  } const cases[] = {
      {kRom, 0x0008, kImageBlocks}, {kRom, 0x0008, 360000}, {kRom, 0x0010, 360001}, {kBurner, 0x0009, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sectors);
    TImageFile image(Dir / "sized.iso");
    image.SetLength(c.Sectors * kSector);
    TSimulatedDrive drive = c.Kind == kRom ? TSimulatedDrive(kRom, image.Path) : Burner();
    const TAnswer a = In(drive, GetConfigurationCdb(0, 0), 0x400);
    ASSERT_EQ(a.Outcome(), kGood);
    EXPECT_EQ(a.Be32(0), a.Transferred() - 4);
    EXPECT_EQ(a.Be16(6), c.Current);
    const auto profiles = Profiles(a);
    EXPECT_NE(std::find(profiles.begin(), profiles.end(), std::pair{c.Current, true}), profiles.end());
    EXPECT_EQ(std::count_if(profiles.begin(), profiles.end(), [](auto p) { return p.second; }), 1);
    drive.SetNoMedium(true);
    EXPECT_EQ(In(drive, GetConfigurationCdb(0, 0), 0x400).Be16(6), 0x0000);
  }
}

TEST_F(SimulatedDriveTest, ConfigurationOfOneFeatureAnswersThatFeatureOnly) {
  TSimulatedDrive drive = Burner();
  const TAnswer a = In(drive, GetConfigurationCdb(2, 0x002D, 36), 36);
  ASSERT_EQ(a.Outcome(), kGood);
  EXPECT_EQ(a.Be32(0), 4u + 4 + 4);  // header rest, one descriptor with 4 bytes
  EXPECT_EQ(a.Be16(8), 0x002D);
  EXPECT_EQ(a.Data[10] & 1, 1);  // current: the blank disc can be written
}

TEST_F(SimulatedDriveTest, DiscInformationOfARomDiscIsCompleteWithOneSession) {
  TSimulatedDrive drive = Rom();
  const TAnswer a = In(drive, DiscInformationCdb(), 50);
  ASSERT_EQ(a.Outcome(), kGood);
  EXPECT_EQ(a.Transferred(), 34u);
  EXPECT_EQ(a.Be16(0), 32);
  EXPECT_EQ(a.Data[2], 0x0E);
  EXPECT_EQ(a.Data[3], 1);
  EXPECT_EQ(a.Data[4], 1);
  EXPECT_EQ(a.Data[6], 1);
}

TEST_F(SimulatedDriveTest, BlankDiscHasOneEmptyTrackOfTheWholeCapacity) {
  for (uint32_t capacity : {TSimulatedDrive::kBlankCapacity, 1000u}) {
    SCOPED_TRACE(capacity);
    TSimulatedDrive drive = Burner();
    if (capacity != TSimulatedDrive::kBlankCapacity) drive.SetCapacity(capacity);
    EXPECT_EQ(In(drive, DiscInformationCdb(), 50).Data[2], 0x00);
    for (auto cdb : {TrackInformationCdb(1, 1), TrackInformationCdb(1, 0xFF), TrackInformationCdb(0, 0)}) {
      const TAnswer a = In(drive, cdb, 36);
      ASSERT_EQ(a.Outcome(), kGood);
      EXPECT_EQ(a.Data[2], 1);            // track
      EXPECT_EQ(a.Data[3], 1);            // session
      EXPECT_EQ(a.Data[6] & 0x40, 0x40);  // blank
      EXPECT_EQ(a.Data[7] & 0x01, 0x01);  // next writable address valid
      EXPECT_EQ(a.Be32(8), 0u);           // start
      EXPECT_EQ(a.Be32(12), 0u);          // next writable address
      EXPECT_EQ(a.Be32(16), capacity);    // free blocks
    }
  }
}

TEST_F(SimulatedDriveTest, RomTrackCoversTheImage) {
  TSimulatedDrive drive = Rom();
  const TAnswer a = In(drive, TrackInformationCdb(1, 1), 36);
  ASSERT_EQ(a.Outcome(), kGood);
  EXPECT_EQ(a.Data[6] & 0x40, 0);  // not blank
  EXPECT_EQ(a.Data[7] & 0x01, 0);  // nothing to write
  EXPECT_EQ(a.Be32(16), 0u);
  EXPECT_EQ(a.Be32(24), kImageBlocks);
}

}  // namespace
}  // namespace zarn

// The simulated burner with other discs in it: what it answers per MMC
// profile, the write parameters it refuses, its speeds, its busy answers
// and its claim, as real writers give them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Commands.h"
#include "support/Fixtures.h"

namespace zarn {
namespace {

using namespace zarn::test;

std::vector<uint8_t> ReserveTrackCdb(uint32_t blocks) {
  auto b = Be32Bytes(blocks);
  return {mmc::kReserveTrack, 0, 0, 0, 0, b[0], b[1], b[2], b[3], 0};
}
std::vector<uint8_t> FlushCdb(bool immediate) {
  return {mmc::kSynchronizeCache, uint8_t(immediate ? 2 : 0), 0, 0, 0, 0, 0, 0, 0, 0};
}

// The write parameters list for disc at once on a DVD-R.
std::vector<uint8_t> DiscAtOnceList() {
  auto list = WriteParametersList();
  list[10] = 0x02;
  list[11] = 0x05;
  list[23] = 0;
  return list;
}

class MediaTest : public ::testing::Test {
 protected:
  TSimulatedDrive& Loaded(uint16_t profile) {
    Drive.SetCurrentProfile(profile);
    Drive.SetMediaChangeNotice(false);
    Drive.SetFlushPolls(0);
    Drive.SetNotReadyPolls(0);
    return Drive;
  }
  TTempDir Dir;
  TSimulatedDrive Drive{TSimulatedDriveKind::Burner, Dir / "burned.iso"};
};

// Disc information of each blank disc: status, erasable, and the last
// possible lead-out (MSF on CD, an address on DVD).
TEST_F(MediaTest, ABlankDiscsInformationIsThatOfItsKind) {
  struct {
    uint16_t Profile;
    uint8_t Byte2;
    uint32_t LeadOut;  // bytes 20-23
  } const cases[] = {
      {0x0009, 0x00, 0x004F3B47},  // 79:59:71, 359,846 + 150 blocks
      {0x000A, 0x10, 0x004F3B47}, {0x0011, 0x00, 2298496}, {0x0014, 0x10, 2298496},
      {0x001B, 0x00, 2295104},    {0x002B, 0x00, 4173824}, {0x001A, 0x1F, 2295104},  // random writable: status "others"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Profile);
    TSimulatedDrive drive(TSimulatedDriveKind::Burner, Dir / "d.iso");
    drive.SetCurrentProfile(c.Profile);
    const TAnswer a = In(drive, DiscInformationCdb(34), 34);
    ASSERT_EQ(a.Outcome(), kGood);
    EXPECT_EQ(a.Data[2], c.Byte2);
    EXPECT_EQ(a.Be32(20), c.LeadOut);
  }
}

// Feature 0021h: current on blank CD and DVD-R/-RW, with the link size.
TEST_F(MediaTest, IncrementalStreamingWritableGivesTheLinkSizeOfItsMedium) {
  struct {
    uint16_t Profile;
    bool Current;
    uint8_t LinkSize;
  } const cases[] = {{0x0009, true, 7}, {0x0011, true, 16}, {0x0014, true, 16}, {0x001B, false, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Profile);
    TSimulatedDrive drive(TSimulatedDriveKind::Burner, Dir / "d.iso");
    drive.SetCurrentProfile(c.Profile);
    const TAnswer a = In(drive, GetConfigurationCdb(2, 0x0021, 64), 64);
    ASSERT_EQ(a.Outcome(), kGood);
    ASSERT_GE(a.Be32(0), 4u + 12);
    EXPECT_EQ(a.Be16(8), 0x0021);
    EXPECT_EQ(bool(a.Data[10] & 0x01), c.Current);
    EXPECT_EQ(a.Data[15], 1);  // one link size
    if (c.Current) {
      EXPECT_EQ(a.Data[16], c.LinkSize);
    }
  }
}

TEST_F(MediaTest, ADiscAtOnceTrackIsReservedWrittenInFullAndClosedByTheFlush) {
  Loaded(0x0011);
  EXPECT_EQ(WriteBlocks(Drive, 0, Pattern(2048)).Outcome(), kGood) << "the default page: Mode 1 data";
  TSimulatedDrive drive(TSimulatedDriveKind::Burner, Dir / "dao.iso");
  drive.SetCurrentProfile(mmc::kProfileDvdMinusRSequential);
  ASSERT_EQ(SelectWriteParameters(drive, DiscAtOnceList()).Outcome(), kGood);
  EXPECT_EQ(WriteBlocks(drive, 0, Pattern(2048)).Outcome(), mmc::kSenseCommandSequenceError) << "no reservation yet";
  EXPECT_EQ(NoData(drive, ReserveTrackCdb(0)).Outcome(), mmc::kSenseInvalidFieldInCdb);
  ASSERT_EQ(NoData(drive, ReserveTrackCdb(32)).Outcome(), kGood);
  EXPECT_EQ(NoData(drive, ReserveTrackCdb(32)).Outcome(), mmc::kSenseCommandSequenceError);
  EXPECT_EQ(In(drive, TrackInformationCdb(1, 1), 36).Be32(16), 32u);  // free blocks of the reservation
  ASSERT_EQ(WriteBlocks(drive, 0, Pattern(32 * 2048)).Outcome(), kGood);
  EXPECT_EQ(WriteBlocks(drive, 32, Pattern(2048)).Outcome(), mmc::kSenseEndOfUserAreaEncountered);
  EXPECT_EQ(NoData(drive, CloseCdb(1, 1)).Outcome(), mmc::kSenseCommandSequenceError) << "not closed by a command";
  ASSERT_EQ(NoData(drive, FlushCdb(false)).Outcome(), kGood);
  EXPECT_TRUE(drive.DiscComplete());

  TSimulatedDrive cd(TSimulatedDriveKind::Burner, Dir / "cd.iso");
  EXPECT_EQ(NoData(cd, ReserveTrackCdb(32)).Outcome(), mmc::kSenseIncompatibleFormat);
}

TEST_F(MediaTest, ADvdPlusRClosesInStepsTrackFirst) {
  Loaded(0x001B);
  ASSERT_EQ(WriteBlocks(Drive, 0, Pattern(4 * 2048)).Outcome(), kGood);
  EXPECT_EQ(NoData(Drive, CloseCdb(6)).Outcome(), mmc::kSenseCommandSequenceError);
  EXPECT_EQ(NoData(Drive, CloseCdb(5)).Outcome(), mmc::kSenseInvalidFieldInCdb) << "minimum radius: double layer only";
  ASSERT_EQ(NoData(Drive, CloseCdb(1, 1)).Outcome(), kGood);
  EXPECT_FALSE(Drive.DiscComplete());
  ASSERT_EQ(NoData(Drive, CloseCdb(6)).Outcome(), kGood);
  EXPECT_TRUE(Drive.DiscComplete());
  EXPECT_EQ(In(Drive, DiscInformationCdb(34), 34).Data[2] & 0x03, 0x02);
}

// Page 05h as drives judge it.
TEST_F(MediaTest, WriteParametersAreRefusedWhereDrivesRefuseThem) {
  struct {
    const char* Name;
    uint16_t Profile;
    std::function<void(std::vector<uint8_t>&)> Change;
    TSense Expected;
  } const cases[] = {
      {"TheDrivesOwnLength", mmc::kProfileCdR, nullptr, kGood},
      {"AnotherPageLength", mmc::kProfileCdR, [](auto& l) { l[9] = 0x32; }, mmc::kSenseInvalidFieldInParameterList},
      {"ReservedBitSet", mmc::kProfileCdR, [](auto& l) { l[10] |= 0x80; }, mmc::kSenseInvalidFieldInParameterList},
      {"CatalogueZeroByteNotZero", mmc::kProfileCdR, [](auto& l) { l[8 + 30] = ' '; },
       mmc::kSenseInvalidFieldInParameterList},
      {"UnderRunProtectionAndTestWrite", mmc::kProfileCdR, [](auto& l) { l[10] = 0x51; }, kGood},
      {"TestWriteOnCdRw", mmc::kProfileCdRw, [](auto& l) { l[10] = 0x11; }, kGood},
      {"TrackAtOnceOnDvdR", mmc::kProfileDvdMinusRSequential, nullptr, mmc::kSenseInvalidFieldInParameterList},
      {"IncrementalWithoutLinkSize", mmc::kProfileDvdMinusRSequential, [](auto& l) { l[10] = 0x00; },
       mmc::kSenseInvalidFieldInParameterList},
      {"IncrementalWithLinkSize16", mmc::kProfileDvdMinusRSequential,
       [](auto& l) {
         l[10] = 0x20;
         l[13] = 16;
       },
       kGood},
      {"DiscAtOnceOnDvdR", mmc::kProfileDvdMinusRSequential, [](auto& l) { l[10] = 0x02; }, kGood},
      {"AnyOnDvdPlusR", mmc::kProfileDvdPlusR, [](auto& l) { l[10] = 0x02; }, mmc::kSenseInvalidFieldInParameterList},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSimulatedDrive drive(TSimulatedDriveKind::Burner, Dir / "p.iso");
    drive.SetCurrentProfile(c.Profile);
    auto list = WriteParametersList();
    if (c.Change) c.Change(list);
    const auto before = drive.WriteParameters();
    EXPECT_EQ(SelectWriteParameters(drive, list).Outcome(), c.Expected);
    if (c.Expected != kGood) {
      EXPECT_EQ(drive.WriteParameters(), before) << "a refused page changes nothing";
    }
  }
}

TEST_F(MediaTest, ATestWriteRecordsNothingAndTheDiscIsBlankAfterTheClose) {
  auto list = WriteParametersList();
  list[10] = 0x11;
  ASSERT_EQ(SelectWriteParameters(Drive, list).Outcome(), kGood);
  ASSERT_EQ(WriteBlocks(Drive, 0, Pattern(4 * 2048)).Outcome(), kGood);
  ASSERT_EQ(NoData(Drive, CloseCdb(2)).Outcome(), kGood);
  EXPECT_FALSE(Drive.DiscComplete());
  EXPECT_EQ(Drive.NextWritableAddress(), 0u);
  EXPECT_FALSE(std::filesystem::exists(Drive.FilePath()));
}

TEST_F(MediaTest, AFullBufferRefusesTheWriteUntilItIsSentAgain) {
  Drive.SetBufferFullEvery(2);
  ASSERT_EQ(WriteBlocks(Drive, 0, Pattern(2048)).Outcome(), kGood);
  EXPECT_EQ(WriteBlocks(Drive, 1, Pattern(2048)).Outcome(), mmc::kSenseLongWriteInProgress);
  EXPECT_EQ(Drive.NextWritableAddress(), 1u);
  const TAnswer capacity = In(Drive, {mmc::kReadBufferCapacity, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12);
  ASSERT_EQ(capacity.Outcome(), kGood);
  EXPECT_EQ(capacity.Be32(4), 2u * 1024 * 1024);
  EXPECT_EQ(capacity.Be32(8), 0u);  // no blank room left
  EXPECT_EQ(WriteBlocks(Drive, 1, Pattern(2048)).Outcome(), kGood);
  EXPECT_EQ(Drive.NextWritableAddress(), 2u);
}

TEST_F(MediaTest, AnImmediateFlushLeavesTheDriveBusyAndACloseThenAMediaChangeNotice) {
  ASSERT_EQ(WriteBlocks(Drive, 0, Pattern(2048)).Outcome(), kGood);
  ASSERT_EQ(NoData(Drive, FlushCdb(true)).Outcome(), kGood);
  EXPECT_EQ(NoData(Drive, CloseCdb(2)).Outcome(), mmc::kSenseLongWriteInProgress);
  EXPECT_EQ(NoData(Drive, TestUnitReadyCdb()).Outcome(), mmc::kSenseLongWriteInProgress);
  // Commands that do not need the medium are answered meanwhile.
  EXPECT_EQ(In(Drive, InquiryCdb(), 36).Outcome(), kGood);
  EXPECT_EQ(NoData(Drive, TestUnitReadyCdb()).Outcome(), kGood);
  EXPECT_FALSE(Drive.DiscComplete()) << "the refused close did nothing";
}

TEST_F(MediaTest, SpeedsSnapToTheDrivesListForTheDisc) {
  struct {
    uint16_t Profile;
    bool Streaming;
    uint32_t Asked, Taken;
  } const cases[] = {
      {0x0009, false, 3000, 2822}, {0x0009, false, 100, 706},      {0x0009, false, 0xFFFF, 8467},
      {0x001B, true, 6000, 5540},  {0x001B, false, 0xFFFF, 22160}, {0x002B, true, 22160, 11080},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Asked);
    TSimulatedDrive drive(TSimulatedDriveKind::Burner, Dir / "s.iso");
    drive.SetCurrentProfile(c.Profile);
    if (c.Streaming) {
      std::vector<uint8_t> list(28, 0);
      auto size = Be32Bytes(c.Asked), time = Be32Bytes(1000);
      std::copy(size.begin(), size.end(), list.begin() + 20);
      std::copy(time.begin(), time.end(), list.begin() + 24);
      ASSERT_EQ(
          Send(drive, {mmc::kSetStreaming, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 0}, TDataDirection::Out, 28, list).Outcome(),
          kGood);
    } else {
      ASSERT_EQ(NoData(drive, SetCdSpeedCdb(0xFFFF, uint16_t(c.Asked))).Outcome(), kGood);
    }
    EXPECT_EQ(drive.WriteSpeed(), c.Taken);
  }
  // GET PERFORMANCE, write speeds: one descriptor per speed, fastest first.
  TSimulatedDrive drive(TSimulatedDriveKind::Burner, Dir / "s.iso");
  drive.SetCurrentProfile(mmc::kProfileDvdPlusR);
  const TAnswer a = In(drive, {mmc::kGetPerformance, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0x03, 0}, 8 + 32 * 16);
  ASSERT_EQ(a.Outcome(), kGood);
  EXPECT_EQ(a.Be32(0), 4u + 5 * 16);
  EXPECT_EQ(a.Be32(8 + 12), 22160u);
  EXPECT_EQ(a.Be32(8 + 4 * 16 + 12), 3324u);
}

TEST_F(MediaTest, TheLayerBreakOfADoubleLayerDiscIsSetBeforeWritingOnly) {
  Loaded(0x002B);
  Drive.SetCapacity(2000);
  const std::vector<uint8_t> read = {0xAD, 0, 0, 0, 0, 0, 0, 0x20, 0, 12, 0, 0};
  EXPECT_EQ(In(Drive, read, 12).Be32(8), 1000u);
  auto send = [&](uint32_t layer0) {
    std::vector<uint8_t> list(12, 0);
    list[1] = 10;
    auto b = Be32Bytes(layer0);
    std::copy(b.begin(), b.end(), list.begin() + 8);
    return Send(Drive, {mmc::kSendDiscStructure, 0, 0, 0, 0, 0, 0, 0x20, 0, 12, 0, 0}, TDataDirection::Out, 12, list)
        .Outcome();
  };
  EXPECT_EQ(send(1001), mmc::kSenseInvalidFieldInParameterList) << "beyond half the disc";
  EXPECT_EQ(send(750), mmc::kSenseInvalidFieldInParameterList) << "not on an ECC block";
  ASSERT_EQ(send(752), kGood);
  EXPECT_EQ(In(Drive, read, 12).Be32(8), 752u);
  ASSERT_EQ(WriteBlocks(Drive, 0, Pattern(2048)).Outcome(), kGood);
  EXPECT_EQ(send(768), mmc::kSenseCommandSequenceError);
  EXPECT_EQ(Drive.LayerBreak(), 752u);
}

TEST_F(MediaTest, OneClaimAtATimeOnABurnerFile) {
  TSimulatedDrive second(TSimulatedDriveKind::Burner, Drive.FilePath());
  ASSERT_EQ(Drive.Claim(kFirst), 0);
  EXPECT_EQ(Drive.Claim(kFirst), 0) << "a holder may claim again";
  EXPECT_EQ(second.Claim(kFirst), EBUSY);
  Drive.Release(kFirst);
  EXPECT_EQ(second.Claim(kFirst), 0);
  second.Release(kFirst);

  TSimulatedDrive held(TSimulatedDriveKind::Burner, Dir / "held.iso");
  held.SetHeldByOther(true);
  EXPECT_EQ(held.Claim(kFirst), EBUSY);
}

// Another process on the same burner file, as a second program on the
// drive: kept out while it holds the claim, let in once it has ended, even
// killed without giving the claim up.
TEST_F(MediaTest, AClaimKeepsOutOtherProcessesUntilItsHolderEnds) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    TSimulatedDrive holder(TSimulatedDriveKind::Burner, Drive.FilePath());
    const char answer = holder.Claim(kFirst) == 0 ? 'y' : 'n';
    if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(answer, 'y');
  EXPECT_EQ(Drive.Claim(kFirst), EBUSY);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(Drive.Claim(kFirst), 0);
  Drive.Release(kFirst);
}

// Claims go by the file itself: one relative name in two folders is two
// burners.
TEST_F(MediaTest, RelativeBurnerNamesInTwoFoldersAreTwoClaims) {
  const auto before = std::filesystem::current_path();
  std::filesystem::create_directory(Dir.Path / "a");
  std::filesystem::create_directory(Dir.Path / "b");
  std::filesystem::current_path(Dir.Path / "a");
  TSimulatedDrive first(TSimulatedDriveKind::Burner, "burned.iso");
  const int firstClaim = first.Claim(kFirst);
  std::filesystem::current_path(Dir.Path / "b");
  TSimulatedDrive second(TSimulatedDriveKind::Burner, "burned.iso");
  const int secondClaim = second.Claim(kFirst);
  TSimulatedDrive again(TSimulatedDriveKind::Burner, "burned.iso");
  const int againClaim = again.Claim(kFirst);
  std::filesystem::current_path(before);
  EXPECT_EQ(firstClaim, 0);
  EXPECT_EQ(secondClaim, 0);
  EXPECT_EQ(againClaim, EBUSY);
}

TEST_F(MediaTest, TheNewOptionsAreTakenFromTheEnvironmentValue) {
  const std::string path = Dir / "env.iso";
  auto list = ParseSimulatedDrives(
      "burner,buffer-full-every=1,flush-polls=4,no-media-change,unformatted,held,profile=001A:" + path);
  ASSERT_TRUE(list.Problems.empty()) << list.Problems.front();
  ASSERT_EQ(list.Drives.size(), 1u);
  auto& d = static_cast<TSimulatedDrive&>(*list.Drives.front());
  EXPECT_EQ(d.Claim(kFirst), EBUSY);
  EXPECT_EQ(In(d, DiscInformationCdb(34), 34).Data[7] & 0x03, 0) << "never formatted";
  EXPECT_EQ(WriteBlocks(d, 0, Pattern(2048)).Outcome(), mmc::kSenseCannotWriteMediumUnknownFormat);
  EXPECT_FALSE(ParseSimulatedDrives("burner,flush-polls=x:" + path).Problems.empty());
}

}  // namespace
}  // namespace zarn

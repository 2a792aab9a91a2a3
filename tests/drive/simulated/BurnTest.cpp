// Burning a disc on the simulated burner, as the disc writing procedure
// does it, and the writes it refuses.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "Commands.h"
#include "support/Fixtures.h"

namespace zarn {
namespace {

using namespace zarn::test;

constexpr uint8_t kStatusDiscComplete = 0x0E;

class BurnTest : public ::testing::Test {
 protected:
  // The answers of a drive still busy after a close are looked at in the
  // sequence test and in their own tests; here they only wait.
  BurnTest() : Path(Dir / "burned.iso"), Drive(TSimulatedDriveKind::Burner, Path) {}

  // Polls as a burn does after an immediate close: until the drive is ready.
  static int WaitReady(TSimulatedDrive& drive) {
    int polls = 0;
    while (NoData(drive, TestUnitReadyCdb()).Outcome() != kGood && polls < 100) ++polls;
    return polls;
  }

  // Writes `blocks` blocks from LBA 0 in chunks of 16, each chunk read into
  // the start of one 27 x 2352-byte buffer as a burn does; returns the payload.
  std::vector<uint8_t> Burn(uint32_t blocks) {
    const auto payload = Pattern(size_t(blocks) * 2048, 11);
    std::vector<uint8_t> buffer(27 * kRaw, 0);
    for (uint32_t lba = 0; lba < blocks;) {
      const uint16_t count = uint16_t(std::min<uint32_t>(16, blocks - lba));
      std::copy_n(payload.begin() + size_t(lba) * 2048, size_t(count) * 2048, buffer.begin());
      const TAnswer a = Send(Drive, Write10Cdb(lba, count), TDataDirection::Out, count * 2048u, buffer);
      EXPECT_EQ(a.Outcome(), kGood) << "at " << lba;
      EXPECT_EQ(a.Result.Residual, 0u);
      lba += count;
    }
    return payload;
  }
  uint8_t DiscStatus() { return In(Drive, DiscInformationCdb(), 50).Data[2]; }
  std::vector<uint8_t> File() { return ReadWholeFile(Path); }

  TTempDir Dir;
  std::string Path;
  TSimulatedDrive Drive;
};

TEST_F(BurnTest, TheBurnSequenceLeavesExactlyThePayloadInTheFile) {
  ASSERT_EQ(DiscStatus(), 0x00);
  ASSERT_EQ(In(Drive, TrackInformationCdb(1, 1), 36).Outcome(), kGood);
  ASSERT_EQ(NoData(Drive, SetCdSpeedCdb(0xFFFF, 0x0C00)).Outcome(), kGood);
  ASSERT_EQ(SelectWriteParameters(Drive, WriteParametersList()).Outcome(), kGood);
  const auto payload = Burn(33);
  EXPECT_EQ(Drive.NextWritableAddress(), 33u);
  EXPECT_EQ(DiscStatus(), 0x05);  // incomplete session and disc
  // A flush with Immed: the drive empties its buffer while it answers;
  // a close sent meanwhile is refused as a real drive refuses it.
  ASSERT_EQ(NoData(Drive, SynchronizeCacheCdb()).Outcome(), kGood);
  EXPECT_EQ(NoData(Drive, CloseCdb(2)).Outcome(), mmc::kSenseLongWriteInProgress);
  EXPECT_EQ(NoData(Drive, TestUnitReadyCdb()).Outcome(), mmc::kSenseLongWriteInProgress);
  EXPECT_EQ(NoData(Drive, TestUnitReadyCdb()).Outcome(), kGood);
  ASSERT_EQ(NoData(Drive, CloseCdb(2)).Outcome(), kGood);
  for (int poll = 0; poll < TSimulatedDrive::kDefaultNotReadyPolls; ++poll)
    EXPECT_EQ(NoData(Drive, TestUnitReadyCdb()).Outcome(), mmc::kSenseOperationInProgress) << "poll " << poll;
  // The disc changed under the host: said once.
  EXPECT_EQ(NoData(Drive, TestUnitReadyCdb()).Outcome(), mmc::kSenseMediumMayHaveChanged);
  EXPECT_EQ(NoData(Drive, TestUnitReadyCdb()).Outcome(), kGood);
  EXPECT_EQ(DiscStatus(), kStatusDiscComplete);
  EXPECT_TRUE(Drive.DiscComplete());
  EXPECT_EQ(File(), payload);

  const std::vector<uint8_t> expected = {mmc::kReadDiscInformation,
                                         mmc::kReadTrackInformation,
                                         mmc::kSetCdSpeed,
                                         mmc::kModeSelect10,
                                         mmc::kWrite10,
                                         mmc::kWrite10,
                                         mmc::kWrite10,
                                         mmc::kReadDiscInformation,
                                         mmc::kSynchronizeCache,
                                         mmc::kCloseTrackSession,
                                         mmc::kTestUnitReady,
                                         mmc::kTestUnitReady,
                                         mmc::kCloseTrackSession,
                                         mmc::kTestUnitReady,
                                         mmc::kTestUnitReady,
                                         mmc::kTestUnitReady,
                                         mmc::kTestUnitReady,
                                         mmc::kTestUnitReady,
                                         mmc::kReadDiscInformation};
  EXPECT_EQ(Drive.Opcodes(), expected);
  const auto received = Drive.Received();
  EXPECT_EQ(received[4].Length, 16u * 2048);
  EXPECT_EQ(received[6].Length, 1u * 2048);
  EXPECT_EQ(received[6].Direction, TDataDirection::Out);
}

TEST_F(BurnTest, AFinishedDiscReadsBackItsBlocksAndTakesNoMoreWrites) {
  SelectWriteParameters(Drive, WriteParametersList());
  const auto payload = Burn(20);
  NoData(Drive, CloseCdb(2));
  WaitReady(Drive);
  const TAnswer capacity = In(Drive, ReadCapacityCdb(), 8);
  EXPECT_EQ(capacity.Be32(0), 19u);
  const TAnswer read = In(Drive, Read12Cdb(0, 20), 20 * 2048);
  ASSERT_EQ(read.Outcome(), kGood);
  EXPECT_EQ(read.Data, payload);
  EXPECT_EQ(In(Drive, Read12Cdb(20, 1), 2048).Outcome(), mmc::kSenseLbaOutOfRange);

  const TAnswer track = In(Drive, TrackInformationCdb(1, 1), 36);
  EXPECT_EQ(track.Data[7] & 0x01, 0);  // no next writable address
  EXPECT_EQ(track.Be32(16), 0u);
  EXPECT_EQ(track.Be32(24), 20u);
  EXPECT_EQ(track.Be32(28), 19u);
  EXPECT_EQ(WriteBlocks(Drive, 20, Pattern(2048)).Outcome(), mmc::kSenseInvalidAddressForWrite);
  EXPECT_EQ(NoData(Drive, CloseCdb(2)).Outcome(), mmc::kSenseCommandSequenceError);
  EXPECT_EQ(File(), payload);
}

TEST_F(BurnTest, TheWriteParametersSelectedAreRemembered) {
  auto list = WriteParametersList();
  list[23] = 0;  // another pause length, to tell them from the defaults
  list[22] = 1;
  ASSERT_EQ(SelectWriteParameters(Drive, list).Outcome(), kGood);
  const std::vector<uint8_t> page(list.begin() + 8, list.end());
  EXPECT_EQ(Drive.WriteParameters(), page);
  const TAnswer sensed = In(Drive, ModeSenseCdb(0x05), 255);
  ASSERT_EQ(sensed.Outcome(), kGood);
  EXPECT_EQ(sensed.Be16(0), 6u + page.size());
  EXPECT_TRUE(std::equal(page.begin(), page.end(), sensed.Data.begin() + 8));
}

TEST_F(BurnTest, RefusedWriteParametersChangeNothing) {
  auto truncated = WriteParametersList();
  truncated[9] = 0x40;  // the page runs past the list
  auto badBlockType = WriteParametersList(4);
  auto badWriteType = WriteParametersList();
  badWriteType[10] = 0x05;
  auto otherPage = WriteParametersList();
  otherPage[8] = 0x2A;
  struct {
    const char* Name;
    std::vector<uint8_t> List;
    TSense Expected;
  } const cases[] = {
      {"page past the list", truncated, mmc::kSenseParameterListLengthError},
      {"reserved block type", badBlockType, mmc::kSenseInvalidFieldInParameterList},
      {"unknown write type", badWriteType, mmc::kSenseInvalidFieldInParameterList},
      {"a page that cannot be set", otherPage, mmc::kSenseInvalidFieldInParameterList},
  };
  const auto before = Drive.WriteParameters();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(SelectWriteParameters(Drive, c.List).Outcome(), c.Expected);
    EXPECT_EQ(Drive.WriteParameters(), before);
  }
}

TEST_F(BurnTest, BlocksOtherThanMode1AreNotWritten) {
  ASSERT_EQ(SelectWriteParameters(Drive, WriteParametersList(0)).Outcome(), kGood);  // raw 2352
  EXPECT_EQ(WriteBlocks(Drive, 0, Pattern(2048)).Outcome(), mmc::kSenseIllegalModeForThisTrack);
  EXPECT_EQ(Drive.NextWritableAddress(), 0u);
}

TEST_F(BurnTest, WritesOutOfSequenceAreRefused) {
  SelectWriteParameters(Drive, WriteParametersList());
  Burn(16);
  for (uint32_t lba : {0u, 15u, 17u, 1000u}) {
    SCOPED_TRACE(lba);
    EXPECT_EQ(WriteBlocks(Drive, lba, Pattern(2048, 99)).Outcome(), mmc::kSenseInvalidAddressForWrite);
  }
  EXPECT_EQ(Drive.NextWritableAddress(), 16u);
  EXPECT_EQ(File(), Pattern(16 * 2048, 11));
}

TEST_F(BurnTest, AWritePastTheCapacityIsRefused) {
  Drive.SetCapacity(20);
  Burn(16);
  EXPECT_EQ(WriteBlocks(Drive, 16, Pattern(5 * 2048)).Outcome(), mmc::kSenseEndOfUserAreaEncountered);
  EXPECT_EQ(WriteBlocks(Drive, 16, Pattern(4 * 2048)).Outcome(), kGood);
  EXPECT_EQ(In(Drive, TrackInformationCdb(1, 1), 36).Be32(16), 0u);
}

// On SCSI the host refuses it before the drive sees it; an ATAPI drive
// judges it itself.
TEST_F(BurnTest, AWriteWhoseBufferLacksTheBlocksIsRefused) {
  const TAnswer a = Send(Drive, Write10Cdb(0, 2), TDataDirection::Out, 2048 + 100, Pattern(2048 + 100));
  EXPECT_EQ(a.Outcome(), kUndelivered);
  EXPECT_EQ(a.Result.Errno, EIO);
  Drive.SetBus(TSimulatedBus::Atapi);
  const TAnswer b = Send(Drive, Write10Cdb(0, 2), TDataDirection::Out, 2048 + 100, Pattern(2048 + 100));
  EXPECT_EQ(b.Outcome(), mmc::kSenseInvalidFieldInCdb);
  EXPECT_EQ(Drive.NextWritableAddress(), 0u);
}

// The rest of a longer transfer: a SCSI host leaves it as the residual, an
// ATAPI drive fails the command.
TEST_F(BurnTest, ATransferLongerThanTheBlocksIsTheResidualOnScsiAndRefusedOnAtapi) {
  const TAnswer scsi = Send(Drive, Write10Cdb(0, 1), TDataDirection::Out, kRaw, Pattern(kRaw));
  EXPECT_EQ(scsi.Outcome(), kGood);
  EXPECT_EQ(scsi.Result.Residual, kRaw - 2048);
  Drive.SetBus(TSimulatedBus::Atapi);
  const TAnswer atapi = Send(Drive, Write10Cdb(1, 2), TDataDirection::Out, 2 * kRaw, Pattern(2 * kRaw));
  EXPECT_EQ(atapi.Outcome(), mmc::kSenseInvalidFieldInCdb);
  EXPECT_EQ(Drive.NextWritableAddress(), 1u);
}

TEST_F(BurnTest, AWriteTakesTheBlocksOfATransferDeclaredIn2048ByteBlocksToo) {
  const TAnswer a = Send(Drive, Write10Cdb(0, 2), TDataDirection::Out, 2 * 2048, Pattern(2 * 2048));
  EXPECT_EQ(a.Outcome(), kGood);
  EXPECT_EQ(a.Result.Residual, 0u);
  EXPECT_EQ(Drive.NextWritableAddress(), 2u);
}

TEST_F(BurnTest, TheNumberOfNotReadyPollsAfterClosingIsSettable) {
  for (int polls : {0, 1, 5}) {
    SCOPED_TRACE(polls);
    TSimulatedDrive drive(TSimulatedDriveKind::Burner, Dir / ("polls" + std::to_string(polls)));
    drive.SetNotReadyPolls(polls);
    drive.SetMediaChangeNotice(false);
    WriteBlocks(drive, 0, Pattern(2048));
    ASSERT_EQ(NoData(drive, CloseCdb(2)).Outcome(), kGood);
    EXPECT_EQ(WaitReady(drive), polls);
  }
}

TEST_F(BurnTest, ClosingAnEmptyDiscCompletesItWithAnEmptyFile) {
  ASSERT_EQ(NoData(Drive, SynchronizeCacheCdb()).Outcome(), kGood);
  WaitReady(Drive);
  ASSERT_EQ(NoData(Drive, CloseCdb(2)).Outcome(), kGood);
  WaitReady(Drive);
  EXPECT_EQ(DiscStatus(), kStatusDiscComplete);
  EXPECT_TRUE(File().empty());
}

TEST_F(BurnTest, TheFileIsLeftAloneUntilTheFirstWrite) {
  TImageFile earlier(Dir / "earlier.iso");
  earlier.WriteAt(0, Pattern(3 * 2048, 42));
  TSimulatedDrive drive(TSimulatedDriveKind::Burner, earlier.Path);
  SelectWriteParameters(drive, WriteParametersList());
  In(drive, DiscInformationCdb(), 50);
  EXPECT_EQ(ReadWholeFile(earlier.Path), Pattern(3 * 2048, 42));
  ASSERT_EQ(WriteBlocks(drive, 0, Pattern(2048, 7)).Outcome(), kGood);
  EXPECT_EQ(ReadWholeFile(earlier.Path), Pattern(2048, 7));
}

TEST_F(BurnTest, AClosedTrackTakesNoMoreWritesUntilTheSessionCloses) {
  WriteBlocks(Drive, 0, Pattern(2 * 2048));
  ASSERT_EQ(NoData(Drive, CloseCdb(1, 1)).Outcome(), kGood);
  WaitReady(Drive);
  EXPECT_EQ(WriteBlocks(Drive, 2, Pattern(2048)).Outcome(), mmc::kSenseInvalidAddressForWrite);
  EXPECT_EQ(NoData(Drive, CloseCdb(1, 1)).Outcome(), mmc::kSenseCommandSequenceError);
  WaitReady(Drive);
  EXPECT_EQ(DiscStatus(), 0x05);
  ASSERT_EQ(NoData(Drive, CloseCdb(2)).Outcome(), kGood);
  WaitReady(Drive);
  EXPECT_EQ(DiscStatus(), kStatusDiscComplete);
}

TEST(BurnFile, AFileThatCannotBeWrittenIsRefusedAtOnce) {
  TTempDir dir;
  std::filesystem::create_directory(dir.Path / "folder");
  for (const std::string& path : {dir / "missing/burned.iso", dir / "folder"}) {
    SCOPED_TRACE(path);
    try {
      TSimulatedDrive drive(TSimulatedDriveKind::Burner, path);
      ADD_FAILURE() << "accepted";
    } catch (const std::system_error& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

TEST(BurnFile, AFailedHostWriteIsAWriteErrorWithTheReason) {
  TSimulatedDrive drive(TSimulatedDriveKind::Burner, "/dev/full");
  EXPECT_EQ(WriteBlocks(drive, 0, Pattern(2048)).Outcome(), mmc::kSenseWriteError);
  EXPECT_EQ(drive.NextWritableAddress(), 0u);
  EXPECT_NE(drive.LastHostError().find("/dev/full: "), std::string::npos) << drive.LastHostError();
}

}  // namespace
}  // namespace zarn

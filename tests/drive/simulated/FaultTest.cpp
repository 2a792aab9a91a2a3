// The faults tests can inject into a simulated drive, and the requests its
// transport refuses.
#include <gtest/gtest.h>

#include "Commands.h"
#include "support/Fixtures.h"

namespace zarn {
namespace {

using namespace zarn::test;

constexpr TSense kMediumError{3, 0x11, 0x05};

// A rom drive holding a 64-block image, and a blank burner.
class FaultTest : public ::testing::Test {
 protected:
  static std::string MakeImage(const TTempDir& dir) {
    TImageFile image(dir / "disc.iso");
    image.WriteAt(0, Pattern(64 * kSector));
    return image.Path;
  }
  TTempDir Dir;
  TSimulatedDrive Rom{TSimulatedDriveKind::Rom, MakeImage(Dir)};
  TSimulatedDrive Burner{TSimulatedDriveKind::Burner, Dir / "burned.iso"};
};

TEST_F(FaultTest, FailNextFailsThatManyCommandsOfTheOpcode) {
  Rom.FailNext(mmc::kTestUnitReady, {2, 0x04, 0x01}, 2);
  EXPECT_EQ(In(Rom, InquiryCdb(), 36).Outcome(), kGood);  // another opcode
  EXPECT_EQ(NoData(Rom, TestUnitReadyCdb()).Outcome(), (TSense{2, 0x04, 0x01}));
  EXPECT_EQ(In(Rom, RequestSenseCdb(), 255).Data[12], 0x04);
  EXPECT_EQ(NoData(Rom, TestUnitReadyCdb()).Outcome(), (TSense{2, 0x04, 0x01}));
  EXPECT_EQ(NoData(Rom, TestUnitReadyCdb()).Outcome(), kGood);
}

TEST_F(FaultTest, AFaultThatNeverWearsOff) {
  Rom.FailNext(mmc::kRead12, kMediumError, TSimulatedDrive::kAlways);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(In(Rom, Read12Cdb(0, 1), 2048).Outcome(), kMediumError);
  Rom.FailNext(mmc::kRead12, kMediumError, 0);
  EXPECT_EQ(In(Rom, Read12Cdb(0, 1), 2048).Outcome(), kGood);
}

TEST_F(FaultTest, AFailedWriteBurnsNothing) {
  Burner.FailNext(mmc::kWrite10, mmc::kSenseWriteError);
  EXPECT_EQ(WriteBlocks(Burner, 0, Pattern(2 * 2048)).Outcome(), mmc::kSenseWriteError);
  EXPECT_EQ(Burner.NextWritableAddress(), 0u);
  EXPECT_EQ(WriteBlocks(Burner, 0, Pattern(2 * 2048)).Outcome(), kGood);
  EXPECT_EQ(Burner.NextWritableAddress(), 2u);
}

TEST_F(FaultTest, FailAtLbaFailsTheTransfersThatCoverIt) {
  Rom.FailAtLba(40, kMediumError, 2);
  struct {
    std::vector<uint8_t> Cdb;
    TSense Expected;
  } const reads[] = {
      {Read12Cdb(30, 10), kGood},  // ends just before
      {Read12Cdb(41, 4), kGood},   // starts just after
      {Read12Cdb(32, 16), kMediumError}, {Read10Cdb(40, 1), kMediumError}, {Read12Cdb(40, 1), kGood},  // worn off
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(testing::Message() << "read at " << int(r.Cdb[5]));
    const uint32_t count = r.Cdb[0] == 0xA8 ? r.Cdb[9] : r.Cdb[8];
    EXPECT_EQ(In(Rom, r.Cdb, count * 2048).Outcome(), r.Expected);
  }
}

TEST_F(FaultTest, FailAtLbaFailsAWriteOfThatBlock) {
  Burner.FailAtLba(17, mmc::kSenseWriteError);
  EXPECT_EQ(WriteBlocks(Burner, 0, Pattern(16 * 2048)).Outcome(), kGood);
  EXPECT_EQ(WriteBlocks(Burner, 16, Pattern(16 * 2048)).Outcome(), mmc::kSenseWriteError);
  EXPECT_EQ(Burner.NextWritableAddress(), 16u);
}

TEST_F(FaultTest, ATimedOutCommandIsNotDeliveredAndHasNoEffect) {
  Burner.SetTimeOut(0x2A, 1);
  const TAnswer timedOut = WriteBlocks(Burner, 0, Pattern(2048));
  EXPECT_FALSE(timedOut.Result.Delivered);
  EXPECT_TRUE(timedOut.Result.TimedOut);
  EXPECT_EQ(Burner.NextWritableAddress(), 0u);
  EXPECT_EQ(WriteBlocks(Burner, 0, Pattern(2048)).Outcome(), kGood);
}

TEST_F(FaultTest, ATimeOutLastsUntilLifted) {
  Rom.SetTimeOut(0x5B);
  Rom.SetTimeOut(0x00);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(NoData(Rom, TestUnitReadyCdb()).Result.TimedOut);
  Rom.SetTimeOut(0x00, 0);
  EXPECT_EQ(NoData(Rom, TestUnitReadyCdb()).Outcome(), kGood);
}

TEST_F(FaultTest, AbortSucceedsUnlessToldToFail) {
  EXPECT_TRUE(Rom.Abort(kFirst));
  Rom.SetAbortFails(true);
  EXPECT_FALSE(Rom.Abort(kFirst));
  Rom.SetAbortFails(false);
  EXPECT_TRUE(Rom.Abort(kFirst));
  EXPECT_EQ(Rom.AbortCount(), 3);
}

TEST_F(FaultTest, WithoutADiscMediaCommandsAnswerMediumNotPresent) {
  const std::vector<std::pair<std::vector<uint8_t>, TDataDirection>> media = {
      {TestUnitReadyCdb(), TDataDirection::None}, {ReadCapacityCdb(), TDataDirection::In},
      {Read10Cdb(0, 1), TDataDirection::In},      {Read12Cdb(0, 1), TDataDirection::In},
      {DiscInformationCdb(), TDataDirection::In}, {TrackInformationCdb(1, 1), TDataDirection::In},
      {Write10Cdb(0, 1), TDataDirection::Out},    {SynchronizeCacheCdb(), TDataDirection::None},
      {CloseCdb(2), TDataDirection::None},
  };
  const std::vector<std::vector<uint8_t>> others = {InquiryCdb(), RequestSenseCdb(), ModeSenseCdb(0x2A),
                                                    GetConfigurationCdb(0, 0, 255), SetCdSpeedCdb(0xFFFF, 0xFFFF)};
  for (TSimulatedDrive* drive : {&Rom, &Burner}) {
    SCOPED_TRACE(drive->Devices()[0].Path);
    drive->SetNoMedium(true);
    for (const auto& [cdb, direction] : media) {
      SCOPED_TRACE(int(cdb[0]));
      EXPECT_EQ(Send(*drive, cdb, direction, 2352, Pattern(2352)).Outcome(), mmc::kSenseMediumNotPresent);
    }
    for (const auto& cdb : others) {
      SCOPED_TRACE(int(cdb[0]));
      EXPECT_EQ(In(*drive, cdb, 255).Outcome(), kGood);
    }
    drive->SetNoMedium(false);
    EXPECT_EQ(NoData(*drive, TestUnitReadyCdb()).Outcome(), kGood);
  }
}

TEST_F(FaultTest, TheTransportRefusesRequestsTheDriveCannotTake) {
  struct {
    const char* Name;
    std::vector<uint8_t> Cdb;
    TDataDirection Direction;
    uint32_t Length;
    TDeviceAddress Address;
  } const cases[] = {
      {"another target", InquiryCdb(), TDataDirection::In, 36, {7, 1, 0}},
      {"another LUN", InquiryCdb(), TDataDirection::In, 36, {7, 0, 1}},
      {"a read with data out", Read12Cdb(0, 1), TDataDirection::Out, 2048, kFirst},
      {"a read without a data phase", Read12Cdb(0, 1), TDataDirection::None, 2048, kFirst},
      {"a write with data in", Write10Cdb(0, 1), TDataDirection::In, 2352, kFirst},
      {"no CDB", {}, TDataDirection::None, 0, kFirst},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TAnswer a = Send(Burner, c.Cdb, c.Direction, c.Length, {}, c.Address);
    EXPECT_FALSE(a.Result.Delivered);
    EXPECT_FALSE(a.Result.TimedOut);
    EXPECT_TRUE(std::all_of(a.Data.begin(), a.Data.end(), [](uint8_t b) { return b == 0xEE; }));
  }
  EXPECT_EQ(Burner.NextWritableAddress(), 0u);
}

TEST_F(FaultTest, TheCommandsReceivedAreRecorded) {
  NoData(Rom, TestUnitReadyCdb());
  In(Rom, Read12Cdb(3, 2), 4096);
  Rom.SetTimeOut(0x12, 1);
  In(Rom, InquiryCdb(), 36);
  EXPECT_EQ(Rom.Opcodes(), (std::vector<uint8_t>{mmc::kTestUnitReady, mmc::kRead12, mmc::kInquiry}));
  const auto received = Rom.Received();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[1].Cdb, Read12Cdb(3, 2));
  EXPECT_EQ(received[1].Length, 4096u);
  EXPECT_EQ(received[1].Direction, TDataDirection::In);
}

}  // namespace
}  // namespace zarn

// How the kernel's answer to an SG_IO request reads as a transport result:
// the status, host and driver bytes and the sense the kernel wrote.
#include <gtest/gtest.h>
#include <scsi/sg.h>

#include <cerrno>

#include "drive/SgioTransport.h"

namespace zarn {
namespace {

struct THdrCase {
  const char* Name;
  uint8_t Status;
  uint8_t MaskedStatus;
  uint16_t HostStatus;
  uint16_t DriverStatus;
  uint8_t SenseWritten;
  int Resid;
  bool Delivered;
  bool TimedOut;
  uint8_t TargetStatus;
  uint8_t SenseLength;
  uint32_t Residual;
};

class SgIoResultTest : public ::testing::TestWithParam<THdrCase> {};

TEST_P(SgIoResultTest, KernelAnswerGivesDeliveryStatusAndSense) {
  const THdrCase& c = GetParam();
  uint8_t sense[32];
  for (int i = 0; i < 32; ++i) sense[i] = uint8_t(0x70 + i);
  sg_io_hdr_t hdr{};
  hdr.mx_sb_len = sizeof sense;
  hdr.status = c.Status;
  hdr.masked_status = c.MaskedStatus;
  hdr.host_status = c.HostStatus;
  hdr.driver_status = c.DriverStatus;
  hdr.sb_len_wr = c.SenseWritten;
  hdr.resid = c.Resid;
  const TScsiResult r = SgIoResult(hdr, sense, 2048);
  EXPECT_EQ(r.Delivered, c.Delivered);
  EXPECT_EQ(r.TimedOut, c.TimedOut);
  EXPECT_EQ(r.TargetStatus, c.TargetStatus);
  EXPECT_EQ(r.SenseLength, c.SenseLength);
  for (int i = 0; i < r.SenseLength; ++i) EXPECT_EQ(r.Sense[i], sense[i]);
  EXPECT_EQ(r.Residual, c.Residual);
  // What the host gave up on reaches the user as an I/O error.
  EXPECT_EQ(r.Errno, !c.Delivered && !c.TimedOut ? EIO : 0);
}

// Host byte 03h is a time-out, 01h no connection, 07h an error; driver byte
// 06h a time-out, 08h "sense written", 04h an error.
INSTANTIATE_TEST_SUITE_P(
    Answers, SgIoResultTest,
    ::testing::Values(
        THdrCase{"Good", 0, 0, 0, 0, 0, 0, true, false, 0, 0, 0},
        THdrCase{"GoodWithShortTransfer", 0, 0, 0, 0, 0, 1536, true, false, 0, 0, 1536},
        THdrCase{"ResidualBeyondTheLengthIsCut", 0, 0, 0, 0, 0, 9000, true, false, 0, 0, 2048},
        THdrCase{"CheckCondition", 0x02, 0x01, 0, 0x08, 18, 0, true, false, 2, 18, 0},
        THdrCase{"SenseLongerThanTheResultKeeps18Bytes", 0x02, 0x01, 0, 0x08, 32, 0, true, false, 2, 18, 0},
        THdrCase{"OnlyMaskedStatus", 0, 0x01, 0, 0x08, 14, 0, true, false, 2, 14, 0},
        THdrCase{"SenseFlagWithoutStatus", 0, 0, 0, 0x08, 14, 0, true, false, 2, 14, 0},
        THdrCase{"SenseFlagWithoutSenseIsGood", 0, 0, 0, 0x08, 0, 0, true, false, 0, 0, 0},
        THdrCase{"Busy", 0x08, 0x04, 0, 0, 0, 0, true, false, 8, 0, 0},
        THdrCase{"HostTimeOut", 0, 0, 0x03, 0, 0, 0, false, true, 0, 0, 0},
        THdrCase{"DriverTimeOut", 0, 0, 0, 0x06, 0, 0, false, true, 0, 0, 0},
        THdrCase{"NoConnection", 0, 0, 0x01, 0, 0, 0, false, false, 0, 0, 0},
        THdrCase{"HostErrorWithSenseIsNotDelivered", 0x02, 0x01, 0x07, 0x08, 18, 0, false, false, 0, 0, 0},
        THdrCase{"DriverError", 0, 0, 0, 0x04, 0, 0, false, false, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zarn

// What the command layer makes of transfers that end short, of calls the
// system refuses, and of reads with nothing to read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "drive/cdrom/FakeDrive.h"

namespace zarn {
namespace {

using namespace zarn::test;

constexpr uint8_t H = kDrive.Ha, T = kDrive.Target, L = kDrive.Lun;

TScsiResult GoodWithResidual(uint32_t residual) {
  TScsiResult r = Good();
  r.Residual = residual;
  return r;
}

TScsiResult Refused(int error) {
  TScsiResult r;
  r.Errno = error;
  return r;
}

class TransferTest : public ::testing::Test, public TDriveTest {
 protected:
  TransferTest() { Cdrom->ErrorEnable = true; }
  std::vector<uint8_t> Buffer = std::vector<uint8_t>(64 * 2048, 0);
};

// Good status, but the kernel says part of the data never came: the buffer
// would hand the previous chunk's bytes on as this one's.
TEST_F(TransferTest, AReadThatMovedLessThanAskedFails) {
  struct {
    const char* Name;
    bool (TCDROM::*Read)(uint8_t, uint8_t, uint8_t, int32_t, int32_t, void*);
    uint32_t Residual;
    bool Succeeds;
  } const cases[] = {
      {"Read12Whole", &TCDROM::Read12, 0, true},
      {"Read12OneByteShort", &TCDROM::Read12, 1, false},
      {"Read12OneSectorShort", &TCDROM::Read12, 2048, false},
      {"Read10OneSectorShort", &TCDROM::Read10, 2048, false},
      {"Read10NothingMoved", &TCDROM::Read10, 16 * 2048, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Drive->Sent.clear();
    Drive->Aborts.clear();
    Boxes.clear();
    AnswerAll({GoodWithResidual(c.Residual)});
    EXPECT_EQ((Cdrom.get()->*c.Read)(H, T, L, 100, 116, Buffer.data()), c.Succeeds);
    // A failed read is aborted and says nothing itself: its caller reports it.
    EXPECT_EQ(Drive->Aborts.size(), c.Succeeds ? 0u : 1u);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(Drive->Opcodes().size(), 1u) << "no REQUEST SENSE after good status";
  }
}

// REQUEST SENSE asks 255 bytes and gets 18; the answer's own length field
// tells how much came, whatever the transport says.
TEST_F(TransferTest, OtherCommandsTrustTheLengthsInTheirAnswer) {
  AnswerAll({GoodWithResidual(255 - 18), SenseBytes(0, 0, 0)});
  Cdrom->ErrorEnable = false;
  EXPECT_EQ(Cdrom->RequestSence(H, T, L), 0);
  TReply inquiry(GoodWithResidual(10), Bytes(36, {{0, 0x05}, {4, 31}, {8, 'Q'}}));
  AnswerAll(inquiry);
  const TDeviceInfo info = Cdrom->Inquiry(H, T, L);
  EXPECT_EQ(info.DeviceType, dt_CDROM);
  EXPECT_EQ(info.VendorID[0], 'Q');
}

TEST_F(TransferTest, AReadOfNoBlocksIsNotSentAndSucceeds) {
  int events = 0;
  Cdrom->OnReadCDFinish = [&](TWin32ASPI&) { ++events; };
  AnswerAll({NotDelivered()});
  EXPECT_TRUE(Cdrom->Read12(H, T, L, 500, 500, Buffer.data()));
  EXPECT_TRUE(Cdrom->Read10(H, T, L, 500, 500, nullptr));
  EXPECT_TRUE(Drive->Sent.empty());
  EXPECT_EQ(events, 2);
}

// A call the kernel refuses never reached the drive: there is no sense to
// show (a box of zeros would say "No hay informacion adicional"), but the
// system's reason, with the device.
TEST_F(TransferTest, ARefusedCallIsReportedWithTheDeviceAndTheSystemsReason) {
  for (const int error : {EPERM, EIO, EINVAL, ENOMEM}) {
    SCOPED_TRACE(strerrorname_np(error));
    const std::string reason = std::string("fake drive: ") + std::strerror(error);
    AnswerAll({Refused(error)});

    // The members that would show sense, or ask for it.
    for (const auto& member : std::vector<std::function<bool()>>{
             [&] { return Cdrom->TestUnitReady(H, T, L); },
             [&] { return Cdrom->Seek10(H, T, L, 0); },
             [&] {
               Cdrom->GetConfiguration(H, T, L, 0);
               return false;
             },
         }) {
      Drive->Sent.clear();
      Boxes.clear();
      Senses.clear();
      EXPECT_FALSE(member());
      ASSERT_EQ(Boxes.size(), 1u);
      EXPECT_EQ(Boxes[0].Text, reason);
      EXPECT_EQ(Boxes[0].Caption, "Error");
      EXPECT_EQ(Boxes[0].Icon, TDriveMessageIcon::Error);
      EXPECT_TRUE(Senses.empty()) << "no sense event";
      EXPECT_EQ(Drive->Sent.size(), 1u) << "no REQUEST SENSE for a command that was never delivered";
      EXPECT_EQ(Cdrom->LastRefusal(), reason);
    }

    // A member that raises says why in its exception.
    try {
      Cdrom->Inquiry(H, T, L);
      ADD_FAILURE() << "no exception";
    } catch (const ECDROMError& e) {
      EXPECT_EQ(e.ErrorCode, 201216);
      EXPECT_EQ(std::string(e.what()), "Error al realizar la peticion de informacion.\n" + reason);
    }

    // A quiet one only keeps the reason for its caller.
    Boxes.clear();
    EXPECT_FALSE(Cdrom->SetCDSpeed(H, T, L, 255, 255));
    EXPECT_FALSE(Cdrom->Read12(H, T, L, 0, 16, Buffer.data()));
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(Cdrom->LastRefusal(), reason);
  }
  // The next command that is delivered clears it.
  AnswerAll({Good()});
  EXPECT_TRUE(Cdrom->TestUnitReady(H, T, L));
  EXPECT_EQ(Cdrom->LastRefusal(), "");
}

// Every READ TOC request asks no more than the area its answer lands in:
// a SCSI host refuses an allocation length larger than the transfer.
TEST_F(TransferTest, ReadTocAsksForNoMoreThanItsAreaHolds) {
  AnswerAll({Good(), Bytes(4, {{1, 2}, {2, 1}, {3, 1}})});
  Cdrom->ErrorEnable = false;
  Cdrom->ReadTOC(H, T, L);
  ASSERT_EQ(Drive->Sent.size(), 5u);
  for (const TSentRequest& sent : Drive->Sent) {
    SCOPED_TRACE(int(sent.Cdb[2]));
    EXPECT_EQ(uint32_t(sent.Cdb[7] << 8 | sent.Cdb[8]), sent.Length);
  }
}

}  // namespace
}  // namespace zarn

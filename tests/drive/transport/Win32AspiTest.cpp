// The request-block component over a scripted transport: how a request block
// becomes a transport request, and how the answer comes back into it.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>

#include "drive/Win32ASPI.h"

namespace zarn {
namespace {

// Stands in for a real drive: it lists the devices it was given, records what the component sends,
// and answers from a script. A test sets Answer and AbortResult before the call and reads
// Requests, Cdbs and Aborts after it.
class TFakeTransport : public TScsiTransport {
 public:
  explicit TFakeTransport(std::vector<TTransportDevice> devices) : List(std::move(devices)) {}
  const std::vector<TTransportDevice>& Devices() const override { return List; }
  TScsiResult Execute(const TScsiRequest& request) override {
    // Recording comes before the scripted answer, so a request is on the list even when Answer
    // throws.
    Requests.push_back(request);
    // Keeps exactly CdbLength bytes, so a test can tell what belonged to the command from what
    // merely lay behind it in the block.
    Cdbs.emplace_back(request.Cdb, request.Cdb + request.CdbLength);
    if (Answer) return Answer(request);
    TScsiResult good;
    good.Delivered = true;
    return good;
  }
  bool Abort(const TDeviceAddress& address) override {
    Aborts.push_back(address);
    return AbortResult;
  }

  std::vector<TTransportDevice> List;
  // Left empty, a command counts as delivered and the other result fields keep their defaults.
  std::function<TScsiResult(const TScsiRequest&)> Answer;
  // What Abort reports. Set to false, it plays a transport that cannot stop a timed-out command.
  bool AbortResult = true;
  std::vector<TScsiRequest> Requests;
  std::vector<std::vector<uint8_t>> Cdbs;
  std::vector<TDeviceAddress> Aborts;
};

TTransportDevice Drive(uint8_t ha, uint8_t target, uint8_t lun, uint8_t type = 5) {
  return {{ha, target, lun}, type, "fake"};
}

// Fixture for the component over one fake transport. Make has to run first in each test, since
// Fake and Aspi are null until then; CountEvents, where used, comes after it.
class AspiTest : public ::testing::Test {
 protected:
  void Make(std::vector<TTransportDevice> devices = {Drive(0, 0, 0)}) {
    auto fake = std::make_unique<TFakeTransport>(std::move(devices));
    // The plain pointer is taken before the move, because the unique_ptr is null afterwards. The
    // component owns the transport from then on, so Fake must not be deleted here or used once
    // Aspi is gone.
    Fake = fake.get();
    std::vector<std::unique_ptr<TScsiTransport>> transports;
    transports.push_back(std::move(fake));
    Aspi = std::make_unique<TWin32ASPI>(std::move(transports));
  }
  // Counts every notification event.
  void CountEvents() {
    // A factory for handlers: each call returns one that appends its own name to Events. The name
    // is captured by value because the handler outlives the call that made it. Events thus shows
    // order as well as number.
    auto count = [this](std::string name) { return [this, name](TWin32ASPI&) { Events.push_back(name); }; };
    Aspi->OnGetHostAdapterInquiryFinish = count("inquiry");
    Aspi->OnGetDeviceTypeFinish = count("type");
    Aspi->OnExecSCSICommandFinish = count("exec");
    Aspi->OnServiceAbortFinish = count("abort");
    Aspi->OnResetDeviceFinish = count("reset");
    Aspi->OnGetDiskInfoFinish = count("diskinfo");
    Aspi->OnRescanBusFinish = count("rescan");
  }

  TFakeTransport* Fake = nullptr;
  std::unique_ptr<TWin32ASPI> Aspi;
  std::vector<std::string> Events;
};

// A READ(12) of one sector at 0:0:0 into `buffer`.
TSRB_ExecSCSICmd ReadBlock(std::vector<uint8_t>& buffer) {
  TSRB_ExecSCSICmd srb;
  srb.SRB_BufLen = uint32_t(buffer.size());
  srb.SRB_BufPointer = buffer.data();
  srb.SRB_CDBLen = 12;
  // Bytes 2 to 5 hold the block address and bytes 6 to 9 the block count, both high byte first: 0,
  // 0, 0, 32 is LBA 32 and 0, 0, 0, 1 is one sector.
  srb.CDBByte = {0xA8, 0, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0};
  return srb;
}

// --- construction and adapters ----------------------------------------------

TEST_F(AspiTest, ConstructionSetsDefaultsAndLinuxSystemFacts) {
  Make();
  EXPECT_FALSE(Aspi->ErrorEnable);
  EXPECT_EQ(Aspi->TimeOut_GetHostAdapterInquiry, 1000);
  EXPECT_EQ(Aspi->TimeOut_GetDeviceType, 1000);
  EXPECT_EQ(Aspi->TimeOut_ExecSCSICommand, 10000);
  EXPECT_EQ(Aspi->TimeOut_ServiceAbort, 1000);
  EXPECT_EQ(Aspi->TimeOut_ResetDevice, 1000);
  EXPECT_EQ(Aspi->TimeOut_GetDiskInfo, 1000);
  EXPECT_EQ(Aspi->TimeOut_RescanBus, 1000);
  EXPECT_TRUE(Aspi->ASPISupport());

  EXPECT_EQ(Aspi->OperatingSystem(), "Linux");
  EXPECT_NE(Aspi->CPU(), "None");
  // regex_match has to cover the whole string, so the text must be a positive number without
  // leading zeros, one space and the unit.
  EXPECT_TRUE(std::regex_match(Aspi->TotalMemory(), std::regex("[1-9][0-9]* MByte"))) << Aspi->TotalMemory();
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  int major = 0, minor = 0, patch = 0;
  // The expected values come from the running kernel. A release of "6.8.0-45-generic" scans as 6,
  // 8 and 0, so the version must read "6.8" and the build "0". A release without three leading
  // numbers stops the test here.
  ASSERT_EQ(std::sscanf(names.release, "%d.%d.%d", &major, &minor, &patch), 3);
  EXPECT_EQ(Aspi->OsVersion(), std::to_string(major) + "." + std::to_string(minor));
  EXPECT_EQ(Aspi->OsBuild(), std::to_string(patch));
}

// Drives on adapters 0 and 2 give a count of 3, not 2, because adapter numbers index the records.
// Adapter 1 keeps a record, and its empty ManagerID marks the gap.
TEST_F(AspiTest, AdapterCountIsTheHighestAdapterInUsePlusOne) {
  Make({Drive(0, 0, 0), Drive(2, 1, 0), Drive(2, 3, 1)});
  EXPECT_EQ(Aspi->GetHostAdapterCount(), 3);
  EXPECT_EQ(Aspi->HostAdapterCount(), 3);
  EXPECT_TRUE(Aspi->HostAdapterStatus());  // the last adapter, 2, is in use
  EXPECT_EQ(Aspi->HostAdapterInfo()[0].MaxTarget, 8);
  EXPECT_EQ(Aspi->HostAdapterInfo()[1].ManagerID, "");  // a gap is not inquired successfully
  EXPECT_EQ(Aspi->HostAdapterInfo()[2].MaxTarget, 8);
}

TEST_F(AspiTest, NoDrivesGiveNoAdapters) {
  // The empty braces pass an empty list and do not select the default argument with its one drive.
  // The transport still exists, so this shows that the count follows the drives and not the
  // transports.
  Make({});
  EXPECT_EQ(Aspi->GetHostAdapterCount(), 0);
  EXPECT_EQ(Aspi->HostAdapterCount(), 0);
  EXPECT_FALSE(Aspi->HostAdapterStatus());
}

TEST_F(AspiTest, AdapterInquiryFillsTheAdapterRecord) {
  Make({Drive(7, 0, 0)});
  const THAInfo& info = Aspi->HostAdapterInfo()[7];
  EXPECT_EQ(info.SCSI_ID, 7);
  // Both texts are padded with blanks to 16 characters, and the padding is part of the value
  // compared.
  EXPECT_EQ(info.ManagerID, "Linux SG_IO     ");
  EXPECT_EQ(info.Identifier, "simulated       ");
  EXPECT_EQ(info.Align, 0);
  EXPECT_TRUE(info.TxReport);
  EXPECT_EQ(info.MaxTarget, 8);
  EXPECT_EQ(info.MaxPacket, 65536u);
}

// --- device types ---------------------------------------------------------------

struct TTypeCase {
  uint8_t Byte;
  TDeviceType Expected;
};
// Joins the fixture with a parameter, so that a TEST_P can use Make and CountEvents as the plain
// tests do.
class DeviceTypeTest : public AspiTest, public ::testing::WithParamInterface<TTypeCase> {};

TEST_P(DeviceTypeTest, ReportsThePeripheralTypeOfTheDevice) {
  Make({Drive(1, 2, 3, GetParam().Byte)});
  CountEvents();
  EXPECT_EQ(Aspi->GetDeviceType(1, 2, 3), GetParam().Expected);
  EXPECT_EQ(Aspi->TargetTypeInfo(), GetParam().Expected);
  EXPECT_EQ(Events, std::vector<std::string>{"type"});
}

// Type 9 still has a name of its own while 10 already reads as unknown, as do 0Eh and 1Fh. For
// those a drive exists, yet the answer equals the one for an empty address.
INSTANTIATE_TEST_SUITE_P(Types, DeviceTypeTest,
                         ::testing::Values(TTypeCase{0, dt_DirectAccess}, TTypeCase{4, dt_WriteOnceDisc},
                                           TTypeCase{5, dt_CDROM}, TTypeCase{9, dt_Communication},
                                           TTypeCase{10, dt_Unknown}, TTypeCase{0x0E, dt_Unknown},
                                           TTypeCase{0x1F, dt_Unknown}));

// The first query finds the drive; the next three each miss it by one part of the address: the
// unit, the target, then the adapter. With ErrorEnable set, an exception from one of them would
// fail the test.
TEST_F(AspiTest, NoDeviceIsUnknownAndNeverRaises) {
  Make({Drive(0, 0, 0, 5)});
  Aspi->ErrorEnable = true;
  CountEvents();
  ASSERT_EQ(Aspi->GetDeviceType(0, 0, 0), dt_CDROM);
  EXPECT_EQ(Aspi->GetDeviceType(0, 0, 1), dt_Unknown);
  EXPECT_EQ(Aspi->GetDeviceType(0, 1, 0), dt_Unknown);
  EXPECT_EQ(Aspi->GetDeviceType(1, 0, 0), dt_Unknown);
  EXPECT_EQ(Aspi->TargetTypeInfo(), dt_CDROM);  // only a successful query sets it
  // One event for each of the four queries: the three that found nothing fire theirs too.
  EXPECT_EQ(Events.size(), 4u);
}

// --- execution: the request the transport gets --------------------------------

struct TDirectionCase {
  const char* Name;
  uint8_t Flags;
  uint32_t Length;
  TDataDirection Expected;
};
class DirectionTest : public AspiTest, public ::testing::WithParamInterface<TDirectionCase> {};

// Flag 10h means data out and wins even when the length is 0. Without the flag the length decides:
// 2048 gives In, 0 gives None.
TEST_P(DirectionTest, FlagsAndLengthGiveTheDirection) {
  Make({Drive(3, 4, 5)});
  std::vector<uint8_t> buffer(4096);
  TSRB_ExecSCSICmd srb;
  srb.SRB_HaId = 3;
  srb.SRB_Target = 4;
  srb.SRB_Lun = 5;
  srb.SRB_Flags = GetParam().Flags;
  srb.SRB_BufLen = GetParam().Length;
  srb.SRB_BufPointer = buffer.data();
  srb.SRB_CDBLen = 10;
  srb.CDBByte = {0x2A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE};  // bytes past the length stay unsent

  EXPECT_TRUE(Aspi->ExecSCSICommand(&srb));
  ASSERT_EQ(Fake->Requests.size(), 1u);
  const TScsiRequest& r = Fake->Requests[0];
  // The extra parentheses are needed because commas inside braces would otherwise split the
  // macro's arguments.
  EXPECT_EQ(r.Address, (TDeviceAddress{3, 4, 5}));
  EXPECT_EQ(r.Direction, GetParam().Expected);
  EXPECT_EQ(r.Length, GetParam().Length);
  EXPECT_EQ(r.Buffer, buffer.data());
  EXPECT_EQ(r.CdbLength, 10);
  EXPECT_EQ(Fake->Cdbs[0], (std::vector<uint8_t>{0x2A, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(srb.SRB_Cmd, 2);
  // The caller's flags survive and 40h is added to them: 10h comes back as 50h, 00h as 40h.
  EXPECT_EQ(srb.SRB_Flags, GetParam().Flags | 0x40);
  EXPECT_EQ(srb.SRB_SenseLen, 14);
}

INSTANTIATE_TEST_SUITE_P(Directions, DirectionTest,
                         ::testing::Values(TDirectionCase{"ReadIn", 0x00, 2048, TDataDirection::In},
                                           TDirectionCase{"WriteOut", 0x10, 2352, TDataDirection::Out},
                                           TDirectionCase{"NoData", 0x00, 0, TDataDirection::None},
                                           TDirectionCase{"OutFlagWithoutData", 0x10, 0, TDataDirection::Out}),
                         [](const auto& info) { return std::string(info.param.Name); });

class TimeoutTest : public AspiTest, public ::testing::WithParamInterface<int32_t> {};

// Times from zero up pass through in milliseconds as they are. Negative ones all become -1, so -7
// arrives as -1.
TEST_P(TimeoutTest, TheExecuteTimeOutReachesTheTransport) {
  Make();
  Aspi->TimeOut_ExecSCSICommand = GetParam();
  std::vector<uint8_t> buffer(2048);
  TSRB_ExecSCSICmd srb = ReadBlock(buffer);
  Aspi->ExecSCSICommand(&srb);
  ASSERT_EQ(Fake->Requests.size(), 1u);
  EXPECT_EQ(Fake->Requests[0].TimeoutMs, GetParam() < 0 ? -1 : GetParam());
}

INSTANTIATE_TEST_SUITE_P(TimeOuts, TimeoutTest, ::testing::Values(10000, 120000, 240000, -1, -7));

// --- execution: the answer in the request block ---------------------------------

struct TAnswerCase {
  // One scripted answer and what the block must hold afterwards. Aborts is the number of aborts
  // the transport must have seen.
  const char* Name;
  TScsiResult Answer;
  bool Ok;
  uint8_t Status;
  uint8_t TargetStat;
  bool SenseValid;
  size_t Aborts;
};

TScsiResult Answer(bool delivered, uint8_t status, std::vector<uint8_t> sense = {}, bool timedOut = false) {
  TScsiResult r;
  r.Delivered = delivered;
  r.TimedOut = timedOut;
  r.TargetStatus = status;
  // Nothing limits this copy, so the sense passed in must fit into r.Sense. The longest used here
  // is 18 bytes.
  std::copy(sense.begin(), sense.end(), r.Sense);
  r.SenseLength = uint8_t(sense.size());
  return r;
}

// Fixed-format sense: 5/21/00, logical block address out of range.
const std::vector<uint8_t> kOutOfRange = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x21, 0x00};

class AnswerTest : public AspiTest, public ::testing::WithParamInterface<TAnswerCase> {};

// Runs one command per answer on a block filled with stale values, so a field the component failed
// to reset would show up as 55h, EEh or a valid flag.
TEST_P(AnswerTest, TransportAnswerSetsStatusAndSense) {
  Make();
  CountEvents();
  Fake->Answer = [](const TScsiRequest&) { return GetParam().Answer; };
  std::vector<uint8_t> buffer(2048);
  TSRB_ExecSCSICmd srb = ReadBlock(buffer);
  // Left over from an earlier command in the same block.
  srb.SRB_TargetStat = 0x55;
  srb.SenseArea.fill(0xEE);
  srb.SenseValid = true;

  EXPECT_EQ(Aspi->ExecSCSICommand(&srb), GetParam().Ok);
  EXPECT_EQ(srb.SRB_Status, GetParam().Status);
  EXPECT_EQ(srb.SRB_TargetStat, GetParam().TargetStat);
  EXPECT_EQ(srb.SenseValid, GetParam().SenseValid);
  // Without valid sense the area must be all zeros, which proves the EEh filling was cleared. With
  // it, all 16 bytes must match the result's, including the two behind the 14 bytes of
  // kOutOfRange.
  std::array<uint8_t, 16> sense{};
  if (GetParam().SenseValid) std::copy_n(GetParam().Answer.Sense, 16, sense.begin());
  EXPECT_EQ(srb.SenseArea, sense);
  EXPECT_EQ(Fake->Aborts.size(), GetParam().Aborts);
  if (GetParam().Aborts) {
    EXPECT_EQ(Fake->Aborts[0], (TDeviceAddress{0, 0, 0}));
    // The abort happens inside the execute call, so its event comes before the one that reports
    // the command as finished.
    EXPECT_EQ(Events, (std::vector<std::string>{"abort", "exec"}));
  } else {
    EXPECT_EQ(Events, std::vector<std::string>{"exec"});
  }
}

// A status other than 0 is an error even though the command was delivered. Only the time-out leads
// to an abort, and since the fake abort succeeds by default, that block ends as SS_ABORTED instead
// of SS_ERR.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTest,
    ::testing::Values(TAnswerCase{"Good", Answer(true, 0), true, SS_COMP, 0, false, 0},
                      TAnswerCase{"CheckCondition", Answer(true, 2, kOutOfRange), false, SS_ERR, 2, true, 0},
                      TAnswerCase{"CheckConditionWithoutSense", Answer(true, 2), false, SS_ERR, 2, false, 0},
                      TAnswerCase{"Busy", Answer(true, 8), false, SS_ERR, 8, false, 0},
                      TAnswerCase{"NotDelivered", Answer(false, 0), false, SS_ERR, 0, false, 0},
                      TAnswerCase{"TimedOutIsAborted", Answer(false, 0, {}, true), false, SS_ABORTED, 0, false, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

// The answer carries A0h to B1h; the block keeps A0h to AFh and drops the last two. The comparison
// runs over the area's length, not that of the longer source.
TEST_F(AspiTest, SenseLongerThanTheAreaIsCutToSixteenBytes) {
  Make();
  std::vector<uint8_t> sense(18);
  for (size_t i = 0; i < sense.size(); ++i) sense[i] = uint8_t(0xA0 + i);
  Fake->Answer = [&](const TScsiRequest&) { return Answer(true, 2, sense); };
  std::vector<uint8_t> buffer(2048);
  TSRB_ExecSCSICmd srb = ReadBlock(buffer);
  EXPECT_FALSE(Aspi->ExecSCSICommand(&srb));
  EXPECT_TRUE(std::equal(srb.SenseArea.begin(), srb.SenseArea.end(), sense.begin()));
}

TEST_F(AspiTest, NoDeviceAtTheAddressFailsWithoutReachingTheTransport) {
  Make({Drive(0, 0, 0)});
  Aspi->ErrorEnable = true;  // execution never raises
  CountEvents();
  std::vector<uint8_t> buffer(2048);
  TSRB_ExecSCSICmd srb = ReadBlock(buffer);
  // The drive sits at unit 0, so unit 1 of the same target is empty. The command fails inside the
  // component, yet its finish event still fires.
  srb.SRB_Lun = 1;
  EXPECT_FALSE(Aspi->ExecSCSICommand(&srb));
  EXPECT_EQ(srb.SRB_Status, SS_ERR);
  EXPECT_TRUE(Fake->Requests.empty());
  EXPECT_EQ(Events, std::vector<std::string>{"exec"});
}

// Each block starts out valid and gets one defect: no command bytes, 17 of them, or a null buffer
// with a length of 2048. A null block is refused too, with only the return value to tell.
TEST_F(AspiTest, MalformedBlocksFailWithoutReachingTheTransport) {
  Make();
  std::vector<uint8_t> buffer(2048);
  TSRB_ExecSCSICmd noCdb = ReadBlock(buffer);
  noCdb.SRB_CDBLen = 0;
  TSRB_ExecSCSICmd longCdb = ReadBlock(buffer);
  longCdb.SRB_CDBLen = 17;
  TSRB_ExecSCSICmd noBuffer = ReadBlock(buffer);
  noBuffer.SRB_BufPointer = nullptr;
  for (TSRB_ExecSCSICmd* srb : {&noCdb, &longCdb, &noBuffer}) {
    EXPECT_FALSE(Aspi->ExecSCSICommand(srb));
    EXPECT_EQ(srb->SRB_Status, SS_ERR);
  }
  EXPECT_FALSE(Aspi->ExecSCSICommand(nullptr));
  EXPECT_TRUE(Fake->Requests.empty());
}

TEST_F(AspiTest, TransportThatThrowsIsACommandNotDelivered) {
  Make();
  Aspi->ErrorEnable = true;
  CountEvents();
  // The return type is spelled out because a lambda that only throws would be deduced as void and
  // not fit Answer.
  Fake->Answer = [](const TScsiRequest&) -> TScsiResult { throw std::runtime_error("image gone"); };
  std::vector<uint8_t> buffer(2048);
  TSRB_ExecSCSICmd srb = ReadBlock(buffer);
  EXPECT_FALSE(Aspi->ExecSCSICommand(&srb));
  EXPECT_EQ(srb.SRB_Status, SS_ERR);
  EXPECT_EQ(Events, std::vector<std::string>{"exec"});
}

// The exception comes from the abort inside the execute call, hence the ServiceAbort message and
// code. With ErrorEnable off, the same failure only leaves SS_ERR in the block.
TEST_F(AspiTest, FailedAbortAfterTimeOutRaisesOnlyWithErrorEnable) {
  Make();
  Fake->Answer = [](const TScsiRequest&) { return Answer(false, 0, {}, true); };
  Fake->AbortResult = false;
  std::vector<uint8_t> buffer(2048);
  TSRB_ExecSCSICmd srb = ReadBlock(buffer);
  EXPECT_FALSE(Aspi->ExecSCSICommand(&srb));
  EXPECT_EQ(srb.SRB_Status, SS_ERR);

  Aspi->ErrorEnable = true;
  try {
    Aspi->ExecSCSICommand(&srb);
    FAIL() << "no exception";
  } catch (const EAspiError& e) {
    EXPECT_EQ(e.ErrorCode, 65540);
    EXPECT_STREQ(e.what(), "Error al ejecutar el comando \"ServiceAbort\"");
  }
  // One abort per run: the raising run had asked the transport as well before it threw.
  EXPECT_EQ(Fake->Aborts.size(), 2u);
}

// --- management requests ----------------------------------------------------------

struct TManagementCase {
  const char* Name;
  // Wraps the method with its arguments, so that requests with different signatures share the same
  // two tests.
  std::function<bool(TWin32ASPI&)> Call;
  const char* Event;
  const char* Message;
  int32_t Code;
};
class FailingManagementTest : public AspiTest, public ::testing::WithParamInterface<TManagementCase> {};

TEST_P(FailingManagementTest, FailsAndFiresItsEvent) {
  Make({Drive(0, 0, 0)});
  CountEvents();
  EXPECT_FALSE(GetParam().Call(*Aspi));
  EXPECT_EQ(Events, std::vector<std::string>{GetParam().Event});
}

// With ErrorEnable set, the exception replaces the event: a caller gets one or the other for a
// failed request, not both.
TEST_P(FailingManagementTest, RaisesItsErrorWithErrorEnableAndFiresNothing) {
  Make({Drive(0, 0, 0)});
  CountEvents();
  Aspi->ErrorEnable = true;
  try {
    GetParam().Call(*Aspi);
    FAIL() << "no exception";
  } catch (const EWin32ASPIError& e) {
    // The object caught must be an EAspiError as well, so a handler for either type catches it.
    EXPECT_NE(dynamic_cast<const EAspiError*>(&e), nullptr);
    EXPECT_EQ(e.ErrorCode, GetParam().Code);
    EXPECT_STREQ(e.what(), GetParam().Message);
  }
  EXPECT_TRUE(Events.empty());
}

TSRB_ExecSCSICmd gAbortBlock;  // addressed to 0:0:0
// Addressed to target 6, where a component made with the single drive 0:0:0 has nothing. The
// lambda fills the block in during static initialization.
TSRB_ExecSCSICmd gStrayBlock = [] {
  TSRB_ExecSCSICmd srb;
  srb.SRB_Target = 6;
  return srb;
}();

// Every case runs through both tests above. Adapter 1 has no drive and the abort gets no block,
// but the reset, the disc information and the rescan fail although a drive is present at 0:0:0.
INSTANTIATE_TEST_SUITE_P(Requests, FailingManagementTest,
                         ::testing::Values(
                             TManagementCase{
                                 "AdapterNotInUse", [](TWin32ASPI& a) { return a.GetHostAdapterInquiry(1); }, "inquiry",
                                 "Se ha producido un error al intentar acceder a la informacion del adaptador.", 65537},
                             TManagementCase{"AbortOfNothing", [](TWin32ASPI& a) { return a.ServiceAbort(0, nullptr); },
                                             "abort", "Error al ejecutar el comando \"ServiceAbort\"", 65540},
                             TManagementCase{"ResetDevice", [](TWin32ASPI& a) { return a.ResetDevice(0, 0, 0); },
                                             "reset", "Error al ejecutar el comando \"ResetDevice\"", 65541},
                             TManagementCase{"GetDiskInfo", [](TWin32ASPI& a) { return a.GetDiskInfo(0, 0, 0); },
                                             "diskinfo", "Error al ejecutar el comando \"GetDiskInfo\"", 65542},
                             TManagementCase{"RescanBus", [](TWin32ASPI& a) { return a.RescanBus(0); }, "rescan",
                                             "Error al ejecutar el comando \"ReScanBus\"", 65543}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A failed read at an address without a drive is followed by an abort; with
// nothing running there it must not raise, or a disc search could not go on.
TEST_F(AspiTest, AbortAtAnAddressWithoutADriveSucceeds) {
  Make({Drive(0, 0, 0)});
  Aspi->ErrorEnable = true;
  CountEvents();
  EXPECT_TRUE(Aspi->ServiceAbort(0, &gStrayBlock));
  // Success is reported without asking the transport, as there is no drive to send the abort to.
  EXPECT_TRUE(Fake->Aborts.empty());
  EXPECT_EQ(Events, (std::vector<std::string>{"abort"}));
}

// The counterpart of the failing requests: with a block that names an existing drive, the abort
// goes through to the transport, and ErrorEnable does not keep the events of successful requests
// from firing.
TEST_F(AspiTest, AbortAndInquiryOfADriveSucceedEvenWithErrorEnable) {
  Make({Drive(0, 0, 0)});
  Aspi->ErrorEnable = true;
  CountEvents();
  EXPECT_TRUE(Aspi->ServiceAbort(0, &gAbortBlock));
  EXPECT_TRUE(Aspi->GetHostAdapterInquiry(0));
  EXPECT_EQ(Fake->Aborts, std::vector<TDeviceAddress>{(TDeviceAddress{0, 0, 0})});
  EXPECT_EQ(Events, (std::vector<std::string>{"abort", "inquiry"}));
}

}  // namespace
}  // namespace zarn

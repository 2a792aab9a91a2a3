#include "drive/SimulatedDrive.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zarn {
namespace {

constexpr uint32_t kBlock = 2048;

using TSense = TSimulatedDrive::TSense;

struct TCommandInfo {
  uint8_t Opcode;
  TDataDirection Direction;
  bool NeedsMedium;
};
constexpr TCommandInfo kCommands[] = {
    {mmc::kTestUnitReady, TDataDirection::None, true},
    {mmc::kRequestSense, TDataDirection::In, false},
    {mmc::kInquiry, TDataDirection::In, false},
    {mmc::kReadCapacity, TDataDirection::In, true},
    {mmc::kRead10, TDataDirection::In, true},
    {mmc::kWrite10, TDataDirection::Out, true},
    {mmc::kSynchronizeCache, TDataDirection::None, true},
    {mmc::kGetConfiguration, TDataDirection::In, false},
    {mmc::kReadDiscInformation, TDataDirection::In, true},
    {mmc::kReadTrackInformation, TDataDirection::In, true},
    {mmc::kModeSelect10, TDataDirection::Out, false},
    {mmc::kModeSense10, TDataDirection::In, false},
    {mmc::kCloseTrackSession, TDataDirection::None, true},
    {mmc::kRead12, TDataDirection::In, true},
    {mmc::kStartStopUnit, TDataDirection::None, false},
    {mmc::kPreventAllowMediumRemoval, TDataDirection::None, false},
    {mmc::kReadTocPmaAtip, TDataDirection::In, true},
    {mmc::kGetEventStatusNotification, TDataDirection::In, false},
    {mmc::kReadDiscStructure, TDataDirection::In, true},
    {mmc::kSetCdSpeed, TDataDirection::None, false},
    {mmc::kFormatUnit, TDataDirection::Out, true},
    {mmc::kReserveTrack, TDataDirection::None, true},
    {mmc::kSendOpcInformation, TDataDirection::None, true},
    {mmc::kReadBufferCapacity, TDataDirection::In, true},
    {mmc::kGetPerformance, TDataDirection::In, true},
    {mmc::kSetStreaming, TDataDirection::Out, false},
    {mmc::kSendDiscStructure, TDataDirection::Out, true},
};

// What kind of writing a profile takes.
enum class TMedium { Rom, Cd, DvdMinusSequential, DvdPlusR, Overwrite, BdR };

TMedium MediumOf(uint16_t profile) {
  switch (profile) {
    case mmc::kProfileCdR:
    case mmc::kProfileCdRw:
      return TMedium::Cd;
    case mmc::kProfileDvdMinusRSequential:
    case mmc::kProfileDvdMinusRwSequential:
    case mmc::kProfileDvdMinusRDlSequential:
      return TMedium::DvdMinusSequential;
    case mmc::kProfileDvdPlusR:
    case mmc::kProfileDvdPlusRDl:
      return TMedium::DvdPlusR;
    case mmc::kProfileDvdMinusRwRestrictedOverwrite:
    case mmc::kProfileDvdPlusRw:
    case mmc::kProfileDvdPlusRwDl:
      return TMedium::Overwrite;
    case mmc::kProfileBdRSequential:
      return TMedium::BdR;
    default:
      return TMedium::Rom;
  }
}

bool Erasable(uint16_t profile) {
  return profile == mmc::kProfileCdRw || profile == mmc::kProfileDvdMinusRwRestrictedOverwrite ||
         profile == mmc::kProfileDvdMinusRwSequential || profile == mmc::kProfileDvdPlusRw ||
         profile == mmc::kProfileDvdPlusRwDl;
}
bool DualLayer(uint16_t profile) {
  return profile == mmc::kProfileDvdPlusRDl || profile == mmc::kProfileDvdMinusRDlSequential ||
         profile == mmc::kProfileDvdPlusRwDl;
}
bool IsCdProfile(uint16_t profile) { return profile >= mmc::kProfileCdRom && profile <= mmc::kProfileCdRw; }

// Blank blocks a new disc of the profile offers, the run-out taken off.
uint32_t DefaultCapacity(uint16_t profile) {
  if (IsCdProfile(profile)) return TSimulatedDrive::kBlankCapacity;
  if (profile >= mmc::kProfileBdRom) return 12219392;  // 25 GB BD-R
  if (DualLayer(profile)) return 4173824;              // 8.5 GB
  return profile == mmc::kProfileDvdPlusR || profile == mmc::kProfileDvdPlusRw ? 2295104 : 2298496;
}

// The write speeds (kB/s) the drive offers for a medium, slowest first:
// CD 4x-48x of 176.4 kB/s, DVD 2.4x-16x (DL 2.4x-8x) of 1,385, BD 1x-2x of 4,496.
std::vector<uint16_t> WriteSpeeds(uint16_t profile) {
  if (IsCdProfile(profile)) return {706, 1411, 2822, 4234, 5645, 7056, 8467};
  if (profile >= mmc::kProfileBdRom) return {4496, 8992};
  if (DualLayer(profile)) return {3324, 5540, 11080};
  return {3324, 5540, 11080, 16620, 22160};
}

// The fastest offered speed at or below `wanted`, or the slowest.
uint16_t RoundSpeed(uint16_t profile, uint32_t wanted) {
  const auto speeds = WriteSpeeds(profile);
  uint16_t chosen = speeds.front();
  for (uint16_t s : speeds)
    if (s <= wanted) chosen = s;
  return chosen;
}

// The drive's own write parameters page length (MMC-4 drives give 36h).
constexpr uint8_t kWritePageLength = 0x36;
constexpr uint32_t kBufferBytes = 2 * 1024 * 1024;

constexpr uint32_t kAtapiMaxTransfer = 128 * 1024;
constexpr uint32_t kDvdAbove = 360000;  // sectors: up to this a disc is a CD

// The bytes a data-in command's CDB says may come back, or the bytes a
// READ or WRITE moves; nothing for other commands.
std::optional<uint64_t> CdbTransfer(const uint8_t* cdb) {
  auto be16 = [&](int at) { return uint64_t(cdb[at]) << 8 | cdb[at + 1]; };
  switch (cdb[0]) {
    case mmc::kRequestSense:
      return cdb[4];
    case mmc::kInquiry:
      return be16(3);
    case mmc::kReadCapacity:
      return 8;
    case mmc::kRead10:
    case mmc::kWrite10:
      return be16(7) * kBlock;
    case mmc::kRead12:
      return (uint64_t(be16(6)) << 16 | be16(8)) * kBlock;
    case mmc::kReadTocPmaAtip:
    case mmc::kGetConfiguration:
    case mmc::kGetEventStatusNotification:
    case mmc::kReadDiscInformation:
    case mmc::kReadTrackInformation:
    case mmc::kModeSense10:
      return be16(7);
    case mmc::kReadDiscStructure:
    case mmc::kSendDiscStructure:
      return be16(8);
    case mmc::kReadBufferCapacity:
      return be16(7);
    case mmc::kSetStreaming:
      return be16(9);
    default:
      return std::nullopt;
  }
}

const TCommandInfo* FindCommand(uint8_t opcode) {
  for (const auto& c : kCommands)
    if (c.Opcode == opcode) return &c;
  return nullptr;
}

// The CDB length of an opcode's group.
uint8_t CdbLengthOf(uint8_t opcode) {
  switch (opcode >> 5) {
    case 0:
      return 6;
    case 1:
    case 2:
      return 10;
    case 4:
      return 16;
    case 5:
      return 12;
    default:
      return 0;
  }
}

uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

void FillSense(uint8_t* out, const TSense& sense) {
  std::memset(out, 0, 18);
  out[0] = 0x70;  // current error, fixed format
  out[2] = sense.Key & 0x0F;
  out[7] = 10;  // additional length
  out[12] = sense.Asc;
  out[13] = sense.Ascq;
}

// An address as MSF bytes 0, M, S, F, with the 150-block lead-in offset.
void PutMsf(uint8_t* p, uint32_t lba) {
  const uint32_t frames = lba + 150;
  p[0] = 0;
  p[1] = uint8_t(frames / 4500);
  p[2] = uint8_t(frames / 75 % 60);
  p[3] = uint8_t(frames % 75);
}

// A burner file's claim, held across processes as a program's exclusive
// open of a drive is: a socket bound to a name made from the file's path in
// the abstract namespace, which the kernel frees when the holder ends. The
// descriptor, or -1 with errno set (EBUSY while another holds it).
int TakeClaim(const std::string& path) {
  std::error_code ec;
  // Absolute first: a relative name with nothing of it on disc stays relative.
  std::string canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec).string();
  if (ec || canonical.empty()) canonical = path;
  char name[48];
  std::snprintf(name, sizeof name, "zarn-simulated-burner-%016zx", std::hash<std::string>{}(canonical));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t length = std::strlen(name);
  std::memcpy(address.sun_path + 1, name, length);  // sun_path[0] = 0: abstract
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address),
             socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length)) != 0) {
    const int error = errno == EADDRINUSE ? EBUSY : errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

std::string HostError(const std::string& path, int error) { return path + ": " + std::strerror(error); }

// The default write parameters: track at once, data track, Mode 1 blocks,
// pause of 150 blocks.
std::vector<uint8_t> DefaultWriteParameters() {
  std::vector<uint8_t> page(2 + kWritePageLength, 0);
  page[0] = 0x05;
  page[1] = kWritePageLength;
  page[2] = 0x01;
  page[3] = 0x04;
  page[4] = 0x08;
  Put16(&page[14], 150);
  return page;
}

bool ValidBlockType(uint8_t type) { return type <= 3 || (type >= 7 && type <= 13) || type == 15; }

}  // namespace

struct TSimulatedDrive::TCall {
  const TScsiRequest& Request;
  TScsiResult& Result;
  uint8_t Cdb[16] = {};

  uint8_t* Buffer() const { return static_cast<uint8_t*>(Request.Buffer); }
  // Data in: what fits the allocation length and the buffer.
  void Send(const uint8_t* data, size_t size, uint32_t allocation) {
    const size_t n = std::min<size_t>({size, allocation, Request.Length});
    if (n > 0) std::memcpy(Buffer(), data, n);
    Result.Residual = Request.Length - uint32_t(n);
  }
  void Send(const std::vector<uint8_t>& data, uint32_t allocation) { Send(data.data(), data.size(), allocation); }
};

TSimulatedDrive::TSimulatedDrive(TSimulatedDriveKind kind, const std::string& path, TDeviceAddress address)
    : FKind(kind), FPath(path), FWriteParameters(DefaultWriteParameters()) {
  const bool rom = kind == TSimulatedDriveKind::Rom;
  if (path.empty()) throw std::system_error(ENOENT, std::generic_category(), "an empty path");
  FDevices.push_back({address, 5, std::string(rom ? "simulated rom: " : "simulated burner: ") + path});
  if (rom) {
    FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0) throw std::system_error(errno, std::generic_category(), path);
    struct stat st {};
    if (::fstat(FFd, &st) != 0 || S_ISDIR(st.st_mode)) {
      const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
      ::close(FFd);
      throw std::system_error(error, std::generic_category(), path);
    }
    // lseek rather than st_size, so that a block device has its size too.
    const off_t end = ::lseek(FFd, 0, SEEK_END);
    if (end < 0) {
      const int error = errno;
      ::close(FFd);
      throw std::system_error(error, std::generic_category(), path);
    }
    FImageBytes = uint64_t(end);
    FImageBlocks = FImageBytes / kBlock;
  } else {
    FWriteSpeed = kMaxSpeed;
    // FILE is only replaced at the first write, but a burn that cannot land
    // is better known now.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) throw std::system_error(EISDIR, std::generic_category(), path);
      if (::access(path.c_str(), W_OK) != 0) throw std::system_error(errno, std::generic_category(), path);
    } else {
      if (errno != ENOENT) throw std::system_error(errno, std::generic_category(), path);
      std::string parent = std::filesystem::path(path).parent_path().string();
      if (parent.empty()) parent = ".";
      if (::access(parent.c_str(), W_OK | X_OK) != 0) throw std::system_error(errno, std::generic_category(), path);
    }
  }
}

TSimulatedDrive::~TSimulatedDrive() {
  if (FClaimFd >= 0) ::close(FClaimFd);
  if (FFd >= 0) ::close(FFd);
}

const std::vector<TTransportDevice>& TSimulatedDrive::Devices() const { return FDevices; }

TScsiResult TSimulatedDrive::Execute(const TScsiRequest& request) {
  std::lock_guard lock(FMutex);
  TScsiResult result;
  if (!(request.Address == FDevices.front().Address) || !request.Cdb || request.CdbLength == 0 ||
      request.CdbLength > 16 || (request.Length > 0 && !request.Buffer))
    return result;
  const uint8_t opcode = request.Cdb[0];
  if (FReceived.size() < kRecordLimit)
    FReceived.push_back(
        {std::vector<uint8_t>(request.Cdb, request.Cdb + request.CdbLength), request.Length, request.Direction});
  // A data phase against the declared direction cannot take place.
  const TCommandInfo* info = FindCommand(opcode);
  if (info && info->Direction != TDataDirection::None && request.Length > 0 && request.Direction != info->Direction)
    return result;
  if (auto t = FTimeOuts.find(opcode); t != FTimeOuts.end() && t->second != 0) {
    if (t->second > 0) --t->second;
    result.TimedOut = true;
    return result;
  }
  if (auto r = FRefusals.find(opcode); r != FRefusals.end() && r->second.Count != 0) {
    if (r->second.Count > 0) --r->second.Count;
    result.Errno = r->second.Error;
    return result;
  }
  if (info)
    if (auto refusal = HostRefusal(request)) return *refusal;

  result.Delivered = true;
  result.Residual = request.Length;
  TCall call{request, result};
  std::memcpy(call.Cdb, request.Cdb, request.CdbLength);
  TOutcome outcome;
  if (auto f = FOpcodeFaults.find(opcode); f != FOpcodeFaults.end() && f->second.Count != 0) {
    if (f->second.Count > 0) --f->second.Count;
    outcome = f->second.Sense;
  } else {
    outcome = Dispatch(call);
  }
  if (outcome) {
    result.TargetStatus = 2;
    result.Residual = request.Length;
    if (FAutoSense) {
      FillSense(result.Sense, *outcome);
      result.SenseLength = 18;
    }
  }
  // Sense describes the command just before; a good one leaves none. An
  // ATAPI drive keeps the last error's until the next error.
  if (outcome || FBus != TSimulatedBus::Atapi) FPendingSense = outcome;
  return result;
}

std::optional<TScsiResult> TSimulatedDrive::HostRefusal(const TScsiRequest& request) const {
  TScsiResult refused;
  refused.Errno = EIO;
  if (FBus == TSimulatedBus::Atapi) {
    // libata's limit (max_hw_sectors_kb); the reads it lets through are
    // judged by the drive.
    if (request.Length > kAtapiMaxTransfer) return refused;
    return std::nullopt;
  }
  uint8_t cdb[16] = {};  // a short CDB reads as zeros past its end
  std::memcpy(cdb, request.Cdb, request.CdbLength);
  const auto transfer = CdbTransfer(cdb);
  if (transfer && *transfer > request.Length) return refused;
  return std::nullopt;
}

bool TSimulatedDrive::Abort(const TDeviceAddress& address) {
  std::lock_guard lock(FMutex);
  if (!(address == FDevices.front().Address)) return true;
  ++FAborts;
  return !FAbortFails;
}

TSimulatedDrive::TOutcome TSimulatedDrive::Dispatch(TCall& call) {
  const uint8_t opcode = call.Cdb[0];
  const TCommandInfo* info = FindCommand(opcode);
  if (!info) return mmc::kSenseInvalidCommandOperationCode;
  if (call.Request.CdbLength < CdbLengthOf(opcode)) return mmc::kSenseInvalidFieldInCdb;
  if (info->NeedsMedium && FNoMedium) return mmc::kSenseMediumNotPresent;
  // While a flush, close or format runs with Immed, commands that need the
  // medium find the drive not ready; once it is done, the next one hears
  // that the medium may have changed.
  if (info->NeedsMedium && FBusyLeft > 0) {
    if (--FBusyLeft == 0 && FNoticeAfterBusy) FNoticePending = true;
    return FBusySense;
  }
  if (info->NeedsMedium && FNoticePending) {
    FNoticePending = false;
    return mmc::kSenseMediumMayHaveChanged;
  }
  // QEMU's ATAPI drive has no WRITE(10) at all.
  if (opcode == mmc::kWrite10 && FBus == TSimulatedBus::Atapi && FKind == TSimulatedDriveKind::Rom)
    return mmc::kSenseInvalidCommandOperationCode;
  switch (opcode) {
    case mmc::kTestUnitReady:
      return TestUnitReady(call);
    case mmc::kRequestSense:
      return RequestSense(call);
    case mmc::kInquiry:
      return Inquiry(call);
    case mmc::kReadCapacity:
      return ReadCapacity(call);
    case mmc::kRead10:
      return Read(call, Be32(call.Cdb + 2), Be16(call.Cdb + 7));
    case mmc::kRead12:
      return Read(call, Be32(call.Cdb + 2), Be32(call.Cdb + 6));
    case mmc::kWrite10:
      return Write(call);
    case mmc::kSynchronizeCache:
      return SynchronizeCache(call);
    case mmc::kGetConfiguration:
      return GetConfiguration(call);
    case mmc::kReadDiscInformation:
      return ReadDiscInformation(call);
    case mmc::kReadTrackInformation:
      return ReadTrackInformation(call);
    case mmc::kModeSelect10:
      return ModeSelect(call);
    case mmc::kModeSense10:
      return ModeSense(call);
    case mmc::kCloseTrackSession:
      return CloseTrackSession(call);
    case mmc::kSetCdSpeed:
      return SetCdSpeed(call);
    case mmc::kStartStopUnit:
      if ((call.Cdb[4] & 0x02) && FLocked) return mmc::kSenseMediumRemovalPrevented;
      return {};
    case mmc::kPreventAllowMediumRemoval:
      FLocked = call.Cdb[4] & 0x01;
      return {};
    case mmc::kReserveTrack:
      return ReserveTrack(call);
    case mmc::kSendOpcInformation:
      return MediumOf(CurrentProfile()) == TMedium::Rom ? mmc::kSenseIncompatibleFormat : TOutcome{};
    case mmc::kReadBufferCapacity:
      return ReadBufferCapacity(call);
    case mmc::kGetPerformance:
      return GetPerformance(call);
    case mmc::kSetStreaming:
      return SetStreaming(call);
    case mmc::kSendDiscStructure:
      return SendDvdStructure(call);
    case mmc::kFormatUnit:
      return FormatUnit(call);
    case mmc::kReadTocPmaAtip:
      return ReadToc(call);
    case mmc::kGetEventStatusNotification:
      return EventStatus(call);
    case mmc::kReadDiscStructure:
      return ReadDvdStructure(call);
  }
  return mmc::kSenseInvalidCommandOperationCode;
}

TSimulatedDrive::TOutcome TSimulatedDrive::Inquiry(TCall& call) {
  if (call.Cdb[1] & 0x01) return mmc::kSenseInvalidFieldInCdb;  // no vital product data pages
  const bool rom = FKind == TSimulatedDriveKind::Rom;
  std::vector<uint8_t> data(36, 0);
  data[0] = 0x05;  // connected, CD/DVD device
  data[1] = 0x80;  // removable
  data[2] = 0x05;
  data[3] = 0x02;  // response data format
  data[4] = uint8_t(data.size() - 5);
  const std::string text = std::string("ZARN    ") + (rom ? "SIMULATED DVD   " : "SIMULATED DVD-RW") + "1.0 ";
  std::copy(text.begin(), text.end(), data.begin() + 8);
  call.Send(data, Be16(call.Cdb + 3));
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::RequestSense(TCall& call) {
  uint8_t data[18];
  FillSense(data, FPendingSense.value_or(TSense{}));
  if (FBus == TSimulatedBus::Atapi) data[0] |= 0x80;  // its information field is "valid"
  call.Send(data, sizeof data, call.Cdb[4]);
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::TestUnitReady(TCall&) { return {}; }

void TSimulatedDrive::StartBusy(int polls, TSense sense, bool noticeAfter) {
  FBusyLeft = polls;
  FBusySense = sense;
  FNoticeAfterBusy = noticeAfter && FMediaChangeNotice;
  FNoticePending = polls == 0 && FNoticeAfterBusy;
}

uint16_t TSimulatedDrive::CurrentProfile() const {
  if (FNoMedium) return mmc::kProfileNone;
  if (FProfile) return FProfile;
  if (FKind == TSimulatedDriveKind::Burner) return mmc::kProfileCdR;
  return IsDvd() ? mmc::kProfileDvdRom : mmc::kProfileCdRom;
}

uint32_t TSimulatedDrive::Capacity() const { return FCapacity ? FCapacity : DefaultCapacity(CurrentProfile()); }

uint64_t TSimulatedDrive::ReadableBlocks() const {
  return FKind == TSimulatedDriveKind::Rom ? FImageBlocks : FNextWritable;
}

TSimulatedDrive::TOutcome TSimulatedDrive::ReadCapacity(TCall& call) {
  const uint64_t blocks = ReadableBlocks();
  uint8_t data[8];
  Put32(data, uint32_t(std::min<uint64_t>(blocks > 0 ? blocks - 1 : 0, 0xFFFFFFFF)));
  Put32(data + 4, kBlock);
  call.Send(data, sizeof data, sizeof data);
  return {};
}

std::optional<TSense> TSimulatedDrive::LbaFault(uint64_t lba, uint64_t count) {
  for (auto& [at, fault] : FLbaFaults) {
    if (fault.Count == 0 || at < lba || at >= lba + count) continue;
    if (fault.Count > 0) --fault.Count;
    return fault.Sense;
  }
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::Read(TCall& call, uint64_t lba, uint64_t count) {
  // What an ATAPI drive makes of a read with the wrong data phase, after
  // the time-out.
  if (FBus == TSimulatedBus::Atapi && (count == 0 || count * kBlock > call.Request.Length))
    return mmc::kSenseAbortedCommand;
  if (lba + count > ReadableBlocks()) return mmc::kSenseLbaOutOfRange;
  if (auto fault = LbaFault(lba, count)) return fault;
  uint64_t bytes = std::min<uint64_t>(count * kBlock, call.Request.Length);
  for (auto& [at, shortRead] : FShortReads) {
    if (shortRead.Count == 0 || at < lba || at >= lba + count) continue;
    if (shortRead.Count > 0) --shortRead.Count;
    bytes -= std::min<uint64_t>(bytes, shortRead.Missing);
    break;
  }
  const uint64_t stored = FKind == TSimulatedDriveKind::Rom ? FImageBytes : uint64_t(FNextWritable) * kBlock;
  const uint64_t start = lba * kBlock;
  const uint64_t present = start >= stored ? 0 : std::min(bytes, stored - start);
  uint8_t* out = call.Buffer();
  uint64_t done = 0;
  while (done < present) {
    const ssize_t n = ::pread(FFd, out + done, present - done, off_t(start + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      FLastHostError = HostError(FPath, errno);
      return mmc::kSenseUnrecoveredReadError;
    }
    if (n == 0) break;  // the file shrank under us
    done += uint64_t(n);
  }
  if (bytes > done) std::memset(out + done, 0, bytes - done);  // the file shrank
  call.Result.Residual = call.Request.Length - uint32_t(bytes);
  return {};
}

std::vector<uint8_t> TSimulatedDrive::CapabilitiesPage() const {
  const bool burner = FKind == TSimulatedDriveKind::Burner;
  // The 20-byte page of QEMU's drive on SCSI, write speeds included.
  // A burner adds what MMC-3 writers give: the write speed selected and
  // one descriptor per speed it offers for the disc in it.
  const auto speeds = burner ? WriteSpeeds(CurrentProfile()) : std::vector<uint16_t>{};
  std::vector<uint8_t> page(burner ? 32 + 4 * speeds.size() : 22, 0);
  page[0] = 0x2A;
  page[1] = uint8_t(page.size() - 2);
  page[2] = 0x3B;                  // reads CD-R, CD-RW, method 2, DVD-ROM, DVD-R, DVD-RAM
  page[3] = burner ? 0x17 : 0x00;  // writes CD-R, CD-RW, test write, DVD-R
  page[4] = 0x7F;                  // audio play, composite, digital ports, Mode 2 Form 1 and 2, multi-session
  page[5] = 0xFF;                  // CD-DA, accurate stream, sub-channel, C2, ISRC, UPC, bar code
  page[6] = 0x2D;                  // tray, eject, prevent jumper, lock
  Put16(&page[8], burner ? WriteSpeeds(CurrentProfile()).back() : kMaxSpeed);
  Put16(&page[10], 256);   // volume levels
  Put16(&page[12], 2048);  // buffer, KB
  Put16(&page[14], FReadSpeed);
  Put16(&page[18], burner ? kMaxSpeed : 0);
  Put16(&page[20], FWriteSpeed);
  if (burner) {
    Put16(&page[28], FWriteSpeed);
    Put16(&page[30], uint16_t(speeds.size()));
    for (size_t i = 0; i < speeds.size(); ++i) Put16(&page[32 + 4 * i + 2], speeds[speeds.size() - 1 - i]);
  }
  return page;
}

TSimulatedDrive::TOutcome TSimulatedDrive::ModeSense(TCall& call) {
  const uint8_t control = call.Cdb[2] >> 6;  // current, changeable, default, saved
  const uint8_t code = call.Cdb[2] & 0x3F;
  if (control == 3) return mmc::kSenseSavingParametersNotSupported;
  const bool burner = FKind == TSimulatedDriveKind::Burner;
  std::vector<std::vector<uint8_t>> pages;
  if (burner && (code == 0x05 || code == 0x3F)) {
    auto page = control == 2 ? DefaultWriteParameters() : FWriteParameters;
    if (control == 1) std::fill(page.begin() + 2, page.end(), 0xFF);
    pages.push_back(page);
  }
  if (code == 0x2A || code == 0x3F) {
    auto page = CapabilitiesPage();
    if (control == 1) std::fill(page.begin() + 2, page.end(), 0x00);
    pages.push_back(page);
  }
  if (pages.empty()) return mmc::kSenseInvalidFieldInCdb;
  std::vector<uint8_t> data(8, 0);  // header, no block descriptors
  for (const auto& page : pages) data.insert(data.end(), page.begin(), page.end());
  Put16(&data[0], uint16_t(data.size() - 2));
  call.Send(data, Be16(call.Cdb + 7));
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::ModeSelect(TCall& call) {
  if (!(call.Cdb[1] & 0x10)) return mmc::kSenseInvalidFieldInCdb;  // only page format
  if (call.Cdb[1] & 0x01) return mmc::kSenseSavingParametersNotSupported;
  const uint32_t length = Be16(call.Cdb + 7);
  if (length == 0) return {};
  if (length < 8 || length > call.Request.Length) return mmc::kSenseParameterListLengthError;
  const uint8_t* list = call.Buffer();
  uint32_t pos = 8 + Be16(list + 6);
  if (pos > length) return mmc::kSenseParameterListLengthError;
  // Checked whole before any of it is taken: a refused list changes nothing.
  std::vector<uint8_t> parameters = FWriteParameters;
  while (pos < length) {
    if (pos + 2 > length) return mmc::kSenseParameterListLengthError;
    const uint8_t code = list[pos] & 0x3F;
    const uint32_t size = 2u + list[pos + 1];
    if (pos + size > length) return mmc::kSenseParameterListLengthError;
    const uint8_t* page = list + pos;
    if (code == 0x05 && FKind == TSimulatedDriveKind::Burner) {
      // As drives judge it: the page length must be the drive's own, the
      // reserved bits and the "zero" bytes of MCN and ISRC zero, and the
      // write type one the disc in the drive takes.
      const TMedium medium = MediumOf(CurrentProfile());
      const uint8_t writeType = page[2] & 0x0F;
      const bool testWrite = page[2] & 0x10;
      bool valid = page[1] == kWritePageLength && !(page[2] & 0x80) && page[30] == 0 && page[46] == 0 &&
                   ValidBlockType(page[4] & 0x0F);
      if (medium == TMedium::Cd) {
        valid = valid && writeType <= 3 &&
                (!testWrite || CurrentProfile() == mmc::kProfileCdR || CurrentProfile() == mmc::kProfileCdRw);
      } else if (medium == TMedium::DvdMinusSequential) {
        // Incremental needs the link size of feature 0021h; disc at once Mode 1 blocks.
        valid = valid &&
                ((writeType == 0 && (page[2] & 0x20) && page[5] == 16) || (writeType == 2 && (page[4] & 0x0F) == 8));
      } else {
        valid = false;  // DVD+R, DVD+RW, restricted overwrite, BD: no write types
      }
      if (!valid) return mmc::kSenseInvalidFieldInParameterList;
      std::copy(page + 2, page + parameters.size(), parameters.begin() + 2);
    } else if (code != 0x01) {  // error recovery: taken and ignored
      return mmc::kSenseInvalidFieldInParameterList;
    }
    pos += size;
  }
  FWriteParameters = parameters;
  call.Result.Residual = call.Request.Length - length;
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::GetConfiguration(TCall& call) {
  const uint8_t requestType = call.Cdb[1] & 0x03;
  const uint16_t start = Be16(call.Cdb + 2);
  if (requestType == 3) return mmc::kSenseInvalidFieldInCdb;
  const bool rom = FKind == TSimulatedDriveKind::Rom;
  const bool loaded = !FNoMedium;
  const uint16_t current = CurrentProfile();

  struct TFeature {
    uint16_t Code;
    bool Current;
    std::vector<uint8_t> Body;
  };
  std::vector<TFeature> features;
  std::vector<uint8_t> profiles;
  std::vector<uint16_t> numbers = rom ? std::vector<uint16_t>{mmc::kProfileDvdRom, mmc::kProfileCdRom}
                                      : std::vector<uint16_t>{mmc::kProfileDvdPlusRDl,
                                                              mmc::kProfileDvdPlusR,
                                                              mmc::kProfileDvdPlusRw,
                                                              mmc::kProfileDvdMinusRwSequential,
                                                              mmc::kProfileDvdMinusRwRestrictedOverwrite,
                                                              mmc::kProfileDvdMinusRSequential,
                                                              mmc::kProfileDvdRom,
                                                              mmc::kProfileCdRw,
                                                              mmc::kProfileCdR,
                                                              mmc::kProfileCdRom};
  if (FProfile && std::find(numbers.begin(), numbers.end(), FProfile) == numbers.end())
    numbers.insert(numbers.begin(), FProfile);
  for (uint16_t number : numbers) {
    profiles.insert(profiles.end(), {uint8_t(number >> 8), uint8_t(number), uint8_t(number == current), 0});
  }
  features.push_back({0x0000, true, profiles});
  features.push_back({0x0001, true, {0, 0, 0, 2}});  // core: ATAPI
  features.push_back({0x001E, loaded && !rom, {0, 0, 0, 0}});
  features.push_back({0x001F, loaded && rom && IsDvd(), {}});
  if (!rom) {
    const TMedium medium = MediumOf(current);
    const bool blankish = loaded && !FDiscComplete;
    // Incremental streaming writable: Mode 1 blocks, BUF, one link size
    // (7 on CD, 16 on DVD).
    features.push_back({0x0021,
                        blankish && (medium == TMedium::Cd || medium == TMedium::DvdMinusSequential),
                        {0x01, 0x00, 0x01, 0x01, uint8_t(medium == TMedium::Cd ? 7 : 16), 0, 0, 0}});
    features.push_back({0x0026, loaded && medium == TMedium::Overwrite, {0, 0, 0, 0}});
    features.push_back({0x002A,
                        loaded && (current == mmc::kProfileDvdPlusRw || current == mmc::kProfileDvdPlusRwDl),
                        {0x01, 0, 0, 0}});
    features.push_back({0x002B, loaded && current == mmc::kProfileDvdPlusR, {0x01, 0, 0, 0}});
    features.push_back({0x002D, blankish && medium == TMedium::Cd, {0x46, 0, 0x01, 0x00}});  // TAO, BUF, test write
    features.push_back({0x002F, blankish && medium == TMedium::DvdMinusSequential, {0x46, 0, 0, 0}});
    features.push_back({0x003B, loaded && current == mmc::kProfileDvdPlusRDl, {0x01, 0, 0, 0}});
  }

  std::vector<uint8_t> data(8, 0);
  for (const auto& f : features) {
    const bool wanted = requestType == 2 ? f.Code == start : f.Code >= start && (requestType == 0 || f.Current);
    if (!wanted) continue;
    const bool persistent = f.Code <= 0x0001;
    data.insert(data.end(),
                {uint8_t(f.Code >> 8), uint8_t(f.Code), uint8_t(persistent << 1 | f.Current), uint8_t(f.Body.size())});
    data.insert(data.end(), f.Body.begin(), f.Body.end());
  }
  Put32(&data[0], uint32_t(data.size() - 4));
  Put16(&data[6], current);
  call.Send(data, Be16(call.Cdb + 7));
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::ReadDiscInformation(TCall& call) {
  if (call.Cdb[1] & 0x07) return mmc::kSenseInvalidFieldInCdb;  // only standard disc information
  const bool rom = FKind == TSimulatedDriveKind::Rom;
  const uint16_t profile = CurrentProfile();
  const TMedium medium = rom ? TMedium::Rom : MediumOf(profile);
  const bool complete = rom || FDiscComplete || medium == TMedium::Rom;
  const bool blank = !complete && FNextWritable == 0 && !FTrackClosed && FReserved == 0;
  std::vector<uint8_t> data(34, 0);
  Put16(&data[0], uint16_t(data.size() - 2));
  if (medium == TMedium::Overwrite) {
    // Random writable: status "others", the background format's state in byte 7.
    data[2] = 0x1F;
  } else {
    data[2] = uint8_t((complete ? 0x0E : blank ? 0x00 : 0x05) | (!rom && Erasable(profile) ? 0x10 : 0));
  }
  data[3] = 1;  // first track
  data[4] = 1;  // sessions
  data[5] = 1;  // first and last track of the last session
  data[6] = 1;
  data[7] = 0x20;  // unrestricted use
  if (medium == TMedium::Overwrite && (profile == mmc::kProfileDvdPlusRw || profile == mmc::kProfileDvdPlusRwDl))
    data[7] |= FFormatted ? 0x03 : 0x00;
  if (rom) {
    // A pressed disc has no lead-in or lead-out addresses to give (QEMU's 0s).
  } else if (complete) {
    Put32(&data[16], 0xFFFFFFFF);
    Put32(&data[20], 0xFFFFFFFF);
  } else if (medium == TMedium::Cd || medium == TMedium::Rom) {
    data[17] = 97;  // the lead-in from the ATIP: 97:26:66
    data[18] = 26;
    data[19] = 66;
    PutMsf(&data[20], Capacity());
  } else {
    // On a DVD or BD the last possible lead-out is an address.
    Put32(&data[16], 0xFFFFFFFF);
    Put32(&data[20], Capacity());
  }
  call.Send(data, Be16(call.Cdb + 7));
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::ReadTrackInformation(TCall& call) {
  const uint8_t addressType = call.Cdb[1] & 0x03;
  const uint32_t address = Be32(call.Cdb + 2);
  const bool rom = FKind == TSimulatedDriveKind::Rom;
  const TMedium medium = rom ? TMedium::Rom : MediumOf(CurrentProfile());
  const bool overwrite = medium == TMedium::Overwrite;
  const bool open = !rom && !FTrackClosed && !FDiscComplete && medium != TMedium::Rom;
  const uint32_t capacity = Capacity();
  // A reservation makes the track as long as it asked; an overwrite disc is one track of its whole size.
  const uint32_t limit = FReserved ? FReserved : capacity;
  const uint64_t trackSize = rom ? FImageBlocks : (open || overwrite) ? limit : FNextWritable;
  // One track in one session.
  switch (addressType) {
    case 0:
      if (address >= trackSize) return mmc::kSenseLbaOutOfRange;
      break;
    case 1:
      if (address != 1 && !(address == 0xFF && open)) return mmc::kSenseInvalidFieldInCdb;
      break;
    case 2:
      if (address != 1) return mmc::kSenseInvalidFieldInCdb;
      break;
    default:
      return mmc::kSenseInvalidFieldInCdb;
  }
  std::vector<uint8_t> data(36, 0);
  Put16(&data[0], uint16_t(data.size() - 2));
  data[2] = 1;
  data[3] = 1;
  data[5] = rom ? 0x04 : FWriteParameters[3] & 0x0F;  // track mode: data, uninterrupted
  const uint32_t recorded = rom ? uint32_t(std::min<uint64_t>(FImageBlocks, 0xFFFFFFFF)) : FNextWritable;
  if (open && recorded == 0) {
    data[6] = 0x4F;  // blank, data mode not yet set
    data[7] = 0x01;  // next writable address valid
  } else {
    data[6] = 0x01;  // Mode 1
    data[7] = uint8_t((open ? 0x01 : 0x00) | (!rom && recorded > 0 ? 0x02 : 0x00));
  }
  if (overwrite) {
    data[6] = 0x01;
    data[7] = 0x01;
    Put32(&data[12], 0);
    Put32(&data[16], capacity);
  } else if (open) {
    Put32(&data[12], recorded);
    Put32(&data[16], limit - std::min(limit, recorded));  // the run-out already taken off
  }
  if (FReserved) data[6] |= 0x80;  // reserved track
  Put32(&data[24], uint32_t(std::min<uint64_t>(trackSize, 0xFFFFFFFF)));
  Put32(&data[28], recorded > 0 ? recorded - 1 : 0);
  call.Send(data, Be16(call.Cdb + 7));
  return {};
}

bool TSimulatedDrive::IsDvd() const { return FKind == TSimulatedDriveKind::Rom && FImageBlocks > kDvdAbove; }

// One data track from LBA 0 and the lead-out after the readable blocks, as
// QEMU's drive gives them (its controls: 14h for the track, 16h for the
// lead-out).
TSimulatedDrive::TOutcome TSimulatedDrive::ReadToc(TCall& call) {
  const bool msf = call.Cdb[1] & 0x02;
  const uint8_t format = call.Cdb[2] & 0x0F;
  const uint8_t track = call.Cdb[6];
  const uint32_t leadOut = uint32_t(std::min<uint64_t>(ReadableBlocks(), 0xFFFFFFFF));
  if (leadOut == 0) return mmc::kSenseInvalidFieldInCdb;  // a blank disc has no table of contents
  auto address = [&](uint8_t* p, uint32_t lba) { msf ? PutMsf(p, lba) : Put32(p, lba); };
  std::vector<uint8_t> data(4, 0);
  data[2] = 1;
  data[3] = 1;
  switch (format) {
    case 0: {
      if (track > 1 && track != 0xAA) return mmc::kSenseInvalidFieldInCdb;
      auto descriptor = [&](uint8_t control, uint8_t number, uint32_t lba) {
        const size_t at = data.size();
        data.resize(at + 8, 0);
        data[at + 1] = control;
        data[at + 2] = number;
        address(&data[at + 4], lba);
      };
      if (track <= 1) descriptor(0x14, 1, 0);
      descriptor(0x16, 0xAA, leadOut);
      break;
    }
    case 1:  // the first track of the last session
      data.resize(12, 0);
      data[5] = 0x14;
      data[6] = 1;
      address(&data[8], 0);
      break;
    case 2: {  // the full table: points A0h, A1h, A2h and track 1, always in MSF
      auto descriptor = [&](uint8_t point, uint8_t m, uint8_t sec, uint8_t f) {
        const size_t at = data.size();
        data.resize(at + 11, 0);
        data[at] = 1;  // session
        data[at + 1] = 0x14;
        data[at + 3] = point;
        data[at + 8] = m;
        data[at + 9] = sec;
        data[at + 10] = f;
      };
      uint8_t end[4];
      PutMsf(end, leadOut);
      descriptor(0xA0, 1, 0, 0);  // first track, disc type 0
      descriptor(0xA1, 1, 0, 0);  // last track
      descriptor(0xA2, end[1], end[2], end[3]);
      descriptor(0x01, 0, 2, 0);
      break;
    }
    default:
      return mmc::kSenseInvalidFieldInCdb;
  }
  Put16(&data[0], uint16_t(data.size() - 2));
  call.Send(data, Be16(call.Cdb + 7));
  return {};
}

// Format 0, the physical format of a one-layer DVD-ROM, as QEMU gives it.
TSimulatedDrive::TOutcome TSimulatedDrive::ReadDvdStructure(TCall& call) {
  const uint16_t profile = CurrentProfile();
  if (FKind == TSimulatedDriveKind::Burner) {
    if (profile < mmc::kProfileDvdRom || profile >= mmc::kProfileBdRom) return mmc::kSenseIncompatibleMediumInstalled;
    if (call.Cdb[7] == 0x20) {
      // Layer boundary information of a double-layer recordable disc.
      if (!DualLayer(profile)) return mmc::kSenseInvalidFieldInCdb;
      std::vector<uint8_t> data(12, 0);
      Put16(&data[0], 10);
      data[4] = FNextWritable > 0 ? 0x80 : 0x00;  // initialized: no longer changeable
      Put32(&data[8], FLayer0 ? FLayer0 : Capacity() / 2);
      call.Send(data, Be16(call.Cdb + 8));
      return {};
    }
    if (call.Cdb[7] != 0x00) return mmc::kSenseInvalidFieldInCdb;
    std::vector<uint8_t> data(2052, 0);
    Put16(&data[0], uint16_t(data.size() - 2));
    const uint8_t book = profile == mmc::kProfileDvdPlusR     ? 0xA0
                         : profile == mmc::kProfileDvdPlusRDl ? 0xE0
                         : profile == mmc::kProfileDvdPlusRw  ? 0x90
                                                              : 0x20;
    data[4] = uint8_t(book | 0x01);
    data[5] = 0x0F;
    data[6] = uint8_t((DualLayer(profile) ? 0x20 : 0x00) | 0x02);  // layers, recordable
    Put32(&data[8], 0x030000);
    Put32(&data[12], 0x030000 + Capacity() - 1);
    Put32(&data[16], 0x030000 + (FLayer0 ? FLayer0 : Capacity() / 2) - 1);
    call.Send(data, Be16(call.Cdb + 8));
    return {};
  }
  if (!IsDvd()) return mmc::kSenseIncompatibleMediumInstalled;
  if (call.Cdb[7] != 0x00) return mmc::kSenseInvalidFieldInCdb;
  std::vector<uint8_t> data(2052, 0);
  Put16(&data[0], uint16_t(data.size() - 2));
  data[4] = 0x01;  // DVD-ROM, version 1
  data[5] = 0x0F;  // 120 mm, no maximum rate given
  data[6] = 0x01;  // one layer, embossed
  const uint32_t last = uint32_t(std::min<uint64_t>(FImageBlocks - 1, 0xFFFFFFFF));
  Put32(&data[12], last);  // end of the data area
  Put32(&data[16], last);  // end of layer 0
  call.Send(data, Be16(call.Cdb + 8));
  return {};
}

// Polled only; the media class tells whether a disc is in, without events.
TSimulatedDrive::TOutcome TSimulatedDrive::EventStatus(TCall& call) {
  if (!(call.Cdb[1] & 0x01)) return mmc::kSenseInvalidFieldInCdb;
  std::vector<uint8_t> data;
  if (call.Cdb[4] & 0x10) {
    data = {0x00, 0x04, 0x04, 0x10, 0x00, uint8_t(FNoMedium ? 0x00 : 0x02), 0x00, 0x00};
  } else {
    data = {0x00, 0x02, 0x80, 0x10};  // no event of the classes asked for
  }
  call.Send(data, Be16(call.Cdb + 7));
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::SetCdSpeed(TCall& call) {
  // FFFFh, or anything above what the drive does, is its maximum; a
  // writer snaps to the fastest of its speeds at or below the one asked.
  FReadSpeed = std::min(Be16(call.Cdb + 2), kMaxSpeed);
  if (FKind == TSimulatedDriveKind::Burner) FWriteSpeed = RoundSpeed(CurrentProfile(), Be16(call.Cdb + 4));
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::SetStreaming(TCall& call) {
  if (call.Cdb[8] != 0x00) return mmc::kSenseInvalidFieldInCdb;  // only the performance descriptor
  const uint32_t length = Be16(call.Cdb + 9);
  if (length < 28 || length > call.Request.Length) return mmc::kSenseParameterListLengthError;
  const uint8_t* d = call.Buffer();
  const uint32_t size = Be32(d + 20), time = Be32(d + 24);
  if (time == 0) return mmc::kSenseInvalidFieldInParameterList;
  if (FKind == TSimulatedDriveKind::Burner)
    FWriteSpeed = RoundSpeed(CurrentProfile(), uint32_t(std::min<uint64_t>(uint64_t(size) * 1000 / time, 0xFFFF)));
  call.Result.Residual = call.Request.Length - length;
  return {};
}

// Type 03h, the write speed descriptors, fastest first.
TSimulatedDrive::TOutcome TSimulatedDrive::GetPerformance(TCall& call) {
  if (call.Cdb[10] != 0x03) return mmc::kSenseInvalidFieldInCdb;
  const auto speeds = WriteSpeeds(CurrentProfile());
  const uint32_t wanted = Be16(call.Cdb + 8);
  std::vector<uint8_t> data(8, 0);
  for (size_t i = 0; i < speeds.size() && i < wanted; ++i) {
    uint8_t d[16] = {};
    Put32(d + 4, Capacity() - 1);
    Put32(d + 8, kMaxSpeed);
    Put32(d + 12, speeds[speeds.size() - 1 - i]);
    data.insert(data.end(), d, d + 16);
  }
  Put32(&data[0], uint32_t(data.size() - 4));
  call.Send(data, uint32_t(call.Request.Length));
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::ReadBufferCapacity(TCall& call) {
  uint8_t data[12] = {};
  Put16(data, 10);
  Put32(data + 4, kBufferBytes);
  // A full buffer has drained by the next look.
  Put32(data + 8, FBufferFull ? 0 : kBufferBytes / 2);
  FBufferFull = false;
  call.Send(data, sizeof data, Be16(call.Cdb + 7));
  return {};
}

// Disc at once on DVD-R/-RW: the blank disc's one track of exactly the given size.
TSimulatedDrive::TOutcome TSimulatedDrive::ReserveTrack(TCall& call) {
  if (FKind == TSimulatedDriveKind::Rom) return mmc::kSenseInvalidCommandOperationCode;
  if (MediumOf(CurrentProfile()) != TMedium::DvdMinusSequential) return mmc::kSenseIncompatibleFormat;
  if (FReserved || FNextWritable || FDiscComplete) return mmc::kSenseCommandSequenceError;
  const uint32_t size = Be32(call.Cdb + 5);
  if (size == 0 || size > Capacity()) return mmc::kSenseInvalidFieldInCdb;
  FReserved = size;
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::SendDvdStructure(TCall& call) {
  if (FKind == TSimulatedDriveKind::Rom) return mmc::kSenseInvalidCommandOperationCode;
  if (call.Cdb[7] != 0x20 || !DualLayer(CurrentProfile())) return mmc::kSenseInvalidFieldInCdb;
  const uint32_t length = Be16(call.Cdb + 8);
  if (length < 12 || length > call.Request.Length) return mmc::kSenseParameterListLengthError;
  if (FNextWritable > 0) return mmc::kSenseCommandSequenceError;  // the break is fixed once writing has begun
  const uint32_t layer0 = Be32(call.Buffer() + 8);
  if (layer0 == 0 || layer0 > Capacity() / 2 || layer0 % 16 != 0) return mmc::kSenseInvalidFieldInParameterList;
  FLayer0 = layer0;
  call.Result.Residual = call.Request.Length - length;
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::FormatUnit(TCall& call) {
  if (FKind == TSimulatedDriveKind::Rom || MediumOf(CurrentProfile()) != TMedium::Overwrite)
    return mmc::kSenseIncompatibleFormat;
  if (!(call.Cdb[1] & 0x10)) return mmc::kSenseInvalidFieldInCdb;  // a format descriptor comes with it
  if (call.Request.Length < 12) return mmc::kSenseParameterListLengthError;
  FFormatted = true;
  call.Result.Residual = call.Request.Length - 12;
  if (call.Buffer()[1] & 0x02) StartBusy(FNotReadyPolls, mmc::kSenseOperationInProgress, true);  // Immed
  return {};
}

void TSimulatedDrive::EndTestWrite() {
  // A test write burns nothing: the disc is blank again.
  FTestWriting = false;
  FNextWritable = 0;
  FReserved = 0;
  FTrackClosed = false;
  FDiscComplete = false;
}

bool TSimulatedDrive::OpenBurnFile() {
  if (FFd >= 0) return true;
  FFd = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (FFd < 0) FLastHostError = HostError(FPath, errno);
  return FFd >= 0;
}

TSimulatedDrive::TOutcome TSimulatedDrive::Write(TCall& call) {
  if (FKind == TSimulatedDriveKind::Rom) return mmc::kSenseWriteProtected;
  const uint32_t lba = Be32(call.Cdb + 2);
  const uint32_t count = Be16(call.Cdb + 7);
  const TMedium medium = MediumOf(CurrentProfile());
  if (medium == TMedium::Rom) return mmc::kSenseIncompatibleMediumInstalled;
  const bool overwrite = medium == TMedium::Overwrite;
  if (overwrite && !FFormatted) return mmc::kSenseCannotWriteMediumUnknownFormat;
  if (!overwrite && (FDiscComplete || FTrackClosed || lba != FNextWritable)) return mmc::kSenseInvalidAddressForWrite;
  if ((medium == TMedium::Cd || medium == TMedium::DvdMinusSequential) && (FWriteParameters[4] & 0x0F) != 8)
    return mmc::kSenseIllegalModeForThisTrack;  // Mode 1 blocks only
  // Disc at once writes into the reservation only.
  if (medium == TMedium::DvdMinusSequential && (FWriteParameters[2] & 0x0F) == 2 && FReserved == 0)
    return mmc::kSenseCommandSequenceError;
  if (uint64_t(lba) + count > (FReserved ? FReserved : Capacity())) return mmc::kSenseEndOfUserAreaEncountered;
  if (FSignalAt && FSignalAt->first >= lba && FSignalAt->first < lba + count) {
    const int signal = FSignalAt->second;
    FSignalAt.reset();
    ::raise(signal);
  }
  // The host outran the drive: nothing taken, send it again.
  if (FBufferFullEvery > 0 && ++FWrites % FBufferFullEvery == 0) {
    FBufferFull = true;
    return mmc::kSenseLongWriteInProgress;
  }
  FBufferFull = false;
  const uint64_t bytes = uint64_t(count) * kBlock;
  if (call.Request.Length < bytes) return mmc::kSenseInvalidFieldInCdb;
  // An ATAPI drive fails a transfer that is not what it takes.
  if (FBus == TSimulatedBus::Atapi && call.Request.Length != bytes) return mmc::kSenseInvalidFieldInCdb;
  if (auto fault = LbaFault(lba, count)) return fault;
  if (count == 0) return {};
  const bool testWrite =
      (medium == TMedium::Cd || medium == TMedium::DvdMinusSequential) && (FWriteParameters[2] & 0x10);
  if (testWrite) {
    FTestWriting = true;
    FNextWritable += count;
    call.Result.Residual = call.Request.Length - uint32_t(bytes);
    return {};
  }
  if (!OpenBurnFile()) return mmc::kSenseWriteError;
  const uint8_t* in = call.Buffer();
  uint64_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::pwrite(FFd, in + done, bytes - done, off_t(uint64_t(lba) * kBlock + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      FLastHostError = HostError(FPath, n < 0 ? errno : ENOSPC);
      return mmc::kSenseWriteError;
    }
    done += uint64_t(n);
  }
  FNextWritable = overwrite ? std::max(FNextWritable, lba + count) : FNextWritable + count;
  call.Result.Residual = call.Request.Length - uint32_t(bytes);
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::SynchronizeCache(TCall& call) {
  if (FFd >= 0 && FKind == TSimulatedDriveKind::Burner && ::fdatasync(FFd) != 0) {
    FLastHostError = HostError(FPath, errno);
    return mmc::kSenseWriteError;
  }
  if (FKind != TSimulatedDriveKind::Burner) return {};
  const TMedium medium = MediumOf(CurrentProfile());
  // A disc-at-once reservation written in full closes itself at the flush.
  const bool daoDone = medium == TMedium::DvdMinusSequential && FReserved && FNextWritable == FReserved;
  if (daoDone) {
    FTrackClosed = true;
    FDiscComplete = true;
    if (FTestWriting) EndTestWrite();
  }
  if (medium == TMedium::Overwrite && FNextWritable > 0) FDiscComplete = true;
  // With Immed the drive answers at once and goes on emptying its buffer.
  if (call.Cdb[1] & 0x02) StartBusy(daoDone ? FNotReadyPolls : FFlushPolls, mmc::kSenseLongWriteInProgress, daoDone);
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::CloseTrackSession(TCall& call) {
  if (FKind == TSimulatedDriveKind::Rom) return mmc::kSenseIncompatibleFormat;
  const uint16_t profile = CurrentProfile();
  const TMedium medium = MediumOf(profile);
  const uint8_t function = call.Cdb[2] & 0x07;
  const bool immediate = call.Cdb[1] & 0x01;
  if (medium == TMedium::Rom) return mmc::kSenseIncompatibleFormat;
  // CD: track (1) and session (2); DVD+R adds finalizing (6; 5, minimum
  // radius, on double layer); a DVD+RW takes 2 to end its background format.
  const bool known = function == 1 || function == 2 || (medium == TMedium::DvdPlusR && function == 6) ||
                     (profile == mmc::kProfileDvdPlusRDl && function == 5);
  if (!known) return mmc::kSenseInvalidFieldInCdb;
  if (medium == TMedium::Overwrite) {
    if (function != 2 || profile == mmc::kProfileDvdMinusRwRestrictedOverwrite) return mmc::kSenseInvalidFieldInCdb;
    if (immediate) StartBusy(FNotReadyPolls, mmc::kSenseOperationInProgress, true);
    return {};
  }
  if (FDiscComplete) return mmc::kSenseCommandSequenceError;
  // A disc-at-once track ends by being written in full, not by a close.
  if (FReserved) return mmc::kSenseCommandSequenceError;
  if (function == 1) {
    if (Be16(call.Cdb + 4) != 1) return mmc::kSenseInvalidFieldInCdb;
    if (FTrackClosed) return mmc::kSenseCommandSequenceError;
    if (medium != TMedium::Cd && FNextWritable == 0 && !FTestWriting)
      return mmc::kSenseCommandSequenceError;  // nothing to close
    FTrackClosed = true;
    if (immediate) StartBusy(FNotReadyPolls, mmc::kSenseOperationInProgress, false);
    return {};
  }
  // A DVD+R or DVD-R session is closed in steps: the track first.
  if (medium != TMedium::Cd && !FTrackClosed) return mmc::kSenseCommandSequenceError;
  if (FTestWriting) {
    EndTestWrite();
    if (immediate) StartBusy(FNotReadyPolls, mmc::kSenseOperationInProgress, true);
    return {};
  }
  // An empty CD can be closed too; FILE then holds nothing.
  if (!OpenBurnFile()) return mmc::kSenseSessionFixationError;
  FTrackClosed = true;
  FDiscComplete = true;
  if (immediate) StartBusy(FNotReadyPolls, mmc::kSenseOperationInProgress, true);
  return {};
}

int TSimulatedDrive::Claim(const TDeviceAddress& address) {
  std::lock_guard lock(FMutex);
  if (!(address == FDevices.front().Address)) return ENODEV;
  if (FClaimFd >= 0) return 0;
  if (FHeldByOther) return EBUSY;
  FClaimFd = TakeClaim(FPath);
  return FClaimFd < 0 ? errno : 0;
}

void TSimulatedDrive::Release(const TDeviceAddress& address) {
  std::lock_guard lock(FMutex);
  if (!(address == FDevices.front().Address) || FClaimFd < 0) return;
  ::close(FClaimFd);
  FClaimFd = -1;
}

void TSimulatedDrive::FailNext(uint8_t opcode, TSense sense, int count) {
  std::lock_guard lock(FMutex);
  FOpcodeFaults[opcode] = {sense, count};
}

void TSimulatedDrive::FailAtLba(uint32_t lba, TSense sense, int count) {
  std::lock_guard lock(FMutex);
  FLbaFaults[lba] = {sense, count};
}

void TSimulatedDrive::SetTimeOut(uint8_t opcode, int count) {
  std::lock_guard lock(FMutex);
  FTimeOuts[opcode] = count;
}

void TSimulatedDrive::SetBus(TSimulatedBus bus) {
  std::lock_guard lock(FMutex);
  FBus = bus;
}

void TSimulatedDrive::SetAutoSense(bool on) {
  std::lock_guard lock(FMutex);
  FAutoSense = on;
}

void TSimulatedDrive::RefuseNext(uint8_t opcode, int error, int count) {
  std::lock_guard lock(FMutex);
  FRefusals[opcode] = {error, count};
}

void TSimulatedDrive::ShortAtLba(uint32_t lba, uint32_t missing, int count) {
  std::lock_guard lock(FMutex);
  FShortReads[lba] = {missing, count};
}

void TSimulatedDrive::SetAbortFails(bool fails) {
  std::lock_guard lock(FMutex);
  FAbortFails = fails;
}

void TSimulatedDrive::SetNoMedium(bool noMedium) {
  std::lock_guard lock(FMutex);
  FNoMedium = noMedium;
}

void TSimulatedDrive::SetNotReadyPolls(int polls) {
  std::lock_guard lock(FMutex);
  FNotReadyPolls = std::max(polls, 0);
}

void TSimulatedDrive::SetCapacity(uint32_t blocks) {
  std::lock_guard lock(FMutex);
  FCapacity = std::max(blocks, FNextWritable);
}

void TSimulatedDrive::SignalAtLba(uint32_t lba, int signal) {
  std::lock_guard lock(FMutex);
  FSignalAt = std::pair{lba, signal};
}

void TSimulatedDrive::SetBufferFullEvery(int n) {
  std::lock_guard lock(FMutex);
  FBufferFullEvery = std::max(n, 0);
}

void TSimulatedDrive::SetFlushPolls(int polls) {
  std::lock_guard lock(FMutex);
  FFlushPolls = std::max(polls, 0);
}

void TSimulatedDrive::SetMediaChangeNotice(bool on) {
  std::lock_guard lock(FMutex);
  FMediaChangeNotice = on;
}

void TSimulatedDrive::SetUnformatted(bool unformatted) {
  std::lock_guard lock(FMutex);
  FFormatted = !unformatted;
}

void TSimulatedDrive::SetHeldByOther(bool held) {
  std::lock_guard lock(FMutex);
  FHeldByOther = held;
}

bool TSimulatedDrive::Locked() const {
  std::lock_guard lock(FMutex);
  return FLocked;
}

bool TSimulatedDrive::Claimed() const {
  std::lock_guard lock(FMutex);
  return FClaimFd >= 0;
}

uint32_t TSimulatedDrive::Reserved() const {
  std::lock_guard lock(FMutex);
  return FReserved;
}

uint32_t TSimulatedDrive::LayerBreak() const {
  std::lock_guard lock(FMutex);
  return FLayer0;
}

uint16_t TSimulatedDrive::Profile() const {
  std::lock_guard lock(FMutex);
  return CurrentProfile();
}

void TSimulatedDrive::SetCurrentProfile(uint16_t profile) {
  std::lock_guard lock(FMutex);
  FProfile = profile;
}

std::vector<TSimulatedDrive::TReceivedCommand> TSimulatedDrive::Received() const {
  std::lock_guard lock(FMutex);
  return FReceived;
}

std::vector<uint8_t> TSimulatedDrive::Opcodes() const {
  std::lock_guard lock(FMutex);
  std::vector<uint8_t> out;
  for (const auto& c : FReceived) out.push_back(c.Cdb.front());
  return out;
}

int TSimulatedDrive::AbortCount() const {
  std::lock_guard lock(FMutex);
  return FAborts;
}

uint32_t TSimulatedDrive::NextWritableAddress() const {
  std::lock_guard lock(FMutex);
  return FNextWritable;
}

bool TSimulatedDrive::DiscComplete() const {
  std::lock_guard lock(FMutex);
  return FKind == TSimulatedDriveKind::Rom || FDiscComplete;
}

std::vector<uint8_t> TSimulatedDrive::WriteParameters() const {
  std::lock_guard lock(FMutex);
  return FWriteParameters;
}

uint16_t TSimulatedDrive::ReadSpeed() const {
  std::lock_guard lock(FMutex);
  return FReadSpeed;
}

uint16_t TSimulatedDrive::WriteSpeed() const {
  std::lock_guard lock(FMutex);
  return FWriteSpeed;
}

std::string TSimulatedDrive::LastHostError() const {
  std::lock_guard lock(FMutex);
  return FLastHostError;
}

namespace {

// Parsing of one drive's options ("fail=A8/3/11/00*2", "atapi", ...). Each
// returns an empty text, or what is wrong.
bool ParseUnsigned(std::string_view text, int base, uint64_t max, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(copy.c_str(), &end, base);
  if (errno != 0 || *end != '\0' || copy[0] == '-' || copy[0] == '+' || v > max) return false;
  value = v;
  return true;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// "VALUE*N" or "VALUE*always": the count of a fault, 1 when not given.
bool SplitCount(std::string_view text, std::string_view& value, int& count) {
  const size_t star = text.find('*');
  value = text.substr(0, star);
  count = 1;
  if (star == std::string_view::npos) return true;
  const std::string_view n = text.substr(star + 1);
  if (n == "always") {
    count = TSimulatedDrive::kAlways;
    return true;
  }
  uint64_t v = 0;
  if (!ParseUnsigned(n, 10, 1000000000, v)) return false;
  count = int(v);
  return true;
}

bool ParseSense(const std::vector<std::string_view>& parts, size_t from, TSense& sense) {
  if (parts.size() != from + 3) return false;
  uint64_t key = 0, asc = 0, ascq = 0;
  if (!ParseUnsigned(parts[from], 16, 0x0F, key) || !ParseUnsigned(parts[from + 1], 16, 0xFF, asc) ||
      !ParseUnsigned(parts[from + 2], 16, 0xFF, ascq))
    return false;
  sense = {uint8_t(key), uint8_t(asc), uint8_t(ascq)};
  return true;
}

bool ParseErrno(std::string_view text, int& error) {
  uint64_t number = 0;
  if (ParseUnsigned(text, 10, 4095, number) && number > 0) {
    error = int(number);
    return true;
  }
  for (int e = 1; e < 4096; ++e) {
    const char* name = strerrorname_np(e);
    if (name && text == name) {
      error = e;
      return true;
    }
  }
  return false;
}

std::string ApplyOption(TSimulatedDrive& drive, std::string_view option) {
  const size_t equals = option.find('=');
  const std::string_view name = option.substr(0, equals);
  const std::string_view value = equals == std::string_view::npos ? std::string_view() : option.substr(equals + 1);
  const bool hasValue = equals != std::string_view::npos;
  auto bad = [&](const char* form) { return "option \"" + std::string(option) + "\": expected " + form; };
  if (name == "atapi" || name == "no-auto-sense" || name == "no-medium" || name == "abort-fails" ||
      name == "no-media-change" || name == "unformatted" || name == "held") {
    if (hasValue) return bad(std::string(name).c_str());
    if (name == "no-media-change") drive.SetMediaChangeNotice(false);
    if (name == "unformatted") drive.SetUnformatted(true);
    if (name == "held") drive.SetHeldByOther(true);
    if (name == "atapi") drive.SetBus(TSimulatedBus::Atapi);
    if (name == "no-auto-sense") drive.SetAutoSense(false);
    if (name == "no-medium") drive.SetNoMedium(true);
    if (name == "abort-fails") drive.SetAbortFails(true);
    return {};
  }
  uint64_t number = 0;
  if (name == "not-ready-polls") {
    if (!ParseUnsigned(value, 10, 1000000, number)) return bad("not-ready-polls=N");
    drive.SetNotReadyPolls(int(number));
    return {};
  }
  if (name == "signal-at-lba") {
    const auto parts = Split(value, '/');
    const int signal = parts.size() != 2       ? 0
                       : parts[1] == "SIGINT"  ? SIGINT
                       : parts[1] == "SIGTERM" ? SIGTERM
                       : parts[1] == "SIGHUP"  ? SIGHUP
                                               : 0;
    if (signal == 0 || !ParseUnsigned(parts[0], 10, 0xFFFFFFFF, number))
      return bad("signal-at-lba=LBA/SIGINT|SIGTERM|SIGHUP");
    drive.SignalAtLba(uint32_t(number), signal);
    return {};
  }
  if (name == "buffer-full-every" || name == "flush-polls") {
    if (!ParseUnsigned(value, 10, 1000000, number)) return bad((std::string(name) + "=N").c_str());
    if (name == "buffer-full-every") drive.SetBufferFullEvery(int(number));
    if (name == "flush-polls") drive.SetFlushPolls(int(number));
    return {};
  }
  if (name == "capacity") {
    if (!ParseUnsigned(value, 10, 0xFFFFFFFF, number)) return bad("capacity=BLOCKS");
    drive.SetCapacity(uint32_t(number));
    return {};
  }
  if (name == "profile") {
    if (!ParseUnsigned(value, 16, 0xFFFF, number)) return bad("profile=HEX");
    drive.SetCurrentProfile(uint16_t(number));
    return {};
  }
  std::string_view fields;
  int count = 1;
  if (name == "fail" || name == "fail-lba" || name == "timeout" || name == "refuse" || name == "short-lba") {
    if (!SplitCount(value, fields, count)) return bad((std::string(name) + "=...*N or *always").c_str());
  }
  const auto parts = Split(fields, '/');
  TSense sense;
  uint64_t opcode = 0;
  if (name == "fail") {
    if (!ParseUnsigned(parts[0], 16, 0xFF, opcode) || !ParseSense(parts, 1, sense))
      return bad("fail=OPCODE/KEY/ASC/ASCQ[*N]");
    drive.FailNext(uint8_t(opcode), sense, count);
    return {};
  }
  if (name == "fail-lba") {
    if (!ParseUnsigned(parts[0], 10, 0xFFFFFFFF, number) || !ParseSense(parts, 1, sense))
      return bad("fail-lba=LBA/KEY/ASC/ASCQ[*N]");
    drive.FailAtLba(uint32_t(number), sense, count);
    return {};
  }
  if (name == "timeout") {
    if (parts.size() != 1 || !ParseUnsigned(parts[0], 16, 0xFF, opcode)) return bad("timeout=OPCODE[*N]");
    drive.SetTimeOut(uint8_t(opcode), count);
    return {};
  }
  if (name == "refuse") {
    int error = 0;
    if (parts.size() != 2 || !ParseUnsigned(parts[0], 16, 0xFF, opcode) || !ParseErrno(parts[1], error))
      return bad("refuse=OPCODE/ERRNO[*N]");
    drive.RefuseNext(uint8_t(opcode), error, count);
    return {};
  }
  if (name == "short-lba") {
    uint64_t missing = kBlock;
    if (parts.size() > 2 || !ParseUnsigned(parts[0], 10, 0xFFFFFFFF, number) ||
        (parts.size() == 2 && !ParseUnsigned(parts[1], 10, 0xFFFFFFFF, missing)))
      return bad("short-lba=LBA[/BYTES][*N]");
    drive.ShortAtLba(uint32_t(number), uint32_t(missing), count);
    return {};
  }
  return "unknown option \"" + std::string(name) + "\"";
}

}  // namespace

TSimulatedDriveList ParseSimulatedDrives(std::string_view value) {
  TSimulatedDriveList list;
  uint8_t target = 0;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string_view::npos) end = value.size();
    const std::string entry(value.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    auto leaveOut = [&](const std::string& why) {
      list.Problems.push_back("ZARN_SIMULATED_DRIVES: entry \"" + entry + "\" left out: " + why);
    };
    // The path is everything after the first colon; the options sit before it.
    const size_t colon = entry.find(':');
    const auto head = Split(std::string_view(entry).substr(0, colon), ',');
    const std::string kind(head[0]);
    if (colon == std::string::npos || (kind != "rom" && kind != "burner")) {
      leaveOut("expected rom:IMAGE or burner:FILE");
      continue;
    }
    const std::string path = entry.substr(colon + 1);
    if (path.empty()) {
      leaveOut("no path after \"" + entry.substr(0, colon + 1) + "\"");
      continue;
    }
    if (target > 7) {
      leaveOut("there are targets for 8 simulated drives only");
      continue;
    }
    std::unique_ptr<TSimulatedDrive> drive;
    try {
      drive = std::make_unique<TSimulatedDrive>(kind == "rom" ? TSimulatedDriveKind::Rom : TSimulatedDriveKind::Burner,
                                                path, TDeviceAddress{TSimulatedDrive::kAdapter, target, 0});
    } catch (const std::system_error& e) {
      leaveOut(e.what());
      continue;
    }
    std::string problem;
    for (size_t i = 1; i < head.size() && problem.empty(); ++i) problem = ApplyOption(*drive, head[i]);
    if (!problem.empty()) {
      leaveOut(problem);
      continue;
    }
    list.Drives.push_back(std::move(drive));
    ++target;
  }
  return list;
}

std::vector<std::unique_ptr<TScsiTransport>> SimulatedDrivesFromEnvironment(std::vector<std::string>& problems) {
  const char* value = std::getenv("ZARN_SIMULATED_DRIVES");
  if (!value) return {};
  TSimulatedDriveList list = ParseSimulatedDrives(value);
  problems.insert(problems.end(), list.Problems.begin(), list.Problems.end());
  return std::move(list.Drives);
}

std::vector<std::unique_ptr<TScsiTransport>> SimulatedDrivesFromEnvironment() {
  std::vector<std::string> problems;
  auto drives = SimulatedDrivesFromEnvironment(problems);
  for (const auto& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
  return drives;
}

}  // namespace zarn

#include "drive/SimulatedDrive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zarn {
namespace {

constexpr uint32_t kBlock = 2048;

namespace op {
constexpr uint8_t TestUnitReady = 0x00;
constexpr uint8_t RequestSense = 0x03;
constexpr uint8_t Inquiry = 0x12;
constexpr uint8_t StartStopUnit = 0x1B;
constexpr uint8_t PreventAllowRemoval = 0x1E;
constexpr uint8_t ReadCapacity = 0x25;
constexpr uint8_t Read10 = 0x28;
constexpr uint8_t Write10 = 0x2A;
constexpr uint8_t SynchronizeCache = 0x35;
constexpr uint8_t ReadToc = 0x43;
constexpr uint8_t GetConfiguration = 0x46;
constexpr uint8_t EventStatus = 0x4A;
constexpr uint8_t ReadDiscInformation = 0x51;
constexpr uint8_t ReadTrackInformation = 0x52;
constexpr uint8_t ModeSelect10 = 0x55;
constexpr uint8_t ModeSense10 = 0x5A;
constexpr uint8_t CloseTrackSession = 0x5B;
constexpr uint8_t Read12 = 0xA8;
constexpr uint8_t ReadDvdStructure = 0xAD;
constexpr uint8_t SetCdSpeed = 0xBB;
}  // namespace op

using TSense = TSimulatedDrive::TSense;
constexpr TSense kNotReadyLongWrite{0x02, 0x04, 0x08};
constexpr TSense kNoMedium{0x02, 0x3A, 0x00};
constexpr TSense kAborted{0x0B, 0x00, 0x00};
constexpr TSense kUnrecoveredRead{0x03, 0x11, 0x00};
constexpr TSense kWriteError{0x03, 0x0C, 0x00};
constexpr TSense kSessionFixation{0x03, 0x72, 0x00};
constexpr TSense kParameterListLength{0x05, 0x1A, 0x00};
constexpr TSense kInvalidOpcode{0x05, 0x20, 0x00};
constexpr TSense kLbaOutOfRange{0x05, 0x21, 0x00};
constexpr TSense kInvalidWriteAddress{0x05, 0x21, 0x02};
constexpr TSense kInvalidCdbField{0x05, 0x24, 0x00};
constexpr TSense kInvalidParameterField{0x05, 0x26, 0x00};
constexpr TSense kCommandSequence{0x05, 0x2C, 0x00};
constexpr TSense kIncompatibleFormat{0x05, 0x30, 0x05};
constexpr TSense kIncompatibleMedium{0x05, 0x30, 0x00};
constexpr TSense kSavingNotSupported{0x05, 0x39, 0x00};
constexpr TSense kEndOfUserArea{0x05, 0x63, 0x00};
constexpr TSense kIllegalModeForTrack{0x05, 0x64, 0x00};
constexpr TSense kWriteProtected{0x07, 0x27, 0x00};

struct TCommandInfo {
  uint8_t Opcode;
  TDataDirection Direction;
  bool NeedsMedium;
};
constexpr TCommandInfo kCommands[] = {
    {op::TestUnitReady, TDataDirection::None, true},
    {op::RequestSense, TDataDirection::In, false},
    {op::Inquiry, TDataDirection::In, false},
    {op::ReadCapacity, TDataDirection::In, true},
    {op::Read10, TDataDirection::In, true},
    {op::Write10, TDataDirection::Out, true},
    {op::SynchronizeCache, TDataDirection::None, true},
    {op::GetConfiguration, TDataDirection::In, false},
    {op::ReadDiscInformation, TDataDirection::In, true},
    {op::ReadTrackInformation, TDataDirection::In, true},
    {op::ModeSelect10, TDataDirection::Out, false},
    {op::ModeSense10, TDataDirection::In, false},
    {op::CloseTrackSession, TDataDirection::None, true},
    {op::Read12, TDataDirection::In, true},
    {op::StartStopUnit, TDataDirection::None, false},
    {op::PreventAllowRemoval, TDataDirection::None, false},
    {op::ReadToc, TDataDirection::In, true},
    {op::EventStatus, TDataDirection::In, false},
    {op::ReadDvdStructure, TDataDirection::In, true},
    {op::SetCdSpeed, TDataDirection::None, false},
};

constexpr uint32_t kAtapiMaxTransfer = 128 * 1024;
constexpr uint32_t kDvdAbove = 360000;  // sectors: up to this a disc is a CD

// The bytes a data-in command's CDB says may come back, or the bytes a
// READ or WRITE moves; nothing for other commands.
std::optional<uint64_t> CdbTransfer(const uint8_t* cdb) {
  auto be16 = [&](int at) { return uint64_t(cdb[at]) << 8 | cdb[at + 1]; };
  switch (cdb[0]) {
    case op::RequestSense:
      return cdb[4];
    case op::Inquiry:
      return be16(3);
    case op::ReadCapacity:
      return 8;
    case op::Read10:
    case op::Write10:
      return be16(7) * kBlock;
    case op::Read12:
      return (uint64_t(be16(6)) << 16 | be16(8)) * kBlock;
    case op::ReadToc:
    case op::GetConfiguration:
    case op::EventStatus:
    case op::ReadDiscInformation:
    case op::ReadTrackInformation:
    case op::ModeSense10:
      return be16(7);
    case op::ReadDvdStructure:
      return be16(8);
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

std::string HostError(const std::string& path, int error) { return path + ": " + std::strerror(error); }

// The default write parameters: track at once, data track, Mode 1 blocks,
// pause of 150 blocks.
std::vector<uint8_t> DefaultWriteParameters() {
  std::vector<uint8_t> page(52, 0);
  page[0] = 0x05;
  page[1] = 0x32;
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
  if (!info) return kInvalidOpcode;
  if (call.Request.CdbLength < CdbLengthOf(opcode)) return kInvalidCdbField;
  if (info->NeedsMedium && FNoMedium) return kNoMedium;
  // QEMU's ATAPI drive has no WRITE(10) at all.
  if (opcode == op::Write10 && FBus == TSimulatedBus::Atapi && FKind == TSimulatedDriveKind::Rom) return kInvalidOpcode;
  switch (opcode) {
    case op::TestUnitReady:
      return TestUnitReady(call);
    case op::RequestSense:
      return RequestSense(call);
    case op::Inquiry:
      return Inquiry(call);
    case op::ReadCapacity:
      return ReadCapacity(call);
    case op::Read10:
      return Read(call, Be32(call.Cdb + 2), Be16(call.Cdb + 7));
    case op::Read12:
      return Read(call, Be32(call.Cdb + 2), Be32(call.Cdb + 6));
    case op::Write10:
      return Write(call);
    case op::SynchronizeCache:
      return SynchronizeCache(call);
    case op::GetConfiguration:
      return GetConfiguration(call);
    case op::ReadDiscInformation:
      return ReadDiscInformation(call);
    case op::ReadTrackInformation:
      return ReadTrackInformation(call);
    case op::ModeSelect10:
      return ModeSelect(call);
    case op::ModeSense10:
      return ModeSense(call);
    case op::CloseTrackSession:
      return CloseTrackSession(call);
    case op::SetCdSpeed:
      return SetCdSpeed(call);
    case op::StartStopUnit:
    case op::PreventAllowRemoval:
      return {};
    case op::ReadToc:
      return ReadToc(call);
    case op::EventStatus:
      return EventStatus(call);
    case op::ReadDvdStructure:
      return ReadDvdStructure(call);
  }
  return kInvalidOpcode;
}

TSimulatedDrive::TOutcome TSimulatedDrive::Inquiry(TCall& call) {
  if (call.Cdb[1] & 0x01) return kInvalidCdbField;  // no vital product data pages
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

TSimulatedDrive::TOutcome TSimulatedDrive::TestUnitReady(TCall&) {
  if (FNotReadyLeft > 0) {
    --FNotReadyLeft;
    return kNotReadyLongWrite;
  }
  return {};
}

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
  if (FBus == TSimulatedBus::Atapi && (count == 0 || count * kBlock > call.Request.Length)) return kAborted;
  if (lba + count > ReadableBlocks()) return kLbaOutOfRange;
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
      return kUnrecoveredRead;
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
  std::vector<uint8_t> page(22, 0);
  page[0] = 0x2A;
  page[1] = uint8_t(page.size() - 2);
  page[2] = 0x3B;                  // reads CD-R, CD-RW, method 2, DVD-ROM, DVD-R, DVD-RAM
  page[3] = burner ? 0x03 : 0x00;  // writes CD-R, CD-RW
  page[4] = 0x7F;                  // audio play, composite, digital ports, Mode 2 Form 1 and 2, multi-session
  page[5] = 0xFF;                  // CD-DA, accurate stream, sub-channel, C2, ISRC, UPC, bar code
  page[6] = 0x2D;                  // tray, eject, prevent jumper, lock
  Put16(&page[8], kMaxSpeed);
  Put16(&page[10], 256);   // volume levels
  Put16(&page[12], 2048);  // buffer, KB
  Put16(&page[14], FReadSpeed);
  Put16(&page[18], burner ? kMaxSpeed : 0);
  Put16(&page[20], FWriteSpeed);
  return page;
}

TSimulatedDrive::TOutcome TSimulatedDrive::ModeSense(TCall& call) {
  const uint8_t control = call.Cdb[2] >> 6;  // current, changeable, default, saved
  const uint8_t code = call.Cdb[2] & 0x3F;
  if (control == 3) return kSavingNotSupported;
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
  if (pages.empty()) return kInvalidCdbField;
  std::vector<uint8_t> data(8, 0);  // header, no block descriptors
  for (const auto& page : pages) data.insert(data.end(), page.begin(), page.end());
  Put16(&data[0], uint16_t(data.size() - 2));
  call.Send(data, Be16(call.Cdb + 7));
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::ModeSelect(TCall& call) {
  if (!(call.Cdb[1] & 0x10)) return kInvalidCdbField;  // only page format
  if (call.Cdb[1] & 0x01) return kSavingNotSupported;
  const uint32_t length = Be16(call.Cdb + 7);
  if (length == 0) return {};
  if (length < 8 || length > call.Request.Length) return kParameterListLength;
  const uint8_t* list = call.Buffer();
  uint32_t pos = 8 + Be16(list + 6);
  if (pos > length) return kParameterListLength;
  // Checked whole before any of it is taken: a refused list changes nothing.
  std::vector<uint8_t> parameters = FWriteParameters;
  while (pos < length) {
    if (pos + 2 > length) return kParameterListLength;
    const uint8_t code = list[pos] & 0x3F;
    const uint32_t size = 2u + list[pos + 1];
    if (pos + size > length) return kParameterListLength;
    const uint8_t* page = list + pos;
    if (code == 0x05 && FKind == TSimulatedDriveKind::Burner) {
      if (size < parameters.size() || (page[2] & 0x0F) > 3 || !ValidBlockType(page[4] & 0x0F))
        return kInvalidParameterField;
      std::copy(page + 2, page + parameters.size(), parameters.begin() + 2);
    } else if (code != 0x01) {  // error recovery: taken and ignored
      return kInvalidParameterField;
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
  if (requestType == 3) return kInvalidCdbField;
  const bool rom = FKind == TSimulatedDriveKind::Rom;
  const bool loaded = !FNoMedium;
  const uint16_t current = !loaded ? 0x0000 : FProfile ? FProfile : !rom ? 0x0009 : IsDvd() ? 0x0010 : 0x0008;

  struct TFeature {
    uint16_t Code;
    bool Current;
    std::vector<uint8_t> Body;
  };
  std::vector<TFeature> features;
  std::vector<uint8_t> profiles;
  std::vector<uint16_t> numbers =
      rom ? std::vector<uint16_t>{0x0010, 0x0008} : std::vector<uint16_t>{0x0010, 0x000A, 0x0009, 0x0008};
  if (FProfile && std::find(numbers.begin(), numbers.end(), FProfile) == numbers.end())
    numbers.insert(numbers.begin(), FProfile);
  for (uint16_t number : numbers) {
    profiles.insert(profiles.end(), {uint8_t(number >> 8), uint8_t(number), uint8_t(number == current), 0});
  }
  features.push_back({0x0000, true, profiles});
  features.push_back({0x0001, true, {0, 0, 0, 2}});  // core: ATAPI
  features.push_back({0x001E, loaded && !rom, {0, 0, 0, 0}});
  features.push_back({0x001F, loaded && rom && IsDvd(), {}});
  if (!rom) features.push_back({0x002D, loaded && !FDiscComplete, {0x02, 0, 0x01, 0x00}});  // TAO, Mode 1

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
  if (call.Cdb[1] & 0x07) return kInvalidCdbField;  // only standard disc information
  const bool rom = FKind == TSimulatedDriveKind::Rom;
  const bool complete = rom || FDiscComplete;
  const bool blank = !complete && FNextWritable == 0 && !FTrackClosed;
  std::vector<uint8_t> data(34, 0);
  Put16(&data[0], uint16_t(data.size() - 2));
  data[2] = complete ? 0x0E : blank ? 0x00 : 0x05;
  data[3] = 1;  // first track
  data[4] = 1;  // sessions
  data[5] = 1;  // first and last track of the last session
  data[6] = 1;
  data[7] = 0x20;  // unrestricted use
  if (rom) {
    // A pressed disc has no lead-in or lead-out addresses to give (QEMU's 0s).
  } else if (complete) {
    Put32(&data[16], 0xFFFFFFFF);
    Put32(&data[20], 0xFFFFFFFF);
  } else {
    data[17] = 97;  // the lead-in from the ATIP: 97:26:66
    data[18] = 26;
    data[19] = 66;
    PutMsf(&data[20], FCapacity);
  }
  call.Send(data, Be16(call.Cdb + 7));
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::ReadTrackInformation(TCall& call) {
  const uint8_t addressType = call.Cdb[1] & 0x03;
  const uint32_t address = Be32(call.Cdb + 2);
  const bool rom = FKind == TSimulatedDriveKind::Rom;
  const bool open = !rom && !FTrackClosed && !FDiscComplete;
  const uint64_t trackSize = rom ? FImageBlocks : open ? FCapacity : FNextWritable;
  // One track in one session.
  switch (addressType) {
    case 0:
      if (address >= trackSize) return kLbaOutOfRange;
      break;
    case 1:
      if (address != 1 && !(address == 0xFF && open)) return kInvalidCdbField;
      break;
    case 2:
      if (address != 1) return kInvalidCdbField;
      break;
    default:
      return kInvalidCdbField;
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
  if (open) {
    Put32(&data[12], recorded);
    Put32(&data[16], FCapacity - recorded);
  }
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
  if (leadOut == 0) return kInvalidCdbField;  // a blank disc has no table of contents
  auto address = [&](uint8_t* p, uint32_t lba) { msf ? PutMsf(p, lba) : Put32(p, lba); };
  std::vector<uint8_t> data(4, 0);
  data[2] = 1;
  data[3] = 1;
  switch (format) {
    case 0: {
      if (track > 1 && track != 0xAA) return kInvalidCdbField;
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
      return kInvalidCdbField;
  }
  Put16(&data[0], uint16_t(data.size() - 2));
  call.Send(data, Be16(call.Cdb + 7));
  return {};
}

// Format 0, the physical format of a one-layer DVD-ROM, as QEMU gives it.
TSimulatedDrive::TOutcome TSimulatedDrive::ReadDvdStructure(TCall& call) {
  if (!IsDvd()) return kIncompatibleMedium;
  if (call.Cdb[7] != 0x00) return kInvalidCdbField;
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
  if (!(call.Cdb[1] & 0x01)) return kInvalidCdbField;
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
  // FFFFh, or anything above what the drive does, is its maximum.
  FReadSpeed = std::min(Be16(call.Cdb + 2), kMaxSpeed);
  if (FKind == TSimulatedDriveKind::Burner) FWriteSpeed = std::min(Be16(call.Cdb + 4), kMaxSpeed);
  return {};
}

bool TSimulatedDrive::OpenBurnFile() {
  if (FFd >= 0) return true;
  FFd = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (FFd < 0) FLastHostError = HostError(FPath, errno);
  return FFd >= 0;
}

TSimulatedDrive::TOutcome TSimulatedDrive::Write(TCall& call) {
  if (FKind == TSimulatedDriveKind::Rom) return kWriteProtected;
  const uint32_t lba = Be32(call.Cdb + 2);
  const uint32_t count = Be16(call.Cdb + 7);
  if (FDiscComplete || FTrackClosed || lba != FNextWritable) return kInvalidWriteAddress;
  if ((FWriteParameters[4] & 0x0F) != 8) return kIllegalModeForTrack;  // Mode 1 blocks only
  if (uint64_t(lba) + count > FCapacity) return kEndOfUserArea;
  const uint64_t bytes = uint64_t(count) * kBlock;
  if (call.Request.Length < bytes) return kInvalidCdbField;
  // An ATAPI drive fails a transfer that is not what it takes.
  if (FBus == TSimulatedBus::Atapi && call.Request.Length != bytes) return kInvalidCdbField;
  if (auto fault = LbaFault(lba, count)) return fault;
  if (count == 0) return {};
  if (!OpenBurnFile()) return kWriteError;
  const uint8_t* in = call.Buffer();
  uint64_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::pwrite(FFd, in + done, bytes - done, off_t(uint64_t(lba) * kBlock + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      FLastHostError = HostError(FPath, n < 0 ? errno : ENOSPC);
      return kWriteError;
    }
    done += uint64_t(n);
  }
  FNextWritable += count;
  call.Result.Residual = call.Request.Length - uint32_t(bytes);
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::SynchronizeCache(TCall&) {
  if (FFd >= 0 && FKind == TSimulatedDriveKind::Burner && ::fdatasync(FFd) != 0) {
    FLastHostError = HostError(FPath, errno);
    return kWriteError;
  }
  return {};
}

TSimulatedDrive::TOutcome TSimulatedDrive::CloseTrackSession(TCall& call) {
  if (FKind == TSimulatedDriveKind::Rom) return kIncompatibleFormat;
  const uint8_t function = call.Cdb[2] & 0x07;
  if (function != 1 && function != 2) return kInvalidCdbField;
  if (FDiscComplete) return kCommandSequence;
  if (function == 1) {
    if (Be16(call.Cdb + 4) != 1) return kInvalidCdbField;
    if (FTrackClosed) return kCommandSequence;
    FTrackClosed = true;
    return {};
  }
  // An empty disc can be closed too; FILE then holds nothing.
  if (!OpenBurnFile()) return kSessionFixation;
  FTrackClosed = true;
  FDiscComplete = true;
  FNotReadyLeft = FNotReadyPolls;
  return {};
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
  if (name == "atapi" || name == "no-auto-sense" || name == "no-medium" || name == "abort-fails") {
    if (hasValue) return bad(std::string(name).c_str());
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

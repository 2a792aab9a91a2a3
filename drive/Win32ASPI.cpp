#include "drive/Win32ASPI.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "drive/DriveMessages.h"
#include "drive/SgioTransport.h"
#include "drive/SimulatedDrive.h"

namespace zarn {

namespace {

constexpr uint8_t SC_EXEC_SCSI_CMD = 2;
constexpr uint32_t kDefaultMaxPacket = 65536;

std::string Text16(std::string text) {
  text.resize(16, ' ');
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

TWin32ASPI::TWin32ASPI() {
  FTransports.push_back(std::make_unique<TSgioTransport>());
  for (auto& transport : SimulatedDrivesFromEnvironment()) FTransports.push_back(std::move(transport));
  Initialise();
}

TWin32ASPI::TWin32ASPI(std::vector<std::unique_ptr<TScsiTransport>> transports) : FTransports(std::move(transports)) {
  Initialise();
}

TWin32ASPI::~TWin32ASPI() = default;

void TWin32ASPI::Initialise() {
  GetSysInfo();
  for (const auto& transport : FTransports) {
    if (const auto* sg = dynamic_cast<const TSgioTransport*>(transport.get()))
      FOpenFailures.insert(FOpenFailures.end(), sg->OpenFailures().begin(), sg->OpenFailures().end());
  }
  // The pass-through is part of the kernel: there is no library to miss.
  FASPISupport = true;
  const int32_t count = GetHostAdapterCount();
  if (count > 0) {
    FHostAdapterCount = uint8_t(count);
    for (int32_t ha = 0; ha < count; ++ha) FHostAdapterStatus = GetHostAdapterInquiry(uint8_t(ha));
  }
}

void TWin32ASPI::GetSysInfo() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) != 0) continue;
    const size_t colon = line.find(':');
    if (colon != std::string::npos && !Trim(line.substr(colon + 1)).empty()) {
      FCPU = Trim(line.substr(colon + 1));
      break;
    }
  }
  utsname names{};
  const bool haveNames = ::uname(&names) == 0;
  if (FCPU == "None" && haveNames && names.machine[0]) FCPU = names.machine;

  struct sysinfo info {};
  if (::sysinfo(&info) == 0) {
    const double mb = double(info.totalram) * double(info.mem_unit) / 1024.0 / 1024.0;
    FTotalMemory = std::to_string(int(mb)) + " MByte";
  }
  FOperatingSystem = "Linux";
  if (haveNames) {
    int major = 0, minor = 0, patch = 0;
    const int fields = std::sscanf(names.release, "%d.%d.%d", &major, &minor, &patch);
    if (fields >= 2) FOsVersion = std::to_string(major) + "." + std::to_string(minor);
    if (fields >= 3) FOsBuild = std::to_string(patch);
  }
}

int32_t TWin32ASPI::GetHostAdapterCount() {
  if (!FASPISupport) return -1;
  int32_t count = 0;
  for (const auto& transport : FTransports)
    for (const TTransportDevice& device : transport->Devices()) count = std::max<int32_t>(count, device.Address.Ha + 1);
  return count;
}

void TWin32ASPI::InitSRB(void* pPacket, size_t size) {
  if (pPacket) std::memset(pPacket, 0, size);
}

void TWin32ASPI::InitCDB(PCDBByte pCDB) {
  if (pCDB) pCDB->fill(0);
}

TScsiTransport* TWin32ASPI::TransportOf(const TDeviceAddress& address, const TTransportDevice** device) const {
  for (const auto& transport : FTransports) {
    for (const TTransportDevice& d : transport->Devices()) {
      if (d.Address == address) {
        if (device) *device = &d;
        return transport.get();
      }
    }
  }
  return nullptr;
}

std::string TWin32ASPI::OpenFailure(const TDeviceAddress& address) const {
  for (const auto& transport : FTransports)
    if (const auto* sg = dynamic_cast<const TSgioTransport*>(transport.get()))
      if (std::string failure = sg->OpenFailure(address); !failure.empty()) return failure;
  return {};
}

std::string TWin32ASPI::DevicePath(const TDeviceAddress& address) const {
  const TTransportDevice* device = nullptr;
  return TransportOf(address, &device) ? device->Path : std::string();
}

std::string TWin32ASPI::ClaimDevice(const TDeviceAddress& address) {
  const TTransportDevice* device = nullptr;
  TScsiTransport* transport = TransportOf(address, &device);
  if (!transport) return {};
  const int error = transport->Claim(address);
  return error == 0 ? std::string() : device->Path + ": " + std::strerror(error);
}

void TWin32ASPI::ReleaseDevice(const TDeviceAddress& address) {
  if (TScsiTransport* transport = TransportOf(address)) transport->Release(address);
}

bool TWin32ASPI::GetHostAdapterInquiry(uint8_t HA_IDx) {
  bool found = false;
  THAInfo info;
  info.SCSI_ID = 7;
  info.ManagerID = Text16("Linux SG_IO");
  info.Align = 0;
  info.TxReport = true;
  info.MaxTarget = 8;
  uint32_t maxPacket = 0;
  if (FASPISupport) {
    for (const auto& transport : FTransports) {
      const auto* sg = dynamic_cast<const TSgioTransport*>(transport.get());
      for (const TTransportDevice& device : transport->Devices()) {
        if (device.Address.Ha != HA_IDx) continue;
        found = true;
        // Every transport other than the pass-through is a simulated drive.
        const TKernelDrive* kernel = sg ? sg->KernelDrive(device.Address) : nullptr;
        info.Identifier = Text16(kernel ? kernel->HostName : "simulated");
        // The smallest limit of the adapter's drives holds for each of them.
        if (kernel && kernel->MaxTransfer > 0)
          maxPacket = maxPacket ? std::min(maxPacket, kernel->MaxTransfer) : kernel->MaxTransfer;
      }
    }
  }
  if (!found) {
    if (ErrorEnable)
      throw EAspiError(
          ZARN_TEXT("Drive", "Se ha producido un error al intentar acceder a la informacion del adaptador."), 65537);
    if (OnGetHostAdapterInquiryFinish) OnGetHostAdapterInquiryFinish(*this);
    return false;
  }
  info.MaxPacket = maxPacket ? maxPacket : kDefaultMaxPacket;
  (*FHostAdapterInfo)[HA_IDx] = info;
  if (OnGetHostAdapterInquiryFinish) OnGetHostAdapterInquiryFinish(*this);
  return true;
}

TDeviceType TWin32ASPI::GetDeviceType(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx) {
  TDeviceType type = dt_Unknown;
  const TTransportDevice* device = nullptr;
  if (FASPISupport && TransportOf({HA_IDx, SCSI_IDx, LUNx}, &device)) {
    type = device->DeviceType <= dt_Communication ? TDeviceType(device->DeviceType) : dt_Unknown;
    FTargetTypeInfo = type;
  }
  if (OnGetDeviceTypeFinish) OnGetDeviceTypeFinish(*this);
  return type;
}

namespace {
bool CarriesNoData(uint8_t opcode) {
  switch (opcode) {
    case 0x00:  // TEST UNIT READY
    case 0x0B:  // SEEK(6)
    case 0x1B:  // START STOP UNIT
    case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
    case 0x2B:  // SEEK(10)
    case 0x33:  // SET LIMITS
    case 0x35:  // SYNCHRONIZE CACHE
    case 0x47:  // PLAY AUDIO MSF
    case 0x48:  // PLAY AUDIO TRACK INDEX
    case 0x4B:  // PAUSE RESUME
    case 0x5B:  // CLOSE TRACK/SESSION
    case 0xA1:  // BLANK
    case 0xA5:  // PLAY AUDIO(12)
    case 0xA6:  // LOAD UNLOAD
    case 0xA7:  // SET READ AHEAD
    case 0xBB:  // SET CD SPEED
      return true;
    default:
      return false;
  }
}
}  // namespace

bool TWin32ASPI::ExecSCSICommand(TSRB_ExecSCSICmd* pSRBPacket) {
  bool ok = false;
  TSRB_ExecSCSICmd* srb = pSRBPacket;
  if (srb) {
    srb->SRB_Cmd = SC_EXEC_SCSI_CMD;
    srb->SRB_Flags |= SRB_EVENT_NOTIFY;
    srb->SRB_SenseLen = 14;
    srb->SRB_Status = SS_PENDING;
    srb->SRB_TargetStat = STATUS_GOOD;
    srb->SenseArea.fill(0);
    srb->SenseValid = false;
    srb->Residual = 0;
    srb->SystemError = 0;
    FLastRefusal.clear();

    const TDeviceAddress address{srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun};
    TScsiTransport* transport = FASPISupport ? TransportOf(address) : nullptr;
    const bool wellFormed =
        srb->SRB_CDBLen >= 1 && srb->SRB_CDBLen <= srb->CDBByte.size() && (srb->SRB_BufLen == 0 || srb->SRB_BufPointer);
    if (!transport || !wellFormed) {
      srb->SRB_Status = SS_ERR;
    } else {
      TScsiRequest request;
      request.Address = address;
      request.Cdb = srb->CDBByte.data();
      request.CdbLength = srb->SRB_CDBLen;
      request.Buffer = srb->SRB_BufPointer;
      request.Length = srb->SRB_BufLen;
      request.Direction = (srb->SRB_Flags & SRB_DIR_OUT) ? TDataDirection::Out
                          : srb->SRB_BufLen > 0          ? TDataDirection::In
                                                         : TDataDirection::None;
      // The request blocks of some commands that move no data name a buffer
      // all the same (SET CD SPEED 255 bytes, TEST UNIT READY 14); ASPI let
      // the command decide, but SG_IO would announce a data-in phase that
      // ATAPI drives refuse.
      if (CarriesNoData(srb->CDBByte[0])) {
        request.Direction = TDataDirection::None;
        request.Length = 0;
      }
      request.TimeoutMs = TimeOut_ExecSCSICommand < 0 ? -1 : TimeOut_ExecSCSICommand;

      TScsiResult result;
      try {
        result = transport->Execute(request);
      } catch (...) {
        result = TScsiResult{};  // a transport that fails is a command not delivered
      }
      srb->SRB_Status = SS_ERR;
      if (result.TimedOut) {
        srb->TimedOut = true;
        // A failed abort with ErrorEnable raises out of here, as the
        // component's abort rule has it.
        if (ServiceAbort(srb->SRB_HaId, srb)) srb->SRB_Status = SS_ABORTED;
      } else if (!result.Delivered && result.Errno != 0) {
        srb->SystemError = result.Errno;
        const TTransportDevice* device = nullptr;
        TransportOf(address, &device);
        FLastRefusal = (device ? device->Path : std::string("?")) + ": " + std::strerror(result.Errno);
      } else if (result.Delivered) {
        srb->SRB_TargetStat = result.TargetStatus;
        srb->Residual = std::min(result.Residual, request.Length);
        if (result.TargetStatus == STATUS_GOOD) {
          srb->SRB_Status = SS_COMP;
          ok = true;
        } else {
          const size_t n = std::min<size_t>(result.SenseLength, srb->SenseArea.size());
          std::copy_n(result.Sense, n, srb->SenseArea.begin());
          srb->SenseValid = n > 0;
        }
      }
    }
  }
  if (OnExecSCSICommandFinish) OnExecSCSICommandFinish(*this);
  return ok;
}

bool TWin32ASPI::ServiceAbort(uint8_t HA_IDx, TSRB_ExecSCSICmd* PPacket) {
  bool ok = false;
  if (FASPISupport && PPacket) {
    const TDeviceAddress address{HA_IDx, PPacket->SRB_Target, PPacket->SRB_Lun};
    if (TScsiTransport* transport = TransportOf(address)) {
      try {
        ok = transport->Abort(address);
      } catch (...) {
        ok = false;
      }
    } else {
      ok = true;  // no device there, so nothing of ours is still running
    }
  }
  if (!ok && ErrorEnable) throw EAspiError(ZARN_TEXT("Drive", "Error al ejecutar el comando \"ServiceAbort\""), 65540);
  if (OnServiceAbortFinish) OnServiceAbortFinish(*this);
  return ok;
}

// Device reset, disk geometry and bus rescan have no counterpart behind the
// pass-through: they fail as on a system where they do not apply.
bool TWin32ASPI::ResetDevice(uint8_t, uint8_t, uint8_t) {
  if (ErrorEnable) throw EAspiError(ZARN_TEXT("Drive", "Error al ejecutar el comando \"ResetDevice\""), 65541);
  if (OnResetDeviceFinish) OnResetDeviceFinish(*this);
  return false;
}

bool TWin32ASPI::GetDiskInfo(uint8_t, uint8_t, uint8_t) {
  if (ErrorEnable) throw EAspiError(ZARN_TEXT("Drive", "Error al ejecutar el comando \"GetDiskInfo\""), 65542);
  if (OnGetDiskInfoFinish) OnGetDiskInfoFinish(*this);
  return false;
}

bool TWin32ASPI::RescanBus(uint8_t) {
  if (ErrorEnable) throw EAspiError(ZARN_TEXT("Drive", "Error al ejecutar el comando \"ReScanBus\""), 65543);
  if (OnRescanBusFinish) OnRescanBusFinish(*this);
  return false;
}

}  // namespace zarn

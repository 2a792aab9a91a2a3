// The drive component's lowest layer: host adapters, device types and the
// execution of one SCSI request block at a time, over the transports of
// ScsiTransport.h (the Linux SCSI pass-through, and simulated drives when
// ZARN_SIMULATED_DRIVES names some).
//
// Addresses: host adapter, target and LUN, each 0-7. Real drives take the
// adapters from 0 (the k-th kernel SCSI host that has a drive is adapter k,
// up to 6; SgioTransport.h has the whole rule); simulated drives take
// adapter 7, targets 0, 1, ... in the order listed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "drive/ScsiTransport.h"

namespace zarn {

enum TDeviceType : uint8_t {
  dt_DirectAccess,
  dt_SequencialAccess,
  dt_Printer,
  dt_Processor,
  dt_WriteOnceDisc,
  dt_CDROM,
  dt_Scanner,
  dt_OpticalMemory,
  dt_MediaChangerDrive,
  dt_Communication,
  dt_Unknown,
  dt_Reserved,
};

struct THAInfo {
  uint8_t SCSI_ID = 0;
  std::string ManagerID;   // 16 characters
  std::string Identifier;  // 16 characters
  uint16_t Align = 0;
  bool TxReport = false;
  uint8_t MaxTarget = 0;
  uint32_t MaxPacket = 0;
};
using THAInfoList = std::array<THAInfo, 256>;

struct TDiskInfo {
  uint8_t Heads = 0;
  uint8_t Sectors = 0;
};

using TCDBByte = std::array<uint8_t, 16>;
using PCDBByte = TCDBByte*;

inline constexpr uint8_t SRB_DIR_OUT = 0x10;
inline constexpr uint8_t SRB_EVENT_NOTIFY = 0x40;
inline constexpr uint8_t SS_PENDING = 0;
inline constexpr uint8_t SS_COMP = 1;
inline constexpr uint8_t SS_ERR = 4;
inline constexpr uint8_t SS_ABORTED = 2;
inline constexpr uint8_t STATUS_GOOD = 0;
inline constexpr uint8_t STATUS_CHKCOND = 2;

// One execute request. The fields of the request block the command layer
// fills and reads; the buffer is a real pointer here.
struct TSRB_ExecSCSICmd {
  uint8_t SRB_Cmd = 0;
  uint8_t SRB_Status = 0;  // 0 pending, 1 completed without error, else failure
  uint8_t SRB_HaId = 0;
  uint8_t SRB_Flags = 0;  // 00h, or 10h for data out
  uint8_t SRB_Target = 0;
  uint8_t SRB_Lun = 0;
  uint32_t SRB_BufLen = 0;
  void* SRB_BufPointer = nullptr;
  uint8_t SRB_SenseLen = 0;
  uint8_t SRB_CDBLen = 0;
  uint8_t SRB_HaStat = 0;
  uint8_t SRB_TargetStat = 0;  // 0 good, 2 check condition
  TCDBByte CDBByte{};
  // Sense data after a failed command: byte 2 (low four bits) sense key,
  // byte 12 ASC, byte 13 ASCQ.
  std::array<uint8_t, 16> SenseArea{};
  // Whether SenseArea holds sense the device returned with the command.
  bool SenseValid = false;
  // Bytes of SRB_BufLen the device did not transfer, where the transport
  // tells (the kernel's residual); 0 otherwise.
  uint32_t Residual = 0;
  // The errno of a call the system refused before the drive saw it; 0 otherwise.
  int SystemError = 0;
  // The drive did not answer within the time-out.
  bool TimedOut = false;
};

class EWin32ASPIError : public std::runtime_error {
 public:
  EWin32ASPIError(const std::string& message, int32_t errorCode) : std::runtime_error(message), ErrorCode(errorCode) {}
  int32_t ErrorCode;
};
class ESystemError : public EWin32ASPIError {
 public:
  using EWin32ASPIError::EWin32ASPIError;
};
class EAspiError : public EWin32ASPIError {
 public:
  using EWin32ASPIError::EWin32ASPIError;
};

class TWin32ASPI;
using TNotifyEvent = std::function<void(TWin32ASPI& sender)>;

class TWin32ASPI {
 public:
  // The real drives of this machine, then the simulated ones.
  TWin32ASPI();
  // Exactly these transports (tests).
  explicit TWin32ASPI(std::vector<std::unique_ptr<TScsiTransport>> transports);
  virtual ~TWin32ASPI();
  TWin32ASPI(const TWin32ASPI&) = delete;
  TWin32ASPI& operator=(const TWin32ASPI&) = delete;

  bool ErrorEnable = false;
  int32_t TimeOut_GetHostAdapterInquiry = 1000;
  int32_t TimeOut_GetDeviceType = 1000;
  int32_t TimeOut_ExecSCSICommand = 10000;
  int32_t TimeOut_ServiceAbort = 1000;
  int32_t TimeOut_ResetDevice = 1000;
  int32_t TimeOut_GetDiskInfo = 1000;
  int32_t TimeOut_RescanBus = 1000;

  TNotifyEvent OnGetHostAdapterInquiryFinish;
  TNotifyEvent OnGetDeviceTypeFinish;
  TNotifyEvent OnExecSCSICommandFinish;
  TNotifyEvent OnServiceAbortFinish;
  TNotifyEvent OnResetDeviceFinish;
  TNotifyEvent OnGetDiskInfoFinish;
  TNotifyEvent OnRescanBusFinish;

  const std::string& CPU() const { return FCPU; }
  const std::string& TotalMemory() const { return FTotalMemory; }
  const std::string& OperatingSystem() const { return FOperatingSystem; }
  const std::string& OsVersion() const { return FOsVersion; }
  const std::string& OsBuild() const { return FOsBuild; }
  bool ASPISupport() const { return FASPISupport; }
  uint8_t HostAdapterCount() const { return FHostAdapterCount; }
  bool HostAdapterStatus() const { return FHostAdapterStatus; }
  const THAInfoList& HostAdapterInfo() const { return *FHostAdapterInfo; }
  uint8_t TargetTypeInfo() const { return FTargetTypeInfo; }
  const TDiskInfo& DiskInfo() const { return FDiskInfo; }
  // Drives that exist but could not be opened: "path: reason", each once.
  const std::vector<std::string>& OpenFailures() const { return FOpenFailures; }
  // Why the drive at an address exists but could not be opened ("PATH:
  // reason"); empty when there is no such drive.
  std::string OpenFailure(const TDeviceAddress& address) const;
  // The node or image behind an address, for messages; empty when none.
  std::string DevicePath(const TDeviceAddress& address) const;
  // "PATH: reason" when the system refused the last command sent through
  // ExecSCSICommand (it never reached the drive); empty otherwise.
  const std::string& LastRefusal() const { return FLastRefusal; }

  // Claims the device for a burn (TScsiTransport::Claim): empty, or "PATH:
  // reason" when the system or another program refuses it.
  std::string ClaimDevice(const TDeviceAddress& address);
  void ReleaseDevice(const TDeviceAddress& address);

  void GetSysInfo();
  int32_t GetHostAdapterCount();
  static void InitSRB(void* pPacket, size_t size);
  static void InitCDB(PCDBByte pCDB);
  bool GetHostAdapterInquiry(uint8_t HA_IDx);
  TDeviceType GetDeviceType(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx);
  bool ExecSCSICommand(TSRB_ExecSCSICmd* pSRBPacket);
  bool ServiceAbort(uint8_t HA_IDx, TSRB_ExecSCSICmd* PPacket);
  bool ResetDevice(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx);
  bool GetDiskInfo(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx);
  bool RescanBus(uint8_t HA_IDx);

 private:
  void Initialise();
  // The transport and device at an address, or null.
  TScsiTransport* TransportOf(const TDeviceAddress& address, const TTransportDevice** device = nullptr) const;

  std::vector<std::unique_ptr<TScsiTransport>> FTransports;
  std::string FCPU = "None";
  std::string FTotalMemory = "0 MByte";
  std::string FOperatingSystem = "None";
  std::string FOsVersion = "0.0";
  std::string FOsBuild = "0000";
  bool FASPISupport = false;
  uint8_t FHostAdapterCount = 0;
  bool FHostAdapterStatus = false;
  std::unique_ptr<THAInfoList> FHostAdapterInfo = std::make_unique<THAInfoList>();
  uint8_t FTargetTypeInfo = 0;
  TDiskInfo FDiskInfo;
  std::vector<std::string> FOpenFailures;
  std::string FLastRefusal;
};

}  // namespace zarn

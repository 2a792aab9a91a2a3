// The Linux SCSI pass-through: the optical drives the kernel lists in sysfs,
// reached with ioctl(SG_IO) on their block node (/dev/srN) or, for drives
// without one, on their SCSI generic node (/dev/sgN).
//
// Only optical drives (peripheral types 4 and 5) are listed: the program
// sends MMC commands, which have no business reaching a hard disk.
//
// Addresses: the k-th distinct kernel SCSI host (by host number) that has an
// optical drive is adapter k, for k = 0-6; adapter 7 is left to the simulated
// drives. A drive on channel 0 keeps the kernel's target and LUN when both
// are below 8. The others of that host (another channel, target or LUN of 8
// or more), in host:channel:target:lun order, take the free targets 0-7 with
// LUN 0, then the free target/LUN pairs in order. A drive that finds no
// address is reported like a drive that cannot be opened. Numbers are given
// before any node is opened, so that a drive's address does not depend on
// which of the others the user may open.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drive/ScsiTransport.h"

struct sg_io_hdr;  // <scsi/sg.h>

namespace zarn {

// One optical drive as sysfs describes it.
struct TKernelDrive {
  int Host = 0;
  int Channel = 0;
  int Target = 0;
  int Lun = 0;
  uint8_t Type = 5;
  std::string Node;      // "/dev/sr0", or "/dev/sg2" where no block node exists
  std::string HostName;  // the kernel host's proc_name, e.g. "ata_piix"
  // Bytes one command may carry: queue/max_hw_sectors_kb capped by
  // queue/max_segments (for a generic node, what sg reports once open); 0 unknown.
  uint32_t MaxTransfer = 0;
  TDeviceAddress Address;  // given by AssignAddresses
};

struct TKernelScan {
  std::vector<TKernelDrive> Drives;   // by address
  std::vector<std::string> Failures;  // "PATH: reason"
};

// Reads sysRoot/class/block/sr*/device and sysRoot/class/scsi_generic/sg*/device
// (sysRoot is "/sys" outside tests); the nodes are named below devRoot.
TKernelScan ScanKernelDrives(const std::string& sysRoot, const std::string& devRoot);

// Gives each drive its adapter/target/LUN by the rule above. Drives left
// without one are removed and reported in `failures`.
void AssignAddresses(std::vector<TKernelDrive>& drives, std::vector<std::string>& failures);

// How the kernel's answer to one SG_IO (that the ioctl accepted) reads as a
// transport result; `sense` is the request's sense buffer.
TScsiResult SgIoResult(const ::sg_io_hdr& hdr, const uint8_t* sense, uint32_t length);

class TSgioTransport : public TScsiTransport {
 public:
  explicit TSgioTransport(const std::string& sysRoot = "/sys", const std::string& devRoot = "/dev");
  ~TSgioTransport() override;
  TSgioTransport(const TSgioTransport&) = delete;
  TSgioTransport& operator=(const TSgioTransport&) = delete;

  const std::vector<TTransportDevice>& Devices() const override { return FDevices; }
  TScsiResult Execute(const TScsiRequest& request) override;
  bool Abort(const TDeviceAddress& address) override;
  // The node opened again with O_EXCL and write-locked (F_SETLK), as other
  // burners claim a drive; programs that open it without asking for
  // exclusive use are not kept out.
  int Claim(const TDeviceAddress& address) override;
  void Release(const TDeviceAddress& address) override;

  // Drives that exist but could not be opened or addressed, "PATH: reason".
  const std::vector<std::string>& OpenFailures() const { return FFailures; }
  // Why the drive given `address` could not be opened ("PATH: reason");
  // empty when no such drive failed.
  std::string OpenFailure(const TDeviceAddress& address) const;
  // The sysfs facts of the drive at an address, or null.
  const TKernelDrive* KernelDrive(const TDeviceAddress& address) const;
  // Opened read-only (the user may not write the node): the kernel then lets
  // only read commands through.
  bool ReadOnly(const TDeviceAddress& address) const;

 private:
  struct TOpenDrive {
    TKernelDrive Drive;
    int Fd = -1;
    bool ReadOnly = false;
    bool Claimed = false;
  };
  const TOpenDrive* Find(const TDeviceAddress& address) const;

  std::vector<TOpenDrive> FDrives;
  std::vector<TTransportDevice> FDevices;
  std::vector<std::string> FFailures;
  std::vector<std::pair<TDeviceAddress, std::string>> FUnopened;
};

}  // namespace zarn

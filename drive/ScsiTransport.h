// The lowest tier of drive access: send one command descriptor block to a
// device and return its status and sense. Knows nothing of MMC. The Linux
// SCSI pass-through and the simulated drive are its two implementations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

enum class TDataDirection { None, In, Out };

struct TDeviceAddress {
  uint8_t Ha = 0;
  uint8_t Target = 0;
  uint8_t Lun = 0;
  bool operator==(const TDeviceAddress&) const = default;
};

struct TScsiRequest {
  TDeviceAddress Address;
  const uint8_t* Cdb = nullptr;
  uint8_t CdbLength = 0;  // as declared: 6, 10, 12 (or 16)
  void* Buffer = nullptr;
  uint32_t Length = 0;  // bytes to transfer
  TDataDirection Direction = TDataDirection::None;
  int TimeoutMs = 10000;  // -1: wait without limit
};

struct TScsiResult {
  // The command reached the device and ended with a status (good or not).
  bool Delivered = false;
  bool TimedOut = false;
  uint8_t TargetStatus = 0;  // 0 good, 2 check condition
  // Sense data returned with a check condition (auto-sense), fixed format.
  uint8_t Sense[18] = {};
  uint8_t SenseLength = 0;
  // Bytes the device did not transfer, where the transport knows it.
  uint32_t Residual = 0;
  // Not delivered because the system refused the call: its errno (EPERM,
  // EIO, EINVAL, ENOMEM, ...); 0 otherwise.
  int Errno = 0;
};

// One device a transport can reach.
struct TTransportDevice {
  TDeviceAddress Address;
  uint8_t DeviceType = 0x1F;  // SCSI peripheral device type; 1Fh none
  std::string Path;           // for messages: "/dev/sr0", "simulated: IMAGE"
};

class TScsiTransport {
 public:
  virtual ~TScsiTransport() = default;
  // The devices this transport reaches, in a stable order.
  virtual const std::vector<TTransportDevice>& Devices() const = 0;
  virtual TScsiResult Execute(const TScsiRequest& request) = 0;
  // Abandons whatever the device still runs for us; true when nothing is left.
  virtual bool Abort(const TDeviceAddress& address) = 0;
  // Takes the device for this program alone (a burn), so that other
  // programs that ask for exclusive use are kept out and we are kept out
  // while one of them holds it: 0, or the errno of the refusal (EBUSY).
  virtual int Claim(const TDeviceAddress& address) {
    (void)address;
    return 0;
  }
  // Gives the claim up again.
  virtual void Release(const TDeviceAddress& address) { (void)address; }
};

}  // namespace zarn

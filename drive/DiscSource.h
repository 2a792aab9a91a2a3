// Reading disc sectors through the drive component, for the disc reader.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "drive/CDROM.h"
#include "xdfs/DiscReader.h"

namespace zarn {

class TCDROMSectorReader : public TSectorReader {
 public:
  TCDROMSectorReader(TCDROM& cdrom, const TDeviceAddress& drive) : FCDROM(cdrom), FDrive(drive) {}
  bool ReadSectors(int64_t lba, int64_t count, void* buffer) override;
  int64_t SectorTotal() override;
  // "PATH: reason" when the system refused the last read; empty otherwise.
  const std::string& LastRefusal() const { return FCDROM.LastRefusal(); }

 private:
  TCDROM& FCDROM;
  TDeviceAddress FDrive;
};

// What the program's windows set right after making their drive component
// (when the pass-through is usable): errors raised, and their time-outs.
void UseProgramTimeOuts(TCDROM& cdrom, int32_t diskInfoTimeOut = 1000);

// "Error de lectura.", for a failed read of file data, with the system's
// reason on a line below when the system refused the read, and the sectors
// that could not be read, when known.
void ShowReadError(const TCDROMSectorReader& reader, const std::vector<int64_t>& unreadable = {});
// That, as the read error handler of a disc volume read through `reader`.
TReadErrorHandler ReadErrorHandler(const TCDROMSectorReader& reader);

// One optical drive of the drive list.
struct TDevice {
  std::string Name;  // "HA:TARGET:LUN VENDOR PRODUCT REVISION", untrimmed
  uint8_t HA = 0;
  uint8_t SCSI = 0;
  uint8_t LUN = 0;
  bool IsWriter = false;
  char Letter = 0;
};

// Every CD/DVD drive at the 512 addresses, at most 256. With `writers`,
// each is also asked for its capabilities: IsWriter when it writes CD-R.
std::vector<TDevice> ListDrives(TCDROM& cdrom, bool writers = false);

}  // namespace zarn

#include "drive/DiscSource.h"

#include <cstdio>

#include "drive/DriveMessages.h"

namespace zarn {

bool TCDROMSectorReader::ReadSectors(int64_t lba, int64_t count, void* buffer) {
  if (lba < 0 || lba + count > int64_t(UINT32_MAX)) return false;
  return FCDROM.Read12(FDrive.Ha, FDrive.Target, FDrive.Lun, uint32_t(lba), uint32_t(lba + count), buffer);
}

int64_t TCDROMSectorReader::SectorTotal() {
  // The size only bounds how much a hostile directory may make us read;
  // without it the largest disc stands in.
  const bool raises = FCDROM.ErrorEnable;
  FCDROM.ErrorEnable = false;
  const TCapacidad capacity = FCDROM.ReadCapacity(FDrive.Ha, FDrive.Target, FDrive.Lun, 0);
  FCDROM.ErrorEnable = raises;
  return capacity.TamanoSector == 2048 && capacity.UltimoLBA > 0 ? int64_t(capacity.UltimoLBA) + 1 : -1;
}

void UseProgramTimeOuts(TCDROM& cdrom, int32_t diskInfoTimeOut) {
  cdrom.ErrorEnable = true;
  cdrom.TimeOut_ExecSCSICommand = 240000;
  cdrom.TimeOut_GetDeviceType = 5000;
  cdrom.TimeOut_GetHostAdapterInquiry = 5000;
  cdrom.TimeOut_ServiceAbort = 1000;
  cdrom.TimeOut_ResetDevice = 1000;
  cdrom.TimeOut_GetDiskInfo = diskInfoTimeOut;
  cdrom.TimeOut_RescanBus = 1000;
}

void ShowReadError(const TCDROMSectorReader& reader, const std::vector<int64_t>& unreadable) {
  // The system's reason and the sector numbers go on lines of their own:
  // the messages above them are translated as they stand.
  std::string text = ZARN_TEXT("Drive", "Error de lectura.");
  if (!reader.LastRefusal().empty()) text += "\n" + reader.LastRefusal();
  if (!unreadable.empty()) {
    // Runs of neighbours as "first-last"; a long list is cut short.
    constexpr size_t kRunsShown = 20;
    std::string list;
    size_t runs = 0;
    for (size_t i = 0; i < unreadable.size(); ++i) {
      size_t j = i;
      while (j + 1 < unreadable.size() && unreadable[j + 1] == unreadable[j] + 1) ++j;
      if (++runs > kRunsShown) {
        list += ", ...";
        break;
      }
      list += (list.empty() ? "" : ", ") + std::to_string(unreadable[i]);
      if (j > i) list += "-" + std::to_string(unreadable[j]);
      i = j;
    }
    text += "\n" + std::string(ZARN_TEXT("Drive", "Sectors that could not be read:")) + "\n" + list;
  }
  ShowDriveMessage(text, ZARN_TEXT("Drive", "Error"), TDriveMessageIcon::Error);
}

TReadErrorHandler ReadErrorHandler(const TCDROMSectorReader& reader) {
  return [&reader](const std::vector<int64_t>& unreadable) { ShowReadError(reader, unreadable); };
}

std::vector<TDevice> ListDrives(TCDROM& cdrom, bool writers) {
  std::vector<TDevice> devices;
  for (int ha = 0; ha < 8; ++ha)
    for (int target = 0; target < 8; ++target)
      for (int lun = 0; lun < 8; ++lun) {
        if (cdrom.GetDeviceType(uint8_t(ha), uint8_t(target), uint8_t(lun)) != dt_CDROM) continue;
        const TDeviceInfo info = cdrom.Inquiry(uint8_t(ha), uint8_t(target), uint8_t(lun));
        const bool writer = writers && cdrom.ModeSense(uint8_t(ha), uint8_t(target), uint8_t(lun)).SupportWriteCDR;
        if (devices.size() == 256) continue;
        TDevice& d = devices.emplace_back();
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%d:%d:%d ", ha, target, lun);
        d.Name = prefix + info.VendorID + " " + info.ProductID + " " + info.Revision;
        d.HA = uint8_t(ha);
        d.SCSI = uint8_t(target);
        d.LUN = uint8_t(lun);
        d.IsWriter = writer;
      }
  return devices;
}

}  // namespace zarn

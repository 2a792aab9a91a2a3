// Fuzz target: a drive whose every answer comes from the input. The drive
// component's members and the disc reader on top of it are run against it,
// so that whatever a transport hands back (data, status, sense, residual,
// a refused or timed-out call) is decoded, judged and reported without
// reading past a buffer, and a read is never taken as whole when it was not.
//
// Input: one answer after another, each
//   byte  kind: 0 delivered, 1 timed out, 2 refused, 3 not delivered
//   byte  target status (delivered) or errno (refused)
//   byte  sense length (taken modulo 19), then that many sense bytes
//   2     residual, little-endian
//   2     data length, little-endian, then that many data bytes
// Once the input ends, every command is not delivered.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drive/CDROM.h"
#include "drive/DiscSource.h"
#include "drive/DriveMessages.h"
#include "xdfs/DiscReader.h"
#include "xdfs/Extraction.h"

namespace {

using namespace zarn;

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr TDeviceAddress kAddress{0, 0, 0};

class TScriptedDrive : public TScsiTransport {
 public:
  TScriptedDrive(const uint8_t* data, size_t size) : FData(data), FSize(size) {
    FDevices.push_back({kAddress, 5, "scripted"});
  }
  const std::vector<TTransportDevice>& Devices() const override { return FDevices; }

  TScsiResult Execute(const TScsiRequest& request) override {
    Check(request.Cdb && request.CdbLength >= 6 && request.CdbLength <= 16);
    Check(request.Length == 0 || request.Buffer);
    // Every allocation length of a data-in command fits its buffer: a SCSI
    // host refuses one that does not.
    const uint8_t* cdb = request.Cdb;
    if (request.Direction == TDataDirection::In && (cdb[0] == 0x43 || cdb[0] == 0x46 || cdb[0] == 0x51))
      Check(uint32_t(cdb[7] << 8 | cdb[8]) <= request.Length);
    TScsiResult result;
    LastOpcode = cdb[0];
    LastGood = false;
    if (FAt >= FSize) return result;
    const uint8_t kind = Byte() & 3;
    const uint8_t status = Byte();
    uint8_t senseLength = uint8_t(Byte() % 19);
    uint8_t sense[18] = {};
    for (uint8_t i = 0; i < senseLength; ++i) sense[i] = Byte();
    const uint32_t residual = Byte() | uint32_t(Byte()) << 8;
    const size_t dataLength = Byte() | size_t(Byte()) << 8;
    const size_t available = std::min(dataLength, FSize - std::min(FAt, FSize));
    if (request.Direction == TDataDirection::In && request.Length > 0)
      std::memcpy(request.Buffer, FData + FAt, std::min<size_t>(available, request.Length));
    FAt += available;
    switch (kind) {
      case 0:
        result.Delivered = true;
        result.TargetStatus = status;
        std::memcpy(result.Sense, sense, senseLength);
        result.SenseLength = senseLength;
        result.Residual = residual;
        LastGood = residual == 0;
        break;
      case 1:
        result.TimedOut = true;
        break;
      case 2:
        result.Errno = status == 0 ? 1 : status;
        break;
      default:
        break;
    }
    return result;
  }
  bool Abort(const TDeviceAddress&) override { return FAt < FSize && (FData[FAt] & 0x80) == 0; }

  uint8_t LastOpcode = 0;
  bool LastGood = false;  // delivered, everything moved

 private:
  uint8_t Byte() { return FAt < FSize ? FData[FAt++] : 0; }

  const uint8_t* FData;
  size_t FSize;
  size_t FAt = 0;
  std::vector<TTransportDevice> FDevices;
};

volatile size_t Sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto owned = std::make_unique<TScriptedDrive>(data, size);
  TScriptedDrive& drive = *owned;
  std::vector<std::unique_ptr<TScsiTransport>> transports;
  transports.push_back(std::move(owned));
  TCDROM cdrom(std::move(transports));
  size_t shown = 0;
  SetDriveMessageHook([&](const std::string& text, const std::string&, TDriveMessageIcon) { shown += text.size(); });
  const uint8_t h = kAddress.Ha, t = kAddress.Target, l = kAddress.Lun;

  // The disc reader first, so that seeds reach the walk.
  {
    TCDROMSectorReader reader(cdrom, kAddress);
    TLoadedImage image;
    if (OpenDisc(reader, image)) {
      Check(image.EntriesCreated);
      for (int32_t node : image.UnreadableFolders) Check(node >= 0);
      Sink = UnreadableFolderPaths(image).size() + SubtreeTotals(image, 0).Entries;
      const int out = ::memfd_create("fuzz-drive", MFD_CLOEXEC);
      Check(out >= 0);
      TDiscVolumeSource source(reader, image.DiscBaseSector, ReadErrorHandler(reader));
      for (size_t i = 0, files = 0; i < image.Entries.size() && files < 4; ++i) {
        const TImageEntry& entry = image.Entries[i];
        if (entry.IsFolder()) continue;
        ++files;
        // Bounded: every read takes an answer, and the input ends.
        const int64_t copied =
            source.CopyFileData(entry.SectorIn, std::min<int64_t>(entry.Size, 1 << 20), out, "fuzz-drive");
        Check(copied >= 0 && copied <= entry.Size);
      }
      ::close(out);
    }
  }

  // Every member, quiet and then raising.
  std::vector<uint8_t> buffer(64 * 2048);
  for (const bool raises : {false, true}) {
    cdrom.ErrorEnable = raises;
    try {
      for (int32_t count : {1, 16, 0}) {
        const bool ok = cdrom.Read12(h, t, l, 32, 32 + count, buffer.data());
        // A read counts only when the drive moved all of it with good status
        // (a check condition whose REQUEST SENSE says "no sense" aside).
        if (ok && count > 0) Check(drive.LastGood || drive.LastOpcode == 0x03);
        Check(ok || count > 0);
      }
      cdrom.Read10(h, t, l, 0, 2, buffer.data());
      Sink = cdrom.RequestSence(h, t, l);
      cdrom.TestUnitReady(h, t, l);
      Sink = cdrom.Inquiry(h, t, l).VendorID.size();
      Sink = cdrom.ModeSense(h, t, l).MaxReadSpeed;
      Sink = size_t(cdrom.ReadDiscInformation(h, t, l).InicioLeadOut);
      Sink = size_t(cdrom.ReadTrackInformation(h, t, l, 1, 1).BloquesLibres);
      Sink = size_t(cdrom.ReadCapacity(h, t, l, 0).UltimoLBA);
      Sink = cdrom.ReadTOC(h, t, l).TrackNumber;
      Sink = cdrom.ReadATIP(h, t, l).A1;
      for (uint8_t adr = 0; adr < 5; ++adr) Sink = cdrom.ReadSubChannel(h, t, l, adr, 1).UPCcode.size();
      Sink = cdrom.GetConfiguration(h, t, l, 0)[7];
      Sink = cdrom.ModeSense_Errores(h, t, l, 0)[8];
      cdrom.SetCDSpeed(h, t, l, 0xFFFF, 0xFFFF);
      cdrom.ReadDVDStructure(h, t, l, buffer.data(), 0);
    } catch (const EWin32ASPIError& e) {
      Check(raises);
      Sink = std::strlen(e.what());
    }
  }
  SetDriveMessageHook(nullptr);
  Sink = shown;
  return 0;
}

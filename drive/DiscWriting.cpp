/*
 * Burns an image of 2048-byte sectors to a blank CD as a single track, and compares a disc with an
 * image. A burn first checks the image size, the disc state, the profile and the free space, then
 * sets speed and write parameters, and only then writes, flushes, closes the session and waits for
 * the drive. Scope objects put back the component's settings and the view on early returns and
 * exceptions too. Drive problems are told through the view, while an image that cannot be opened
 * leaves as an exception.
 */
#include "drive/DiscWriting.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "xdfs/HostFile.h"

namespace zarn {

namespace {

constexpr int64_t kBlock = 2048;
constexpr int kBlocksPerWrite = 16;
// 27 raw sectors: room for a chunk, allocated once per burn.
constexpr size_t kTransferBuffer = 27 * 2352;
constexpr int32_t kWriteTimeOut = 120000;
constexpr uint16_t kMaxSpeed = 0xFFFF;

TBurnMessage Plain(std::string text, TDriveMessageIcon icon = TDriveMessageIcon::None) {
  TBurnMessage message;
  message.Text = std::move(text);
  message.Icon = icon;
  return message;
}

TBurnMessage Table(TTextId id, std::vector<std::string> args = {},
                   TDriveMessageIcon icon = TDriveMessageIcon::Warning) {
  TBurnMessage message;
  message.Id = id;
  message.Args = std::move(args);
  message.Icon = icon;
  return message;
}

std::string Number(int64_t value) { return std::to_string(value); }

// Divides bytes by 1048576 and keeps one decimal: 512 blocks of 2048 bytes give "1.0".
std::string Mebibytes(int64_t blocks) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", double(blocks) * kBlock / 1048576.0);
  return text;
}

// The image opened for reading; an empty descriptor when the procedure is
// to end without a word (no path, no such file).
TFileDescriptor OpenImage(const std::string& path) {
  if (path.empty()) return {};
  // Non-blocking, so that a FIFO given as the image cannot hang the window.
  int fd;
  // A signal can interrupt the open before it completes; only that case is tried again.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    throw EHostFileError(path, errno);
  }
  // The checks below use the open descriptor, not the path, so they hold for the very file that
  // will be read, even if the path is replaced meanwhile.
  TFileDescriptor file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw EHostFileError(path, errno);
  // A directory opens read-only without an error, so it has to be turned away here; FIFOs and
  // devices are refused too, because the burn needs a fixed length and reads at offsets.
  if (!S_ISREG(st.st_mode)) throw EHostFileError(path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  return file;
}

// What the drive says the blank disc can take, in blocks; -1 when it says
// nothing usable.
int64_t FreeBlocks(const TInfoPista& track, const TCDInfo& disc) {
  // The track's own count is preferred, but only when the drive marks its next writable address as
  // valid; otherwise the lead-out position serves as the limit.
  if (track.NWA_V && track.BloquesLibres > 0) return track.BloquesLibres;
  // The last possible start of the lead-out, as 00h M S F.
  const uint32_t leadOut = uint32_t(disc.InicioLeadOut);
  if (leadOut == 0xFFFFFFFF || (leadOut >> 24) != 0) return -1;
  const TMSF msf{uint8_t(leadOut >> 16), uint8_t(leadOut >> 8), uint8_t(leadOut)};
  // MSF2LBA leaves in the 150 frames that precede block 0, so they come off here: 79:59:74 is
  // frame 359999 and gives 359849 blocks. Widening to 64 bits first lets a tiny address go
  // negative and end as -1 instead of wrapping round.
  const int64_t lba = int64_t(TCDROM::MSF2LBA(msf)) - 150;
  return lba > 0 ? lba : -1;
}

// What the procedure leaves behind however it ends.
class TBurnScope {
 public:
  // The time-out is saved here, before the burn raises it. The scope is created only after the
  // first checks, so a refusal for size, disc state or profile leaves the view's controls
  // untouched.
  TBurnScope(TCDROM& cdrom, TBurnView& view) : FCDROM(cdrom), FView(view), FTimeOut(cdrom.TimeOut_ExecSCSICommand) {
    FView.SetSaveEnabled(false);
  }
  ~TBurnScope() {
    FCDROM.TimeOut_ExecSCSICommand = FTimeOut;
    FView.ClockStop();
    FView.ProgressReset();
    FView.ClockReset();
    FView.SetSaveEnabled(true);
  }
  TBurnScope(const TBurnScope&) = delete;
  TBurnScope& operator=(const TBurnScope&) = delete;

 private:
  TCDROM& FCDROM;
  TBurnView& FView;
  int32_t FTimeOut;
};

// Turns raising off for its lifetime and then restores the earlier value, not simply true, so it
// also works where errors were already quiet.
class TErrorsQuiet {
 public:
  explicit TErrorsQuiet(TCDROM& cdrom) : FCDROM(cdrom), FRaised(cdrom.ErrorEnable) { cdrom.ErrorEnable = false; }
  ~TErrorsQuiet() { FCDROM.ErrorEnable = FRaised; }
  TErrorsQuiet(const TErrorsQuiet&) = delete;
  TErrorsQuiet& operator=(const TErrorsQuiet&) = delete;

 private:
  TCDROM& FCDROM;
  bool FRaised;
};

TModeSelectEscribir TrackAtOnceParameters() {
  TModeSelectEscribir p;
  p.Op1 = 0x01;  // track at once; no test write, no under-run protection
  p.Op2 = 0x04;  // data, recorded uninterrupted; no next session, no packets
  p.TipoBloque = 8;  // Mode 1, 2048 bytes of user data
  p.LinkSize = 0;
  p.IAC = 0;
  p.FormatoSesion = 0;  // CD-DA or CD-ROM
  p.TamPaquete = 0;
  // In frames, 75 to the second: a pause of two seconds.
  p.DuracionPausa = 150;
  // Both codes are built to exactly the 16 bytes that are sent: 1 + 14 + 1 here, and 2 + 5 + 7 + 2
  // for the ISRC.
  p.MCN = std::string(1, '\0') + std::string(14, ' ') + std::string(1, '\0');
  p.ISRC = std::string(2, '\0') + std::string(5, ' ') + std::string(7, '0') + std::string(2, '\0');
  p.SubHeader = {0x00, 0x00, 0x00, 0x08};
  return p;
}

// Waits for the drive to finish closing the session. "Not ready" (2/04/xx,
// a long write in progress among them) is the expected answer meanwhile;
// anything else ends the wait with its sense message. False when the drive
// did not become ready.
bool WaitUntilReady(TCDROM& cdrom, const TDeviceAddress& drive, TBurnView& view, const TBurnTiming& timing) {
  // Each poll that finds the drive busy counts as a failed command, so with errors raised the
  // first one would end the wait.
  TErrorsQuiet quiet(cdrom);
  const int64_t start = timing.NowMs();
  while (!cdrom.TestUnitReady(drive.Ha, drive.Target, drive.Lun)) {
    // Read straight after the failed poll, because the next command on the component replaces this
    // sense.
    const TCDROM::TSenseTriple sense = cdrom.LastSense();
    if (sense.SK != 0x02 || sense.ASC != 0x04) {
      cdrom.ShowSenseError(sense.SK, sense.ASC, sense.ASCQ, {});
      return false;
    }
    // The limit is looked at only after a failed poll, so a drive that becomes ready during the
    // last pause still counts as ready. The message gives whole minutes: 600000 ms shows as 10.
    if (timing.NowMs() - start >= timing.ReadyLimitMs) {
      view.Message(Table(SBurnNotReady, {Number(timing.ReadyLimitMs / 60000)}, TDriveMessageIcon::Error));
      return false;
    }
    view.Pause(timing.PollPauseMs);
  }
  return true;
}

}  // namespace

// The first item has a meaning of its own: BurnWriteSpeed compares with it to choose the maximum,
// so it must stay in front.
const std::vector<std::string>& BurnSpeedItems() {
  static const std::vector<std::string> items = {"MAX", "40x", "32x", "24x", "16x", "12x",
                                                 "10x", "8x",  "4x",  "2x",  "1x"};
  return items;
}

uint16_t BurnWriteSpeed(const std::string& item) {
  if (item == BurnSpeedItems().front() || item.size() < 2) return kMaxSpeed;
  // Drops the trailing "x" and puts the number in the high byte: "16x" gives 16, then 1000h.
  const int n = std::atoi(item.substr(0, item.size() - 1).c_str());
  return uint16_t((n & 0xFF) << 8);
}

std::string ProfileName(uint16_t profile) {
  static const std::pair<uint16_t, const char*> kNames[] = {
      {0x0008, "CD-ROM"},    {0x0009, "CD-R"},     {0x000A, "CD-RW"},       {0x0010, "DVD-ROM"},
      {0x0011, "DVD-R"},     {0x0012, "DVD-RAM"},  {0x0013, "DVD-RW"},      {0x0014, "DVD-RW"},
      {0x0015, "DVD-R DL"},  {0x0016, "DVD-R DL"}, {0x001A, "DVD+RW"},      {0x001B, "DVD+R"},
      {0x002A, "DVD+RW DL"}, {0x002B, "DVD+R DL"}, {0x0040, "BD-ROM"},      {0x0041, "BD-R"},
      {0x0042, "BD-R"},      {0x0043, "BD-RE"},    {0x0050, "HD DVD-ROM"},  {0x0051, "HD DVD-R"},
      {0x0052, "HD DVD-RAM"},
  };
  for (const auto& [number, name] : kNames)
    if (number == profile) return name;
  // A number outside the table is still shown, as four hex digits: 0060h gives "profile 0060h".
  char text[24];
  std::snprintf(text, sizeof text, "profile %04Xh", unsigned(profile));
  return text;
}

TBurnOutcome WriteImage(TCDROM& cdrom, const TBurnRequest& request, TBurnView& view, const TBurnTiming& timing) {
  const std::string& path = request.ImagePath;
  TFileDescriptor file = OpenImage(path);
  if (file.Get() < 0) return TBurnOutcome::NoImage;
  const TDeviceAddress drive = request.Drive;
  const uint8_t ha = drive.Ha, target = drive.Target, lun = drive.Lun;

  const int64_t length = FileLength(file.Get(), path);
  // The drive is written in whole blocks, so a length such as 4097, one byte over two blocks, is
  // refused before the disc is touched.
  if (length % kBlock != 0) {
    view.Message(Table(SImageSizeNotSectors));
    return TBurnOutcome::Refused;
  }
  const TCDInfo disc = cdrom.ReadDiscInformation(ha, target, lun);
  if (disc.DiskState != ds_Empty) {
    view.Message(Table(SNoDiskOrDiskFull));
    return TBurnOutcome::Refused;
  }
  // The write parameters below are those of a CD; a DVD or BD blank would
  // take them wrongly. A drive without profiles (older CD writers) says 0.
  {
    TErrorsQuiet quiet(cdrom);
    const TArray configuration = cdrom.GetConfiguration(ha, target, lun, 0);
    // The current profile, high byte first: 00h 09h gives 0009h, a CD-R.
    const uint16_t profile = uint16_t(configuration[6] << 8 | configuration[7]);
    if (profile != 0x0000 && profile != 0x0008 && profile != 0x0009 && profile != 0x000A) {
      view.Message(Table(SBurnNotCd, {ProfileName(profile)}));
      return TBurnOutcome::Refused;
    }
  }

  TBurnScope scope(cdrom, view);
  // Kind 1 makes the address argument a track number, so this asks about track 1.
  const TInfoPista track = cdrom.ReadTrackInformation(ha, target, lun, 1, 1);
  const int64_t total = length / kBlock;
  const int64_t free = FreeBlocks(track, disc);
  // A free count of -1 means that the drive gave no usable figure; the burn then goes ahead
  // without this check.
  if (free >= 0 && total > free) {
    view.Message(Table(SBurnDiscTooSmall, {Number(total), Mebibytes(total), Number(free), Mebibytes(free)}));
    return TBurnOutcome::Refused;
  }
  // A refused speed is only reported and the burn goes on, whereas refused write parameters end
  // it, since the track's mode and block type depend on them.
  if (!cdrom.SetCDSpeed(ha, target, lun, kMaxSpeed, BurnWriteSpeed(request.SpeedItem)))
    view.Message(Plain(ZARN_TEXT("Drive", "no se puso la Speed")));
  if (!cdrom.ModeSelectEscribir(ha, target, lun, TrackAtOnceParameters())) {
    view.Message(Plain(ZARN_TEXT("Drive", "Couldn\u00B4t Write Writing Parameters."), TDriveMessageIcon::Error));
    return TBurnOutcome::Failed;
  }

  std::vector<uint8_t> buffer(kTransferBuffer, 0);
  cdrom.TimeOut_ExecSCSICommand = kWriteTimeOut;
  view.ProgressStart(total);
  view.ClockStart();
  bool written = true;
  for (int64_t lba = 0; lba < total;) {
    // The last chunk may be shorter: 100 blocks go out as six chunks of 16 and one of 4.
    const int64_t wanted = std::min<int64_t>(kBlocksPerWrite, total - lba);
    // A file that shrank or cannot be read fails the write at this block.
    TBurnMessage failure = Plain(ZARN_TEXT("Drive", "Error grabando sector: "), TDriveMessageIcon::Error);
    failure.Detail = Number(lba);
    bool read = false;
    try {
      read = ReadAt(file.Get(), path, buffer.data(), wanted * kBlock, lba * kBlock) == wanted * kBlock;
      if (!read) {
        failure.Id = SBurnImageShrank;
        failure.Args = {path};
      }
    } catch (const EHostFileError& e) {
      failure.Detail += "\n" + e.Describe();
    }
    const uint16_t count = uint16_t(wanted);
    // The order matters: after a failed read Write10 is not called, so stale buffer contents never
    // reach the disc.
    if (!read || !cdrom.Write10(ha, target, lun, int32_t(lba), count, buffer.data())) {
      view.Message(failure);
      written = false;
      break;
    }
    lba += count;
    view.ProgressStep(count);
    // Lets the window react between chunks, so at most 16 blocks pass without it.
    view.ProcessPendingEvents();
  }
  file.Close(path);

  // Flush and close also run after a failed write, so whatever reached the disc before the failure
  // is still closed as a session. The flush comes first, as the data may still be in the drive's
  // cache.
  if (!cdrom.SynchronizeCache(ha, target, lun, 0, 0))
    view.Message(Plain(ZARN_TEXT("Drive", "Sinchronization Error."), TDriveMessageIcon::Error));
  cdrom.TimeOut_ExecSCSICommand = -1;
  cdrom.CloseSessionTrack(ha, target, lun, true, false, 0);
  if (!WaitUntilReady(cdrom, drive, view, timing)) written = false;
  // Done here as well as in the scope, whose destructor runs only after the closing message has
  // been shown; otherwise the clock would run on behind it.
  view.ClockStop();
  view.ProgressReset();
  view.Message(Table(SBurnDone, {}, TDriveMessageIcon::Information));
  return written ? TBurnOutcome::Written : TBurnOutcome::Failed;
}

bool VerifyImage(TCDROM& cdrom, const TBurnRequest& request, TBurnView& view) {
  const std::string& path = request.ImagePath;
  TFileDescriptor file = OpenHostFile(path, O_RDONLY | O_NONBLOCK);
  // Only the image's whole blocks are compared; a partial block at its end is ignored, and so is
  // anything on the disc beyond the image's length.
  const int64_t total = FileLength(file.Get(), path) / kBlock;
  const TDeviceAddress drive = request.Drive;
  std::vector<uint8_t> image(kBlocksPerWrite * kBlock), disc(kBlocksPerWrite * kBlock);
  view.ProgressStart(total);
  bool equal = true;
  for (int64_t lba = 0; lba < total && equal;) {
    const int64_t count = std::min<int64_t>(kBlocksPerWrite, total - lba);
    // The length was taken once at the start, so a short read here means that the image has shrunk
    // since.
    if (ReadAt(file.Get(), path, image.data(), count * kBlock, lba * kBlock) < count * kBlock) {
      view.Message(Table(SBurnImageShrank, {path}, TDriveMessageIcon::Error));
      equal = false;
      break;
    }
    if (!cdrom.Read12(drive.Ha, drive.Target, drive.Lun, int32_t(lba), int32_t(lba + count), disc.data())) {
      view.Message(Table(SVerifyUnreadable, {Number(lba)}, TDriveMessageIcon::Error));
      equal = false;
      break;
    }
    // Compared block by block, not as a chunk, so that the message can name the first block that
    // differs: block 5 of the chunk at 32 is reported as 37. Clearing `equal` then ends the outer
    // loop too.
    for (int64_t block = 0; block < count; ++block) {
      if (std::memcmp(image.data() + block * kBlock, disc.data() + block * kBlock, kBlock) != 0) {
        view.Message(Table(SVerifyDiffers, {Number(lba + block)}, TDriveMessageIcon::Error));
        equal = false;
        break;
      }
    }
    lba += count;
    view.ProgressStep(count);
    view.ProcessPendingEvents();
  }
  view.ProgressReset();
  if (equal) view.Message(Table(SVerifyEqual, {}, TDriveMessageIcon::Information));
  return equal;
}

}  // namespace zarn

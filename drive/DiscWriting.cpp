#include "drive/DiscWriting.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "drive/Mmc.h"
#include "xdfs/HostFile.h"
#include "xdfs/ImageForms.h"
#include "xdfs/XdfsFormat.h"

namespace zarn {

namespace {

constexpr int64_t kBlock = 2048;
constexpr int kBlocksPerWrite = 16;
// A CD track lasts at least 4 seconds.
constexpr int64_t kCdMinimumTrack = 300;
// DVD records in ECC blocks of 16 sectors.
constexpr int64_t kEccBlock = 16;
constexpr int32_t kWriteTimeOut = 120000;
constexpr int kUnlockAttempts = 20;
constexpr uint16_t kMaxSpeed = 0xFFFF;

using TSense = TMmcSense;

// 2/04/xx: becoming ready, or busy with an operation or a long write.
bool Busy(const TSense& sense) { return sense.Key == mmc::kNotReady && sense.Asc == mmc::kAscLogicalUnitNotReady; }
// 6/28/00: the medium may have changed (a disc taken in).
bool MediumChanged(const TSense& sense) {
  return sense.Key == mmc::kUnitAttention && sense.Asc == mmc::kAscNotReadyToReadyChange;
}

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

uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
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

// Where a full-disc dump's disc format puts the layer break, by the sector
// of its game partition's volume descriptor; 0 for a compact image (its
// volume at the start, looked for first as when an image is opened) and
// anything else.
int64_t DumpLayerBreak(TImageBytes& image, int64_t blocks) {
  // By the entries of kImageDescriptorSectors: compact, then the three disc formats.
  static constexpr int64_t kLayerBreaks[] = {0, 1913776, 1913760, 2133520};
  static_assert(std::size(kLayerBreaks) == std::size(kImageDescriptorSectors));
  std::vector<uint8_t> sector(kBlock);
  for (size_t i = 0; i < std::size(kLayerBreaks); ++i) {
    const int64_t descriptor = kImageDescriptorSectors[i];
    if (descriptor >= blocks) continue;
    if (image.Read(sector.data(), kBlock, descriptor * kBlock) == kBlock && IsVolumeDescriptor(sector))
      return kLayerBreaks[i];
  }
  return 0;
}

// How a profile's disc is written.
enum class TRoute { Cd, DiscAtOnce, PlusR, Overwrite, Unsupported };

TRoute RouteOf(uint16_t profile) {
  switch (profile) {
    case mmc::kProfileNone:  // older CD writers have no profiles
    case mmc::kProfileCdRom:
    case mmc::kProfileCdR:
    case mmc::kProfileCdRw:
      return TRoute::Cd;
    case mmc::kProfileDvdMinusRSequential:
    case mmc::kProfileDvdMinusRwSequential:
    case mmc::kProfileDvdMinusRDlSequential:
      return TRoute::DiscAtOnce;
    case mmc::kProfileDvdPlusR:
    case mmc::kProfileDvdPlusRDl:
      return TRoute::PlusR;
    case mmc::kProfileDvdMinusRwRestrictedOverwrite:
    case mmc::kProfileDvdPlusRw:
    case mmc::kProfileDvdPlusRwDl:
      return TRoute::Overwrite;
    default:
      return TRoute::Unsupported;
  }
}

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

// One burn: the drive's commands as the procedure sends them, and what it
// leaves behind however it ends (window usable, tray unlocked, claim given
// up, time-out restored).
class TBurn {
 public:
  TBurn(TCDROM& cdrom, const TBurnRequest& request, TBurnView& view, const TBurnTiming& timing)
      : FCDROM(cdrom),
        FRequest(request),
        FView(view),
        FTiming(timing),
        FAt(request.Drive),
        FTimeOut(cdrom.TimeOut_ExecSCSICommand),
        FQuiet(cdrom) {
    FView.SetSaveEnabled(false);
  }
  ~TBurn() {
    if (FLocked) Unlock();
    if (FClaimed) FCDROM.ReleaseDevice(FAt);
    FCDROM.TimeOut_ExecSCSICommand = FTimeOut;
    FView.ClockStop();
    FView.ProgressReset();
    FView.ClockReset();
    FView.SetSaveEnabled(true);
  }
  TBurn(const TBurn&) = delete;
  TBurn& operator=(const TBurn&) = delete;

  TBurnOutcome Run(TImageBytes& image);

 private:
  bool Send(const std::vector<uint8_t>& cdb, void* buffer = nullptr, uint32_t length = 0,
            TDataDirection direction = TDataDirection::None) {
    return FCDROM.Send(FAt, cdb, buffer, length, direction);
  }
  // What the drive answered to the last command: its text (translated
  // where shown) and, as detail, the sense code.
  TBurnMessage Reason() const;
  // `message` with the reason put before its own text.
  static TBurnMessage With(const TBurnMessage& reason, TBurnMessage message) {
    message.Text = reason.Text;
    message.Detail = reason.Detail + message.Detail;
    return message;
  }
  bool StopRequested() const { return FRequest.Stop && FRequest.Stop->Requested(); }
  // A stop that came before the first block: the disc stays as it was.
  bool StoppedBeforeWriting() {
    if (!StopRequested()) return false;
    FView.Message(Table(SBurnStoppedBeforeWriting));
    return true;
  }

  bool Prepare(int64_t& blocks, TBurnOutcome& refusal);
  bool SetSpeed(int64_t capacity, TBurnOutcome& refusal);
  bool WriteParameters();
  bool WriteBlocks(TImageBytes& image, int64_t imageBlocks, int64_t from, int64_t to, int64_t& lba);
  bool WriteChunk(int64_t lba, uint16_t count, const uint8_t* data);
  bool SetLayerBreak(TImageBytes& image, int64_t imageBlocks, int64_t total);
  // Waits until the drive is ready: not ready (2/04/xx) and "medium may
  // have changed" (6/28/00) are polled on. False, with a message, when the
  // drive answers otherwise or stays busy beyond the limit. `noDiscEnds`:
  // after the last close, "no medium" ends the wait too, as some drives
  // answer while they take in the disc they have just closed.
  bool WaitUntilReady(bool noDiscEnds = false);
  // Sends a flush or close; "in progress" and "long write" mean wait and
  // send again. `last`: the burn's last command.
  bool SendWhenReady(const std::vector<uint8_t>& cdb, bool last = false);
  bool Flush();
  // The tray freed again; a drive still busy after a failure is asked a
  // few times more, so that the disc can be taken out.
  void Unlock() {
    for (int attempt = 0; !Send({mmc::kPreventAllowMediumRemoval, 0, 0, 0, 0x00, 0}) && attempt < kUnlockAttempts;
         ++attempt) {
      const TSense sense = FCDROM.LastSense();
      if (FCDROM.LastTimedOut() || !(Busy(sense) || MediumChanged(sense))) return;
      FView.Pause(FTiming.PollPauseMs);
    }
  }
  bool Close();
  void Failure(int64_t lba, int64_t total);
  void StateAfterFailure(int64_t written, bool flushed);

  TCDROM& FCDROM;
  const TBurnRequest& FRequest;
  TBurnView& FView;
  const TBurnTiming& FTiming;
  const TDeviceAddress FAt;
  const int32_t FTimeOut;
  TErrorsQuiet FQuiet;
  bool FClaimed = false;
  bool FLocked = false;
  uint16_t FProfile = 0;
  TRoute FRoute = TRoute::Cd;
  uint8_t FDisc[34] = {};
  bool FFormatNeeded = false;
  bool FFormatted = false;
  TBurnMessage FFailReason;
  std::vector<uint8_t> FZeros = std::vector<uint8_t>(kBlocksPerWrite * kBlock, 0);
};

TBurnMessage TBurn::Reason() const {
  TBurnMessage reason;
  reason.Icon = TDriveMessageIcon::Error;
  const TSense sense = FCDROM.LastSense();
  if (FCDROM.LastTimedOut()) {
    reason.Text = ZARN_TEXT("Drive", "The drive did not answer in time.");
  } else if (!FCDROM.LastRefusal().empty() && sense == TSense{}) {
    reason.Detail = FCDROM.LastRefusal();
  } else {
    // Not ready is told apart by its qualifier; the table goes by ASC only.
    reason.Text = sense.Asc == mmc::kAscLogicalUnitNotReady && sense.Ascq == mmc::kAscqOperationInProgress
                      ? ZARN_TEXT("Drive", "The drive is busy with an operation.")
                  : sense.Asc == mmc::kAscLogicalUnitNotReady && sense.Ascq == mmc::kAscqLongWriteInProgress
                      ? ZARN_TEXT("Drive", "The drive is still writing.")
                      : AscMessage(sense.Asc);
    char code[24];
    std::snprintf(code, sizeof code, " (%X/%02X/%02X)", unsigned(sense.Key), unsigned(sense.Asc), unsigned(sense.Ascq));
    reason.Detail = code;
  }
  return reason;
}

bool TBurn::WaitUntilReady(bool noDiscEnds) {
  const int64_t start = FTiming.NowMs();
  while (!Send({mmc::kTestUnitReady, 0, 0, 0, 0, 0})) {
    const TSense sense = FCDROM.LastSense();
    if (noDiscEnds && sense.Key == mmc::kNotReady && sense.Asc == mmc::kAscMediumNotPresent) return true;
    const bool busy = Busy(sense);
    if (!busy && !MediumChanged(sense)) {
      FFailReason = Reason();
      return false;
    }
    if (FTiming.NowMs() - start >= FTiming.ReadyLimitMs) {
      FFailReason = {};
      FView.Message(Table(SBurnNotReady, {Number(FTiming.ReadyLimitMs / 60000)}, TDriveMessageIcon::Error));
      return false;
    }
    if (busy) FView.Pause(FTiming.PollPauseMs);
  }
  return true;
}

bool TBurn::SendWhenReady(const std::vector<uint8_t>& cdb, bool last) {
  const int64_t start = FTiming.NowMs();
  while (true) {
    if (!WaitUntilReady()) return false;
    if (Send(cdb)) return WaitUntilReady(last);
    const TSense sense = FCDROM.LastSense();
    if (!Busy(sense) && !MediumChanged(sense)) {
      FFailReason = Reason();
      return false;
    }
    if (FTiming.NowMs() - start >= FTiming.ReadyLimitMs) {
      FFailReason = Reason();
      return false;
    }
    FView.Pause(FTiming.PollPauseMs);
  }
}

// SYNCHRONIZE CACHE with Immed: the drive answers at once and empties its
// buffer meanwhile, which the wait sees through.
bool TBurn::Flush() { return SendWhenReady({mmc::kSynchronizeCache, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}); }

bool TBurn::Close() {
  switch (FRoute) {
    case TRoute::Cd:
      // Track at once: the flush ends the track; the session is closed for good.
      return SendWhenReady({mmc::kCloseTrackSession, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0}, true);
    case TRoute::PlusR:
      // Track 1, then the disc finalized so that DVD-ROM drives read it
      // (minimum radius on double layer).
      return SendWhenReady({mmc::kCloseTrackSession, 0x01, 0x01, 0, 0, 0x01, 0, 0, 0, 0}) &&
             SendWhenReady({mmc::kCloseTrackSession, 0x01, uint8_t(FProfile == mmc::kProfileDvdPlusRDl ? 0x05 : 0x06),
                            0, 0, 0, 0, 0, 0, 0},
                           true);
    case TRoute::Overwrite:
      // A DVD+RW formatted here ends its background format.
      if (FFormatted) return SendWhenReady({mmc::kCloseTrackSession, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0});
      return true;
    case TRoute::DiscAtOnce:  // the reservation written in full closes itself
    case TRoute::Unsupported:
      return true;
  }
  return true;
}

// The drive's write speeds (kB/s) for the disc in it, slowest first: GET
// PERFORMANCE, or the descriptors of the capabilities page.
std::vector<uint32_t> OfferedWriteSpeeds(TCDROM& cdrom, const TDeviceAddress& at) {
  std::vector<uint32_t> speeds;
  {
    std::vector<uint8_t> data(8 + 16 * 32, 0);
    if (cdrom.Send(at, {mmc::kGetPerformance, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0x03, 0}, data.data(), uint32_t(data.size()),
                   TDataDirection::In)) {
      const uint32_t bytes = std::min<uint32_t>(Be32(&data[0]) + 4, uint32_t(data.size()));
      for (uint32_t at8 = 8; at8 + 16 <= bytes; at8 += 16)
        if (uint32_t s = Be32(&data[at8 + 12]); s > 0) speeds.push_back(s);
    }
  }
  if (speeds.empty()) {
    std::vector<uint8_t> data(255, 0);
    if (cdrom.Send(at, {mmc::kModeSense10, 0x08, 0x2A, 0, 0, 0, 0, 0, 255, 0}, data.data(), 255, TDataDirection::In)) {
      const size_t start = 8 + Be16(&data[6]);
      if (start + 32 <= data.size() && (data[start] & 0x3F) == 0x2A && data[start + 1] >= 30) {
        const size_t pageEnd = std::min<size_t>(start + 2 + data[start + 1], data.size());
        const uint16_t count = Be16(&data[start + 30]);
        for (uint16_t i = 0; i < count && start + 32 + 4 * i + 4 <= pageEnd; ++i)
          if (uint16_t s = Be16(&data[start + 32 + 4 * i + 2]); s > 0) speeds.push_back(s);
      }
    }
  }
  std::sort(speeds.begin(), speeds.end());
  speeds.erase(std::unique(speeds.begin(), speeds.end()), speeds.end());
  return speeds;
}

// A speed as a multiple of 1x: "48x", "2.4x".
std::string SpeedText(uint32_t kBps, int tenths) {
  const int64_t x10 = (int64_t(kBps) * 1000 / tenths + 5) / 10;  // tenths of 1x
  char text[24];
  if (x10 % 10 == 0)
    std::snprintf(text, sizeof text, "%lldx", static_cast<long long>(x10 / 10));
  else
    std::snprintf(text, sizeof text, "%lld.%lldx", static_cast<long long>(x10 / 10), static_cast<long long>(x10 % 10));
  return text;
}

uint16_t CurrentProfile(TCDROM& cdrom, const TDeviceAddress& at) {
  uint8_t configuration[8] = {};
  if (!cdrom.Send(at, {mmc::kGetConfiguration, 0x01, 0, 0, 0, 0, 0, 0, 8, 0}, configuration, 8, TDataDirection::In))
    return 0;
  return Be16(&configuration[6]);
}

bool TBurn::SetSpeed(int64_t capacity, TBurnOutcome& refusal) {
  const int factor = BurnSpeedTenths(FRequest.SpeedItem);
  const int tenths = OneXTenths(FProfile);
  const std::vector<uint32_t> speeds = OfferedWriteSpeeds(FCDROM, FAt);

  uint32_t chosen = kMaxSpeed;
  if (factor > 0) {
    const uint32_t wanted = uint32_t((int64_t(factor) * tenths + 50) / 100);
    chosen = wanted;
    if (!speeds.empty()) {
      // The nearest at or below; a little slack for the drives' own rounding.
      std::optional<uint32_t> below;
      for (uint32_t s : speeds)
        if (s <= wanted + wanted / 50) below = s;
      if (!below) {
        std::string offered;
        for (uint32_t s : speeds) {
          if (!offered.empty()) offered += ", ";
          offered += SpeedText(s, tenths);
        }
        FView.Message(Table(SBurnSpeedNotOffered, {FRequest.SpeedItem, offered}));
        refusal = TBurnOutcome::BadSpeed;
        return false;
      }
      chosen = *below;
    }
  } else if (!speeds.empty()) {
    chosen = speeds.back();
  }

  bool set = false;
  if (FRoute != TRoute::Cd) {
    // DVD: SET STREAMING with the speed as kB per second.
    std::vector<uint8_t> list(28, 0);
    Put32(&list[8], uint32_t(std::max<int64_t>(capacity, 1) - 1));
    Put32(&list[12], chosen == kMaxSpeed ? 0x7FFFFFFF : chosen);  // read size, kB
    Put32(&list[16], 1000);                                       // read time, ms
    Put32(&list[20], chosen == kMaxSpeed ? 0x7FFFFFFF : chosen);
    Put32(&list[24], 1000);
    set = Send({mmc::kSetStreaming, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 0}, list.data(), 28, TDataDirection::Out);
  }
  if (!set)
    set = Send({mmc::kSetCdSpeed, 0, 0xFF, 0xFF, uint8_t(std::min<uint32_t>(chosen, kMaxSpeed) >> 8),
                uint8_t(std::min<uint32_t>(chosen, kMaxSpeed)), 0, 0, 0, 0, 0, 0});
  if (!set) {
    FView.Message(Plain(ZARN_TEXT("Drive", "The speed could not be set.")));
    return true;
  }
  if (chosen != kMaxSpeed) {
    char x[16];
    std::snprintf(x, sizeof x, "%.1f", chosen * 10.0 / tenths);
    FView.Message(Table(SBurnSpeedSet, {x, Number(chosen)}, TDriveMessageIcon::Information));
  }
  return true;
}

// Page 05h as the drive has it, the fields that matter changed, sent back
// with the drive's own page length.
bool TBurn::WriteParameters() {
  std::vector<uint8_t> current(255, 0), changeable(255, 0);
  if (!Send({mmc::kModeSense10, 0x08, 0x05, 0, 0, 0, 0, 0, 255, 0}, current.data(), 255, TDataDirection::In))
    return false;
  const size_t at = 8 + Be16(&current[6]);
  if (at + 2 > current.size() || (current[at] & 0x3F) != 0x05) return false;
  const size_t pageLength = current[at + 1];
  if (pageLength < 0x32 || at + 2 + pageLength > current.size()) return false;
  // Under-run protection where the drive lets it be changed.
  bool bufe = false;
  if (Send({mmc::kModeSense10, 0x08, 0x45, 0, 0, 0, 0, 0, 255, 0}, changeable.data(), 255, TDataDirection::In)) {
    const size_t c = 8 + Be16(&changeable[6]);
    bufe = c + 2 < changeable.size() && (changeable[c] & 0x3F) == 0x05 && (changeable[c + 2] & 0x40);
  }
  std::vector<uint8_t> list(8 + 2 + pageLength, 0);
  uint8_t* page = &list[8];
  std::copy_n(&current[at], 2 + pageLength, page);
  page[0] &= 0x3F;  // PS is not sent back
  const bool dvd = FRoute == TRoute::DiscAtOnce;
  // Write type: track at once on CD, disc at once on DVD; no link size.
  page[2] = uint8_t((bufe ? 0x40 : 0) | (FRequest.TestWrite ? 0x10 : 0) | (dvd ? 0x02 : 0x01));
  // No next session, no fixed packets; track mode 4 (CD data), 5 on DVD.
  page[3] = dvd ? 0x05 : 0x04;
  page[4] = 8;  // Mode 1, 2048 bytes
  page[5] = 0;
  page[6] = 0;
  page[7] = 0;  // host application code
  page[8] = 0;  // CD-DA or CD-ROM session
  page[9] = 0;
  Put32(&page[10], 0);              // packet size
  Put16(&page[14], dvd ? 0 : 150);  // audio pause length
  // Catalogue number, ISRC and the rest: not valid, all zero.
  std::fill(page + 16, page + 2 + pageLength, 0);
  std::vector<uint8_t> cdb = {mmc::kModeSelect10, 0x10, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(&cdb[7], uint32_t(list.size()));
  return Send(cdb, list.data(), uint32_t(list.size()), TDataDirection::Out);
}

bool TBurn::WriteChunk(int64_t lba, uint16_t count, const uint8_t* data) {
  std::vector<uint8_t> cdb = {mmc::kWrite10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put32(&cdb[2], uint32_t(lba));
  Put16(&cdb[7], count);
  const int64_t start = FTiming.NowMs();
  while (true) {
    if (Send(cdb, const_cast<uint8_t*>(data), uint32_t(count) * kBlock, TDataDirection::Out)) return true;
    const TSense sense = FCDROM.LastSense();
    // A full buffer (long write in progress) is flow control: wait, send again.
    const bool full = !FCDROM.LastTimedOut() && Busy(sense) &&
                      (sense.Ascq == mmc::kAscqLongWriteInProgress || sense.Ascq == mmc::kAscqOperationInProgress);
    if (!full || FTiming.NowMs() - start >= FTiming.BufferFullLimitMs) {
      FFailReason = Reason();
      return false;
    }
    // Pause, and go on pausing while the drive says its buffer has no room
    // for the chunk yet (READ BUFFER CAPACITY, where it has the command).
    uint8_t capacity[12] = {};
    do {
      FView.Pause(FTiming.BufferFullPauseMs);
    } while (
        FTiming.NowMs() - start < FTiming.BufferFullLimitMs &&
        Send({mmc::kReadBufferCapacity, 0, 0, 0, 0, 0, 0, 0, 12, 0}, capacity, sizeof capacity, TDataDirection::In) &&
        Be32(&capacity[8]) < uint32_t(count) * kBlock);
  }
}

// Blocks [from, to) of the disc: the image's own, zeros past its end.
bool TBurn::WriteBlocks(TImageBytes& image, int64_t imageBlocks, int64_t from, int64_t to, int64_t& lba) {
  std::vector<uint8_t> buffer(kBlocksPerWrite * kBlock, 0);
  for (lba = from; lba < to;) {
    if (StopRequested()) return true;
    const int64_t count = std::min<int64_t>(kBlocksPerWrite, to - lba);
    const int64_t fromImage = std::clamp<int64_t>(imageBlocks - lba, 0, count);
    if (fromImage > 0) {
      const std::string& path = FRequest.ImagePath;
      bool read = false;
      std::optional<TBurnMessage> unreadable;
      try {
        read = image.Read(buffer.data(), fromImage * kBlock, lba * kBlock) == fromImage * kBlock;
      } catch (const EHostFileError& e) {
        // A read error is not a shrunk file: the program's own reason (a
        // damaged block of a compressed image) or the system's.
        if (e.Reason() != TTextId(0)) {
          unreadable = Table(e.Reason(), {e.Detail()}, TDriveMessageIcon::Error);
          unreadable->Detail = e.Path() + ":";
        } else {
          unreadable = Table(SBurnImageUnreadable, {path}, TDriveMessageIcon::Error);
          unreadable->Detail = e.Describe();
        }
      }
      if (!read) {
        FView.Message(unreadable ? *unreadable : Table(SBurnImageShrank, {path}, TDriveMessageIcon::Error));
        FFailReason = {};
        return false;
      }
    }
    std::fill(buffer.begin() + fromImage * kBlock, buffer.begin() + count * kBlock, 0);
    if (!WriteChunk(lba, uint16_t(count), buffer.data())) return false;
    lba += count;
    FView.ProgressStep(count);
    FView.ProcessPendingEvents();
  }
  return true;
}

// The layer break of a double-layer disc, set before the first write: a
// full-disc dump gets the one its console disc format has, so that the
// console finds the second layer where it expects it; any other image
// larger than the first layer is split in the middle, on an ECC block.
bool TBurn::SetLayerBreak(TImageBytes& image, int64_t imageBlocks, int64_t total) {
  uint8_t boundary[12] = {};
  if (!Send({mmc::kReadDiscStructure, 0, 0, 0, 0, 0, 0, 0x20, 0, 12, 0, 0}, boundary, 12, TDataDirection::In))
    return true;
  const int64_t layer0 = Be32(&boundary[8]);
  int64_t split = DumpLayerBreak(image, imageBlocks);
  if (split >= total) split = 0;
  if (split == 0 && (total > layer0 || layer0 <= 0)) split = (total / 2 + kEccBlock - 1) / kEccBlock * kEccBlock;
  if (split == 0) return true;
  if (layer0 > 0 && split > layer0) {
    FView.Message(Table(SBurnLayerBreakBeyondLayer, {Number(split), Number(layer0)}));
    return false;
  }
  uint8_t list[12] = {};
  Put16(list, 10);
  Put32(&list[8], uint32_t(split));
  if (!Send({mmc::kSendDiscStructure, 0, 0, 0, 0, 0, 0, 0x20, 0, 12, 0, 0}, list, 12, TDataDirection::Out)) {
    FView.Message(With(Reason(), Table(SBurnLayerBreakFailed, {Number(split)}, TDriveMessageIcon::Error)));
    return false;
  }
  FView.Message(Table(SBurnLayerBreak, {Number(split)}, TDriveMessageIcon::Information));
  return true;
}

void TBurn::Failure(int64_t lba, int64_t total) {
  FView.Message(With(FFailReason, Table(SBurnFailedAt, {Number(lba), Number(total)}, TDriveMessageIcon::Error)));
}

void TBurn::StateAfterFailure(int64_t written, bool flushed) {
  if (FRoute == TRoute::Overwrite) {
    FView.Message(Table(SBurnDiscPartlyRewritten, {Number(written)}, TDriveMessageIcon::Error));
  } else if (!flushed) {
    FView.Message(Table(SBurnFlushFailed, {}, TDriveMessageIcon::Error));
  } else {
    FView.Message(Table(SBurnDiscLeftOpen, {}, TDriveMessageIcon::Error));
  }
}

bool TBurn::Prepare(int64_t& blocks, TBurnOutcome& refusal) {
  refusal = TBurnOutcome::Refused;
  const std::string address = Number(FAt.Ha) + ":" + Number(FAt.Target) + ":" + Number(FAt.Lun);
  if (const std::string why = FCDROM.OpenFailure(FAt); !why.empty()) {
    FView.Message(Table(SBurnCannotOpen, {address, why}));
    return false;
  }
  if (FCDROM.DevicePath(FAt).empty()) {
    FView.Message(Table(SBurnNoDrive, {address}));
    return false;
  }
  if (const std::string why = FCDROM.ClaimDevice(FAt); !why.empty()) {
    FView.Message(Table(SBurnInUse, {address, why}));
    return false;
  }
  FClaimed = true;

  // A drive that says it writes nothing is no writer.
  {
    std::vector<uint8_t> data(255, 0);
    if (Send({mmc::kModeSense10, 0x08, 0x2A, 0, 0, 0, 0, 0, 255, 0}, data.data(), 255, TDataDirection::In)) {
      const size_t at = 8 + Be16(&data[6]);
      if (at + 4 < data.size() && (data[at] & 0x3F) == 0x2A && (data[at + 3] & 0x37) == 0) {
        FView.Message(Table(SBurnNotAWriter, {address}));
        return false;
      }
    }
  }
  // Ready, or why not: no disc; a disc still loading (2/04/xx, for as long
  // as a drive takes to spin one up) or a fresh disc's notice is waited for.
  const int64_t loadStart = FTiming.NowMs();
  for (int notices = 0; !Send({mmc::kTestUnitReady, 0, 0, 0, 0, 0});) {
    const TSense sense = FCDROM.LastSense();
    if (sense.Key == mmc::kNotReady && sense.Asc == mmc::kAscMediumNotPresent) {
      FView.Message(Table(SBurnNoDisc));
      return false;
    }
    const bool loading = Busy(sense);
    const bool notice = sense.Key == mmc::kUnitAttention &&
                        (sense.Asc == mmc::kAscNotReadyToReadyChange || sense.Asc == mmc::kAscPowerOnReset) &&
                        ++notices <= 3;
    if (FCDROM.LastTimedOut() || !(loading || notice) || FTiming.NowMs() - loadStart >= FTiming.LoadLimitMs) {
      if (sense.Key == mmc::kNotReady || sense.Key == mmc::kUnitAttention || FCDROM.LastTimedOut()) {
        FView.Message(With(Reason(), Table(SBurnDriveNotReady, {address})));
        return false;
      }
      break;  // some drives refuse the test without a reason; go on
    }
    if (loading) FView.Pause(FTiming.PollPauseMs);
  }

  FProfile = CurrentProfile(FCDROM, FAt);
  FRoute = RouteOf(FProfile);
  if (FRoute == TRoute::Unsupported) {
    FView.Message(Table(SBurnNotCd, {ProfileName(FProfile)}));
    return false;
  }
  if (FRequest.TestWrite && !(FProfile == mmc::kProfileNone || FProfile == mmc::kProfileCdR ||
                              FProfile == mmc::kProfileCdRw || FRoute == TRoute::DiscAtOnce)) {
    FView.Message(Table(SBurnNoTestWrite, {ProfileName(FProfile)}));
    return false;
  }

  if (!Send({mmc::kReadDiscInformation, 0, 0, 0, 0, 0, 0, 0, 34, 0}, FDisc, sizeof FDisc, TDataDirection::In)) {
    FView.Message(With(Reason(), Table(SBurnNoDiscInformation, {address})));
    return false;
  }
  const uint8_t status = FDisc[2] & 0x03;
  if (FRoute == TRoute::Overwrite) {
    FFormatNeeded =
        (FProfile == mmc::kProfileDvdPlusRw || FProfile == mmc::kProfileDvdPlusRwDl) && (FDisc[7] & 0x03) == 0;
  } else if (status != 0) {
    FView.Message(Table(SBurnNotBlank));
    return false;
  }

  // What the disc takes: READ TRACK INFORMATION of the invisible (or, on
  // an overwrite disc, the only) track.
  int64_t capacity = -1;
  {
    uint8_t track[36] = {};
    const uint16_t last = uint16_t(FDisc[11] << 8 | FDisc[6]);
    std::vector<uint8_t> cdb = {mmc::kReadTrackInformation, 0x01, 0, 0, 0, 0, 0, 0, 36, 0};
    Put32(&cdb[2], last ? last : 1);
    if (Send(cdb, track, sizeof track, TDataDirection::In)) {
      if (FRoute == TRoute::Overwrite)
        capacity = Be32(&track[24]);
      else if ((track[7] & 0x01) && Be32(&track[16]) > 0)
        capacity = Be32(&track[16]);
    }
    if (capacity < 0 && FRoute == TRoute::Cd && Be32(&FDisc[20]) != 0xFFFFFFFF && FDisc[20] == 0) {
      // The last possible start of the lead-out, as 00h M S F.
      const TMSF msf{FDisc[21], FDisc[22], FDisc[23]};
      const int64_t lba = int64_t(TCDROM::MSF2LBA(msf)) - 150;
      if (lba > 0) capacity = lba;
    }
    if (capacity < 0 && FRoute == TRoute::Overwrite) {
      uint8_t cap[8] = {};
      if (Send({mmc::kReadCapacity, 0, 0, 0, 0, 0, 0, 0, 0, 0}, cap, 8, TDataDirection::In))
        capacity = int64_t(Be32(cap)) + 1;
    }
  }
  if (FRoute == TRoute::Cd) blocks = std::max(blocks, kCdMinimumTrack);
  if (capacity >= 0 && blocks > capacity) {
    FView.Message(Table(SBurnDiscTooSmall, {Number(blocks), Mebibytes(blocks), Number(capacity), Mebibytes(capacity)}));
    return false;
  }
  return SetSpeed(capacity, refusal);
}

TBurnOutcome TBurn::Run(TImageBytes& image) {
  const int64_t imageBlocks = image.Length() / kBlock;
  int64_t total = imageBlocks;
  TBurnOutcome refusal = TBurnOutcome::Refused;
  if (!Prepare(total, refusal)) return refusal;
  if (StoppedBeforeWriting()) return TBurnOutcome::Stopped;
  // Numbered names alone make a split set: say what is being written.
  if (image.Form() != TImageForm::Plain)
    FView.Message(Table(SBurnFromForm, {FRequest.ImagePath, Number(int64_t(image.Parts().size())), Number(imageBlocks)},
                        TDriveMessageIcon::Information));
  if (total > imageBlocks && FRoute == TRoute::Cd)
    FView.Message(Table(SBurnPaddedToMinimum, {Number(imageBlocks), Number(total)}, TDriveMessageIcon::Information));

  if (FRoute == TRoute::Cd || FRoute == TRoute::DiscAtOnce) {
    if (!WriteParameters()) {
      TBurnMessage message =
          Plain(ZARN_TEXT("Drive", "Couldn\u00B4t Write Writing Parameters."), TDriveMessageIcon::Error);
      const TBurnMessage reason = Reason();
      message.Detail = "\n" + reason.Text + reason.Detail;
      FView.Message(message);
      return TBurnOutcome::Refused;
    }
  }
  if (FRoute != TRoute::Cd && FRoute != TRoute::Overwrite && FDisc[33] == 0) {
    // No OPC table on the disc: let the drive calibrate (errors are harmless).
    Send({mmc::kSendOpcInformation, 0x01, 0, 0, 0, 0, 0, 0, 0, 0});
  }
  if (FRoute == TRoute::DiscAtOnce) {
    std::vector<uint8_t> cdb = {mmc::kReserveTrack, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put32(&cdb[5], uint32_t(total));
    if (!Send(cdb)) {
      FView.Message(With(Reason(), Table(SBurnReserveFailed, {Number(total)}, TDriveMessageIcon::Error)));
      return TBurnOutcome::Refused;
    }
  }
  if (FProfile == mmc::kProfileDvdPlusRDl && !SetLayerBreak(image, imageBlocks, total)) return TBurnOutcome::Refused;
  if (FFormatNeeded) {
    // Format the DVD+RW for its whole size, in the background.
    uint8_t list[12] = {0x00, 0x02, 0x00, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x26 << 2, 0, 0, 0};
    if (!Send({mmc::kFormatUnit, 0x11, 0, 0, 0, 0}, list, 12, TDataDirection::Out) || !WaitUntilReady()) {
      FView.Message(With(Reason(), Table(SBurnFormatFailed, {}, TDriveMessageIcon::Error)));
      return TBurnOutcome::Refused;
    }
    FFormatted = true;
  }

  // A reserved track is dealt with as a stop during the writes.
  if (FRoute != TRoute::DiscAtOnce && !FFormatted && StoppedBeforeWriting()) return TBurnOutcome::Stopped;
  // From the first write on, the tray stays shut.
  FLocked = Send({mmc::kPreventAllowMediumRemoval, 0, 0, 0, 0x01, 0});
  FCDROM.TimeOut_ExecSCSICommand = kWriteTimeOut;
  FView.ProgressStart(total);
  FView.ClockStart();
  int64_t lba = 0;
  bool written = WriteBlocks(image, imageBlocks, 0, total, lba);
  const bool stopped = written && lba < total;
  const int64_t stoppedAt = lba;
  if (stopped) {
    FView.Message(Table(SBurnStopped, {Number(lba), Number(total)}));
    if (FRoute == TRoute::DiscAtOnce) {
      // The reservation must be written in full, or the disc is lost.
      FRequest.Stop->Reset();
      if (FView.PadReservation(Table(SBurnAskPad, {Number(total), Number(lba)}, TDriveMessageIcon::Warning))) {
        int64_t end = lba;
        written = WriteBlocks(image, 0, lba, total, end);
        if (written && end < total) written = false;  // stopped again
        lba = end;
      } else {
        written = false;
      }
      if (!written) {
        Flush();
        FView.ClockStop();
        FView.Message(Table(SBurnDiscLost, {}, TDriveMessageIcon::Error));
        return TBurnOutcome::Stopped;
      }
    }
  }
  if (!written) {
    Failure(lba, total);
    // Empty the buffer so the drive ends cleanly; the track is not closed.
    const bool flushed = Flush();
    FView.ClockStop();
    StateAfterFailure(lba, flushed);
    return TBurnOutcome::Failed;
  }
  FCDROM.TimeOut_ExecSCSICommand = -1;
  if (!Flush()) {
    FView.ClockStop();
    FView.Message(With(FFailReason, Table(SBurnFlushFailed, {}, TDriveMessageIcon::Error)));
    return TBurnOutcome::Failed;
  }
  if (!Close()) {
    FView.ClockStop();
    FView.Message(With(FFailReason, Table(SBurnCloseFailed, {}, TDriveMessageIcon::Error)));
    return TBurnOutcome::Failed;
  }
  FView.ClockStop();
  FView.ProgressReset();
  if (stopped) {
    FView.Message(Table(FRoute == TRoute::Overwrite ? SBurnDiscPartlyRewritten : SBurnClosedShort,
                        {Number(std::min(stoppedAt, imageBlocks))}, TDriveMessageIcon::Warning));
    return TBurnOutcome::Stopped;
  }
  if (FRequest.TestWrite) {
    FView.Message(Table(SBurnTestDone, {}, TDriveMessageIcon::Information));
    return TBurnOutcome::Written;
  }
  FView.Message(Table(SBurnDone, {}, TDriveMessageIcon::Information));
  return TBurnOutcome::Written;
}

}  // namespace

// The first item has a meaning of its own: BurnWriteSpeed compares with it to choose the maximum,
// so it must stay in front.
const std::vector<std::string>& BurnSpeedItems() {
  static const std::vector<std::string> items = {"MAX", "40x", "32x", "24x", "16x", "12x",
                                                 "10x", "8x",  "4x",  "2x",  "1x"};
  return items;
}

int BurnSpeedTenths(const std::string& item) {
  if (item == BurnSpeedItems().front()) return 0;
  if (item.size() < 2 || item.size() > 6 || (item.back() != 'x' && item.back() != 'X')) return -1;
  const std::string number = item.substr(0, item.size() - 1);
  const size_t dot = number.find('.');
  const std::string whole = number.substr(0, dot);
  const std::string tenth = dot == std::string::npos ? "0" : number.substr(dot + 1);
  auto digits = [](const std::string& d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(whole) || !digits(tenth) || tenth.size() != 1) return -1;
  const int value = std::atoi(whole.c_str()) * 10 + (tenth[0] - '0');
  return value > 0 ? value : -1;
}

std::vector<std::string> DriveSpeedItems(TCDROM& cdrom, const TDeviceAddress& drive) {
  TErrorsQuiet quiet(cdrom);
  const uint16_t profile = CurrentProfile(cdrom, drive);
  const std::vector<uint32_t> speeds = OfferedWriteSpeeds(cdrom, drive);
  if (speeds.empty()) return {};
  std::vector<std::string> items = {BurnSpeedItems().front()};
  for (auto s = speeds.rbegin(); s != speeds.rend(); ++s) {
    const std::string text = SpeedText(*s, OneXTenths(profile));
    if (items.back() != text) items.push_back(text);
  }
  return items;
}

int OneXTenths(uint16_t profile) {
  if (profile >= mmc::kProfileBdRom) return 44960;
  if (profile >= mmc::kProfileDvdRom) return 13850;
  return 1764;
}

std::string ProfileName(uint16_t profile) {
  static const std::pair<uint16_t, const char*> kNames[] = {
      {mmc::kProfileCdRom, "CD-ROM"},
      {mmc::kProfileCdR, "CD-R"},
      {mmc::kProfileCdRw, "CD-RW"},
      {mmc::kProfileDvdRom, "DVD-ROM"},
      {mmc::kProfileDvdMinusRSequential, "DVD-R"},
      {mmc::kProfileDvdRam, "DVD-RAM"},
      {mmc::kProfileDvdMinusRwRestrictedOverwrite, "DVD-RW"},
      {mmc::kProfileDvdMinusRwSequential, "DVD-RW"},
      {mmc::kProfileDvdMinusRDlSequential, "DVD-R DL"},
      {mmc::kProfileDvdMinusRDlJump, "DVD-R DL"},
      {mmc::kProfileDvdPlusRw, "DVD+RW"},
      {mmc::kProfileDvdPlusR, "DVD+R"},
      {mmc::kProfileDvdPlusRwDl, "DVD+RW DL"},
      {mmc::kProfileDvdPlusRDl, "DVD+R DL"},
      {mmc::kProfileBdRom, "BD-ROM"},
      {mmc::kProfileBdRSequential, "BD-R"},
      {mmc::kProfileBdRRandom, "BD-R"},
      {mmc::kProfileBdRe, "BD-RE"},
      {mmc::kProfileHdDvdRom, "HD DVD-ROM"},
      {mmc::kProfileHdDvdR, "HD DVD-R"},
      {mmc::kProfileHdDvdRam, "HD DVD-RAM"},
  };
  for (const auto& [number, name] : kNames)
    if (number == profile) return name;
  char text[24];
  std::snprintf(text, sizeof text, "profile %04Xh", unsigned(profile));
  return text;
}

TBurnOutcome WriteImage(TCDROM& cdrom, const TBurnRequest& request, TBurnView& view, const TBurnTiming& timing) {
  const std::string& path = request.ImagePath;
  if (OpenImage(path).Get() < 0) return TBurnOutcome::NoImage;
  // A split or compressed image is burned as the plain image it holds.
  const std::shared_ptr<TImageBytes> image = OpenImageBytes(path);
  const int64_t length = image->Length();
  if (length % kBlock != 0) {
    view.Message(Table(SImageSizeNotSectors));
    return TBurnOutcome::Refused;
  }
  if (length == 0) {
    view.Message(Table(SBurnEmptyImage, {path}));
    return TBurnOutcome::Refused;
  }
  TBurn burn(cdrom, request, view, timing);
  return burn.Run(*image);
}

bool VerifyImage(TCDROM& cdrom, const TBurnRequest& request, TBurnView& view) {
  const std::string& path = request.ImagePath;
  const std::shared_ptr<TImageBytes> image = OpenImageBytes(path);
  const int64_t total = image->Length() / kBlock;
  const TDeviceAddress drive = request.Drive;
  std::vector<uint8_t> wanted(kBlocksPerWrite * kBlock), disc(kBlocksPerWrite * kBlock);
  view.ProgressStart(total);
  bool equal = true;
  for (int64_t lba = 0; lba < total && equal;) {
    if (request.Stop && request.Stop->Requested()) {
      view.ProgressReset();
      return false;
    }
    const int64_t count = std::min<int64_t>(kBlocksPerWrite, total - lba);
    if (image->Read(wanted.data(), count * kBlock, lba * kBlock) < count * kBlock) {
      view.Message(Table(SBurnImageShrank, {path}, TDriveMessageIcon::Error));
      equal = false;
      break;
    }
    if (!cdrom.Read12(drive.Ha, drive.Target, drive.Lun, int32_t(lba), int32_t(lba + count), disc.data())) {
      view.Message(Table(SVerifyUnreadable, {Number(lba)}, TDriveMessageIcon::Error));
      equal = false;
      break;
    }
    for (int64_t block = 0; block < count; ++block) {
      if (std::memcmp(wanted.data() + block * kBlock, disc.data() + block * kBlock, kBlock) != 0) {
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

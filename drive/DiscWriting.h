// Writing an image file onto a blank recordable disc, sector i of the file
// to block i of the disc, and reading the blocks back to compare them with
// the file. CD-R and CD-RW take one track-at-once session; DVD-R and
// DVD-RW a disc-at-once track; DVD+R and DVD+R DL a track closed and the
// disc finalized; DVD+RW and DVD-RW in restricted overwrite are written
// from block 0.
//
// The procedure runs on the caller's thread and talks to the user only
// through TBurnView, which the disc writing window and the command line
// each implement.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drive/CDROM.h"
#include "drive/DriveMessages.h"
#include "xdfs/StopToken.h"
#include "xdfs/TextIds.h"

namespace zarn {

// One message for the user: the drive layer's text `Text` (translated where
// it is shown) followed by `Detail` as it stands (a block number, a path and
// the system's reason), then, when `Id` is set, the string-table text `Id`
// on a line of its own with `Args` for %1, %2, ...
struct TBurnMessage {
  std::string Text;
  std::string Detail;
  TTextId Id = TTextId(0);
  std::vector<std::string> Args;
  TDriveMessageIcon Icon = TDriveMessageIcon::None;
  bool operator==(const TBurnMessage&) const = default;
};

// The parts of the window the procedure drives.
class TBurnView {
 public:
  virtual ~TBurnView() = default;
  virtual void SetSaveEnabled(bool enabled) = 0;
  virtual void ProgressStart(int64_t total) = 0;
  virtual void ProgressStep(int64_t count) = 0;
  virtual void ProgressReset() = 0;
  virtual void ClockStart() = 0;
  virtual void ClockStop() = 0;
  // Counters to zero, "00:00:00" shown.
  virtual void ClockReset() = 0;
  virtual void Message(const TBurnMessage& message) = 0;
  // Lets the window handle what is pending (repaint, timer, input).
  virtual void ProcessPendingEvents() = 0;
  // Waits about `ms`, the window staying painted and its clock ticking.
  virtual void Pause(int ms) = 0;
  // A stop on a disc-at-once DVD: the disc is lost unless the rest of the
  // reserved track is written. True to write it with zeros. The window
  // asks; the terminal says so and answers yes (a second stop abandons).
  virtual bool PadReservation(const TBurnMessage& question) {
    Message(question);
    return true;
  }
};

// The items of the speed list, "MAX" first: N x the medium's 1x (176.4
// kB/s for CD, 1,385 kB/s for DVD).
const std::vector<std::string>& BurnSpeedItems();
// An item "Nx" or "N.Nx" in tenths of 1x; 0 for "MAX"; -1 for anything else.
int BurnSpeedTenths(const std::string& item);
// The speed items the drive offers for the disc in it ("MAX", then its
// speeds as multiples of the medium's 1x, fastest first); empty when it
// tells none.
std::vector<std::string> DriveSpeedItems(TCDROM& cdrom, const TDeviceAddress& drive);
// The 1x of a profile's medium in kB/s (tenths, so that CD's 176.4 is exact).
int OneXTenths(uint16_t profile);

// A disc type by its MMC profile number ("DVD-R", ...; "profile 1234h" for
// one without a name).
std::string ProfileName(uint16_t profile);

struct TBurnRequest {
  std::string ImagePath;
  TDeviceAddress Drive;
  std::string SpeedItem = "MAX";
  // The Test Write bit of the write parameters: the drive goes through the
  // burn without recording (CD-R, CD-RW, DVD-R, DVD-RW).
  bool TestWrite = false;
  // Checked between blocks: the window's Stop, the terminal's signals.
  TStopToken* Stop = nullptr;
};

// How long the drive may take, and how often it is asked. `NowMs` is a
// monotonic clock (tests give their own).
struct TBurnTiming {
  int PollPauseMs = 500;
  int64_t ReadyLimitMs = 30 * 60 * 1000;
  // A disc just put in: the drive may take this long to be ready.
  int64_t LoadLimitMs = 60 * 1000;
  // A full buffer: the write is sent again after a pause, for this long.
  int BufferFullPauseMs = 50;
  int64_t BufferFullLimitMs = 2 * 60 * 1000;
  std::function<int64_t()> NowMs = [] {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  };
};

enum class TBurnOutcome {
  NoImage,   // empty path or no such file: nothing done, nothing shown
  Refused,   // checked and refused before anything was written
  BadSpeed,  // the speed asked for is not one the drive offers: nothing written
  Failed,    // something went wrong once writing began
  Stopped,   // a stop request ended it; the disc's state was said
  Written,   // every block written, the disc closed, the drive ready
};

// Writes the image onto the disc in `request.Drive`: the plain image held
// by a split or compressed one, read as everywhere else. Host file errors
// (EHostFileError) before writing begins end it by propagating; whatever
// way it ends, the clock stops, the bar returns to 0, the tray is unlocked,
// the drive's claim is given up and "Burn" is enabled again.
TBurnOutcome WriteImage(TCDROM& cdrom, const TBurnRequest& request, TBurnView& view, const TBurnTiming& timing = {});

// Reads the image's blocks back from the disc and compares them with the
// plain image the file holds; true when they are equal. The first block that differs, or cannot
// be read, is named in a message.
bool VerifyImage(TCDROM& cdrom, const TBurnRequest& request, TBurnView& view);

}  // namespace zarn

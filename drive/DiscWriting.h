// Writing an image file onto a blank CD-R or CD-RW, sector i of the file to
// block i of the disc, in one track-at-once session; and reading the blocks
// back to compare them with the file.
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
};

// The items of the speed list, "MAX" first.
const std::vector<std::string>& BurnSpeedItems();
// The write speed an item sends: FFFFh for "MAX", otherwise the item
// without its last character, N, as N x 256.
uint16_t BurnWriteSpeed(const std::string& item);

// A disc type by its MMC profile number ("DVD-R", ...; "profile 1234h" for
// one without a name).
std::string ProfileName(uint16_t profile);

struct TBurnRequest {
  std::string ImagePath;
  TDeviceAddress Drive;
  std::string SpeedItem = "MAX";
};

// How long the drive may take to close the session, and how often it is
// asked. `NowMs` is a monotonic clock (tests give their own).
struct TBurnTiming {
  int PollPauseMs = 500;
  int64_t ReadyLimitMs = 30 * 60 * 1000;
  std::function<int64_t()> NowMs = [] {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  };
};

enum class TBurnOutcome {
  NoImage,   // empty path or no such file: nothing done, nothing shown
  Refused,   // checked and refused before anything was written
  Failed,    // something went wrong once writing began
  Written,   // every block written, the session closed, the drive ready
};

// Writes the image onto the disc in `request.Drive`. Host file errors
// (EHostFileError) before writing begins, and the drive component's raised
// errors (with ErrorEnable), end it by propagating; whatever way it ends,
// the clock stops, the bar returns to 0 and "Save" is enabled again.
TBurnOutcome WriteImage(TCDROM& cdrom, const TBurnRequest& request, TBurnView& view, const TBurnTiming& timing = {});

// Reads the image's blocks back from the disc and compares them with the
// file; true when they are equal. The first block that differs, or cannot
// be read, is named in a message.
bool VerifyImage(TCDROM& cdrom, const TBurnRequest& request, TBurnView& view);

}  // namespace zarn

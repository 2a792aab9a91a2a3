// Writing an image onto the simulated burner with the disc writing
// procedure, as the window and the command line run it, and reading it back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drive/DiscSource.h"
#include "drive/DiscWriting.h"
#include "drive/SimulatedDrive.h"
#include "drive/simulated/Commands.h"
#include "support/Fixtures.h"
#include "xdfs/HostFile.h"

namespace zarn {
namespace {

using namespace zarn::test;

// The window's parts, recording what the procedure did to them; the drive
// layer's boxes land in the same record.
class TRecordingView : public TBurnView {
 public:
  // The hook captures this, so the view must keep its address while the hook is set. A box goes
  // into Boxes for checks on its text and into Log for checks on its order among messages and
  // "Save" switches.
  TRecordingView() {
    SetDriveMessageHook([this](const std::string& text, const std::string&, TDriveMessageIcon) {
      Boxes.push_back(text);
      Log.push_back("box " + text);
    });
  }
  ~TRecordingView() override { SetDriveMessageHook(nullptr); }

  void SetSaveEnabled(bool enabled) override {
    SaveEnabled = enabled;
    Log.push_back(enabled ? "save on" : "save off");
  }
  void ProgressStart(int64_t total) override {
    Maximum = total;
    Value = 0;
  }
  void ProgressStep(int64_t count) override { Value += count; }
  // Maximum stays as it was, so a test can still read the total after the bar has been reset.
  void ProgressReset() override { Value = 0; }
  void ClockStart() override { ClockRunning = true; }
  void ClockStop() override { ClockRunning = false; }
  void ClockReset() override { ++ClockResets; }
  // A zero id means plain text, logged alone; otherwise "#" and the number follow the text, which
  // gives just "message #" and the number when text and detail are empty.
  void Message(const TBurnMessage& message) override {
    Messages.push_back(message);
    Log.push_back("message " + message.Text + message.Detail + (message.Id ? "#" + std::to_string(message.Id) : ""));
  }
  // The counter goes up before the callback runs, so the first call passes 1. Tests use the
  // callback to look at the bar or change the image in the middle of a burn.
  void ProcessPendingEvents() override {
    ++EventsProcessed;
    if (OnEvents) OnEvents(EventsProcessed);
  }
  void Pause(int ms) override { Pauses.push_back(ms); }

  // The ids of the string-table messages, and the plain texts, in order.
  std::vector<std::string> Shown() const {
    // A message that has both an id and a text shows up by its id alone, so a test that cares
    // about both must look into Messages.
    std::vector<std::string> out;
    for (const auto& m : Messages) out.push_back(m.Id ? "#" + std::to_string(m.Id) : m.Text + m.Detail);
    return out;
  }

  bool SaveEnabled = true;
  int64_t Maximum = -1;
  int64_t Value = 0;
  bool ClockRunning = false;
  int ClockResets = 0;
  int EventsProcessed = 0;
  std::function<void(int)> OnEvents;
  std::vector<int> Pauses;
  std::vector<TBurnMessage> Messages;
  std::vector<std::string> Boxes;
  std::vector<std::string> Log;
};

std::string Id(TTextId id) { return "#" + std::to_string(id); }

// One drive component over one simulated burner, with the view and the timing that Burn passes on.
// Members are destroyed in reverse order, so the view drops the message hook before the component
// goes, and the temporary directory goes last.
class WriteImageTest : public ::testing::Test {
 protected:
  WriteImageTest() { NewBurner("burned.iso"); }

  // A drive component over one new simulated burner with a blank disc,
  // burning into `file`.
  void NewBurner(const std::string& file) {
    Burned = Dir / file;
    auto burner = std::make_unique<TSimulatedDrive>(TSimulatedDriveKind::Burner, Burned);
    // The raw pointer is taken before the unique_ptr moves into the component, which owns the
    // burner from then on. It holds until Cdrom is replaced by the next call or destroyed.
    Burner = burner.get();
    std::vector<std::unique_ptr<TScsiTransport>> drives;
    drives.push_back(std::move(burner));
    Cdrom = std::make_unique<TCDROM>(std::move(drives));
    // As the disc writing window sets its component up.
    UseProgramTimeOuts(*Cdrom, 5000);
  }

  // An image of `blocks` patterned sectors; returns its path.
  std::string Image(int64_t blocks, const std::string& name = "image.iso") {
    TImageFile image(Dir / name);
    if (blocks > 0) image.WriteAt(0, Pattern(size_t(blocks * kSector), 5));
    return image.Path;
  }
  TBurnOutcome Burn(const std::string& path, const std::string& speed = "MAX") {
    return WriteImage(*Cdrom, {path, kFirst, speed}, View, Timing);
  }
  // Picks from what the current burner has received since it was made, including commands that a
  // test sent by itself. The copies stay valid when more commands arrive.
  std::vector<TSimulatedDrive::TReceivedCommand> Sent(uint8_t opcode) const {
    std::vector<TSimulatedDrive::TReceivedCommand> out;
    for (const auto& c : Burner->Received())
      if (c.Cdb.front() == opcode) out.push_back(c);
    return out;
  }
  bool BurnedFileExists() const { return std::filesystem::exists(Burned); }
  // The window is usable again: "Save" on, bar at 0, clock stopped.
  void ExpectUsableAgain() const {
    EXPECT_TRUE(View.SaveEnabled);
    EXPECT_EQ(View.Value, 0);
    EXPECT_FALSE(View.ClockRunning);
    EXPECT_GE(View.ClockResets, 1);
    // These two belong to the component, not the window. They are checked after good and failed
    // burns alike, since a later operation on the same component would inherit what a burn left
    // behind.
    EXPECT_EQ(Cdrom->TimeOut_ExecSCSICommand, 240000);
    EXPECT_TRUE(Cdrom->ErrorEnable);
  }

  TTempDir Dir;
  std::string Burned;
  TSimulatedDrive* Burner = nullptr;
  std::unique_ptr<TCDROM> Cdrom;
  TRecordingView View;
  TBurnTiming Timing;
};

// 33 blocks give two full writes and a rest, 16 + 16 + 1, so both the regular chunk and a shorter
// last one are covered.
TEST_F(WriteImageTest, WritesTheImageInSixteenBlockWritesAndTheDiscHoldsItByteForByte) {
  const std::string image = Image(33);
  int64_t valueWhenLastEventsRan = 0;
  // The bar is back at 0 when Burn returns, so its value is copied during each event pass; the
  // last pass must have seen all 33.
  View.OnEvents = [&](int) { valueWhenLastEventsRan = View.Value; };
  ASSERT_EQ(Burn(image), TBurnOutcome::Written);

  const auto writes = Sent(0x2A);
  ASSERT_EQ(writes.size(), 3u);
  const uint32_t lbas[] = {0, 16, 32}, counts[] = {16, 16, 1};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& cdb = writes[i].Cdb;
    // Bytes 2 to 5 hold the address and 7 to 8 the count, high byte first. The second write has 0,
    // 0, 0, 0x10, which gives 16.
    EXPECT_EQ(uint32_t(cdb[2] << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5]), lbas[i]);
    EXPECT_EQ(uint32_t(cdb[7] << 8 | cdb[8]), counts[i]);
    EXPECT_EQ(writes[i].Length, counts[i] * 2048);
  }
  EXPECT_EQ(View.Maximum, 33);
  EXPECT_EQ(valueWhenLastEventsRan, 33);
  EXPECT_EQ(View.EventsProcessed, 3);
  EXPECT_EQ(ReadWholeFile(Burned), ReadWholeFile(image));
  EXPECT_TRUE(Burner->DiscComplete());

  // The whole sequence, the session closed and the drive polled until ready.
  const std::vector<uint8_t> opcodes = {0x51, 0x46, 0x52, 0xBB, 0x55, 0x2A, 0x2A, 0x2A,
                                        0x35, 0x5B, 0x00, 0x00, 0x00, 0x00};
  // In order: disc information, configuration, track information, speed, write parameters, three
  // writes, cache synchronisation, close, and test unit ready. The four polls at the end go with
  // three pauses, since the ready answer needs none.
  EXPECT_EQ(Burner->Opcodes(), opcodes);
  EXPECT_EQ(Sent(0x52).front().Cdb, TrackInformationCdb(1, 1));
  EXPECT_EQ(Sent(0x35).front().Cdb, SynchronizeCacheCdb());
  EXPECT_EQ(Sent(0x5B).front().Cdb, CloseCdb(2));
  // Track at once, data track, Mode 1, pause 150, the catalogue and ISRC
  // texts, the sub-header.
  const auto list = WriteParametersList();
  // The list starts with an 8-byte mode parameter header, so the comparison begins at the page
  // itself.
  EXPECT_EQ(Burner->WriteParameters(), std::vector<uint8_t>(list.begin() + 8, list.end()));
  EXPECT_EQ(View.Pauses, std::vector<int>(TSimulatedDrive::kDefaultNotReadyPolls, 500));
  EXPECT_TRUE(View.Boxes.empty());
  EXPECT_EQ(View.Shown(), std::vector<std::string>{Id(SBurnDone)});
  ExpectUsableAgain();
}

TEST_F(WriteImageTest, AnEmptyImageWritesNothingButStillClosesTheDisc) {
  ASSERT_EQ(Burn(Image(0)), TBurnOutcome::Written);
  EXPECT_TRUE(Sent(0x2A).empty());
  EXPECT_EQ(Sent(0x35).size(), 1u);
  EXPECT_EQ(Sent(0x5B).size(), 1u);
  EXPECT_EQ(View.Shown(), std::vector<std::string>{Id(SBurnDone)});
  EXPECT_TRUE(Burner->DiscComplete());
}

TEST_F(WriteImageTest, NoPathOrNoSuchFileEndsWithoutAWord) {
  for (const std::string& path : {std::string(), Dir / "missing.iso"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Burn(path), TBurnOutcome::NoImage);
  }
  EXPECT_TRUE(Burner->Received().empty());
  EXPECT_TRUE(View.Log.empty());
}

TEST_F(WriteImageTest, AnImageThatIsNoRegularFileIsAHostErrorWithItsPath) {
  std::filesystem::create_directory(Dir.Path / "folder.iso");
  // Opening a FIFO for reading normally blocks until something opens it for writing, so a burn
  // that opened the path before looking at its type would hang here instead of failing.
  ASSERT_EQ(::mkfifo((Dir / "fifo.iso").c_str(), 0644), 0);
  for (const std::string& path : {Dir / "folder.iso", Dir / "fifo.iso"}) {
    SCOPED_TRACE(path);
    try {
      Burn(path);
      ADD_FAILURE() << "accepted";
    } catch (const EHostFileError& e) {
      EXPECT_EQ(e.Path(), path);
    }
  }
  EXPECT_TRUE(Burner->Received().empty());
}

// Each is refused before a block is written; the window stays usable.
struct TRefusal {
  const char* Name;
  // A count of sectors or, when negative, a length in bytes with the sign turned: -2049 asks for a
  // file of 2049 bytes, one more than a sector.
  int64_t Blocks;
  std::function<void(TSimulatedDrive&)> Arrange;
  TTextId Expected;
  std::vector<std::string> Args;
  bool DriveAddressed = true;
};

// Leaves a written block and a closed track on the disc, but no closed session. The write it sends
// stays in the burner's record, which the check on sent writes has to allow for.
void CloseTrack(TSimulatedDrive& drive) {
  WriteBlocks(drive, 0, Pattern(2048));
  NoData(drive, CloseCdb(1, 1));
}

// The size arguments are blocks and megabytes to one decimal: 33 blocks are 67584 bytes and read
// 0.1, while 20 blocks are 40960 bytes and read 0.0.
const TRefusal kRefusals[] = {
    {"LengthNotWholeSectors", -2049, nullptr, SImageSizeNotSectors, {}, false},
    {"IncompleteDisc", 4, CloseTrack, SNoDiskOrDiskFull, {}},
    {"CompleteDisc", 4, [](TSimulatedDrive& d) { NoData(d, CloseCdb(2)); }, SNoDiskOrDiskFull, {}},
    {"LargerThanTheBlankDisc", 33, [](TSimulatedDrive& d) { d.SetCapacity(20); }, SBurnDiscTooSmall,
     {"33", "0.1", "20", "0.0"}},
    // Without the track's free blocks, the disc's last lead-out says it.
    {"LargerThanTheLeadOutAllows", 33,
     [](TSimulatedDrive& d) {
       d.SetCapacity(20);
       d.FailNext(0x52, {5, 0x24, 0});
     },
     SBurnDiscTooSmall, {"33", "0.1", "20", "0.0"}},
    {"DvdInTheWriter", 4, [](TSimulatedDrive& d) { d.SetCurrentProfile(0x0011); }, SBurnNotCd, {"DVD-R"}},
    {"DvdPlusRInTheWriter", 4, [](TSimulatedDrive& d) { d.SetCurrentProfile(0x001B); }, SBurnNotCd, {"DVD+R"}},
};

class Refusals : public WriteImageTest, public testing::WithParamInterface<TRefusal> {};

TEST_P(Refusals, AreMadeBeforeAnythingIsWritten) {
  const TRefusal& c = GetParam();
  std::string image;
  if (c.Blocks >= 0) {
    image = Image(c.Blocks);
  } else {
    TImageFile odd(Dir / "odd.iso");
    odd.WriteAt(0, Pattern(size_t(-c.Blocks)));
    image = odd.Path;
  }
  if (c.Arrange) c.Arrange(*Burner);
  // Both values are taken after Arrange, which may send commands and write a block of its own; the
  // checks below compare against this state and not against a blank disc.
  const size_t before = Burner->Received().size();
  const uint32_t written = Burner->NextWritableAddress();

  EXPECT_EQ(Burn(image), TBurnOutcome::Refused);
  ASSERT_FALSE(View.Messages.empty());
  EXPECT_EQ(View.Messages.back().Id, c.Expected);
  EXPECT_EQ(View.Messages.back().Args, c.Args);
  EXPECT_EQ(View.Messages.back().Icon, TDriveMessageIcon::Warning);
  EXPECT_TRUE(Sent(0x2A).size() <= (written ? 1u : 0u)) << "a block was written";
  EXPECT_TRUE(Sent(0x55).empty());
  EXPECT_EQ(Burner->NextWritableAddress(), written);
  EXPECT_EQ(Burner->Received().size() > before, c.DriveAddressed);
  EXPECT_TRUE(View.SaveEnabled);
  EXPECT_FALSE(View.ClockRunning);
}

INSTANTIATE_TEST_SUITE_P(Burn, Refusals, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<TRefusal>& info) { return std::string(info.param.Name); });

TEST(BurnSpeed, EachItemSendsItsNumberTimes256AndMaxTheDrivesMaximum) {
  // The values must stay in the order of the items. Number 40 gives 40 * 256 = 0x2800 and number 1
  // gives 0x0100; MAX has no number and maps to 0xFFFF.
  const std::vector<uint16_t> expected = {0xFFFF, 0x2800, 0x2000, 0x1800, 0x1000, 0x0C00,
                                          0x0A00, 0x0800, 0x0400, 0x0200, 0x0100};
  ASSERT_EQ(BurnSpeedItems().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(BurnWriteSpeed(BurnSpeedItems()[i]), expected[i]) << i;
}

TEST_F(WriteImageTest, TheChosenSpeedIsSentWithTheReadSpeedAtItsMaximum) {
  struct {
    const char* Item;
    uint8_t High, Low;
  } const cases[] = {{"12x", 0x0C, 0x00}, {"MAX", 0xFF, 0xFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Item);
    // A new burner for each round brings a blank disc and an empty command record, so exactly one
    // speed command is expected.
    NewBurner(std::string(c.Item) + ".bin");
    ASSERT_EQ(Burn(Image(2), c.Item), TBurnOutcome::Written);
    const auto speed = Sent(0xBB);
    ASSERT_EQ(speed.size(), 1u);
    // Bytes 2 and 3 carry the read speed, 4 and 5 the write speed, high byte first; 12x is 12 *
    // 256 = 0x0C00.
    EXPECT_EQ(speed[0].Cdb[2], 0xFF);
    EXPECT_EQ(speed[0].Cdb[3], 0xFF);
    EXPECT_EQ(speed[0].Cdb[4], c.High);
    EXPECT_EQ(speed[0].Cdb[5], c.Low);
  }
}

// What the drive may refuse without the burn being lost.
struct TGoesOn {
  const char* Name;
  uint8_t Opcode;
  TSense Sense;
  std::vector<std::string> Boxes;
  std::vector<std::string> Shown;
};

const TGoesOn kGoesOn[] = {
    // An older CD writer that knows no profiles.
    {"NoConfiguration", 0x46, {5, 0x20, 0}, {}, {Id(SBurnDone)}},
    {"TrackInformationRefused", 0x52, {5, 0x24, 0}, {"Campo ilegal en CDB"}, {Id(SBurnDone)}},
    {"SpeedRefused", 0xBB, {5, 0x24, 0}, {}, {"no se puso la Speed", Id(SBurnDone)}},
};

class GoesOn : public WriteImageTest, public testing::WithParamInterface<TGoesOn> {};

TEST_P(GoesOn, AndTheDiscIsWrittenAllTheSame) {
  const TGoesOn& c = GetParam();
  Burner->FailNext(c.Opcode, c.Sense);
  const std::string image = Image(20);
  EXPECT_EQ(Burn(image), TBurnOutcome::Written);
  EXPECT_EQ(View.Boxes, c.Boxes);
  EXPECT_EQ(View.Shown(), c.Shown);
  EXPECT_EQ(ReadWholeFile(Burned), ReadWholeFile(image));
}

INSTANTIATE_TEST_SUITE_P(Burn, GoesOn, testing::ValuesIn(kGoesOn),
                         [](const testing::TestParamInfo<TGoesOn>& info) { return std::string(info.param.Name); });

TEST_F(WriteImageTest, AFailedWriteIsNamedByItsBlockAndTheSessionIsStillClosed) {
  const std::string image = Image(4100);
  // 4096 is 256 * 16, so the write that fails is the 257th and would carry the last 4 blocks, 4096
  // to 4099.
  Burner->FailAtLba(4096, {3, 0x0C, 0});
  EXPECT_EQ(Burn(image), TBurnOutcome::Failed);
  const std::vector<std::string> log(View.Log.begin() + 1, View.Log.end());  // after "save off"
  // The order matters: the drive layer's box, the block's message, the end message, then "Save" on
  // again. The end message comes although the outcome is Failed.
  EXPECT_EQ(log, (std::vector<std::string>{"box Error de escritura", "message Error grabando sector: 4096",
                                           "message #" + std::to_string(SBurnDone), "save on"}));
  EXPECT_EQ(Sent(0x2A).size(), 4096u / 16 + 1);
  EXPECT_EQ(Sent(0x35).size(), 1u);
  EXPECT_EQ(Sent(0x5B).size(), 1u);
  EXPECT_TRUE(Burner->DiscComplete());
  EXPECT_EQ(Burner->NextWritableAddress(), 4096u);
  ExpectUsableAgain();
}

TEST_F(WriteImageTest, AnImageThatShrinksFailsAtTheFirstMissingBlockAndTheSessionIsStillClosed) {
  const std::string image = Image(40);
  View.OnEvents = [&](int times) {
    // After the first pass blocks 0 to 15 are on the disc. The file is cut to 20 blocks, so the
    // next chunk, 16 to 31, can no longer be read whole; none of it is written and the message
    // names 16, where it starts.
    if (times == 1) std::filesystem::resize_file(image, 20 * 2048);
  };
  EXPECT_EQ(Burn(image), TBurnOutcome::Failed);
  ASSERT_EQ(View.Messages.size(), 2u);
  const TBurnMessage& failure = View.Messages[0];
  EXPECT_EQ(failure.Text + failure.Detail, "Error grabando sector: 16");
  EXPECT_EQ(failure.Id, SBurnImageShrank);
  EXPECT_EQ(failure.Args, std::vector<std::string>{image});
  EXPECT_EQ(View.Messages[1].Id, SBurnDone);
  EXPECT_EQ(Burner->NextWritableAddress(), 16u);
  EXPECT_EQ(Sent(0x35).size(), 1u);
  EXPECT_EQ(Sent(0x5B).size(), 1u);
  ExpectUsableAgain();
}

// After the session close: "long write in progress" means wait and ask
// again, quietly; any other answer ends the wait with its message.
struct TReadyPoll {
  const char* Name;
  int NotReadyPolls;
  std::function<void(TSimulatedDrive&)> Arrange;
  TBurnOutcome Outcome;
  std::vector<std::string> Boxes;
  std::vector<std::string> Shown;
  size_t Pauses;
};

// An armed failure is answered before the pending not-ready polls: "NoMedium" has two of those
// waiting, yet ends at the first poll with no pause.
const TReadyPoll kReadyPolls[] = {
    {"ReadyAtOnce", 0, nullptr, TBurnOutcome::Written, {}, {Id(SBurnDone)}, 0},
    {"LongWriteInProgressSeveralTimes", 7, nullptr, TBurnOutcome::Written, {}, {Id(SBurnDone)}, 7},
    {"OtherNotReadyCauses", 0, [](TSimulatedDrive& d) { d.FailNext(0x00, {2, 0x04, 0x01}, 4); },
     TBurnOutcome::Written, {}, {Id(SBurnDone)}, 4},
    {"SessionCloseFailedLater", 0, [](TSimulatedDrive& d) { d.FailNext(0x00, {3, 0x72, 0x00}); },
     TBurnOutcome::Failed, {"Cerrado de sesion fallido"}, {Id(SBurnDone)}, 0},
    {"NoMedium", 2, [](TSimulatedDrive& d) { d.FailNext(0x00, {2, 0x3A, 0x00}); },
     TBurnOutcome::Failed, {"Medio no presente"}, {Id(SBurnDone)}, 0},
    // The clock of this test runs a minute per look: 30 minutes are up
    // after 29 pauses.
    {"NeverReady", 1000000, nullptr, TBurnOutcome::Failed, {}, {Id(SBurnNotReady), Id(SBurnDone)}, 29},
};

class ReadyPoll : public WriteImageTest, public testing::WithParamInterface<TReadyPoll> {};

TEST_P(ReadyPoll, WaitsOnlyForTheDriveToFinishClosing) {
  const TReadyPoll& c = GetParam();
  Burner->SetNotReadyPolls(c.NotReadyPolls);
  if (c.Arrange) c.Arrange(*Burner);
  int64_t now = 0;
  // Adds a minute and returns the new value, 60000, then 120000 and so on, so half an hour passes
  // after 30 further readings. Timing keeps a reference to the local now, so it must not be used
  // once this body ends.
  Timing.NowMs = [&] { return now += 60000; };

  EXPECT_EQ(Burn(Image(3)), c.Outcome);
  EXPECT_EQ(View.Boxes, c.Boxes);
  EXPECT_EQ(View.Shown(), c.Shown);
  EXPECT_EQ(View.Pauses.size(), c.Pauses);
  if (c.Outcome == TBurnOutcome::Failed && !c.Boxes.empty()) {
    EXPECT_EQ(View.Messages.front().Id, SBurnDone) << "the wait ended with the sense message alone";
  }
  if (!View.Messages.empty() && View.Messages.front().Id == SBurnNotReady) {
    EXPECT_EQ(View.Messages.front().Args, std::vector<std::string>{"30"});
  }
  ExpectUsableAgain();
}

INSTANTIATE_TEST_SUITE_P(Burn, ReadyPoll, testing::ValuesIn(kReadyPolls),
                         [](const testing::TestParamInfo<TReadyPoll>& info) { return std::string(info.param.Name); });

// However the procedure ends early, the window can burn again.
struct TEarlyEnd {
  const char* Name;
  uint8_t Opcode;
  const char* Raised;  // nullptr: no error raised
  std::vector<std::string> Shown;
  bool SessionClosed;
};

// Refused write parameters end the burn with an outcome and a message. A failed synchronisation or
// close leaves as an exception, with no end message shown.
const TEarlyEnd kEarlyEnds[] = {
    {"WriteParametersRefused", 0x55, nullptr, {"Couldn\u00B4t Write Writing Parameters."}, false},
    {"SynchronizeFails", 0x35, "Ha ocurrido un error al realizar el comando de sincronizar cache", {}, false},
    {"SessionCloseFails", 0x5B, "Ha ocurrido un error al realizar el comando de cerrar pista/sesion", {}, false},
};

class EarlyEnd : public WriteImageTest, public testing::WithParamInterface<TEarlyEnd> {};

TEST_P(EarlyEnd, LeavesTheWindowUsable) {
  const TEarlyEnd& c = GetParam();
  Burner->FailNext(c.Opcode, {3, 0x0C, 0});
  const std::string image = Image(20);
  std::string raised;
  try {
    // When Burn raises, this comparison is never made and the handler keeps the text instead; the
    // check on raised after the block covers both ways out.
    EXPECT_EQ(Burn(image), TBurnOutcome::Failed);
  } catch (const ECDROMError& e) {
    raised = e.what();
  }
  EXPECT_EQ(raised, c.Raised ? c.Raised : "");
  EXPECT_EQ(View.Shown(), c.Shown);
  EXPECT_EQ(Burner->DiscComplete(), c.SessionClosed);
  // Holds after an exception too, so the procedure's clean-up must also run while the stack
  // unwinds.
  ExpectUsableAgain();
  // The next burn on the same component goes through.
  if (c.Opcode == 0x55) {
    // The parameters are refused before the first write, so the disc is still blank and can be
    // burned. In the other rows the 20 blocks are already on it.
    View.Messages.clear();
    EXPECT_EQ(Burn(image), TBurnOutcome::Written);
    EXPECT_EQ(ReadWholeFile(Burned), ReadWholeFile(image));
  }
}

INSTANTIATE_TEST_SUITE_P(Burn, EarlyEnd, testing::ValuesIn(kEarlyEnds),
                         [](const testing::TestParamInfo<TEarlyEnd>& info) { return std::string(info.param.Name); });

TEST_F(WriteImageTest, VerifyingNamesTheFirstBlockThatDiffersOrCannotBeRead) {
  const std::string image = Image(40);
  ASSERT_EQ(Burn(image), TBurnOutcome::Written);
  View.Messages.clear();
  EXPECT_TRUE(VerifyImage(*Cdrom, {image, kFirst}, View));
  EXPECT_EQ(View.Shown(), std::vector<std::string>{Id(SVerifyEqual)});
  EXPECT_EQ(View.Maximum, 40);

  // One byte of block 21 changed in the image.
  {
    TImageFile changed(Dir / "changed.iso");
    auto bytes = ReadWholeFile(image);
    bytes[21 * 2048 + 100] ^= 0x01;
    changed.WriteAt(0, bytes);
  }
  View.Messages.clear();
  EXPECT_FALSE(VerifyImage(*Cdrom, {Dir / "changed.iso", kFirst}, View));
  ASSERT_EQ(View.Messages.size(), 1u);
  EXPECT_EQ(View.Messages[0].Id, SVerifyDiffers);
  EXPECT_EQ(View.Messages[0].Args, std::vector<std::string>{"21"});

  // An unreadable block is named less exactly than a differing one: the read that covers block 35
  // starts at 32, and 32 is what the message gives.
  Burner->FailAtLba(35, {3, 0x11, 0});
  View.Messages.clear();
  EXPECT_FALSE(VerifyImage(*Cdrom, {image, kFirst}, View));
  ASSERT_EQ(View.Messages.size(), 1u);
  EXPECT_EQ(View.Messages[0].Id, SVerifyUnreadable);
  EXPECT_EQ(View.Messages[0].Args, std::vector<std::string>{"32"});
}

}  // namespace
}  // namespace zarn

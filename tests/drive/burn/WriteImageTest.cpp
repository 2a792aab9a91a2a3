// Writing an image onto the simulated burner with the disc writing
// procedure, as the window and the command line run it, and reading it back.
// The command sequences expected per medium are written from MMC and from
// what growisofs and libburn send, not from the procedure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drive/DiscSource.h"
#include "drive/DiscWriting.h"
#include "drive/Mmc.h"
#include "drive/SimulatedDrive.h"
#include "drive/simulated/Commands.h"
#include "support/Fixtures.h"
#include "support/FormEncoder.h"
#include "xdfs/HostFile.h"
#include "xdfs/ImageForms.h"
#include "xdfs/StopToken.h"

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
  void ProgressReset() override { Value = 0; }
  void ClockStart() override { ClockRunning = true; }
  void ClockStop() override { ClockRunning = false; }
  void ClockReset() override { ++ClockResets; }
  void Message(const TBurnMessage& message) override {
    Messages.push_back(message);
    Log.push_back("message " + message.Text + message.Detail + (message.Id ? "#" + std::to_string(message.Id) : ""));
  }
  void ProcessPendingEvents() override {
    ++EventsProcessed;
    if (OnEvents) OnEvents(EventsProcessed);
  }
  void Pause(int ms) override {
    Pauses.push_back(ms);
    if (OnPause) OnPause();
  }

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
  std::function<void()> OnPause;
  std::vector<int> Pauses;
  std::vector<TBurnMessage> Messages;
  std::vector<std::string> Boxes;
  std::vector<std::string> Log;
};

std::string Id(TTextId id) { return "#" + std::to_string(id); }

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
  TBurnOutcome Burn(const std::string& path, const std::string& speed = "MAX", bool testWrite = false) {
    return WriteImage(*Cdrom, {path, kFirst, speed, testWrite, &Stop}, View, Timing);
  }
  // The commands the drive received, one word each ("2A", "5B 01 06", ...),
  // runs of writes and of ready polls as one "2A*" or "00*".
  std::vector<std::string> Sequence() const {
    std::vector<std::string> out;
    for (const auto& c : Burner->Received()) {
      const auto& b = c.Cdb;
      char text[32];
      switch (b[0]) {
        case 0x5A:  // MODE SENSE: the page and its control
        case 0xAD:  // READ DVD STRUCTURE: the format
        case 0xBF:
          std::snprintf(text, sizeof text, "%02X %02X", b[0], b[0] == 0x5A ? b[2] : b[7]);
          break;
        case 0x5B:
          std::snprintf(text, sizeof text, "5B %02X %02X", b[1], b[2]);
          break;
        case 0x35:
        case 0x1E:
          std::snprintf(text, sizeof text, "%02X %02X", b[0], b[0] == 0x35 ? b[1] : b[4]);
          break;
        case 0x53:
          std::snprintf(text, sizeof text, "53 %u", unsigned(b[5] << 24 | b[6] << 16 | b[7] << 8 | b[8]));
          break;
        case 0x00:
        case 0x2A:
          std::snprintf(text, sizeof text, "%02X*", b[0]);
          break;
        default:
          std::snprintf(text, sizeof text, "%02X", b[0]);
      }
      if (out.empty() || out.back() != text || text[2] != '*') out.push_back(text);
    }
    return out;
  }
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
    EXPECT_EQ(Cdrom->TimeOut_ExecSCSICommand, 240000);
    EXPECT_TRUE(Cdrom->ErrorEnable);
  }

  TTempDir Dir;
  std::string Burned;
  TSimulatedDrive* Burner = nullptr;
  std::unique_ptr<TCDROM> Cdrom;
  TRecordingView View;
  TBurnTiming Timing;
  TStopToken Stop;
};

// Per medium: the commands a burn sends, from MMC and the peers' sequences.
//  CD (libburn, cdrecord): capabilities, ready, profile, disc and track
//  information, speeds (GET PERFORMANCE, SET CD SPEED), page 05h read and
//  its changeable bits, MODE SELECT, lock, writes, flush with Immed and a
//  wait, CLOSE SESSION with Immed and a wait, unlock.
//  DVD-R/-RW (growisofs minus_r): speeds through SET STREAMING, page 05h
//  for disc at once, OPC, RESERVE TRACK, writes, flush and wait; no close.
//  DVD+R (growisofs plus_r_finalize): no page 05h; OPC, writes, flush,
//  CLOSE TRACK, then finalize (06h; 05h on double layer).
//  DVD+RW, DVD-RW restricted overwrite: writes from block 0 and a flush.
const std::vector<std::string> kCdHead = {"5A 2A", "00*",   "46",    "51", "52",   "AC",
                                          "BB",    "5A 05", "5A 45", "55", "1E 01"};
const std::vector<std::string> kDvdHead = {"5A 2A", "00*", "46", "51", "52", "AC", "B6"};

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct TMediumCase {
  const char* Name;
  uint16_t Profile;
  int64_t Blocks;
  std::vector<std::string> Sequence;
  int64_t DiscBlocks;  // what the disc holds: the image, then zeros
};

const TMediumCase kMedia[] = {
    {"CdR", mmc::kProfileCdR, 340, Join({kCdHead, {"2A*", "00*", "35 02", "00*", "5B 01 02", "00*", "1E 00"}}), 340},
    {"CdRw", mmc::kProfileCdRw, 340, Join({kCdHead, {"2A*", "00*", "35 02", "00*", "5B 01 02", "00*", "1E 00"}}), 340},
    // Disc at once reserves the image's exact size (340 is no whole number of ECC blocks).
    {"DvdR", mmc::kProfileDvdMinusRSequential, 340,
     Join({kDvdHead, {"5A 05", "5A 45", "55", "54", "53 340", "1E 01", "2A*", "00*", "35 02", "00*", "1E 00"}}), 340},
    {"DvdRwSequential", mmc::kProfileDvdMinusRwSequential, 340,
     Join({kDvdHead, {"5A 05", "5A 45", "55", "54", "53 340", "1E 01", "2A*", "00*", "35 02", "00*", "1E 00"}}), 340},
    {"DvdPlusR", mmc::kProfileDvdPlusR, 340,
     Join({kDvdHead, {"54", "1E 01", "2A*", "00*", "35 02", "00*", "5B 01 01", "00*", "5B 01 06", "00*", "1E 00"}}),
     340},
    {"DvdPlusRDualLayer", mmc::kProfileDvdPlusRDl, 340,
     Join({kDvdHead,
           {"54", "AD 20", "1E 01", "2A*", "00*", "35 02", "00*", "5B 01 01", "00*", "5B 01 05", "00*", "1E 00"}}),
     340},
    {"DvdPlusRw", mmc::kProfileDvdPlusRw, 340, Join({kDvdHead, {"1E 01", "2A*", "00*", "35 02", "00*", "1E 00"}}), 340},
    {"DvdRwRestrictedOverwrite", mmc::kProfileDvdMinusRwRestrictedOverwrite, 340,
     Join({kDvdHead, {"1E 01", "2A*", "00*", "35 02", "00*", "1E 00"}}), 340},
};

class Media : public WriteImageTest, public testing::WithParamInterface<TMediumCase> {};

TEST_P(Media, ABurnAndItsVerifyGiveTheImageByteForByteWithTheDrivesSequence) {
  const TMediumCase& c = GetParam();
  Burner->SetCurrentProfile(c.Profile);
  const std::string image = Image(c.Blocks);
  ASSERT_EQ(Burn(image), TBurnOutcome::Written);
  EXPECT_EQ(Sequence(), c.Sequence);
  auto expected = ReadWholeFile(image);
  expected.resize(size_t(c.DiscBlocks) * 2048, 0);
  EXPECT_EQ(ReadWholeFile(Burned), expected);
  EXPECT_TRUE(Burner->DiscComplete());
  EXPECT_FALSE(Burner->Locked());
  EXPECT_FALSE(Burner->Claimed());
  EXPECT_TRUE(View.Boxes.empty());
  ASSERT_FALSE(View.Messages.empty());
  EXPECT_EQ(View.Messages.back().Id, SBurnDone);
  ExpectUsableAgain();

  View.Messages.clear();
  EXPECT_TRUE(VerifyImage(*Cdrom, {image, kFirst}, View));
  EXPECT_EQ(View.Shown(), std::vector<std::string>{Id(SVerifyEqual)});
}

INSTANTIATE_TEST_SUITE_P(Burn, Media, testing::ValuesIn(kMedia),
                         [](const testing::TestParamInfo<TMediumCase>& info) { return std::string(info.param.Name); });

// The command blocks byte for byte, as MMC lays them out and the peers fill
// them (Immed on flush and close, allocation lengths as the buffers).
struct TCdbCase {
  const char* Name;
  uint16_t Profile;
  int64_t Blocks;
  uint32_t Capacity;              // 0: the medium's own
  std::vector<std::string> Cdbs;  // each sent at least once
};

const TCdbCase kCdbs[] = {
    {"CdR",
     mmc::kProfileCdR,
     340,
     0,
     {"00 00 00 00 00 00", "5A 08 2A 00 00 00 00 00 FF 00", "46 01 00 00 00 00 00 00 08 00",
      "51 00 00 00 00 00 00 00 22 00", "52 01 00 00 00 01 00 00 24 00", "AC 00 00 00 00 00 00 00 00 20 03 00",
      "BB 00 FF FF 21 13 00 00 00 00 00 00", "5A 08 05 00 00 00 00 00 FF 00", "5A 08 45 00 00 00 00 00 FF 00",
      "55 10 00 00 00 00 00 00 40 00", "1E 00 00 00 01 00", "2A 00 00 00 00 00 00 00 10 00",
      "2A 00 00 00 01 50 00 00 04 00", "35 02 00 00 00 00 00 00 00 00", "5B 01 02 00 00 00 00 00 00 00",
      "1E 00 00 00 00 00"}},
    {"DvdR",
     mmc::kProfileDvdMinusRSequential,
     340,
     0,
     {"B6 00 00 00 00 00 00 00 00 00 1C 00", "54 01 00 00 00 00 00 00 00 00", "53 00 00 00 00 00 00 01 54 00",
      "2A 00 00 00 01 50 00 00 04 00", "35 02 00 00 00 00 00 00 00 00"}},
    {"DvdPlusRDualLayer",
     mmc::kProfileDvdPlusRDl,
     1500,
     2000,
     {"AD 00 00 00 00 00 00 20 00 0C 00 00", "BF 00 00 00 00 00 00 20 00 0C 00 00", "5B 01 01 00 00 01 00 00 00 00",
      "5B 01 05 00 00 00 00 00 00 00"}},
    {"DvdPlusR", mmc::kProfileDvdPlusR, 340, 0, {"5B 01 01 00 00 01 00 00 00 00", "5B 01 06 00 00 00 00 00 00 00"}},
};

class Cdbs : public WriteImageTest, public testing::WithParamInterface<TCdbCase> {};

TEST_P(Cdbs, AreLaidOutAsMmcHasThem) {
  const TCdbCase& c = GetParam();
  Burner->SetCurrentProfile(c.Profile);
  if (c.Capacity) Burner->SetCapacity(c.Capacity);
  ASSERT_EQ(Burn(Image(c.Blocks)), TBurnOutcome::Written);
  std::set<std::string> sent;
  for (const auto& command : Burner->Received()) {
    std::string hex;
    for (uint8_t b : command.Cdb) {
      char byte[4];
      std::snprintf(byte, sizeof byte, hex.empty() ? "%02X" : " %02X", b);
      hex += byte;
    }
    sent.insert(hex);
  }
  for (const std::string& cdb : c.Cdbs) EXPECT_TRUE(sent.count(cdb)) << cdb;
}

INSTANTIATE_TEST_SUITE_P(Burn, Cdbs, testing::ValuesIn(kCdbs),
                         [](const testing::TestParamInfo<TCdbCase>& info) { return std::string(info.param.Name); });

TEST_F(WriteImageTest, TheCdWriteParametersAreTheDrivesPageWithTrackAtOnceAndUnderRunProtection) {
  ASSERT_EQ(Burn(Image(300)), TBurnOutcome::Written);
  const auto page = Burner->WriteParameters();
  ASSERT_EQ(page.size(), 2u + 0x36);
  EXPECT_EQ(page[1], 0x36);  // the drive's own length, as MODE SENSE gave it
  EXPECT_EQ(page[2], 0x41);  // BUFE, track at once
  EXPECT_EQ(page[3], 0x04);  // data track, recorded uninterrupted
  EXPECT_EQ(page[4], 0x08);  // Mode 1
  EXPECT_EQ(page[14] << 8 | page[15], 150);
  EXPECT_EQ(std::vector<uint8_t>(page.begin() + 16, page.end()), std::vector<uint8_t>(page.size() - 16, 0));
  const auto writes = Sent(mmc::kWrite10);
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.front().Length, 16u * 2048);
}

TEST_F(WriteImageTest, ADvdRGetsDiscAtOnceParameters) {
  Burner->SetCurrentProfile(mmc::kProfileDvdMinusRSequential);
  ASSERT_EQ(Burn(Image(32)), TBurnOutcome::Written);
  const auto page = Burner->WriteParameters();
  EXPECT_EQ(page[2], 0x42);  // BUFE, disc at once
  EXPECT_EQ(page[3], 0x05);
  EXPECT_EQ(Burner->Reserved(), 32u);
}

TEST_F(WriteImageTest, AShortCdTrackIsPaddedToThreeHundredBlocks) {
  const std::string image = Image(20);
  ASSERT_EQ(Burn(image), TBurnOutcome::Written);
  auto expected = ReadWholeFile(image);
  expected.resize(300 * 2048, 0);
  EXPECT_EQ(ReadWholeFile(Burned), expected);
  bool said = false;
  for (const auto& m : View.Messages)
    said |= m.Id == SBurnPaddedToMinimum && m.Args == std::vector<std::string>{"20", "300"};
  EXPECT_TRUE(said);
}

TEST_F(WriteImageTest, ADoubleLayerImageLargerThanALayerGetsItsBreakInTheMiddleOnAnEccBlock) {
  Burner->SetCurrentProfile(mmc::kProfileDvdPlusRDl);
  Burner->SetCapacity(2000);  // 1,000 blocks a layer
  const std::string image = Image(1500);
  ASSERT_EQ(Burn(image), TBurnOutcome::Written);
  EXPECT_EQ(Burner->LayerBreak(), 752u);
  const auto sequence = Sequence();
  const auto at = std::find(sequence.begin(), sequence.end(), "AD 20");
  ASSERT_NE(at, sequence.end());
  EXPECT_EQ(*(at + 1), "BF 20");
  bool named = false;
  for (const auto& m : View.Messages) named |= m.Id == SBurnLayerBreak && m.Args == std::vector<std::string>{"752"};
  EXPECT_TRUE(named);
  EXPECT_EQ(ReadWholeFile(Burned), ReadWholeFile(image));
}

// A full-disc dump on a double-layer disc: the break its console disc
// format has (the burn is stopped after its first blocks, the break being
// set before them); a compact image of the same size is split in the middle.
struct TDumpBreak {
  const char* Name;
  int64_t Descriptor;  // the sector of the volume descriptor in the image
  TBurnOutcome Outcome;
  TTextId Said;
  std::vector<std::string> Args;
};

const TDumpBreak kDumpBreaks[] = {
    {"FirstFormat", 198176, TBurnOutcome::Stopped, SBurnLayerBreak, {"1913776"}},
    {"SecondFormat", 129856, TBurnOutcome::Stopped, SBurnLayerBreak, {"1913760"}},
    // Beyond the 2,086,912 blocks of a blank disc's first layer.
    {"ThirdFormat", 16672, TBurnOutcome::Refused, SBurnLayerBreakBeyondLayer, {"2133520", "2086912"}},
    {"CompactImage", 32, TBurnOutcome::Stopped, SBurnLayerBreak, {"1910448"}},
};

class DumpBreak : public WriteImageTest, public testing::WithParamInterface<TDumpBreak> {};

TEST_P(DumpBreak, IsTheDiscFormatsOwnOrTheMiddle) {
  const TDumpBreak& c = GetParam();
  Burner->SetCurrentProfile(mmc::kProfileDvdPlusRDl);
  TImageFile dump(Dir / "dump.iso");
  std::vector<uint8_t> vd(kSector, 0);
  const std::string magic = "MICROSOFT*XBOX*MEDIA";
  std::copy(magic.begin(), magic.end(), vd.begin());
  std::copy(magic.begin(), magic.end(), vd.begin() + 2028);
  dump.WriteSector(c.Descriptor, vd);
  dump.SetLength(int64_t(3820880) * kSector);  // a whole dump of the first format
  View.OnEvents = [&](int times) {
    if (times == 1) Stop.Request();
  };
  EXPECT_EQ(Burn(dump.Path), c.Outcome);
  bool said = false;
  for (const auto& m : View.Messages) said |= m.Id == c.Said && m.Args == c.Args;
  EXPECT_TRUE(said);
  if (c.Outcome == TBurnOutcome::Refused) {
    EXPECT_TRUE(Sent(mmc::kSendDiscStructure).empty());
    EXPECT_TRUE(Sent(mmc::kWrite10).empty());
  } else {
    EXPECT_EQ(Burner->LayerBreak(), uint32_t(std::stoul(c.Args[0])));
    EXPECT_TRUE(Burner->DiscComplete());
  }
}

INSTANTIATE_TEST_SUITE_P(Burn, DumpBreak, testing::ValuesIn(kDumpBreaks),
                         [](const testing::TestParamInfo<TDumpBreak>& info) { return std::string(info.param.Name); });

TEST_F(WriteImageTest, AnUnformattedDvdPlusRwIsFormattedFirstAndItsFormatEndedAfterward) {
  Burner->SetCurrentProfile(mmc::kProfileDvdPlusRw);
  Burner->SetUnformatted(true);
  const std::string image = Image(40);
  ASSERT_EQ(Burn(image), TBurnOutcome::Written);
  const auto sequence = Sequence();
  EXPECT_EQ(std::vector<std::string>(sequence.begin() + 7, sequence.begin() + 10),
            (std::vector<std::string>{"04", "00*", "1E 01"}));
  EXPECT_EQ(std::vector<std::string>(sequence.end() - 3, sequence.end()),
            (std::vector<std::string>{"5B 01 02", "00*", "1E 00"}));
  EXPECT_EQ(ReadWholeFile(Burned), ReadWholeFile(image));
}

TEST_F(WriteImageTest, AnImageOfExactlyTheFreeBlocksFitsAndOneBlockMoreIsRefused) {
  // 330: no whole number of ECC blocks, which a DVD-R reservation is not rounded to.
  for (uint16_t profile : {uint16_t(0x0009), uint16_t(0x0011), uint16_t(0x001B)}) {
    SCOPED_TRACE(profile);
    NewBurner("fit" + std::to_string(profile) + ".bin");
    Burner->SetCurrentProfile(profile);
    Burner->SetCapacity(330);
    EXPECT_EQ(Burn(Image(330)), TBurnOutcome::Written);
    NewBurner("over" + std::to_string(profile) + ".bin");
    Burner->SetCurrentProfile(profile);
    Burner->SetCapacity(330);
    View.Messages.clear();
    EXPECT_EQ(Burn(Image(331)), TBurnOutcome::Refused);
    ASSERT_FALSE(View.Messages.empty());
    EXPECT_EQ(View.Messages.back().Id, SBurnDiscTooSmall);
    EXPECT_TRUE(Sent(mmc::kWrite10).empty());
  }
}

TEST_F(WriteImageTest, ATestWriteGoesThroughTheBurnAndLeavesTheDiscBlank) {
  ASSERT_EQ(Burn(Image(300), "MAX", true), TBurnOutcome::Written);
  EXPECT_EQ(Burner->WriteParameters()[2] & 0x10, 0x10);
  EXPECT_EQ(Sent(mmc::kWrite10).size(), 300u / 16 + 1);
  EXPECT_FALSE(BurnedFileExists());
  EXPECT_FALSE(Burner->DiscComplete());
  EXPECT_EQ(View.Messages.back().Id, SBurnTestDone);
}

// Speeds are N x the medium's 1x; the drive's nearest at or below is used.
struct TSpeedCase {
  const char* Name;
  uint16_t Profile;
  const char* Item;
  TBurnOutcome Outcome;
  uint8_t Opcode;
  uint32_t Sent;                   // kB/s in the command
  std::vector<std::string> Shown;  // the speed message's arguments
};

const TSpeedCase kSpeeds[] = {
    {"CdMax", mmc::kProfileCdR, "MAX", TBurnOutcome::Written, mmc::kSetCdSpeed, 8467, {"48.0", "8467"}},
    {"CdTwelveIsEightOnThisDrive",
     mmc::kProfileCdR,
     "12x",
     TBurnOutcome::Written,
     mmc::kSetCdSpeed,
     1411,
     {"8.0", "1411"}},
    {"CdTwentyFour", mmc::kProfileCdR, "24x", TBurnOutcome::Written, mmc::kSetCdSpeed, 4234, {"24.0", "4234"}},
    {"DvdFour", mmc::kProfileDvdPlusR, "4x", TBurnOutcome::Written, mmc::kSetStreaming, 5540, {"4.0", "5540"}},
    {"DvdTwoPointFour",
     mmc::kProfileDvdPlusR,
     "2.4x",
     TBurnOutcome::Written,
     mmc::kSetStreaming,
     3324,
     {"2.4", "3324"}},
    {"CdBelowTheSlowest", mmc::kProfileCdR, "1x", TBurnOutcome::BadSpeed, 0, 0, {}},
};

class Speeds : public WriteImageTest, public testing::WithParamInterface<TSpeedCase> {};

TEST_P(Speeds, AreSentAsTheDrivesOwnAndNamed) {
  const TSpeedCase& c = GetParam();
  Burner->SetCurrentProfile(c.Profile);
  EXPECT_EQ(Burn(Image(320), c.Item), c.Outcome);
  if (c.Outcome == TBurnOutcome::BadSpeed) {
    EXPECT_EQ(View.Messages.back().Id, SBurnSpeedNotOffered);
    EXPECT_TRUE(Sent(mmc::kWrite10).empty());
    return;
  }
  const auto sent = Sent(c.Opcode);
  ASSERT_EQ(sent.size(), 1u);
  if (c.Opcode == mmc::kSetCdSpeed) {
    EXPECT_EQ(uint32_t(sent[0].Cdb[4] << 8 | sent[0].Cdb[5]), c.Sent);
  }
  EXPECT_EQ(Burner->WriteSpeed(), c.Sent);
  bool named = false;
  for (const auto& m : View.Messages) named |= m.Id == SBurnSpeedSet && m.Args == c.Shown;
  EXPECT_TRUE(named);
}

INSTANTIATE_TEST_SUITE_P(Burn, Speeds, testing::ValuesIn(kSpeeds),
                         [](const testing::TestParamInfo<TSpeedCase>& info) { return std::string(info.param.Name); });

// A DVD writer without SET STREAMING takes the DVD speed through SET CD SPEED.
TEST_F(WriteImageTest, ADvdSpeedFallsBackToSetCdSpeedWhenStreamingIsRefused) {
  Burner->SetCurrentProfile(mmc::kProfileDvdPlusR);
  Burner->FailNext(mmc::kSetStreaming, mmc::kSenseInvalidCommandOperationCode);
  const std::string image = Image(320);
  ASSERT_EQ(Burn(image, "4x"), TBurnOutcome::Written);
  ASSERT_EQ(Sent(mmc::kSetStreaming).size(), 1u);
  const auto set = Sent(mmc::kSetCdSpeed);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(uint32_t(set[0].Cdb[4] << 8 | set[0].Cdb[5]), 5540u);
  EXPECT_EQ(Burner->WriteSpeed(), 5540u);
  EXPECT_EQ(ReadWholeFile(Burned), ReadWholeFile(image));
}

// What a real drive answers on the way, and the burn goes through.
struct TRideOut {
  const char* Name;
  std::function<void(TSimulatedDrive&)> Arrange;
  uint8_t AlsoSent;  // a command the answer makes the procedure send; 0 none
};

const TRideOut kRideOuts[] = {
    {"BufferFull", [](TSimulatedDrive& d) { d.SetBufferFullEvery(3); }, 0x5C},
    {"CloseInProgress",
     [](TSimulatedDrive& d) { d.FailNext(mmc::kCloseTrackSession, mmc::kSenseOperationInProgress, 2); }, 0},
    {"MediumMayHaveChanged",
     [](TSimulatedDrive& d) { d.FailNext(mmc::kTestUnitReady, mmc::kSenseMediumMayHaveChanged, 2); }, 0},
    {"LongFlush", [](TSimulatedDrive& d) { d.SetFlushPolls(9); }, 0},
    // A disc still spinning up, longer than a few polls.
    {"DiscStillLoading",
     [](TSimulatedDrive& d) {
       d.FailNext(mmc::kTestUnitReady, {2, 0x04, 0x01}, 12);
     },
     0},
    {"PowerOnNotice",
     [](TSimulatedDrive& d) {
       d.FailNext(mmc::kTestUnitReady, {6, 0x29, 0x00});
     },
     0},
    {"NoConfiguration",
     [](TSimulatedDrive& d) { d.FailNext(mmc::kGetConfiguration, mmc::kSenseInvalidCommandOperationCode); }, 0},
    {"NoPerformance",
     [](TSimulatedDrive& d) { d.FailNext(mmc::kGetPerformance, mmc::kSenseInvalidCommandOperationCode); }, 0},
};

class RideOut : public WriteImageTest, public testing::WithParamInterface<TRideOut> {};

TEST_P(RideOut, AndTheDiscIsWrittenWhole) {
  const TRideOut& c = GetParam();
  c.Arrange(*Burner);
  const std::string image = Image(340);
  EXPECT_EQ(Burn(image), TBurnOutcome::Written);
  EXPECT_EQ(ReadWholeFile(Burned), ReadWholeFile(image));
  EXPECT_TRUE(Burner->DiscComplete());
  EXPECT_EQ(View.Messages.back().Id, SBurnDone);
  if (c.AlsoSent) {
    EXPECT_FALSE(Sent(c.AlsoSent).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Burn, RideOut, testing::ValuesIn(kRideOuts),
                         [](const testing::TestParamInfo<TRideOut>& info) { return std::string(info.param.Name); });

// Every full-buffer answer is waited out until READ BUFFER CAPACITY shows
// room for the chunk: one look finds none, the next finds room.
TEST_F(WriteImageTest, AFullBufferIsWaitedOutUntilTheDriveHasRoomForTheChunk) {
  Burner->SetBufferFullEvery(3);
  const std::string image = Image(340);
  ASSERT_EQ(Burn(image), TBurnOutcome::Written);
  const size_t chunks = (340 + 15) / 16;
  const size_t full = Sent(mmc::kWrite10).size() - chunks;
  ASSERT_GT(full, 0u);
  EXPECT_EQ(Sent(mmc::kReadBufferCapacity).size(), 2 * full);
  EXPECT_EQ(std::count(View.Pauses.begin(), View.Pauses.end(), Timing.BufferFullPauseMs), std::ptrdiff_t(2 * full));
  EXPECT_EQ(ReadWholeFile(Burned), ReadWholeFile(image));
}

TEST_F(WriteImageTest, AFailedWriteNamesItsBlockAndTheDiscsStateAndNeverSaysFinished) {
  const std::string image = Image(4100);
  Burner->FailAtLba(4096, mmc::kSenseWriteError);
  EXPECT_EQ(Burn(image), TBurnOutcome::Failed);
  ASSERT_EQ(View.Messages.size(), 3u);  // the speed, the failure, the disc's state
  EXPECT_EQ(View.Messages[1].Id, SBurnFailedAt);
  EXPECT_EQ(View.Messages[1].Args, (std::vector<std::string>{"4096", "4100"}));
  EXPECT_EQ(View.Messages[1].Text + View.Messages[1].Detail, "Error de escritura (3/0C/00)");
  EXPECT_EQ(View.Messages[2].Id, SBurnDiscLeftOpen);
  EXPECT_TRUE(Sent(mmc::kCloseTrackSession).empty());
  EXPECT_FALSE(Burner->DiscComplete());
  EXPECT_FALSE(Burner->Locked());
  ExpectUsableAgain();
}

// A drive that stays busy beyond the limit ends the burn, and the reason
// tells a full buffer and an operation in progress apart from "not ready".
struct TStaysBusy {
  const char* Name;
  uint8_t Opcode;
  TSimulatedDrive::TSense Sense;
  TTextId Expected;
  const char* Reason;
};

const TStaysBusy kStaysBusy[] = {
    {"BufferNeverEmpties", mmc::kWrite10, mmc::kSenseLongWriteInProgress, SBurnFailedAt,
     "The drive is still writing. (2/04/08)"},
    {"CloseNeverEnds", mmc::kCloseTrackSession, mmc::kSenseOperationInProgress, SBurnCloseFailed,
     "The drive is busy with an operation. (2/04/07)"},
};

class StaysBusy : public WriteImageTest, public testing::WithParamInterface<TStaysBusy> {};

TEST_P(StaysBusy, EndsTheBurnAfterTheLimitSayingWhy) {
  const TStaysBusy& c = GetParam();
  Burner->FailNext(c.Opcode, c.Sense, TSimulatedDrive::kAlways);
  int64_t now = 0;
  Timing.NowMs = [&] { return now += 1000; };
  EXPECT_EQ(Burn(Image(320)), TBurnOutcome::Failed);
  const TBurnMessage* said = nullptr;
  for (const auto& m : View.Messages)
    if (m.Id == c.Expected) said = &m;
  ASSERT_NE(said, nullptr);
  EXPECT_EQ(said->Text + said->Detail, c.Reason);
  for (const auto& m : View.Messages) EXPECT_NE(m.Id, SBurnDone);
  EXPECT_FALSE(Burner->DiscComplete());
  ExpectUsableAgain();
}

INSTANTIATE_TEST_SUITE_P(Burn, StaysBusy, testing::ValuesIn(kStaysBusy),
                         [](const testing::TestParamInfo<TStaysBusy>& info) { return std::string(info.param.Name); });

TEST_F(WriteImageTest, AWriteThatTimesOutIsSaidToHaveTimedOut) {
  Burner->SetTimeOut(0x2A, 1);
  EXPECT_EQ(Burn(Image(320)), TBurnOutcome::Failed);
  ASSERT_GE(View.Messages.size(), 2u);
  EXPECT_EQ(View.Messages[1].Id, SBurnFailedAt);
  EXPECT_EQ(View.Messages[1].Text, "The drive did not answer in time.");
}

// The tray is unlocked however the burn ends, also when the drive is still
// busy as the burn gives it up.
TEST_F(WriteImageTest, TheTrayIsUnlockedEvenWhenTheDriveIsStillBusyAtTheEnd) {
  View.OnEvents = [&](int times) {
    if (times == 1) Burner->FailNext(mmc::kPreventAllowMediumRemoval, mmc::kSenseOperationInProgress, 3);
  };
  EXPECT_EQ(Burn(Image(320)), TBurnOutcome::Written);
  EXPECT_EQ(Sent(mmc::kPreventAllowMediumRemoval).size(), 1u + 4u);
  EXPECT_FALSE(Burner->Locked());
}

// Some drives answer "no medium" while they take in the disc they have
// just closed: after the last close that ends the wait (as libburn takes
// it), but before the close it is a failure.
TEST_F(WriteImageTest, NoMediumAfterTheLastCloseEndsTheWaitButNotBefore) {
  for (const bool afterClose : {true, false}) {
    SCOPED_TRACE(afterClose);
    NewBurner(afterClose ? "after.bin" : "before.bin");
    View.Messages.clear();
    bool injected = false;
    View.OnPause = [&] {
      if (!injected && Sent(mmc::kCloseTrackSession).empty() != afterClose) {
        injected = true;
        Burner->FailNext(mmc::kTestUnitReady, mmc::kSenseMediumNotPresent);
      }
    };
    EXPECT_EQ(Burn(Image(320)), afterClose ? TBurnOutcome::Written : TBurnOutcome::Failed);
    EXPECT_TRUE(injected);
    ASSERT_FALSE(View.Messages.empty());
    EXPECT_EQ(View.Messages.back().Id, afterClose ? SBurnDone : SBurnFlushFailed);
    View.OnPause = nullptr;
  }
}

TEST_F(WriteImageTest, AFailedFlushSaysTheDiscWasLeftOpen) {
  Burner->FailNext(mmc::kSynchronizeCache, mmc::kSenseWriteError);
  EXPECT_EQ(Burn(Image(320)), TBurnOutcome::Failed);
  EXPECT_EQ(View.Messages.back().Id, SBurnFlushFailed);
  EXPECT_TRUE(Sent(mmc::kCloseTrackSession).empty());
  EXPECT_FALSE(Burner->DiscComplete());
}

TEST_F(WriteImageTest, AnImageThatShrinksFailsAtTheFirstMissingBlock) {
  const std::string image = Image(400);
  View.OnEvents = [&](int times) {
    if (times == 1) std::filesystem::resize_file(image, 20 * 2048);
  };
  EXPECT_EQ(Burn(image), TBurnOutcome::Failed);
  bool shrank = false;
  for (const auto& m : View.Messages) shrank |= m.Id == SBurnImageShrank && m.Args == std::vector<std::string>{image};
  EXPECT_TRUE(shrank);
  EXPECT_EQ(Burner->NextWritableAddress(), 16u);
  ExpectUsableAgain();
}

// A stop request between blocks: per medium, what the disc is left as.
struct TStopCase {
  const char* Name;
  uint16_t Profile;
  bool PadAnswer;
  TTextId State;
  bool DiscComplete;
};

const TStopCase kStops[] = {
    {"CdIsClosedReadable", mmc::kProfileCdR, false, SBurnClosedShort, true},
    {"DvdPlusRIsClosedReadable", mmc::kProfileDvdPlusR, false, SBurnClosedShort, true},
    {"DvdRPaddedWithZerosIsClosed", mmc::kProfileDvdMinusRSequential, true, SBurnClosedShort, true},
    {"DvdRNotPaddedIsLost", mmc::kProfileDvdMinusRSequential, false, SBurnDiscLost, false},
    {"DvdPlusRwHoldsThePartWritten", mmc::kProfileDvdPlusRw, false, SBurnDiscPartlyRewritten, true},
};

class StopRequest : public WriteImageTest, public testing::WithParamInterface<TStopCase> {};

TEST_P(StopRequest, EndsTheDataAtTheNextBlockAndSaysTheDiscsState) {
  const TStopCase& c = GetParam();
  Burner->SetCurrentProfile(c.Profile);
  const std::string image = Image(640);
  View.OnEvents = [&](int times) {
    if (times == 2) Stop.Request();
  };
  // The recording view answers the question as the terminal does (pad);
  // another says no.
  TBurnOutcome outcome;
  if (c.PadAnswer || c.Profile != 0x0011) {
    outcome = Burn(image);
  } else {
    class TRefusingView : public TBurnView {
     public:
      explicit TRefusingView(TRecordingView& inner) : Inner(inner) {}
      void SetSaveEnabled(bool e) override { Inner.SetSaveEnabled(e); }
      void ProgressStart(int64_t t) override { Inner.ProgressStart(t); }
      void ProgressStep(int64_t n) override { Inner.ProgressStep(n); }
      void ProgressReset() override { Inner.ProgressReset(); }
      void ClockStart() override { Inner.ClockStart(); }
      void ClockStop() override { Inner.ClockStop(); }
      void ClockReset() override { Inner.ClockReset(); }
      void Message(const TBurnMessage& m) override { Inner.Message(m); }
      void ProcessPendingEvents() override { Inner.ProcessPendingEvents(); }
      void Pause(int ms) override { Inner.Pause(ms); }
      bool PadReservation(const TBurnMessage& q) override {
        Inner.Message(q);
        return false;
      }
      TRecordingView& Inner;
    } refusing(View);
    outcome = WriteImage(*Cdrom, {image, kFirst, "MAX", false, &Stop}, refusing, Timing);
  }
  EXPECT_EQ(outcome, TBurnOutcome::Stopped);
  bool stopped = false;
  for (const auto& m : View.Messages)
    stopped |= m.Id == SBurnStopped && m.Args == std::vector<std::string>{"32", "640"};
  EXPECT_TRUE(stopped);
  EXPECT_EQ(View.Messages.back().Id, c.State);
  EXPECT_EQ(Burner->DiscComplete(), c.DiscComplete);
  EXPECT_FALSE(Burner->Locked());
  const auto burned = ReadWholeFile(Burned);
  const auto whole = ReadWholeFile(image);
  ASSERT_GE(burned.size(), 32u * 2048);
  EXPECT_TRUE(std::equal(burned.begin(), burned.begin() + 32 * 2048, whole.begin()));
  ExpectUsableAgain();
}

INSTANTIATE_TEST_SUITE_P(Burn, StopRequest, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<TStopCase>& info) { return std::string(info.param.Name); });

// On a DVD-R the terminal answers the pad question yes; a second stop while
// the zeros are written abandons the disc, and says so.
TEST_F(WriteImageTest, ASecondStopWhileAReservationIsPaddedLosesTheDisc) {
  Burner->SetCurrentProfile(mmc::kProfileDvdMinusRSequential);
  View.OnEvents = [&](int times) {
    if (times == 2 || times == 5) Stop.Request();
  };
  EXPECT_EQ(Burn(Image(640)), TBurnOutcome::Stopped);
  ASSERT_FALSE(View.Messages.empty());
  EXPECT_EQ(View.Messages.back().Id, SBurnDiscLost);
  EXPECT_FALSE(Burner->DiscComplete());
  EXPECT_EQ(Burner->NextWritableAddress(), 5u * 16);
  EXPECT_FALSE(Burner->Locked());
  ExpectUsableAgain();
}

TEST_F(WriteImageTest, AStopBeforeTheFirstBlockLeavesEveryDiscAsItWas) {
  for (uint16_t profile : {uint16_t(0x0009), uint16_t(0x0011), uint16_t(0x001B), uint16_t(0x001A)}) {
    SCOPED_TRACE(profile);
    NewBurner("stopped" + std::to_string(profile) + ".bin");
    Burner->SetCurrentProfile(profile);
    View.Messages.clear();
    Stop.Request();
    EXPECT_EQ(Burn(Image(320)), TBurnOutcome::Stopped);
    Stop.Reset();
    ASSERT_FALSE(View.Messages.empty());
    EXPECT_EQ(View.Messages.back().Id, SBurnStoppedBeforeWriting);
    for (uint8_t opcode : {0x2A, 0x53, 0x5B, 0x35, 0x55}) EXPECT_TRUE(Sent(opcode).empty()) << int(opcode);
    EXPECT_FALSE(BurnedFileExists());
    EXPECT_FALSE(Burner->Locked());
    EXPECT_FALSE(Burner->Claimed());
    ExpectUsableAgain();
  }
}

// Each is refused before a block is written, with the reason.
struct TRefusal {
  const char* Name;
  int64_t Blocks;
  std::function<void(TSimulatedDrive&)> Arrange;
  TTextId Expected;
  bool TestWrite = false;
};

const TRefusal kRefusals[] = {
    {"LengthNotWholeSectors", -2049, nullptr, SImageSizeNotSectors},
    {"EmptyImage", 0, nullptr, SBurnEmptyImage},
    {"NoDisc", 320, [](TSimulatedDrive& d) { d.SetNoMedium(true); }, SBurnNoDisc},
    {"ClosedDisc", 320,
     [](TSimulatedDrive& d) {
       NoData(d, CloseCdb(2));
       for (int i = 0; i < 10; ++i) NoData(d, TestUnitReadyCdb());
     },
     SBurnNotBlank},
    {"LargerThanTheBlankDisc", 330, [](TSimulatedDrive& d) { d.SetCapacity(320); }, SBurnDiscTooSmall},
    // Without the track's free blocks, the disc's last lead-out says it.
    {"LargerThanTheLeadOutAllows", 330,
     [](TSimulatedDrive& d) {
       d.SetCapacity(320);
       d.FailNext(mmc::kReadTrackInformation, mmc::kSenseInvalidFieldInCdb);
     },
     SBurnDiscTooSmall},
    {"BdR", 320, [](TSimulatedDrive& d) { d.SetCurrentProfile(mmc::kProfileBdRSequential); }, SBurnNotCd},
    {"DvdRom", 320, [](TSimulatedDrive& d) { d.SetCurrentProfile(mmc::kProfileDvdRom); }, SBurnNotCd},
    {"DiscNeverLoads", 320,
     [](TSimulatedDrive& d) {
       d.FailNext(mmc::kTestUnitReady, {2, 0x04, 0x01}, TSimulatedDrive::kAlways);
     },
     SBurnDriveNotReady},
    {"HeldByAnotherProgram", 320, [](TSimulatedDrive& d) { d.SetHeldByOther(true); }, SBurnInUse},
    {"TestWriteOnDvdPlusR", 320, [](TSimulatedDrive& d) { d.SetCurrentProfile(mmc::kProfileDvdPlusR); },
     SBurnNoTestWrite, true},
    {"ParametersRefused", 320,
     [](TSimulatedDrive& d) { d.FailNext(mmc::kModeSelect10, mmc::kSenseInvalidFieldInParameterList); }, TTextId(0)},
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
  const uint32_t written = Burner->NextWritableAddress();
  int64_t now = 0;
  Timing.NowMs = [&] { return now += 1000; };  // a second a look
  EXPECT_EQ(Burn(image, "MAX", c.TestWrite), TBurnOutcome::Refused);
  ASSERT_FALSE(View.Messages.empty());
  EXPECT_EQ(View.Messages.back().Id, c.Expected);
  EXPECT_TRUE(Sent(mmc::kWrite10).empty() || written) << "a block was written";
  EXPECT_EQ(Burner->NextWritableAddress(), written);
  EXPECT_FALSE(Burner->Locked());
  EXPECT_FALSE(Burner->Claimed());
  EXPECT_TRUE(View.SaveEnabled);
  EXPECT_FALSE(View.ClockRunning);
}

INSTANTIATE_TEST_SUITE_P(Burn, Refusals, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<TRefusal>& info) { return std::string(info.param.Name); });

TEST_F(WriteImageTest, ASecondProgramOnTheSameDriveIsKeptOutWhileTheFirstHoldsIt) {
  auto other = std::make_unique<TSimulatedDrive>(TSimulatedDriveKind::Burner, Burned);
  TSimulatedDrive* second = other.get();
  std::vector<std::unique_ptr<TScsiTransport>> drives;
  drives.push_back(std::move(other));
  TCDROM otherCdrom(std::move(drives));
  ASSERT_EQ(otherCdrom.ClaimDevice(kFirst), "");
  EXPECT_EQ(Burn(Image(320)), TBurnOutcome::Refused);
  EXPECT_EQ(View.Messages.back().Id, SBurnInUse);
  EXPECT_TRUE(Sent(mmc::kWrite10).empty());
  otherCdrom.ReleaseDevice(kFirst);
  EXPECT_FALSE(second->Claimed());
  View.Messages.clear();
  EXPECT_EQ(Burn(Image(320)), TBurnOutcome::Written);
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

// The wait after the close: busy answers are waited out, anything else ends it.
TEST_F(WriteImageTest, TheCloseIsWaitedForAndADriveThatStaysBusyEndsWithTheLimit) {
  Burner->SetNotReadyPolls(1000000);
  int64_t now = 0;
  Timing.NowMs = [&] { return now += 60000; };
  EXPECT_EQ(Burn(Image(320)), TBurnOutcome::Failed);
  bool limit = false;
  for (const auto& m : View.Messages) limit |= m.Id == SBurnNotReady && m.Args == std::vector<std::string>{"30"};
  EXPECT_TRUE(limit);
  EXPECT_EQ(View.Messages.back().Id, SBurnCloseFailed);
  ExpectUsableAgain();
}

TEST_F(WriteImageTest, TheSpeedListIsWhatTheDriveOffersForTheDiscInIt) {
  EXPECT_EQ(DriveSpeedItems(*Cdrom, kFirst),
            (std::vector<std::string>{"MAX", "48x", "40x", "32x", "24x", "16x", "8x", "4x"}));
  Burner->SetCurrentProfile(mmc::kProfileDvdPlusR);
  EXPECT_EQ(DriveSpeedItems(*Cdrom, kFirst), (std::vector<std::string>{"MAX", "16x", "12x", "8x", "4x", "2.4x"}));
  // From the capabilities page when GET PERFORMANCE is refused.
  Burner->FailNext(mmc::kGetPerformance, mmc::kSenseInvalidCommandOperationCode);
  EXPECT_EQ(DriveSpeedItems(*Cdrom, kFirst), (std::vector<std::string>{"MAX", "16x", "12x", "8x", "4x", "2.4x"}));
  Burner->SetNoMedium(true);
  Burner->FailNext(mmc::kGetPerformance, mmc::kSenseMediumNotPresent);
  Burner->FailNext(mmc::kModeSense10, mmc::kSenseMediumNotPresent);
  EXPECT_TRUE(DriveSpeedItems(*Cdrom, kFirst).empty());
}

TEST(BurnSpeed, ItemsAreTenthsOfTheMediumsOneX) {
  EXPECT_EQ(BurnSpeedTenths("MAX"), 0);
  EXPECT_EQ(BurnSpeedTenths("12x"), 120);
  EXPECT_EQ(BurnSpeedTenths("4X"), 40);
  EXPECT_EQ(BurnSpeedTenths("2.4x"), 24);
  for (const char* bad : {"x", "0x", "fast", "2.x", "2.45x", "-1x"}) EXPECT_EQ(BurnSpeedTenths(bad), -1) << bad;
  EXPECT_EQ(OneXTenths(0x0009), 1764);
  EXPECT_EQ(OneXTenths(0x001B), 13850);
}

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

  Burner->FailAtLba(35, mmc::kSenseUnrecoveredReadError);
  View.Messages.clear();
  EXPECT_FALSE(VerifyImage(*Cdrom, {image, kFirst}, View));
  ASSERT_EQ(View.Messages.size(), 1u);
  EXPECT_EQ(View.Messages[0].Id, SVerifyUnreadable);
  EXPECT_EQ(View.Messages[0].Args, std::vector<std::string>{"32"});
}

// A split or compressed image goes onto the disc as the plain image it
// holds, never as the bytes of its files, and is verified against it.
struct TFormBurnCase {
  const char* Name;
  // Writes the form of `plain` beside `stem`; returns the name burned.
  std::function<std::string(const std::vector<uint8_t>& plain, const std::string& stem)> Write;
  int Files;
};

// 320 sectors, each some patterned bytes and a run the encoders compress.
std::vector<uint8_t> FormPlainImage() {
  std::vector<uint8_t> plain = Pattern(320 * 2048, 9);
  for (size_t block = 0; block < 320; ++block)
    std::fill(plain.begin() + std::ptrdiff_t(block * 2048 + 700), plain.begin() + std::ptrdiff_t((block + 1) * 2048),
              uint8_t(block));
  return plain;
}

const TFormBurnCase kFormBurns[] = {
    {"SplitNamedByItsSecondPart",
     [](const auto& plain, const std::string& stem) {
       const auto cut = std::ptrdiff_t(100 * 2048);
       WriteBytes(stem + ".1.iso", std::vector<uint8_t>(plain.begin(), plain.begin() + cut));
       WriteBytes(stem + ".2.iso", std::vector<uint8_t>(plain.begin() + cut, plain.end()));
       return stem + ".2.iso";
     },
     2},
    {"CsoInTwoParts",
     [](const auto& plain, const std::string& stem) {
       const auto parts = EncodeCso(plain, 150000);
       EXPECT_EQ(parts.size(), 2u);
       WriteBytes(stem + ".1.cso", parts[0]);
       WriteBytes(stem + ".2.cso", parts[1]);
       return stem + ".1.cso";
     },
     2},
    {"CciInThreeParts",
     [](const auto& plain, const std::string& stem) {
       const auto parts = EncodeCci(plain, 110);
       EXPECT_EQ(parts.size(), 3u);
       for (size_t i = 0; i < parts.size(); ++i) WriteBytes(stem + "." + std::to_string(i + 1) + ".cci", parts[i]);
       return stem + ".1.cci";
     },
     3},
};

class FormBurns : public WriteImageTest, public testing::WithParamInterface<TFormBurnCase> {};

TEST_P(FormBurns, TheDiscHoldsThePlainImageAndVerifiesAgainstIt) {
  const auto plain = FormPlainImage();
  const std::string name = GetParam().Write(plain, Dir / "Game");
  ASSERT_NE(DetectImageForm(name), TImageForm::Plain);
  ASSERT_EQ(Burn(name), TBurnOutcome::Written);
  EXPECT_EQ(ReadWholeFile(Burned), plain);
  TBurnMessage said;
  said.Id = SBurnFromForm;
  said.Args = {name, std::to_string(GetParam().Files), "320"};
  said.Icon = TDriveMessageIcon::Information;
  EXPECT_NE(std::find(View.Messages.begin(), View.Messages.end(), said), View.Messages.end())
      << "what is written is said";
  EXPECT_TRUE(Burner->DiscComplete());
  View.Messages.clear();
  EXPECT_TRUE(VerifyImage(*Cdrom, {name, kFirst}, View));
  EXPECT_EQ(View.Shown(), std::vector<std::string>{Id(SVerifyEqual)});
  EXPECT_EQ(View.Maximum, 320);
}

INSTANTIATE_TEST_SUITE_P(Burn, FormBurns, testing::ValuesIn(kFormBurns),
                         [](const testing::TestParamInfo<TFormBurnCase>& info) {
                           return std::string(info.param.Name);
                         });

// A block that does not decode ends the burn there, naming the image and
// the block: the disc holds what came before it.
TEST_F(WriteImageTest, ADamagedCompressedBlockEndsTheBurnNamingTheImage) {
  const auto plain = FormPlainImage();
  const std::string name = Dir / "Game.cso";
  WriteBytes(name, EncodeCso(plain, 0xFFBF6000, {200, 7})[0]);
  ASSERT_EQ(Burn(name), TBurnOutcome::Failed);
  auto unreadable = std::find_if(View.Messages.begin(), View.Messages.end(),
                                 [](const TBurnMessage& m) { return m.Id == SFormBlockDamaged; });
  ASSERT_NE(unreadable, View.Messages.end());
  EXPECT_EQ(unreadable->Args, std::vector<std::string>{"200"});
  EXPECT_EQ(unreadable->Detail, name + ":");
  ASSERT_NE(unreadable + 1, View.Messages.end());
  EXPECT_EQ(unreadable[1].Id, SBurnFailedAt);
  EXPECT_EQ(unreadable[1].Args, (std::vector<std::string>{"192", "320"}));
  EXPECT_FALSE(Burner->DiscComplete());
  const auto burned = ReadWholeFile(Burned);
  ASSERT_EQ(burned.size(), 192u * 2048);
  EXPECT_TRUE(std::equal(burned.begin(), burned.end(), plain.begin()));
  ExpectUsableAgain();
}

// A set with a part missing is refused before the drive is asked anything
// about a burn, naming the part.
TEST_F(WriteImageTest, ASplitImageWithAPartMissingIsRefusedBeforeWriting) {
  const auto plain = FormPlainImage();
  const auto cut = std::ptrdiff_t(100 * 2048);
  WriteBytes(Dir / "Game.1.iso", std::vector<uint8_t>(plain.begin(), plain.begin() + cut));
  WriteBytes(Dir / "Game.3.iso", std::vector<uint8_t>(plain.begin() + cut, plain.end()));
  try {
    Burn(Dir / "Game.1.iso");
    ADD_FAILURE() << "burned";
  } catch (const EHostFileError& e) {
    EXPECT_NE(e.Describe().find(std::string(Dir / "Game.2.iso")), std::string::npos) << e.Describe();
  }
  for (uint8_t opcode : Burner->Opcodes()) EXPECT_TRUE(opcode != 0x51 && opcode != 0x2A) << int(opcode);
  EXPECT_FALSE(BurnedFileExists());
}

}  // namespace
}  // namespace zarn

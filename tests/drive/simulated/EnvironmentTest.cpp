// The simulated drives ZARN_SIMULATED_DRIVES names.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Commands.h"
#include "support/Fixtures.h"

namespace zarn {
namespace {

using namespace zarn::test;

class EnvironmentTest : public ::testing::Test {
 protected:
  EnvironmentTest() {
    TImageFile a(Dir / "a.iso"), b(Dir / "b.iso");
    a.WriteAt(0, Pattern(2048, 1));
    b.WriteAt(0, Pattern(2048, 2));
    ImageA = a.Path;
    ImageB = b.Path;
  }
  static const TSimulatedDrive& Drive(const TSimulatedDriveList& list, size_t i) {
    return dynamic_cast<const TSimulatedDrive&>(*list.Drives.at(i));
  }
  static TDeviceAddress AddressOf(const TSimulatedDriveList& list, size_t i) {
    return list.Drives.at(i)->Devices().at(0).Address;
  }

  TTempDir Dir;
  std::string ImageA, ImageB;
};

TEST_F(EnvironmentTest, DrivesTakeTargetsInTheOrderListed) {
  const std::string burned = Dir / "burned.iso";
  const auto list = ParseSimulatedDrives("rom:" + ImageA + ";burner:" + burned + ";rom:" + ImageB);
  EXPECT_TRUE(list.Problems.empty());
  ASSERT_EQ(list.Drives.size(), 3u);
  const struct {
    TSimulatedDriveKind Kind;
    std::string Path;
    std::string DevicePath;
  } expected[] = {
      {TSimulatedDriveKind::Rom, ImageA, "simulated rom: " + ImageA},
      {TSimulatedDriveKind::Burner, burned, "simulated burner: " + burned},
      {TSimulatedDriveKind::Rom, ImageB, "simulated rom: " + ImageB},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Drive(list, i).Kind(), expected[i].Kind);
    EXPECT_EQ(Drive(list, i).FilePath(), expected[i].Path);
    ASSERT_EQ(list.Drives[i]->Devices().size(), 1u);
    EXPECT_EQ(list.Drives[i]->Devices()[0].Path, expected[i].DevicePath);
    EXPECT_EQ(list.Drives[i]->Devices()[0].DeviceType, 5);
    EXPECT_EQ(AddressOf(list, i), (TDeviceAddress{7, uint8_t(i), 0}));
  }
  // Each drive answers at its own address with its own disc.
  const TAnswer read = Send(*list.Drives[2], Read12Cdb(0, 1), TDataDirection::In, 2048, {}, {7, 2, 0});
  EXPECT_EQ(read.Data, Pattern(2048, 2));
}

TEST_F(EnvironmentTest, EntriesThatCannotBeUsedAreReportedAndTakeNoTarget) {
  const struct {
    std::string Entry;
    std::string Reason;  // a part of the report
  } cases[] = {
      {"cdrom:" + ImageA, "expected rom:IMAGE or burner:FILE"},
      {"ROM:" + ImageA, "expected rom:IMAGE or burner:FILE"},
      {ImageA, "expected rom:IMAGE or burner:FILE"},
      {"rom:", "no path"},
      {"burner:", "no path"},
      {"rom:" + (Dir / "missing.iso"), "No such file or directory"},
      {"rom:" + Dir.Path.string(), "Is a directory"},
      {"burner:" + (Dir / "missing/out.iso"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Entry);
    const auto list = ParseSimulatedDrives(c.Entry + ";rom:" + ImageB);
    ASSERT_EQ(list.Problems.size(), 1u);
    EXPECT_NE(list.Problems[0].find("ZARN_SIMULATED_DRIVES"), std::string::npos) << list.Problems[0];
    EXPECT_NE(list.Problems[0].find("\"" + c.Entry + "\""), std::string::npos) << list.Problems[0];
    EXPECT_NE(list.Problems[0].find(c.Reason), std::string::npos) << list.Problems[0];
    ASSERT_EQ(list.Drives.size(), 1u);
    EXPECT_EQ(Drive(list, 0).FilePath(), ImageB);
    EXPECT_EQ(AddressOf(list, 0), (TDeviceAddress{7, 0, 0}));
  }
}

TEST_F(EnvironmentTest, EmptyEntriesAreSkippedQuietly) {
  for (const std::string& value : std::vector<std::string>{"", ";", ";;rom:" + ImageA + ";", "rom:" + ImageA + ";;;"}) {
    SCOPED_TRACE(value);
    const auto list = ParseSimulatedDrives(value);
    EXPECT_TRUE(list.Problems.empty());
    EXPECT_EQ(list.Drives.size(), value.find("rom:") == std::string::npos ? 0u : 1u);
  }
}

TEST_F(EnvironmentTest, AColonInThePathBelongsToThePath) {
  TImageFile odd(Dir / "disc:one.iso");
  const auto list = ParseSimulatedDrives("rom:" + odd.Path);
  ASSERT_EQ(list.Drives.size(), 1u);
  EXPECT_EQ(Drive(list, 0).FilePath(), odd.Path);
}

TEST_F(EnvironmentTest, OnlyEightDrivesFitTheAdapter) {
  std::string value;
  for (int i = 0; i < 9; ++i) value += "rom:" + ImageA + ";";
  const auto list = ParseSimulatedDrives(value);
  EXPECT_EQ(list.Drives.size(), 8u);
  EXPECT_EQ(AddressOf(list, 7), (TDeviceAddress{7, 7, 0}));
  ASSERT_EQ(list.Problems.size(), 1u);
  EXPECT_NE(list.Problems[0].find("8 simulated drives"), std::string::npos) << list.Problems[0];
}

TEST_F(EnvironmentTest, ACommaInThePathBelongsToThePath) {
  TImageFile odd(Dir / "disc,one.iso");
  odd.WriteAt(0, Pattern(2048, 3));
  const auto list = ParseSimulatedDrives("rom:" + odd.Path + ";rom:" + ImageA);
  EXPECT_TRUE(list.Problems.empty());
  ASSERT_EQ(list.Drives.size(), 2u);
  EXPECT_EQ(Drive(list, 0).FilePath(), odd.Path);
}

// Each option before the path sets one of the drive's faults; what the
// drive then answers shows it took.
TEST_F(EnvironmentTest, OptionsBeforeThePathInjectFaults) {
  TImageFile disc(Dir / "eight.iso");
  disc.WriteAt(0, Pattern(8 * 2048, 4));
  const std::string burned = Dir / "burned.iso";
  const struct {
    const char* Name;
    std::string Entry;
    std::function<void(TSimulatedDrive&)> Check;
  } cases[] = {
      {"FailTwice", "rom,fail=A8/3/11/00*2:" + disc.Path,
       [](TSimulatedDrive& d) {
         EXPECT_EQ(In(d, Read12Cdb(0, 1), 2048).Outcome(), mmc::kSenseUnrecoveredReadError);
         EXPECT_EQ(In(d, Read10Cdb(0, 1), 2048).Outcome(), kGood);  // another opcode
         EXPECT_EQ(In(d, Read12Cdb(0, 1), 2048).Outcome(), mmc::kSenseUnrecoveredReadError);
         EXPECT_EQ(In(d, Read12Cdb(0, 1), 2048).Outcome(), kGood);
       }},
      {"FailAtAnLbaAlways", "rom,fail-lba=5/3/11/05*always:" + disc.Path,
       [](TSimulatedDrive& d) {
         for (int i = 0; i < 3; ++i) EXPECT_EQ(In(d, Read12Cdb(4, 2), 4096).Outcome(), (TSense{3, 0x11, 5}));
         EXPECT_EQ(In(d, Read12Cdb(0, 5), 5 * 2048).Outcome(), kGood);
       }},
      {"TimeOut", "rom,timeout=a8:" + disc.Path,
       [](TSimulatedDrive& d) {
         EXPECT_TRUE(In(d, Read12Cdb(0, 1), 2048).Result.TimedOut);
         EXPECT_EQ(In(d, Read12Cdb(0, 1), 2048).Outcome(), kGood);
       }},
      {"RefuseByName", "rom,refuse=BB/EPERM*always:" + disc.Path,
       [](TSimulatedDrive& d) {
         for (int i = 0; i < 2; ++i) {
           const TAnswer a = NoData(d, SetCdSpeedCdb(0xFFFF, 0xFFFF));
           EXPECT_EQ(a.Outcome(), kUndelivered);
           EXPECT_EQ(a.Result.Errno, EPERM);
         }
       }},
      {"RefuseByNumber", "rom,refuse=A8/12:" + disc.Path,
       [](TSimulatedDrive& d) { EXPECT_EQ(In(d, Read12Cdb(0, 1), 2048).Result.Errno, ENOMEM); }},
      {"ShortRead", "rom,short-lba=2/100:" + disc.Path,
       [](TSimulatedDrive& d) {
         const TAnswer a = In(d, Read12Cdb(0, 4), 4 * 2048);
         EXPECT_EQ(a.Outcome(), kGood);
         EXPECT_EQ(a.Result.Residual, 100u);
         EXPECT_EQ(In(d, Read12Cdb(0, 4), 4 * 2048).Result.Residual, 0u);
       }},
      {"ShortReadOfASectorByDefault", "rom,short-lba=0:" + disc.Path,
       [](TSimulatedDrive& d) { EXPECT_EQ(In(d, Read12Cdb(0, 2), 4096).Result.Residual, 2048u); }},
      {"NoAutoSense", "rom,no-auto-sense,fail=00/2/3A/00:" + disc.Path,
       [](TSimulatedDrive& d) {
         const TAnswer a = NoData(d, TestUnitReadyCdb());
         EXPECT_EQ(a.Result.TargetStatus, 2);
         EXPECT_EQ(a.Result.SenseLength, 0);
         EXPECT_EQ(In(d, RequestSenseCdb(), 255).Data[12], 0x3A);
       }},
      {"Atapi", "rom,atapi:" + disc.Path,
       [](TSimulatedDrive& d) {
         EXPECT_EQ(In(d, Read12Cdb(0, 64), 64 * 2048).Outcome(), mmc::kSenseLbaOutOfRange);
         EXPECT_EQ(In(d, Read12Cdb(0, 65), 65 * 2048).Result.Errno, EIO);
       }},
      {"NoMedium", "rom,no-medium:" + disc.Path,
       [](TSimulatedDrive& d) { EXPECT_EQ(NoData(d, TestUnitReadyCdb()).Outcome(), mmc::kSenseMediumNotPresent); }},
      {"AbortFails", "rom,abort-fails:" + disc.Path, [](TSimulatedDrive& d) { EXPECT_FALSE(d.Abort(kFirst)); }},
      {"Capacity", "burner,capacity=100:" + burned,
       [](TSimulatedDrive& d) { EXPECT_EQ(In(d, TrackInformationCdb(1, 1), 36).Be32(16), 100u); }},
      {"Profile", "burner,profile=001B:" + burned,
       [](TSimulatedDrive& d) { EXPECT_EQ(In(d, GetConfigurationCdb(0, 0, 64), 64).Be16(6), 0x001Bu); }},
      {"NotReadyPolls", "burner,not-ready-polls=1:" + burned,
       [](TSimulatedDrive& d) {
         ASSERT_EQ(NoData(d, CloseCdb(2)).Outcome(), kGood);
         EXPECT_EQ(NoData(d, TestUnitReadyCdb()).Outcome(), mmc::kSenseOperationInProgress);
         EXPECT_EQ(NoData(d, TestUnitReadyCdb()).Outcome(), mmc::kSenseMediumMayHaveChanged);
         EXPECT_EQ(NoData(d, TestUnitReadyCdb()).Outcome(), kGood);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto list = ParseSimulatedDrives(c.Entry);
    EXPECT_TRUE(list.Problems.empty()) << list.Problems.front();
    ASSERT_EQ(list.Drives.size(), 1u);
    c.Check(dynamic_cast<TSimulatedDrive&>(*list.Drives[0]));
  }
}

TEST_F(EnvironmentTest, AnEntryWithAnOptionThatCannotBeUsedIsLeftOut) {
  const struct {
    std::string Options;
    std::string Reason;  // a part of the report
  } cases[] = {
      {",bogus", "unknown option \"bogus\""},
      {",fail=A8", "fail=OPCODE/KEY/ASC/ASCQ"},
      {",fail=A8/3/11", "fail=OPCODE/KEY/ASC/ASCQ"},
      {",fail=A8/13/11/00", "fail=OPCODE/KEY/ASC/ASCQ"},  // a key has four bits
      {",fail=A8/3/11/00*x", "*N or *always"},
      {",fail-lba=-1/3/11/00", "fail-lba=LBA/KEY/ASC/ASCQ"},
      {",timeout=100", "timeout=OPCODE"},
      {",refuse=BB/ENOTANERROR", "refuse=OPCODE/ERRNO"},
      {",refuse=BB", "refuse=OPCODE/ERRNO"},
      {",short-lba=x", "short-lba=LBA[/BYTES]"},
      {",atapi=1", "expected atapi"},
      {",capacity=", "capacity=BLOCKS"},
      {",profile=DVD", "profile=HEX"},
      {",", "unknown option \"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options);
    const std::string entry = "rom" + c.Options + ":" + ImageA;
    const auto list = ParseSimulatedDrives(entry + ";rom:" + ImageB);
    ASSERT_EQ(list.Problems.size(), 1u);
    EXPECT_NE(list.Problems[0].find("\"" + entry + "\""), std::string::npos) << list.Problems[0];
    EXPECT_NE(list.Problems[0].find(c.Reason), std::string::npos) << list.Problems[0];
    ASSERT_EQ(list.Drives.size(), 1u);
    EXPECT_EQ(AddressOf(list, 0), (TDeviceAddress{7, 0, 0}));
  }
}

// Restores the variable as it was.
class TEnvironmentValue {
 public:
  explicit TEnvironmentValue(const char* value) {
    if (const char* old = getenv(kName)) Old = old;
    if (value)
      setenv(kName, value, 1);
    else
      unsetenv(kName);
  }
  ~TEnvironmentValue() {
    if (Old)
      setenv(kName, Old->c_str(), 1);
    else
      unsetenv(kName);
  }
  static constexpr const char* kName = "ZARN_SIMULATED_DRIVES";
  std::optional<std::string> Old;
};

TEST_F(EnvironmentTest, TheVariableNamesTheDrives) {
  {
    TEnvironmentValue unset(nullptr);
    EXPECT_TRUE(SimulatedDrivesFromEnvironment().empty());
  }
  TEnvironmentValue set(("rom:" + ImageA + ";nonsense;burner:" + (Dir / "out.iso")).c_str());
  std::vector<std::string> problems;
  const auto drives = SimulatedDrivesFromEnvironment(problems);
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[1]->Devices()[0].Address, (TDeviceAddress{7, 1, 0}));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("\"nonsense\""), std::string::npos);
}

}  // namespace
}  // namespace zarn

// Finding optical drives in sysfs and numbering them adapter/target/LUN,
// over a sysfs tree laid out in a temporary folder as the kernel lays it out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "drive/Mmc.h"
#include "drive/SgioTransport.h"
#include "drive/Win32ASPI.h"
#include "support/Fixtures.h"

namespace zarn {
namespace {

namespace fs = std::filesystem;

// A sysfs tree (Root/sys) and a device folder (Root/dev).
class TFakeSysfs {
 public:
  std::string Sys() const { return Dir / "sys"; }
  std::string Dev() const { return Dir / "dev"; }

  // A SCSI device "H:C:T:L" with an sr block node and/or an sg node.
  void AddDevice(const std::string& hctl, int type, const std::string& block, const std::string& generic, int maxKb = 0,
                 int maxSegments = 0) {
    int h = 0, c = 0, t = 0, l = 0;
    ASSERT_EQ(std::sscanf(hctl.c_str(), "%d:%d:%d:%d", &h, &c, &t, &l), 4);
    const std::string host = "host" + std::to_string(h);
    const fs::path device = fs::path("devices/pci0000:00") / host /
                            ("target" + std::to_string(h) + ":" + std::to_string(c) + ":" + std::to_string(t)) / hctl;
    const fs::path sys = Sys();
    fs::create_directories(sys / device);
    Write(sys / device / "type", std::to_string(type) + "\n");
    fs::create_directories(sys / "class/scsi_host" / host);
    Write(sys / "class/scsi_host" / host / "proc_name", ProcName + "\n");
    if (!block.empty()) {
      fs::create_directories(sys / device / "block" / block / "queue");
      fs::create_directory_symlink("../../../" + hctl, sys / device / "block" / block / "device");
      if (maxKb) Write(sys / device / "block" / block / "queue/max_hw_sectors_kb", std::to_string(maxKb) + "\n");
      if (maxSegments) Write(sys / device / "block" / block / "queue/max_segments", std::to_string(maxSegments) + "\n");
      fs::create_directories(sys / "class/block");
      fs::create_directory_symlink(fs::path("../..") / device / "block" / block, sys / "class/block" / block);
    }
    if (!generic.empty()) {
      fs::create_directories(sys / device / "scsi_generic" / generic);
      fs::create_directory_symlink("../../../" + hctl, sys / device / "scsi_generic" / generic / "device");
      fs::create_directories(sys / "class/scsi_generic");
      fs::create_directory_symlink(fs::path("../..") / device / "scsi_generic" / generic,
                                   sys / "class/scsi_generic" / generic);
    }
  }
  // A node the transport can open (a plain file stands in for the device).
  void AddNode(const std::string& name) {
    fs::create_directories(Dev());
    Write(fs::path(Dev()) / name, "");
  }

  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

  test::TTempDir Dir;
  std::string ProcName = "ata_piix";
};

std::string Address(const TDeviceAddress& a) {
  return std::to_string(a.Ha) + ":" + std::to_string(a.Target) + ":" + std::to_string(a.Lun);
}

// "ADDRESS TYPE NODE" per drive, in the order given.
std::vector<std::string> Listing(const std::vector<TKernelDrive>& drives, const std::string& devRoot) {
  std::vector<std::string> out;
  for (const TKernelDrive& d : drives) {
    std::string node = d.Node;
    if (node.rfind(devRoot, 0) == 0) node = node.substr(devRoot.size() + 1);
    out.push_back(Address(d.Address) + " " + std::to_string(d.Type) + " " + node);
  }
  return out;
}

using Lines = std::vector<std::string>;

// --- the sysfs scan ---------------------------------------------------------------

TEST(KernelScanTest, HostsWithOpticalDrivesAreNumberedInHostOrder) {
  TFakeSysfs fake;
  fake.AddDevice("3:0:0:0", 5, "sr1", "sg3");
  fake.AddDevice("1:0:0:0", 5, "sr0", "sg1");
  fake.AddDevice("1:0:1:0", 5, "sr2", "sg2");
  fake.AddDevice("2:0:0:0", 0, "", "sg0");  // a disk: its host takes no adapter number
  fake.AddDevice("6:0:0:2", 4, "sr3", "sg4");
  const TKernelScan scan = ScanKernelDrives(fake.Sys(), fake.Dev());
  EXPECT_EQ(Listing(scan.Drives, fake.Dev()), (Lines{"0:0:0 5 sr0", "0:1:0 5 sr2", "1:0:0 5 sr1", "2:0:2 4 sr3"}));
  EXPECT_TRUE(scan.Failures.empty());
}

TEST(KernelScanTest, GenericNodeIsUsedOnlyForOpticalDrivesWithoutBlockNode) {
  TFakeSysfs fake;
  fake.AddDevice("0:0:0:0", 5, "sr0", "sg0");
  fake.AddDevice("0:0:1:0", 5, "", "sg1");
  fake.AddDevice("0:0:2:0", 4, "", "sg2");
  fake.AddDevice("0:0:3:0", 0, "", "sg3");
  fake.AddDevice("0:0:4:0", 8, "", "sg4");  // a media changer
  const TKernelScan scan = ScanKernelDrives(fake.Sys(), fake.Dev());
  EXPECT_EQ(Listing(scan.Drives, fake.Dev()), (Lines{"0:0:0 5 sr0", "0:1:0 5 sg1", "0:2:0 4 sg2"}));
}

TEST(KernelScanTest, ReadsHostNameAndTransferLimit) {
  TFakeSysfs fake;
  fake.ProcName = "virtio_scsi";
  fake.AddDevice("0:0:0:0", 5, "sr0", "sg0", 128, 128);    // ATAPI: the sectors limit
  fake.AddDevice("0:0:1:0", 5, "sr1", "sg1", 32767, 254);  // virtio-scsi: the pages limit
  fake.AddDevice("0:0:2:0", 5, "sr2", "sg2", 64);
  fake.AddDevice("0:0:3:0", 5, "", "sg3");
  const TKernelScan scan = ScanKernelDrives(fake.Sys(), fake.Dev());
  ASSERT_EQ(scan.Drives.size(), 4u);
  EXPECT_EQ(scan.Drives[0].HostName, "virtio_scsi");
  EXPECT_EQ(scan.Drives[0].Node, fake.Dev() + "/sr0");
  const uint32_t page = uint32_t(::sysconf(_SC_PAGESIZE));
  EXPECT_EQ(scan.Drives[0].MaxTransfer, 128u * 1024);
  EXPECT_EQ(scan.Drives[1].MaxTransfer, 253u * page);  // an unaligned buffer spans one page more
  EXPECT_EQ(scan.Drives[2].MaxTransfer, 64u * 1024);
  EXPECT_EQ(scan.Drives[3].MaxTransfer, 0u);  // a generic node's limit is asked once it is open
}

TEST(KernelScanTest, MissingSysfsFindsNothing) {
  test::TTempDir empty;
  const TKernelScan scan = ScanKernelDrives(empty / "sys", empty / "dev");
  EXPECT_TRUE(scan.Drives.empty());
  EXPECT_TRUE(scan.Failures.empty());
}

// --- numbering -----------------------------------------------------------------------

TKernelDrive Kernel(int h, int c, int t, int l) {
  TKernelDrive d;
  d.Host = h;
  d.Channel = c;
  d.Target = t;
  d.Lun = l;
  d.Node = std::to_string(h) + ":" + std::to_string(c) + ":" + std::to_string(t) + ":" + std::to_string(l);
  return d;
}

std::vector<std::string> Numbered(std::vector<TKernelDrive> drives, std::vector<std::string>* failures = nullptr) {
  std::vector<std::string> lost;
  AssignAddresses(drives, lost);
  if (failures) *failures = lost;
  std::vector<std::string> out;
  for (const TKernelDrive& d : drives) out.push_back(d.Node + " " + Address(d.Address));
  return out;
}

struct TNumberingCase {
  const char* Name;
  std::vector<TKernelDrive> Drives;
  Lines Expected;  // "H:C:T:L ADAPTER:TARGET:LUN", by address
};
class NumberingTest : public ::testing::TestWithParam<TNumberingCase> {};

TEST_P(NumberingTest, GivesEachDriveItsAddress) {
  EXPECT_EQ(Numbered(GetParam().Drives), GetParam().Expected);
  // The order in which the kernel lists them changes nothing.
  std::vector<TKernelDrive> reversed(GetParam().Drives.rbegin(), GetParam().Drives.rend());
  EXPECT_EQ(Numbered(reversed), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberingTest,
    ::testing::Values(
        TNumberingCase{"KernelNumbersBelowEightAreKept",
                       {Kernel(4, 0, 0, 0), Kernel(4, 0, 7, 7), Kernel(9, 0, 1, 0)},
                       {"4:0:0:0 0:0:0", "4:0:7:7 0:7:7", "9:0:1:0 1:1:0"}},
        TNumberingCase{
            "OthersTakeFreeTargetsWithoutMovingTheFittingOnes",
            {Kernel(0, 0, 9, 0), Kernel(0, 1, 0, 0), Kernel(0, 0, 0, 0), Kernel(0, 0, 2, 8), Kernel(0, 0, 2, 0)},
            {"0:0:0:0 0:0:0", "0:0:2:8 0:1:0", "0:0:2:0 0:2:0", "0:0:9:0 0:3:0", "0:1:0:0 0:4:0"}},
        TNumberingCase{
            "WithEveryTargetTakenOthersTakeFreeLuns",
            {Kernel(0, 0, 0, 0), Kernel(0, 0, 1, 0), Kernel(0, 0, 2, 0), Kernel(0, 0, 3, 0), Kernel(0, 0, 4, 0),
             Kernel(0, 0, 5, 0), Kernel(0, 0, 6, 0), Kernel(0, 0, 7, 0), Kernel(0, 0, 0, 1), Kernel(0, 0, 12, 0)},
            {"0:0:0:0 0:0:0", "0:0:0:1 0:0:1", "0:0:12:0 0:0:2", "0:0:1:0 0:1:0", "0:0:2:0 0:2:0", "0:0:3:0 0:3:0",
             "0:0:4:0 0:4:0", "0:0:5:0 0:5:0", "0:0:6:0 0:6:0", "0:0:7:0 0:7:0"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(AddressLimitTest, AnEighthHostFindsNoAdapterNumber) {
  std::vector<TKernelDrive> drives;
  for (int host = 10; host < 18; ++host) drives.push_back(Kernel(host, 0, 0, 0));
  std::vector<std::string> failures;
  const Lines numbered = Numbered(drives, &failures);
  ASSERT_EQ(numbered.size(), 7u);
  EXPECT_EQ(numbered.front(), "10:0:0:0 0:0:0");
  EXPECT_EQ(numbered.back(), "16:0:0:0 6:0:0");  // adapter 7 is the simulated drives'
  EXPECT_EQ(failures, Lines{"17:0:0:0: no free host adapter number"});
}

TEST(AddressLimitTest, AHostWithSixtyFourDrivesHasNoRoomForMore) {
  std::vector<TKernelDrive> drives;
  for (int t = 0; t < 8; ++t)
    for (int l = 0; l < 8; ++l) drives.push_back(Kernel(0, 0, t, l));
  drives.push_back(Kernel(0, 0, 8, 0));
  std::vector<std::string> failures;
  EXPECT_EQ(Numbered(drives, &failures).size(), 64u);
  EXPECT_EQ(failures, Lines{"0:0:8:0: no free target number on host adapter 0"});
}

// --- opening -----------------------------------------------------------------------------

TEST(SgioOpenTest, DrivesThatCannotBeOpenedAreReportedOnceAndKeepTheirNumbers) {
  TFakeSysfs fake;
  fake.AddDevice("0:0:0:0", 5, "sr0", "sg0");  // no node at all
  fake.AddDevice("1:0:0:0", 5, "sr1", "sg1");  // a folder where the node should be
  fake.AddDevice("2:0:0:0", 5, "sr2", "sg2", 128);
  fake.AddNode("sr2");
  fs::create_directories(fs::path(fake.Dev()) / "sr1");

  auto sg = std::make_unique<TSgioTransport>(fake.Sys(), fake.Dev());
  EXPECT_EQ(sg->OpenFailures(),
            (Lines{fake.Dev() + "/sr0: No such file or directory", fake.Dev() + "/sr1: Is a directory"}));
  ASSERT_EQ(sg->Devices().size(), 1u);
  EXPECT_EQ(sg->Devices()[0].Address, (TDeviceAddress{2, 0, 0}));
  EXPECT_EQ(sg->Devices()[0].Path, fake.Dev() + "/sr2");
  EXPECT_EQ(sg->Devices()[0].DeviceType, 5);

  std::vector<std::unique_ptr<TScsiTransport>> transports;
  transports.push_back(std::move(sg));
  TWin32ASPI aspi(std::move(transports));
  EXPECT_EQ(aspi.OpenFailures().size(), 2u);
  EXPECT_EQ(aspi.HostAdapterCount(), 3);
  EXPECT_EQ(aspi.GetDeviceType(2, 0, 0), dt_CDROM);
  EXPECT_EQ(aspi.GetDeviceType(0, 0, 0), dt_Unknown);
  EXPECT_EQ(aspi.DevicePath({2, 0, 0}), fake.Dev() + "/sr2");
  EXPECT_EQ(aspi.DevicePath({0, 0, 0}), "");
  // Each failure by the address the drive would have had, for a command that names it.
  EXPECT_EQ(aspi.OpenFailure({0, 0, 0}), fake.Dev() + "/sr0: No such file or directory");
  EXPECT_EQ(aspi.OpenFailure({1, 0, 0}), fake.Dev() + "/sr1: Is a directory");
  EXPECT_EQ(aspi.OpenFailure({2, 0, 0}), "");
  EXPECT_EQ(aspi.OpenFailure({3, 0, 0}), "");
  EXPECT_FALSE(aspi.GetHostAdapterInquiry(0));
  const THAInfo& info = aspi.HostAdapterInfo()[2];
  EXPECT_EQ(info.Identifier, "ata_piix        ");
  EXPECT_EQ(info.MaxPacket, 128u * 1024);
}

TEST(SgioOpenTest, NodeTheUserMayNotWriteIsOpenedReadOnly) {
  // A read-only sysfs attribute refuses writers even to root.
  const fs::path readOnly = "/sys/devices/system/cpu/online";
  if (::access(readOnly.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << readOnly;
  TFakeSysfs fake;
  fake.AddDevice("0:0:0:0", 5, "sr0", "");
  fake.AddDevice("0:0:1:0", 5, "sr1", "");
  fs::create_directories(fake.Dev());
  fs::create_symlink(readOnly, fs::path(fake.Dev()) / "sr0");
  fake.AddNode("sr1");
  TSgioTransport sg(fake.Sys(), fake.Dev());
  EXPECT_TRUE(sg.OpenFailures().empty());
  EXPECT_TRUE(sg.ReadOnly({0, 0, 0}));
  EXPECT_FALSE(sg.ReadOnly({0, 1, 0}));
}

TEST(SgioOpenTest, NodeThatIsNoScsiDeviceTakesNoCommand) {
  TFakeSysfs fake;
  fake.AddDevice("0:0:0:0", 5, "sr0", "");
  fake.AddNode("sr0");
  std::vector<std::unique_ptr<TScsiTransport>> transports;
  transports.push_back(std::make_unique<TSgioTransport>(fake.Sys(), fake.Dev()));
  TWin32ASPI aspi(std::move(transports));
  uint8_t inquiry[36] = {};
  TSRB_ExecSCSICmd srb;
  srb.SRB_BufLen = sizeof inquiry;
  srb.SRB_BufPointer = inquiry;
  srb.SRB_CDBLen = 6;
  srb.CDBByte = {mmc::kInquiry, 0, 0, 0, 36, 0};
  EXPECT_FALSE(aspi.ExecSCSICommand(&srb));
  EXPECT_EQ(srb.SRB_Status, SS_ERR);
  EXPECT_EQ(srb.SRB_TargetStat, 0);
}

}  // namespace
}  // namespace zarn

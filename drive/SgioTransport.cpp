#include "drive/SgioTransport.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <scsi/sg.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

namespace zarn {

namespace fs = std::filesystem;

namespace {

// Host and driver bytes of sg_io_hdr (the kernel's DID_* and DRIVER_*).
constexpr unsigned kDidTimeOut = 0x03;
constexpr unsigned kDriverTimeout = 0x06;
constexpr unsigned kDriverSense = 0x08;
constexpr uint8_t kTypeWorm = 4;
constexpr uint8_t kTypeCdRom = 5;
constexpr int kRealAdapters = 7;  // adapter 7 belongs to the simulated drives

std::string FirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
  return line;
}

bool ParseNumber(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0';
}

// "H:C:T:L", the name of a SCSI device's sysfs folder.
bool ParseHctl(const std::string& name, TKernelDrive& drive) {
  int consumed = 0;
  if (std::sscanf(name.c_str(), "%d:%d:%d:%d%n", &drive.Host, &drive.Channel, &drive.Target, &drive.Lun, &consumed) !=
      4)
    return false;
  return size_t(consumed) == name.size() && drive.Host >= 0 && drive.Channel >= 0 && drive.Target >= 0 &&
         drive.Lun >= 0;
}

// The SCSI device behind a class entry: its "device" link names the
// H:C:T:L folder.
bool DeviceOf(const fs::path& entry, TKernelDrive& drive, fs::path& device) {
  device = entry / "device";
  std::error_code ec;
  fs::path target = fs::canonical(device, ec);
  if (ec) {
    target = fs::read_symlink(device, ec);
    if (ec) return false;
  }
  return ParseHctl(target.filename().string(), drive);
}

std::vector<std::string> Names(const fs::path& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A buffer of unmerged pages takes one segment per page, plus one where it
// does not start on a page boundary: a limit of segments caps the transfer
// below max_hw_sectors_kb (virtio-scsi: 32 MiB of sectors, 1 MiB of pages).
uint32_t CapBySegments(uint32_t maxTransfer, long segments) {
  const long page = ::sysconf(_SC_PAGESIZE);
  if (segments < 2 || page <= 0 || maxTransfer == 0) return maxTransfer;
  const uint64_t bySegments = uint64_t(segments - 1) * uint64_t(page);
  return uint32_t(std::min<uint64_t>(maxTransfer, bySegments));
}

auto KernelOrder(const TKernelDrive& d) { return std::tie(d.Host, d.Channel, d.Target, d.Lun); }

}  // namespace

TKernelScan ScanKernelDrives(const std::string& sysRoot, const std::string& devRoot) {
  TKernelScan scan;
  const fs::path sys(sysRoot);
  std::set<std::tuple<int, int, int, int>> seen;
  auto hostName = [&](int host) {
    return FirstLine(sys / "class" / "scsi_host" / ("host" + std::to_string(host)) / "proc_name");
  };

  // Block nodes first: sr binds every CD/DVD and WORM drive while it is loaded.
  const fs::path block = sys / "class" / "block";
  for (const std::string& name : Names(block, "sr")) {
    TKernelDrive drive;
    fs::path device;
    if (!DeviceOf(block / name, drive, device)) continue;
    long type = kTypeCdRom;
    ParseNumber(FirstLine(device / "type"), type);
    if (type != kTypeCdRom && type != kTypeWorm) continue;
    drive.Type = uint8_t(type);
    drive.Node = devRoot + "/" + name;
    drive.HostName = hostName(drive.Host);
    long kb = 0, segments = 0;
    if (ParseNumber(FirstLine(block / name / "queue" / "max_hw_sectors_kb"), kb) && kb > 0 && kb <= 4 * 1024 * 1024)
      drive.MaxTransfer = uint32_t(kb) * 1024;
    if (ParseNumber(FirstLine(block / name / "queue" / "max_segments"), segments))
      drive.MaxTransfer = CapBySegments(drive.MaxTransfer, segments);
    seen.insert(KernelOrder(drive));
    scan.Drives.push_back(drive);
  }

  // Generic nodes of optical drives that have no block node (sr not loaded).
  const fs::path generic = sys / "class" / "scsi_generic";
  for (const std::string& name : Names(generic, "sg")) {
    TKernelDrive drive;
    fs::path device;
    if (!DeviceOf(generic / name, drive, device)) continue;
    if (seen.count(KernelOrder(drive))) continue;
    long type = -1;
    if (!ParseNumber(FirstLine(device / "type"), type) || (type != kTypeCdRom && type != kTypeWorm)) continue;
    drive.Type = uint8_t(type);
    drive.Node = devRoot + "/" + name;
    drive.HostName = hostName(drive.Host);
    scan.Drives.push_back(drive);
  }

  AssignAddresses(scan.Drives, scan.Failures);
  return scan;
}

void AssignAddresses(std::vector<TKernelDrive>& drives, std::vector<std::string>& failures) {
  std::sort(drives.begin(), drives.end(),
            [](const TKernelDrive& a, const TKernelDrive& b) { return KernelOrder(a) < KernelOrder(b); });
  std::vector<TKernelDrive> placed;
  size_t first = 0;
  int adapter = 0;
  while (first < drives.size()) {
    size_t last = first;
    while (last < drives.size() && drives[last].Host == drives[first].Host) ++last;
    if (adapter >= kRealAdapters) {
      for (size_t i = first; i < last; ++i) failures.push_back(drives[i].Node + ": no free host adapter number");
      first = last;
      continue;
    }
    bool taken[8][8] = {};
    std::vector<bool> done(last - first, false);
    // Drives whose kernel numbers fit keep them, so that adding a drive
    // that does not fit never moves one that does.
    for (size_t i = first; i < last; ++i) {
      TKernelDrive& d = drives[i];
      if (d.Channel == 0 && d.Target < 8 && d.Lun < 8) {
        d.Address = {uint8_t(adapter), uint8_t(d.Target), uint8_t(d.Lun)};
        taken[d.Target][d.Lun] = true;
        done[i - first] = true;
      }
    }
    for (size_t i = first; i < last; ++i) {
      if (done[i - first]) continue;
      TKernelDrive& d = drives[i];
      int target = -1, lun = -1;
      for (int t = 0; t < 8 && target < 0; ++t) {
        if (std::none_of(std::begin(taken[t]), std::end(taken[t]), [](bool b) { return b; })) target = t, lun = 0;
      }
      for (int t = 0; t < 8 && target < 0; ++t)
        for (int l = 0; l < 8 && target < 0; ++l)
          if (!taken[t][l]) target = t, lun = l;
      if (target < 0) {
        failures.push_back(d.Node + ": no free target number on host adapter " + std::to_string(adapter));
        continue;
      }
      d.Address = {uint8_t(adapter), uint8_t(target), uint8_t(lun)};
      taken[target][lun] = true;
      done[i - first] = true;
    }
    for (size_t i = first; i < last; ++i)
      if (done[i - first]) placed.push_back(drives[i]);
    ++adapter;
    first = last;
  }
  std::sort(placed.begin(), placed.end(), [](const TKernelDrive& a, const TKernelDrive& b) {
    return std::tie(a.Address.Ha, a.Address.Target, a.Address.Lun) <
           std::tie(b.Address.Ha, b.Address.Target, b.Address.Lun);
  });
  drives = std::move(placed);
}

TSgioTransport::TSgioTransport(const std::string& sysRoot, const std::string& devRoot) {
  TKernelScan scan = ScanKernelDrives(sysRoot, devRoot);
  FFailures = std::move(scan.Failures);
  for (TKernelDrive& drive : scan.Drives) {
    // O_NONBLOCK: an empty tray must not fail or block the open, and the
    // CD-ROM driver refuses writers without it.
    bool readOnly = false;
    int fd = ::open(drive.Node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      readOnly = true;
      fd = ::open(drive.Node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
      FFailures.push_back(drive.Node + ": " + std::strerror(errno));
      FUnopened.push_back({drive.Address, FFailures.back()});
      continue;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // A generic node has no queue folder in sysfs; sg tells its limits itself.
    // (BLKSECTGET counts bytes on sg, sectors on a block node.)
    struct stat st {};
    int bytes = 0, segments = 0;
    if (drive.MaxTransfer == 0 && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) &&
        ::ioctl(fd, BLKSECTGET, &bytes) == 0 && bytes > 0 && ::ioctl(fd, SG_GET_SG_TABLESIZE, &segments) == 0)
      drive.MaxTransfer = CapBySegments(uint32_t(bytes), segments);
    FDevices.push_back({drive.Address, drive.Type, drive.Node});
    FDrives.push_back({std::move(drive), fd, readOnly});
  }
}

TSgioTransport::~TSgioTransport() {
  for (const TOpenDrive& d : FDrives) ::close(d.Fd);
}

const TSgioTransport::TOpenDrive* TSgioTransport::Find(const TDeviceAddress& address) const {
  for (const TOpenDrive& d : FDrives)
    if (d.Drive.Address == address) return &d;
  return nullptr;
}

const TKernelDrive* TSgioTransport::KernelDrive(const TDeviceAddress& address) const {
  const TOpenDrive* d = Find(address);
  return d ? &d->Drive : nullptr;
}

std::string TSgioTransport::OpenFailure(const TDeviceAddress& address) const {
  for (const auto& [at, failure] : FUnopened)
    if (at == address) return failure;
  return {};
}

namespace {

int OpenShared(const std::string& node, bool readOnly, int extra) {
  int fd;
  do {
    fd = ::open(node.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC | extra);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

}  // namespace

int TSgioTransport::Claim(const TDeviceAddress& address) {
  TOpenDrive* d = const_cast<TOpenDrive*>(Find(address));
  if (!d) return ENODEV;
  if (d->Claimed) return 0;
  // A generic node refuses O_EXCL while any descriptor is open, ours too.
  ::close(d->Fd);
  d->Fd = OpenShared(d->Drive.Node, d->ReadOnly, O_EXCL);
  int error = d->Fd < 0 ? errno : 0;
  if (error == 0) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(d->Fd, F_SETLK, &lock) != 0) {
      error = (errno == EACCES || errno == EAGAIN) ? EBUSY : errno;
      ::close(d->Fd);
      d->Fd = -1;
    }
  }
  if (error != 0) {
    d->Fd = OpenShared(d->Drive.Node, d->ReadOnly, 0);
    return error;
  }
  d->Claimed = true;
  return 0;
}

void TSgioTransport::Release(const TDeviceAddress& address) {
  TOpenDrive* d = const_cast<TOpenDrive*>(Find(address));
  if (!d || !d->Claimed) return;
  ::close(d->Fd);  // the lock goes with it
  d->Fd = OpenShared(d->Drive.Node, d->ReadOnly, 0);
  d->Claimed = false;
}

bool TSgioTransport::ReadOnly(const TDeviceAddress& address) const {
  const TOpenDrive* d = Find(address);
  return d && d->ReadOnly;
}

TScsiResult TSgioTransport::Execute(const TScsiRequest& request) {
  TScsiResult result;
  const TOpenDrive* drive = Find(request.Address);
  if (!drive || !request.Cdb || request.CdbLength < 1 || request.CdbLength > 16) return result;
  if (request.Length > 0 && !request.Buffer) return result;

  uint8_t sense[32] = {};
  sg_io_hdr_t hdr{};
  hdr.interface_id = 'S';
  hdr.cmd_len = request.CdbLength;
  hdr.cmdp = const_cast<unsigned char*>(request.Cdb);
  hdr.dxfer_len = request.Length;
  hdr.dxferp = request.Length > 0 ? request.Buffer : nullptr;
  hdr.dxfer_direction = SG_DXFER_NONE;
  if (request.Length > 0 && request.Direction == TDataDirection::In) hdr.dxfer_direction = SG_DXFER_FROM_DEV;
  if (request.Length > 0 && request.Direction == TDataDirection::Out) hdr.dxfer_direction = SG_DXFER_TO_DEV;
  hdr.mx_sb_len = sizeof sense;
  hdr.sbp = sense;
  // No limit is the largest the kernel takes; 0 would be the kernel's default.
  hdr.timeout = request.TimeoutMs < 0 ? UINT_MAX : unsigned(request.TimeoutMs);

  // EPERM (a write command on a read-only descriptor), EINVAL/EIO (more
  // than the queue takes), ENOTTY: the command never reached the drive.
  // On a generic node a signal ends the wait with EINTR while the drive
  // still carries the command out (a write done twice, or taken as failed):
  // signals wait until it has come back, and their handlers run then.
  sigset_t all, previous;
  ::sigfillset(&all);
  for (int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) ::sigdelset(&all, synchronous);
  ::pthread_sigmask(SIG_BLOCK, &all, &previous);
  const int done = ::ioctl(drive->Fd, SG_IO, &hdr);
  const int error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (done < 0) {
    result.TimedOut = error == ETIMEDOUT;
    if (!result.TimedOut) result.Errno = error;
    return result;
  }
  return SgIoResult(hdr, sense, request.Length);
}

TScsiResult SgIoResult(const sg_io_hdr& hdr, const uint8_t* sense, uint32_t length) {
  TScsiResult result;
  const unsigned driver = hdr.driver_status & 0x0F;
  if (hdr.host_status == kDidTimeOut || driver == kDriverTimeout) {
    result.TimedOut = true;
    return result;
  }
  // The host adapter or its driver gave up on the command (virtio-scsi does
  // for a transfer longer than the buffer): the kernel's block layer calls
  // that an I/O error, and so do we.
  if (hdr.host_status != 0 || (driver != 0 && driver != kDriverSense)) {
    result.Errno = EIO;
    return result;
  }

  // Older drivers filled only masked_status (the status byte shifted right).
  uint8_t status = hdr.status ? hdr.status : uint8_t(hdr.masked_status << 1);
  status &= 0x7E;
  if (status == 0 && driver == kDriverSense && hdr.sb_len_wr > 0) status = 2;
  result.Delivered = true;
  result.TargetStatus = status;
  if (status != 0) {
    result.SenseLength = uint8_t(std::min<int>(std::min<int>(hdr.sb_len_wr, hdr.mx_sb_len), sizeof result.Sense));
    std::memcpy(result.Sense, sense, result.SenseLength);
  }
  // QEMU's drive reports 0 here whatever it transferred; real drives do better.
  if (hdr.resid > 0) result.Residual = std::min<uint32_t>(uint32_t(hdr.resid), length);
  return result;
}

// SG_IO is synchronous: once Execute has returned, nothing of ours is left
// on the drive.
bool TSgioTransport::Abort(const TDeviceAddress&) { return true; }

}  // namespace zarn

// Lists the drives the request-block component finds and sends INQUIRY and
// READ(12) to each through ExecSCSICommand, so that the kernel's SG_IO path
// is exercised end to end (qemu_sgio_test.sh runs it in a guest).
//
// usage: sgio_probe [--uid N] [LBA[+COUNT] | max | signalled]...
//   one READ(12) of COUNT (1) sectors each; "max" reads the adapter's
//   MaxPacket from LBA 0; "signalled" reads under a stream of signals
//
// Output, one line each:
//   adapters N
//   adapter HA "IDENTIFIER" max BYTES
//   HA:TARGET:LUN TYPE PATH                  (every device found)
//   failure PATH: REASON
//   inquiry HA:T:L ok=0|1 status=S target=T type=N vendor="..." product="..." revision="..."
//   read HA:T:L lba=L count=C ok=0|1 status=S target=T sense=KK/AA/QQ|none cksum=N|- data=HEX|-
//   toc HA:T:L start=S end=E sessions=N total=M:S:F track1=LBA boxes=N
//   box TEXT                                 (every message ReadTOC showed)
//   speed HA:T:L ok=0|1 refusal=PATH: REASON|-   (SET CD SPEED)
//   signalled HA:T:L reads=64 failed=N alarms=some|none   (argument "signalled")
// cksum is what cksum(1) prints for the bytes read; data is given for a
// single sector only (the serial line is slow).
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drive/CDROM.h"
#include "drive/DriveMessages.h"

using namespace zarn;

namespace {

std::string Hex(const uint8_t* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// POSIX cksum: CRC-32 (04C11DB7h, not reflected) over the bytes and then
// their length, inverted.
uint32_t Cksum(const uint8_t* bytes, size_t size) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    table[i] = c;
  }
  uint32_t crc = 0;
  auto add = [&](uint8_t b) { crc = (crc << 8) ^ table[(crc >> 24) ^ b]; };
  for (size_t i = 0; i < size; ++i) add(bytes[i]);
  for (size_t n = size; n; n >>= 8) add(uint8_t(n));
  return ~crc;
}

std::string Sense(const TSRB_ExecSCSICmd& srb) {
  if (!srb.SenseValid) return "none";
  char text[16];
  std::snprintf(text, sizeof text, "%02x/%02x/%02x", srb.SenseArea[2] & 0x0F, srb.SenseArea[12], srb.SenseArea[13]);
  return text;
}

TSRB_ExecSCSICmd Block(const TTransportDevice& d, void* buffer, uint32_t length) {
  TSRB_ExecSCSICmd srb;
  srb.SRB_HaId = d.Address.Ha;
  srb.SRB_Target = d.Address.Target;
  srb.SRB_Lun = d.Address.Lun;
  srb.SRB_BufPointer = buffer;
  srb.SRB_BufLen = length;
  return srb;
}

volatile sig_atomic_t gAlarms = 0;

// 64 reads of 64 sectors while a timer signal, whose handler does not ask
// for restarted calls, arrives every millisecond: none may fail for it.
void SignalledReads(TCDROM& aspi, const TTransportDevice& d) {
  struct sigaction action {};
  action.sa_handler = [](int) { gAlarms = gAlarms + 1; };
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGALRM, &action, nullptr);
  itimerval every{{0, 1000}, {0, 1000}};
  ::setitimer(ITIMER_REAL, &every, nullptr);
  std::vector<uint8_t> buffer(64 * 2048);
  int failed = 0;
  for (int n = 0; n < 64; ++n) {
    TSRB_ExecSCSICmd read = Block(d, buffer.data(), uint32_t(buffer.size()));
    read.SRB_CDBLen = 12;
    read.CDBByte = {0xA8, 0, 0, 0, 0, uint8_t(n * 8), 0, 0, 0, 64, 0, 0};
    if (!aspi.ExecSCSICommand(&read)) ++failed;
  }
  itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  std::printf("signalled %d:%d:%d reads=64 failed=%d alarms=%s\n", d.Address.Ha, d.Address.Target, d.Address.Lun,
              failed, gAlarms > 0 ? "some" : "none");
}

}  // namespace

int main(int argc, char** argv) {
  // "--uid N": run as that user, as a user without rights to the drive would.
  if (argc > 2 && std::string(argv[1]) == "--uid") {
    const auto uid = uid_t(std::strtoul(argv[2], nullptr, 10));
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) {
      std::perror("setuid");
      return 1;
    }
    argv += 2;
    argc -= 2;
  }
  TCDROM aspi;
  aspi.TimeOut_ExecSCSICommand = 60000;  // an emulated drive under TCG is slow
  std::printf("adapters %d\n", aspi.HostAdapterCount());
  for (int ha = 0; ha < aspi.HostAdapterCount(); ++ha) {
    const THAInfo& info = aspi.HostAdapterInfo()[ha];
    if (info.MaxTarget) std::printf("adapter %d \"%s\" max %u\n", ha, info.Identifier.c_str(), info.MaxPacket);
  }
  std::vector<TTransportDevice> devices;
  for (int ha = 0; ha < 8; ++ha)
    for (int t = 0; t < 8; ++t)
      for (int l = 0; l < 8; ++l) {
        const TDeviceType type = aspi.GetDeviceType(uint8_t(ha), uint8_t(t), uint8_t(l));
        if (type == dt_Unknown) continue;
        devices.push_back({{uint8_t(ha), uint8_t(t), uint8_t(l)}, uint8_t(type), ""});
      }
  for (const std::string& failure : aspi.OpenFailures()) std::printf("failure %s\n", failure.c_str());

  for (const TTransportDevice& d : devices)
    std::printf("%d:%d:%d %d %s\n", d.Address.Ha, d.Address.Target, d.Address.Lun, d.DeviceType,
                aspi.DevicePath(d.Address).c_str());

  for (const TTransportDevice& d : devices) {
    uint8_t data[36] = {};
    TSRB_ExecSCSICmd inquiry = Block(d, data, sizeof data);
    inquiry.SRB_CDBLen = 6;
    inquiry.CDBByte = {0x12, 0, 0, 0, sizeof data, 0};
    const bool ok = aspi.ExecSCSICommand(&inquiry);
    std::printf(
        "inquiry %d:%d:%d ok=%d status=%d target=%d type=%d vendor=\"%.8s\" product=\"%.16s\" revision=\"%.4s\"\n",
        d.Address.Ha, d.Address.Target, d.Address.Lun, ok, inquiry.SRB_Status, inquiry.SRB_TargetStat, data[0] & 0x1F,
        reinterpret_cast<char*>(data + 8), reinterpret_cast<char*>(data + 16), reinterpret_cast<char*>(data + 32));

    // The whole READ TOC sequence, each request judged and reported as the
    // program does.
    int boxes = 0;
    SetDriveMessageHook([&](const std::string& text, const std::string&, TDriveMessageIcon) {
      ++boxes;
      std::printf("box %s\n", text.c_str());
    });
    aspi.ErrorEnable = true;
    const TTOCInfo toc = aspi.ReadTOC(d.Address.Ha, d.Address.Target, d.Address.Lun);
    aspi.ErrorEnable = false;
    SetDriveMessageHook(nullptr);
    std::printf("toc %d:%d:%d start=%d end=%d sessions=%d total=%d:%d:%d track1=%u boxes=%d\n", d.Address.Ha,
                d.Address.Target, d.Address.Lun, toc.StartTrack, toc.EndTrack, toc.Sesiones, toc.TotalTime.Minute,
                toc.TotalTime.Second, toc.TotalTime.Frame, toc.TrackInfo[1].StartAddressLBA, boxes);

    // A command the kernel lets through a read-only descriptor only for root.
    const bool speedOk = aspi.SetCDSpeed(d.Address.Ha, d.Address.Target, d.Address.Lun, 0xFFFF, 0xFFFF);
    std::printf("speed %d:%d:%d ok=%d refusal=%s\n", d.Address.Ha, d.Address.Target, d.Address.Lun, speedOk,
                aspi.LastRefusal().empty() ? "-" : aspi.LastRefusal().c_str());

    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "signalled") {
        SignalledReads(aspi, d);
        continue;
      }
      const size_t plus = arg.find('+');
      uint32_t lba = uint32_t(std::strtoul(arg.c_str(), nullptr, 0));
      uint32_t count = plus == std::string::npos ? 1 : uint32_t(std::strtoul(arg.c_str() + plus + 1, nullptr, 0));
      if (arg == "max") lba = 0, count = aspi.HostAdapterInfo()[d.Address.Ha].MaxPacket / 2048;
      std::vector<uint8_t> buffer(size_t(count) * 2048);
      TSRB_ExecSCSICmd read = Block(d, buffer.data(), uint32_t(buffer.size()));
      read.SRB_CDBLen = 12;
      read.CDBByte = {0xA8,
                      0,
                      uint8_t(lba >> 24),
                      uint8_t(lba >> 16),
                      uint8_t(lba >> 8),
                      uint8_t(lba),
                      uint8_t(count >> 24),
                      uint8_t(count >> 16),
                      uint8_t(count >> 8),
                      uint8_t(count),
                      0,
                      0};
      const bool readOk = aspi.ExecSCSICommand(&read);
      const std::string sum = readOk ? std::to_string(Cksum(buffer.data(), buffer.size())) : "-";
      const std::string hex = readOk && count == 1 ? Hex(buffer.data(), buffer.size()) : "-";
      std::printf("read %d:%d:%d lba=%u count=%u ok=%d status=%d target=%d sense=%s cksum=%s data=%s\n", d.Address.Ha,
                  d.Address.Target, d.Address.Lun, lba, count, readOk, read.SRB_Status, read.SRB_TargetStat,
                  Sense(read).c_str(), sum.c_str(), hex.c_str());
    }
  }
  return 0;
}

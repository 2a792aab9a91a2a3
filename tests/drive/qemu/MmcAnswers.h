// One fixed list of MMC commands and how a drive answered each, as text:
// run against QEMU's emulated drive in a guest once (mmc_answers), kept as a
// fixture, and run again against the simulated drive by the tests, so that
// both can be compared command by command.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drive/Mmc.h"
#include "drive/ScsiTransport.h"

namespace zarn::test {

struct TMmcCommand {
  std::string Name;
  std::vector<uint8_t> Cdb;
  uint32_t Length;  // the buffer, data in; 0 for none
};

// The commands, for a disc of `blocks` 2048-byte sectors.
inline std::vector<TMmcCommand> MmcCommands(uint32_t blocks) {
  auto be32 = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  };
  auto read12 = [&](uint32_t lba, uint32_t count) {
    auto a = be32(lba), c = be32(count);
    return std::vector<uint8_t>{mmc::kRead12, 0, a[0], a[1], a[2], a[3], c[0], c[1], c[2], c[3], 0, 0};
  };
  const uint32_t last = blocks - 1;
  return {
      {"test-unit-ready", {mmc::kTestUnitReady, 0, 0, 0, 0, 0}, 0},
      {"inquiry", {mmc::kInquiry, 0, 0, 0, 36, 0}, 36},
      {"read-capacity", {mmc::kReadCapacity, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8},
      {"mode-sense-2a", {mmc::kModeSense10, 0, 0x2A, 0, 0, 0, 0, 0, 38, 0}, 38},
      {"disc-information", {mmc::kReadDiscInformation, 0, 0, 0, 0, 0, 0, 0, 50, 0}, 50},
      {"track-information", {mmc::kReadTrackInformation, 1, 0, 0, 0, 1, 0, 0, 36, 0}, 36},
      {"configuration", {mmc::kGetConfiguration, 0, 0, 0, 0, 0, 0, 0, 36, 0}, 36},
      {"toc-format-0", {mmc::kReadTocPmaAtip, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804},
      {"toc-format-0-msf", {mmc::kReadTocPmaAtip, 0x02, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804},
      {"toc-lead-out", {mmc::kReadTocPmaAtip, 0x02, 0, 0, 0, 0, 0xAA, 0, 12, 0}, 12},
      {"toc-format-1", {mmc::kReadTocPmaAtip, 0, 1, 0, 0, 0, 0, 0, 12, 0}, 12},
      {"toc-format-2", {mmc::kReadTocPmaAtip, 0x02, 2, 0, 0, 0, 0, 0x08, 0x00, 0}, 2048},
      {"toc-allocation-over-buffer", {mmc::kReadTocPmaAtip, 0, 0, 0, 0, 0, 0, 0x06, 0x8C, 0}, 804},
      {"dvd-structure-0", {mmc::kReadDiscStructure, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x00, 0, 0}, 2048},
      {"event-status-media", {mmc::kGetEventStatusNotification, 0x01, 0, 0, 0x10, 0, 0, 0, 8, 0}, 8},
      {"prevent-removal", {mmc::kPreventAllowMediumRemoval, 0, 0, 0, 1, 0}, 0},
      {"allow-removal", {mmc::kPreventAllowMediumRemoval, 0, 0, 0, 0, 0}, 0},
      {"start-unit", {mmc::kStartStopUnit, 0, 0, 0, 1, 0}, 0},
      {"read-12-first", read12(0, 1), 2048},
      {"read-12-last", read12(last, 1), 2048},
      {"read-12-none", read12(0, 0), 0},
      {"read-12-128k", read12(0, 64), 65536 * 2},
      {"read-12-130k", read12(0, 65), 65 * 2048},
      {"read-12-past-end", read12(blocks, 1), 2048},
      {"request-sense-after-error", {mmc::kRequestSense, 0, 0, 0, 18, 0}, 18},
      {"inquiry-again", {mmc::kInquiry, 0, 0, 0, 36, 0}, 36},
      {"request-sense-after-good", {mmc::kRequestSense, 0, 0, 0, 18, 0}, 18},
      {"read-12-over-buffer", read12(0, 2), 2048},
      {"set-cd-speed", {mmc::kSetCdSpeed, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, 0},
      {"write-10", {mmc::kWrite10, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0},
  };
}

inline std::string Hex(const uint8_t* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// "NAME OUTCOME DATA": OUTCOME good, check KK/AA/QQ (no-sense when none came
// with it), refused ERRNO, timeout or undelivered; DATA the hex of the buffer
// (zeros where nothing came) up to its last nonzero byte, or "-". Reads of
// more than a sector give "-" for their data: only their outcome is kept.
inline std::vector<std::string> MmcAnswers(TScsiTransport& transport, TDeviceAddress address, uint32_t blocks) {
  std::vector<std::string> lines;
  for (const TMmcCommand& c : MmcCommands(blocks)) {
    std::vector<uint8_t> buffer(c.Length, 0);
    TScsiRequest request;
    request.Address = address;
    request.Cdb = c.Cdb.data();
    request.CdbLength = uint8_t(c.Cdb.size());
    request.Buffer = c.Length ? buffer.data() : nullptr;
    request.Length = c.Length;
    request.Direction = c.Length ? TDataDirection::In : TDataDirection::None;
    request.TimeoutMs = 20000;
    const TScsiResult r = transport.Execute(request);
    std::string line = c.Name + " ";
    char text[64];
    if (r.TimedOut) {
      line += "timeout";
    } else if (!r.Delivered) {
      line += r.Errno ? std::string("refused ") + strerrorname_np(r.Errno) : std::string("undelivered");
    } else if (r.TargetStatus == 0) {
      line += "good";
    } else if (r.SenseLength >= 14) {
      std::snprintf(text, sizeof text, "check %02x/%02x/%02x", r.Sense[2] & 0x0F, r.Sense[12], r.Sense[13]);
      line += text;
    } else {
      line += "check no-sense";
    }
    size_t end = buffer.size();
    while (end > 0 && buffer[end - 1] == 0) --end;
    line += " ";
    line += c.Length > 2048 && c.Cdb[0] == mmc::kRead12 ? "-" : end ? Hex(buffer.data(), end) : std::string("-");
    lines.push_back(line);
  }
  return lines;
}

}  // namespace zarn::test

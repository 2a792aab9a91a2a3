// Sending CDBs to a simulated drive and reading its answers, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "drive/Mmc.h"
#include "drive/SimulatedDrive.h"

namespace zarn {

inline std::ostream& operator<<(std::ostream& out, const TSimulatedDrive::TSense& s) {
  return out << std::hex << "sense " << int(s.Key) << "/" << int(s.Asc) << "/" << int(s.Ascq) << std::dec;
}

namespace test {

using TSense = TSimulatedDrive::TSense;
inline constexpr TSense kGood{0, 0, 0};
inline constexpr TSense kUndelivered{0xFF, 0xFF, 0xFF};
inline constexpr TDeviceAddress kFirst{7, 0, 0};
inline constexpr uint32_t kRaw = 2352;

struct TAnswer {
  TScsiResult Result;
  std::vector<uint8_t> Data;  // the request's buffer afterwards
  bool Overran = false;       // bytes past the buffer were touched

  // Good, the sense of a check condition, or kUndelivered.
  TSense Outcome() const {
    if (!Result.Delivered) return kUndelivered;
    if (Result.TargetStatus == 0) return kGood;
    return {uint8_t(Result.Sense[2] & 0x0F), Result.Sense[12], Result.Sense[13]};
  }
  uint32_t Transferred() const { return uint32_t(Data.size()) - Result.Residual; }
  uint16_t Be16(size_t at) const { return uint16_t(Data.at(at) << 8 | Data.at(at + 1)); }
  uint32_t Be32(size_t at) const { return uint32_t(Be16(at)) << 16 | Be16(at + 2); }
};

// Sends `cdb` (declared with its own length) with a buffer of `length`
// bytes: `out` for data out, else filled with EEh, and followed by guard
// bytes that must stay untouched.
inline TAnswer Send(TScsiTransport& drive, const std::vector<uint8_t>& cdb, TDataDirection direction, uint32_t length,
                    const std::vector<uint8_t>& out = {}, TDeviceAddress address = kFirst) {
  constexpr size_t kGuard = 64;
  std::vector<uint8_t> buffer(length + kGuard, 0xEE);
  std::copy(out.begin(), out.begin() + std::min<size_t>(out.size(), length), buffer.begin());
  TScsiRequest request;
  request.Address = address;
  request.Cdb = cdb.data();
  request.CdbLength = uint8_t(cdb.size());
  request.Buffer = length > 0 ? buffer.data() : nullptr;
  request.Length = length;
  request.Direction = direction;
  TAnswer answer;
  answer.Result = drive.Execute(request);
  for (size_t i = length; i < buffer.size(); ++i) answer.Overran |= buffer[i] != 0xEE;
  buffer.resize(length);
  answer.Data = std::move(buffer);
  return answer;
}
inline TAnswer In(TScsiTransport& drive, const std::vector<uint8_t>& cdb, uint32_t length) {
  return Send(drive, cdb, TDataDirection::In, length);
}
inline TAnswer NoData(TScsiTransport& drive, const std::vector<uint8_t>& cdb) {
  return Send(drive, cdb, TDataDirection::None, 0);
}

// CDBs, as the command layer builds them.
inline std::vector<uint8_t> Be32Bytes(uint32_t v) {
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
inline std::vector<uint8_t> TestUnitReadyCdb() { return {mmc::kTestUnitReady, 0, 0, 0, 0, 0}; }
inline std::vector<uint8_t> RequestSenseCdb(uint8_t allocation = 0xFF) {
  return {mmc::kRequestSense, 0, 0, 0, allocation, 0};
}
inline std::vector<uint8_t> InquiryCdb(uint8_t allocation = 36) { return {mmc::kInquiry, 0, 0, 0, allocation, 0}; }
inline std::vector<uint8_t> ReadCapacityCdb() { return {mmc::kReadCapacity, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }
inline std::vector<uint8_t> Read10Cdb(uint32_t lba, uint16_t count) {
  auto a = Be32Bytes(lba);
  return {mmc::kRead10, 0, a[0], a[1], a[2], a[3], 0, uint8_t(count >> 8), uint8_t(count), 0, 0, 0};
}
inline std::vector<uint8_t> Read12Cdb(uint32_t lba, uint32_t count) {
  auto a = Be32Bytes(lba), c = Be32Bytes(count);
  return {mmc::kRead12, 0, a[0], a[1], a[2], a[3], c[0], c[1], c[2], c[3], 0, 0};
}
inline std::vector<uint8_t> Write10Cdb(uint32_t lba, uint16_t count) {
  auto a = Be32Bytes(lba);
  return {mmc::kWrite10, 0, a[0], a[1], a[2], a[3], 0, uint8_t(count >> 8), uint8_t(count), 0};
}
inline std::vector<uint8_t> ModeSenseCdb(uint8_t page, uint8_t allocation = 0xFF) {
  return {mmc::kModeSense10, 0, page, 0, 0, 0, 0, 0, allocation, 0};
}
inline std::vector<uint8_t> ModeSelectCdb(uint16_t length, uint8_t flags = 0x10) {
  return {mmc::kModeSelect10, flags, 0, 0, 0, 0, 0, uint8_t(length >> 8), uint8_t(length), 0, 0, 0};
}
inline std::vector<uint8_t> GetConfigurationCdb(uint8_t requestType, uint16_t start, uint16_t allocation = 0x400) {
  return {mmc::kGetConfiguration,
          requestType,
          uint8_t(start >> 8),
          uint8_t(start),
          0,
          0,
          0,
          uint8_t(allocation >> 8),
          uint8_t(allocation),
          0};
}
inline std::vector<uint8_t> DiscInformationCdb(uint8_t allocation = 50) {
  return {mmc::kReadDiscInformation, 0, 0, 0, 0, 0, 0, 0, allocation, 0};
}
inline std::vector<uint8_t> TrackInformationCdb(uint8_t type, uint32_t address, uint8_t allocation = 36) {
  auto a = Be32Bytes(address);
  return {mmc::kReadTrackInformation, type, a[0], a[1], a[2], a[3], 0, 0, allocation, 0};
}
inline std::vector<uint8_t> SetCdSpeedCdb(uint16_t read, uint16_t write) {
  return {
      mmc::kSetCdSpeed, 0, uint8_t(read >> 8), uint8_t(read), uint8_t(write >> 8), uint8_t(write), 0, 0, 0, 0, 0, 0};
}
inline std::vector<uint8_t> SynchronizeCacheCdb() { return {mmc::kSynchronizeCache, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}; }
// function 1 closes a track, 2 the session.
inline std::vector<uint8_t> CloseCdb(uint8_t function, uint16_t number = 0) {
  return {mmc::kCloseTrackSession, 0x01, function, 0, uint8_t(number >> 8), uint8_t(number), 0, 0, 0, 0};
}

// The write parameters list a CD burn sends: the drive's page length
// (36h), track at once, data track, the given data block type, pause 150,
// catalogue number and ISRC not valid and zero.
inline std::vector<uint8_t> WriteParametersList(uint8_t blockType = 8) {
  std::vector<uint8_t> list(8 + 2 + 0x36, 0);
  list[8] = 0x05;
  list[9] = 0x36;
  list[10] = 0x01;
  list[11] = 0x04;
  list[12] = blockType;
  list[23] = 150;
  return list;
}

inline TAnswer SelectWriteParameters(TScsiTransport& drive, const std::vector<uint8_t>& list) {
  return Send(drive, ModeSelectCdb(uint16_t(list.size())), TDataDirection::Out, uint32_t(list.size()), list);
}

// Writes `count` blocks at `lba` as a burn does: the transfer declared as
// count x 2048 bytes.
inline TAnswer WriteBlocks(TScsiTransport& drive, uint32_t lba, const std::vector<uint8_t>& payload) {
  const uint16_t count = uint16_t(payload.size() / 2048);
  return Send(drive, Write10Cdb(lba, count), TDataDirection::Out, count * 2048u, payload);
}

}  // namespace test
}  // namespace zarn

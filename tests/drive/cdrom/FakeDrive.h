// A recording transport that stands in for a drive, and a fixture that
// records the boxes and EnError events of the drive layer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "drive/CDROM.h"
#include "drive/DriveMessages.h"
#include "drive/Mmc.h"
#include "drive/ScsiTransport.h"

namespace zarn::test {

// Non-zero LUN, so that CDB bytes that carry it show it.
inline constexpr TDeviceAddress kDrive{0, 3, 1};

struct TSentRequest {
  std::vector<uint8_t> Cdb;  // at its declared length
  uint32_t Length = 0;
  TDataDirection Direction = TDataDirection::None;
  void* Buffer = nullptr;
  std::vector<uint8_t> DataOut;  // what went out, for data out
  uint8_t Opcode() const { return Cdb.empty() ? 0 : Cdb[0]; }
};

// How the drive answers one request.
inline TScsiResult Good() {
  TScsiResult r;
  r.Delivered = true;
  return r;
}

struct TReply {
  TReply(TScsiResult result = Good(), std::vector<uint8_t> data = {}) : Result(result), Data(std::move(data)) {}
  TScsiResult Result;
  std::vector<uint8_t> Data;  // copied to the start of a data-in buffer
};

inline TScsiResult NotDelivered() { return TScsiResult{}; }

// Fixed-format sense data; `additional` is byte 7.
inline std::vector<uint8_t> SenseBytes(uint8_t key, uint8_t asc, uint8_t ascq, uint8_t byte0 = 0x70,
                                       uint8_t additional = 10) {
  std::vector<uint8_t> sense(18, 0);
  sense[0] = byte0;
  sense[2] = key;
  sense[7] = additional;
  sense[12] = asc;
  sense[13] = ascq;
  return sense;
}

// A check condition whose sense came back with it (auto-sense).
inline TScsiResult CheckCondition(uint8_t key, uint8_t asc, uint8_t ascq) {
  TScsiResult r = Good();
  r.TargetStatus = 2;
  const auto sense = SenseBytes(key, asc, ascq);
  std::copy(sense.begin(), sense.end(), r.Sense);
  r.SenseLength = uint8_t(sense.size());
  return r;
}

// A check condition without sense data.
inline TScsiResult CheckConditionWithoutSense() {
  TScsiResult r = Good();
  r.TargetStatus = 2;
  return r;
}

// Bytes with values at positions; the rest zero.
inline std::vector<uint8_t> Bytes(size_t size, std::initializer_list<std::pair<size_t, uint8_t>> set) {
  std::vector<uint8_t> out(size, 0);
  for (auto [at, value] : set) out.at(at) = value;
  return out;
}

class TFakeDrive : public TScsiTransport {
 public:
  TFakeDrive() { FDevices.push_back({kDrive, 0x05, "fake drive"}); }

  const std::vector<TTransportDevice>& Devices() const override { return FDevices; }

  TScsiResult Execute(const TScsiRequest& request) override {
    TSentRequest sent;
    sent.Cdb.assign(request.Cdb, request.Cdb + request.CdbLength);
    sent.Length = request.Length;
    sent.Direction = request.Direction;
    sent.Buffer = request.Buffer;
    if (request.Direction == TDataDirection::Out && request.Buffer)
      sent.DataOut.assign(static_cast<const uint8_t*>(request.Buffer),
                          static_cast<const uint8_t*>(request.Buffer) + request.Length);
    Sent.push_back(sent);
    const TReply reply = Answer ? Answer(sent) : TReply();
    if (request.Direction == TDataDirection::In && request.Buffer) {
      auto* buffer = static_cast<uint8_t*>(request.Buffer);
      const size_t copied = std::min<size_t>(reply.Data.size(), request.Length);
      std::copy_n(reply.Data.begin(), copied, buffer);
    }
    return reply.Result;
  }

  bool Abort(const TDeviceAddress& address) override {
    Aborts.push_back(address);
    return AbortSucceeds;
  }

  // Sent opcodes in order.
  std::vector<uint8_t> Opcodes() const {
    std::vector<uint8_t> out;
    for (const auto& s : Sent) out.push_back(s.Opcode());
    return out;
  }

  std::function<TReply(const TSentRequest&)> Answer;
  std::vector<TSentRequest> Sent;
  std::vector<TDeviceAddress> Aborts;
  bool AbortSucceeds = true;

 private:
  std::vector<TTransportDevice> FDevices;
};

struct TShownBox {
  std::string Text;
  std::string Caption;
  TDriveMessageIcon Icon;
};

struct TSenseEvent {
  uint8_t SK;
  uint8_t ASC;
  uint8_t ASCQ;
  std::string Error;
  bool operator==(const TSenseEvent&) const = default;
};

inline void PrintTo(const TSenseEvent& e, std::ostream* os) {
  *os << "(" << int(e.SK) << ", " << int(e.ASC) << ", " << int(e.ASCQ) << ", \"" << e.Error << "\")";
}

// A TCDROM over one fake drive, recording boxes and EnError.
class TDriveTest {
 public:
  TDriveTest() {
    auto drive = std::make_unique<TFakeDrive>();
    Drive = drive.get();
    std::vector<std::unique_ptr<TScsiTransport>> transports;
    transports.push_back(std::move(drive));
    Cdrom = std::make_unique<TCDROM>(std::move(transports));
    Cdrom->EnError = [this](uint8_t sk, uint8_t asc, uint8_t ascq, const std::string& error) {
      Senses.push_back({sk, asc, ascq, error});
    };
    SetDriveMessageHook([this](const std::string& text, const std::string& caption, TDriveMessageIcon icon) {
      Boxes.push_back({text, caption, icon});
    });
  }
  ~TDriveTest() { SetDriveMessageHook(nullptr); }

  // Every request gets this reply.
  void AnswerAll(const TReply& reply) {
    Drive->Answer = [reply](const TSentRequest&) { return reply; };
  }
  // The member's requests get `member`; REQUEST SENSE gets `sense`.
  void AnswerWithSense(const TReply& member, const TReply& sense) {
    Drive->Answer = [member, sense](const TSentRequest& r) {
      return r.Opcode() == mmc::kRequestSense ? sense : member;
    };
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : Boxes) out.push_back(b.Text);
    return out;
  }

  TFakeDrive* Drive = nullptr;
  std::unique_ptr<TCDROM> Cdrom;
  std::vector<TShownBox> Boxes;
  std::vector<TSenseEvent> Senses;
};

}  // namespace zarn::test

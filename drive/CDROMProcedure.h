// What the members of TCDROM are built from: the command one member
// sends, its reaction to a failure, and the helpers that fill a CDB. For
// the files of the drive component only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "drive/CDROM.h"

namespace zarn::cdrom_detail {

// Every member has one data area of this size; READ TOC's full requests
// take 2048 bytes and have a larger one of their own.
inline constexpr size_t kDataArea = 1024;
inline constexpr size_t kTocArea = 2048;

// What one member sends. A null Buffer means the member's own data area.
struct TCommand {
  TCDBByte Cdb{};
  uint8_t CdbLength = 0;
  uint32_t Length = 0;
  void* Buffer = nullptr;
  bool DataOut = false;
  // Good status with part of the transfer left over (the residual) is a
  // failure: the buffer does not hold what was asked for.
  bool WholeTransfer = false;
};

enum class TReaction { Quiet, Raise, Sense, Ask };
enum class TTrigger { Any, Exec };  // any failure, or only a failed execution

// The reaction to a failure, with ErrorEnable only.
struct TFailure {
  TReaction Reaction = TReaction::Quiet;
  TTrigger Trigger = TTrigger::Any;
  bool Abort = false;  // ServiceAbort first
  const char* Message = "";
  int32_t Code = 0;
};

inline constexpr TFailure kQuiet{};
inline constexpr TFailure kSenseAny{TReaction::Sense, TTrigger::Any};
inline constexpr TFailure kSenseExec{TReaction::Sense, TTrigger::Exec};
inline constexpr TFailure kAbortQuiet{TReaction::Quiet, TTrigger::Any, true};
inline constexpr TFailure kAbortSense{TReaction::Sense, TTrigger::Any, true};
inline constexpr TFailure kAsk{TReaction::Ask, TTrigger::Any};

inline constexpr TFailure Raise(const char* message, int32_t code, TTrigger trigger = TTrigger::Any,
                                bool abort = false) {
  return {TReaction::Raise, trigger, abort, message, code};
}

inline void PutBe(TCDBByte& cdb, size_t at, uint64_t value, int width) {
  for (int k = width - 1; k >= 0; --k, value >>= 8) cdb[at + k] = uint8_t(value);
}

inline void PutBe(uint8_t* out, uint64_t value, int width) {
  for (int k = width - 1; k >= 0; --k, value >>= 8) out[k] = uint8_t(value);
}

inline void PutMsf(TCDBByte& cdb, size_t at, TMSF msf) {
  cdb[at] = msf.Minute;
  cdb[at + 1] = msf.Second;
  cdb[at + 2] = msf.Frame;
}

inline TCommand Command(std::initializer_list<std::pair<size_t, uint8_t>> bytes, uint8_t cdbLength,
                        uint32_t length = 0) {
  TCommand command;
  for (auto [at, value] : bytes) command.Cdb[at] = value;
  command.CdbLength = cdbLength;
  command.Length = length;
  return command;
}

// A block count the CDB field and the 32-bit transfer length can both carry; -1 otherwise.
inline int64_t BlockCount(int64_t top, int64_t end, int64_t maxCount, int64_t blockBytes) {
  const int64_t count = end - top;
  if (count < 0 || count > maxCount || count * blockBytes > int64_t(UINT32_MAX)) return -1;
  return count;
}

}  // namespace zarn::cdrom_detail

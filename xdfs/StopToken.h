// A request to stop a long action. The window's Stop, the terminal's signal
// handlers and the action's own threads share one; the action checks it
// between entries and at least every 8 MiB of data.
#pragma once

#include <atomic>

namespace zarn {

class TStopToken {
 public:
  // Safe to call from a signal handler: the flag is lock-free.
  void Request() noexcept { FRequested.store(true, std::memory_order_relaxed); }
  bool Requested() const noexcept { return FRequested.load(std::memory_order_relaxed); }
  void Reset() noexcept { FRequested.store(false, std::memory_order_relaxed); }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::atomic<bool> FRequested{false};
};

}  // namespace zarn

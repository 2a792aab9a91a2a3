// A few threads for host-side work that is handed out in order and taken
// back in order, so that what the user sees does not depend on which
// thread finished first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zarn {

class TWorkers {
 public:
  struct TJob {
    virtual ~TJob() = default;
    virtual void Run() = 0;
    // True when the jobs added after this one need not run.
    virtual bool Failed() const { return false; }

   private:
    friend class TWorkers;
    size_t Number = 0;  // in the order added
    bool Done = false;  // under the pool's lock
  };

  // `threads` below 2: each job runs in Add, on the caller's thread.
  explicit TWorkers(int threads);
  TWorkers(const TWorkers&) = delete;
  TWorkers& operator=(const TWorkers&) = delete;
  // Jobs not yet begun are dropped; those running are waited for.
  ~TWorkers();

  // The threads worth starting: the CPUs this process may run on (taskset
  // narrows them), at most `most`.
  static int Available(int most);

  // Jobs of one lane run one after another in the order added.
  void Add(const std::shared_ptr<TJob>& job, size_t lane);
  bool IsDone(const TJob& job);
  void WaitFor(const TJob& job);

 private:
  struct TLane {
    std::deque<std::shared_ptr<TJob>> Jobs;
    std::condition_variable Wake;
  };
  void Work(TLane& lane);

  std::mutex Mutex;
  std::condition_variable Finished;
  const TJob* Awaited = nullptr;  // by the caller
  size_t Added = 0;
  size_t FirstFailed = SIZE_MAX;
  bool Closing = false;
  std::vector<TLane> Lanes;
  std::vector<std::thread> Threads;
};

}  // namespace zarn

#include "xdfs/Workers.h"

#include <sched.h>

#include <algorithm>

namespace zarn {

TWorkers::TWorkers(int threads) {
  if (threads < 2) return;
  Lanes = std::vector<TLane>(size_t(threads));
  for (auto& lane : Lanes) Threads.emplace_back([this, &lane] { Work(lane); });
}

TWorkers::~TWorkers() {
  {
    std::lock_guard lock(Mutex);
    Closing = true;
    for (auto& lane : Lanes) lane.Jobs.clear();
  }
  for (auto& lane : Lanes) lane.Wake.notify_one();
  for (auto& thread : Threads) thread.join();
}

int TWorkers::Available(int most) {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::min(most, CPU_COUNT(&set));
}

void TWorkers::Add(const std::shared_ptr<TJob>& job, size_t lane) {
  job->Number = Added++;
  if (Threads.empty()) {
    job->Run();
    job->Done = true;
    return;
  }
  TLane& to = Lanes[lane % Lanes.size()];
  bool idle;
  {
    std::lock_guard lock(Mutex);
    // A thread waits only on an empty lane; one with work takes the next
    // job without being woken.
    idle = to.Jobs.empty();
    to.Jobs.push_back(job);
  }
  if (idle) to.Wake.notify_one();
}

bool TWorkers::IsDone(const TJob& job) {
  std::lock_guard lock(Mutex);
  return job.Done;
}

void TWorkers::WaitFor(const TJob& job) {
  std::unique_lock lock(Mutex);
  Awaited = &job;
  Finished.wait(lock, [&] { return job.Done; });
  Awaited = nullptr;
}

void TWorkers::Work(TLane& lane) {
  for (;;) {
    std::shared_ptr<TJob> job;
    bool needed;
    {
      std::unique_lock lock(Mutex);
      lane.Wake.wait(lock, [&] { return Closing || !lane.Jobs.empty(); });
      if (Closing) return;
      job = std::move(lane.Jobs.front());
      lane.Jobs.pop_front();
      needed = job->Number <= FirstFailed;
    }
    if (needed) job->Run();
    bool awaited;
    {
      std::lock_guard lock(Mutex);
      job->Done = true;
      if (needed && job->Failed()) FirstFailed = std::min(FirstFailed, job->Number);
      awaited = Awaited == job.get();
    }
    // Only the job waited for wakes the caller: a wake-up for every small
    // job costs about as much as the job.
    if (awaited) Finished.notify_one();
  }
}

}  // namespace zarn

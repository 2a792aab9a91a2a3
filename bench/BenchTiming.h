// What the timing programs share: the clock, the check of their arguments
// and how a failure ends them, so that each prints the same kind of lines
// for bench/run.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>

#include "xdfs/HostFile.h"

namespace zarn::bench {

using TBenchClock = std::chrono::steady_clock;

inline double Since(TBenchClock::time_point start) {
  return std::chrono::duration<double>(TBenchClock::now() - start).count();
}

// This process's peak resident memory so far, in KiB.
inline long MaxRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Runs `body` from a clock started just before it, when the program `name`
// was given exactly two arguments; otherwise prints `usage` and returns 2.
// An exception ends it with a line after the program's name and status 1.
inline int RunTimed(int argc, const char* name, const char* usage,
                    const std::function<int(TBenchClock::time_point start)>& body) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s %s\n", name, usage);
    return 2;
  }
  try {
    return body(TBenchClock::now());
  } catch (const EHostFileError& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.Describe().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}

}  // namespace zarn::bench

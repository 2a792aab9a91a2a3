// What identifies the file the window shows, so that a change made by any
// other program (or a build over it) is seen before its old tree is used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zarn {

struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file `path` names now (links followed); none when it
// cannot be looked at.
std::optional<TFileIdentity> IdentityOf(const std::string& path);

}  // namespace zarn

// What identifies the file the window shows, so that a change made by any
// other program (or a build over it) is seen before its old tree is used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarn {

struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  // The other files of an image kept in several, in order: a change to any
  // of them changes the image.
  std::vector<TFileIdentity> Others;
  bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file `path` names now (links followed), with the
// other parts of the image it holds; none when it cannot be looked at.
std::optional<TFileIdentity> IdentityOf(const std::string& path);

}  // namespace zarn

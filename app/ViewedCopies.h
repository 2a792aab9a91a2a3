// The copies "Extract file and view" made: removed when the program ends
// unless the user changed them in the program that showed them.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace zarn {

class TViewedCopies {
 public:
  // Notes the copy as it is now, just extracted.
  void Add(const std::string& path);
  // Removes the copies that are as they were extracted, then `folder` when
  // it is left empty. Returns the copies kept because they were changed.
  std::vector<std::string> RemoveUnchanged(const std::string& folder);

 private:
  struct TState {
    off_t Size;
    long long ModifiedNs;
  };
  std::map<std::string, TState> Copies;
};

}  // namespace zarn

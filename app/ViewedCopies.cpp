#include "app/ViewedCopies.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zarn {

namespace {
bool StateOf(const std::string& path, off_t& size, long long& modifiedNs) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = info.st_size;
  modifiedNs = (long long)info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
  return true;
}
}  // namespace

void TViewedCopies::Add(const std::string& path) {
  TState state{};
  if (StateOf(path, state.Size, state.ModifiedNs)) Copies[path] = state;
}

std::vector<std::string> TViewedCopies::RemoveUnchanged(const std::string& folder) {
  std::vector<std::string> kept;
  for (const auto& [path, then] : Copies) {
    TState now{};
    if (!StateOf(path, now.Size, now.ModifiedNs)) continue;  // gone or replaced by something else
    if (now.Size == then.Size && now.ModifiedNs == then.ModifiedNs)
      ::unlink(path.c_str());
    else
      kept.push_back(path);
  }
  Copies.clear();
  // Only an empty folder goes; one with files of the user's stays.
  if (!folder.empty()) ::rmdir(folder.c_str());
  return kept;
}

}  // namespace zarn

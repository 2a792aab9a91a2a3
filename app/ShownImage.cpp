#include "app/ShownImage.h"

#include <sys/stat.h>

#include "xdfs/ImageForms.h"

namespace zarn {

namespace {

std::optional<TFileIdentity> FileIdentity(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return TFileIdentity{uint64_t(info.st_dev),
                       uint64_t(info.st_ino),
                       int64_t(info.st_size),
                       int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                       {}};
}

}  // namespace

std::optional<TFileIdentity> IdentityOf(const std::string& path) {
  auto identity = FileIdentity(path);
  if (!identity) return identity;
  std::vector<std::string> parts;
  try {
    parts = ImageFiles(path).Paths;
  } catch (const EHostFileError&) {
    // A part gone or foreign: what is left differs from what was shown.
    identity->Others.push_back({});
  }
  for (const auto& part : parts) {
    if (part == path) continue;
    const auto other = FileIdentity(part);
    identity->Others.push_back(other ? *other : TFileIdentity{});
  }
  return identity;
}

}  // namespace zarn

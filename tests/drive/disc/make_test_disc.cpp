// Writes the discs that the guest tests read through a real drive, and the
// files they must give back.
//   make_test_disc tree FOLDER        a small host tree (for zarn -m)
//   make_test_disc console DISC FOLDER
//       a sparse disc of more than 4 GiB in the console's layout (volume
//       descriptor at LBA 198176) whose files lie above LBA 2,097,152, and
//       the same files under FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/Fixtures.h"

using namespace zarn::test;

namespace {

void WriteHostFile(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Volume sector 0 of the console's layout lies at this LBA.
constexpr int64_t kVolumeStart = 198176 - 32;

void Console(const std::string& disc, const std::filesystem::path& folder) {
  TImageFile image(disc);
  auto at = [&](int64_t volumeSector) { return (kVolumeStart + volumeSector) * kSector; };
  const auto a = Pattern(40000, 11), b = Pattern(2049, 22), c = Pattern(1, 33);
  // Data above LBA 2,097,152 (byte 4 GiB).
  const uint32_t aSector = 2000000, bSector = 2100000, cSector = 2100002;
  TTable sub;
  sub.Add({"b.dat", bSector, uint32_t(b.size()), kFile});
  sub.Add({"c.dat", cSector, uint32_t(c.size()), kFile});
  TTable root;
  root.Add({"a.bin", aSector, uint32_t(a.size()), kFile});
  root.Add({"dir", 34, sub.Size(), kFolder});
  root.Add({"empty", 0, 0, kFolder});
  image.WriteAt(at(33), root.Sectors());
  image.WriteAt(at(34), sub.Sectors());
  image.WriteAt(at(aSector), a);
  image.WriteAt(at(bSector), b);
  image.WriteAt(at(cSector), c);
  std::vector<uint8_t> vd(kSector, 0);
  const std::string magic = "MICROSOFT*XBOX*MEDIA";
  std::copy(magic.begin(), magic.end(), vd.begin());
  std::copy(magic.begin(), magic.end(), vd.begin() + 2028);
  TTable::Put32(vd.data() + 20, 33);
  TTable::Put32(vd.data() + 24, root.Size());
  image.WriteAt(at(32), vd);
  image.SetLength(at(2100100));
  WriteHostFile(folder / "a.bin", a);
  WriteHostFile(folder / "dir/b.dat", b);
  WriteHostFile(folder / "dir/c.dat", c);
  std::filesystem::create_directories(folder / "empty");
}

void Tree(const std::filesystem::path& folder) {
  WriteHostFile(folder / "readme.txt", Pattern(1000, 1));
  WriteHostFile(folder / "big.bin", Pattern(300000, 2));  // more than one 128 KiB read
  WriteHostFile(folder / "zero.bin", {});
  WriteHostFile(folder / "nested/deeper/n.dat", Pattern(32769, 3));
  std::filesystem::create_directories(folder / "empty");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "tree" && argc == 3) {
    Tree(argv[2]);
  } else if (what == "console" && argc == 4) {
    Console(argv[2], argv[3]);
  } else {
    std::fprintf(stderr, "usage: make_test_disc tree FOLDER | console DISC FOLDER\n");
    return 2;
  }
  return 0;
}

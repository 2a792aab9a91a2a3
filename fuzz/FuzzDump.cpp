// Fuzz target: a volume placed behind the video partition of a full-disc
// dump, in a sparse memory file. The input is
//
//   1 byte   which dump offset: 0x18300000, 0x0FD90000, 0x02080000 (mod 3)
//   1 byte   the byte the first sectors of the file (the video partition's
//            start, where a compact image has its descriptor) are filled with
//   rest     the volume from its sector 0: its descriptor at byte 65536
//
// The tree must be the one the volume gives on its own, read through the
// dump's base sector; then the mount's tree and its reads, the refusal of
// an ISO 9660 view (nothing written) and the rewrite into a compact image.
#include <array>

#include "builder/zarnmakerv2.h"
#include "fuzz/FuzzSupport.h"

using namespace zarn;
using namespace zarn::fuzz;

namespace {
constexpr std::array<int64_t, 3> kDumpOffsets = {0x18300000, 0x0FD90000, 0x02080000};
constexpr int64_t kFrontBytes = 34 * kSectorSize;
constexpr int64_t kMaxWritten = 8 * 1024 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int64_t offset = kDumpOffsets[data[0] % 3];
  const std::vector<uint8_t> front(size_t(kFrontBytes), data[1]);
  const uint8_t* volume = data + 2;
  const size_t volumeSize = size - 2;
  static TMemoryFile dump("zarn-fuzz-dump");
  dump.Resize(0);
  dump.WriteAt(0, front.data(), front.size());
  dump.Resize(offset);
  dump.WriteAt(offset, volume, volumeSize);
  const int64_t length = offset + int64_t(volumeSize);

  const auto expected = reference::LoadImage({volume, volumeSize});
  TLoadedImage image;
  if (!LoadImageTree(dump.Path(), image)) {
    Check(!expected);
    return 0;
  }
  Check(expected.has_value());
  Check(image.FileBaseSector == offset / kSectorSize + ImageBaseSector);
  CheckSameAsReference(image, *expected);

  CheckMountTree(image, dump.Path(), volume, offset, length, image.FileBaseSector);

  // Sector 16 of a dump belongs to the video partition: nothing is written.
  Check(AddIso9660View(dump.Path()) == TBridgeOutcome::FullDiscDump);
  Check(dump.Length() == length && dump.Read(0, kFrontBytes) == front);
  const auto after = dump.Read(offset, int64_t(volumeSize));
  Check(std::equal(after.begin(), after.end(), volume, volume + volumeSize) && after.size() == volumeSize);

  CheckRewrite(dump.Path(), image, kMaxWritten);
  return 0;
}

// Fuzz target: the input is a whole image file. Builds the tree a mount of
// it serves and checks it against the loaded entries, and reads each file's
// data as the mount does (CheckMountTree in FuzzSupport.h).
#include "fuzz/FuzzSupport.h"

using namespace zarn;
using namespace zarn::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TMemoryFile input("zarn-fuzz-mount");
  input.Set(data, size);
  if (!AsPlainInput(input, data, size)) return 0;
  TLoadedImage image;
  // A tree never loaded is the root alone.
  Check(TMountTree(image).Size() == 1);
  if (!LoadImageTree(input.Path(), image)) return 0;
  CheckMountTree(image, input.Path(), data, 0, int64_t(size), image.FileBaseSector);
  return 0;
}

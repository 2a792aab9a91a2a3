// Fuzz target: the input is a whole image file, rewritten into a compact
// image as the program's rewrite does it. The outcome and the image written
// are checked against the source (CheckRewrite in FuzzSupport.h).
#include "fuzz/FuzzSupport.h"

using namespace zarn;
using namespace zarn::fuzz;

namespace {
// Images whose kept files hold more are prepared but not written.
constexpr int64_t kMaxWritten = 8 * 1024 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TMemoryFile input("zarn-fuzz-rewrite");
  input.Set(data, size);
  if (!AsPlainInput(input, data, size)) return 0;
  TLoadedImage source;
  const auto expected = reference::LoadImage({data, size});
  if (!LoadImageTree(input.Path(), source)) {
    Check(!expected);
    return 0;
  }
  Check(expected.has_value());
  CheckSameAsReference(source, *expected);
  CheckRewrite(input.Path(), source, kMaxWritten);
  return 0;
}

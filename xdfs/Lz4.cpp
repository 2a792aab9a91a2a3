#include "xdfs/Lz4.h"

#include <stdexcept>

#include "xdfs/SharedLibrary.h"

namespace zarn {

const TLz4& Lz4() {
  struct TLoaded {
    TLoaded() {
      Library.Find(Functions.DecompressSafe, "LZ4_decompress_safe");
      Library.Find(Functions.CompressHC, "LZ4_compress_HC");
    }
    TSharedLibrary Library{"liblz4.so.1"};
    TLz4 Functions{};
  };
  static const TLoaded loaded;
  if (!loaded.Library.Error().empty()) throw std::runtime_error(loaded.Library.Error());
  return loaded.Functions;
}

}  // namespace zarn

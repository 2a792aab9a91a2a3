#pragma once

#include <lz4.h>
#include <lz4hc.h>

namespace zarn {

// LZ4, for the compressed image forms, opened when one is first read or
// written (see SharedLibrary.h). Throws std::runtime_error naming the
// library when it cannot be: call it before handing blocks to threads.
struct TLz4 {
  decltype(&LZ4_decompress_safe) DecompressSafe;
  decltype(&LZ4_compress_HC) CompressHC;
};
const TLz4& Lz4();

}  // namespace zarn

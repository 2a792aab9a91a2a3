#include <gtest/gtest.h>

#include "xdfs/Lz4.h"
#include "xdfs/SharedLibrary.h"

namespace zarn {
namespace {

TEST(SharedLibraryTest, AFunctionFoundWorksAsTheLinkedOneWould) {
  TSharedLibrary library("libz.so.1");
  const char* (*version)() = nullptr;
  library.Find(version, "zlibVersion");
  ASSERT_NE(version, nullptr) << library.Error();
  EXPECT_EQ(library.Error(), "");
  EXPECT_EQ(version()[0], '1');
}

TEST(SharedLibraryTest, AMissingLibraryOrFunctionIsNamedInTheError) {
  TSharedLibrary missing("libzarn-none.so.7");
  void (*function)() = nullptr;
  missing.Find(function, "anything");
  EXPECT_EQ(function, nullptr);
  EXPECT_NE(missing.Error().find("libzarn-none.so.7"), std::string::npos) << missing.Error();

  TSharedLibrary library("libz.so.1");
  library.Find(function, "zarn_no_such_function");
  library.Find(function, "zarn_nor_this", "ZLIB_1.2.0");
  EXPECT_EQ(function, nullptr);
  // The first failure is the one told.
  EXPECT_EQ(library.Error(), "libz.so.1: zarn_no_such_function");
}

TEST(SharedLibraryTest, LZ4IsOpenedAndItsBlocksRoundTrip) {
  const TLz4& lz4 = Lz4();
  char block[2048], packed[LZ4_COMPRESSBOUND(2048)], back[2048];
  for (size_t i = 0; i < sizeof block; ++i) block[i] = char(i % 7);
  const int size = lz4.CompressHC(block, packed, int(sizeof block), int(sizeof packed), LZ4HC_CLEVEL_MAX);
  ASSERT_GT(size, 0);
  ASSERT_EQ(lz4.DecompressSafe(packed, back, size, int(sizeof back)), int(sizeof back));
  EXPECT_EQ(std::string(back, sizeof back), std::string(block, sizeof block));
}

}  // namespace
}  // namespace zarn

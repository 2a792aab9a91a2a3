// Fuzz target: TTableCursor over one directory table. The first 8 bytes
// are the table size the caller claims (little-endian, signed), the rest
// is what could be read of the table.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/Reference.h"
#include "xdfs/XdfsFormat.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}
volatile uint64_t Sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const auto claimed = int64_t(zarn::ReadLE64(data));
  const std::span<const uint8_t> table(data + 8, size - 8);
  const auto expected = zarn::reference::WalkTable(table, claimed);

  zarn::TTableCursor cursor(table, claimed);
  zarn::TRawEntry entry;
  size_t count = 0;
  uint64_t sum = 0;
  while (cursor.Next(entry)) {
    Check(count < expected.size());
    const auto& want = expected[count++];
    // The name span must point at the entry's own name bytes.
    Check(entry.Name.data() == want.Name.data() && entry.Name.size() == want.Name.size());
    Check(entry.LeftNode == want.Left && entry.RightNode == want.Right && entry.SectorIn == want.SectorIn &&
          entry.Size == want.Size && entry.Attributes == want.Attributes && entry.NameLength == want.NameLength);
    for (uint8_t b : entry.Name) sum += b;  // the sanitizer sees every name byte read
  }
  Check(count == expected.size());
  Check(!cursor.Next(entry));  // the end stays the end
  Sink = sum;
  return 0;
}

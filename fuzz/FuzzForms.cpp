// Fuzz target: the input is one CSO or CCI file. Opens it as the program
// does (header and index checked) and reads its blocks, whole and in
// pieces: every read either gives the bytes asked for or fails with an
// error naming the file, never more memory than a few blocks.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/MemoryFile.h"
#include "xdfs/ImageForms.h"
#include "xdfs/ImageReader.h"

namespace {

using zarn::fuzz::Check;

// One memory file for the whole run: no disk traffic, nothing left behind.
zarn::fuzz::TMemoryFile& Input() {
  static zarn::fuzz::TMemoryFile file("zarn-fuzz-forms");
  return file;
}

const std::string& InputPath() { return Input().Path(); }

// A read that fails names the image and, for damage, a block of it.
void CheckError(const zarn::EHostFileError& e, const zarn::TBlockImageBytes* blocks) {
  Check(e.Path() == InputPath());
  // On opening, before the blocks are known, only that a block is named.
  if (e.Reason() == zarn::SFormBlockDamaged || e.Reason() == zarn::SFormIndexDamaged) {
    const std::string& named = e.Detail();
    Check(!named.empty() && named.find_first_not_of("0123456789") == std::string::npos && named.size() < 19);
    Check(!blocks || std::stoll(named) <= blocks->Blocks());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input().Set(data, size);
  std::shared_ptr<zarn::TImageBytes> bytes;
  try {
    bytes = zarn::OpenImageForm(InputPath());
  } catch (const zarn::EHostFileError& e) {
    CheckError(e, nullptr);
    return 0;
  }
  if (!bytes) return 0;  // no form: a plain file
  const auto* blocks = dynamic_cast<const zarn::TBlockImageBytes*>(bytes.get());
  Check(blocks && bytes->Length() == blocks->Blocks() * zarn::kFormBlockSize);
  // The index fits in the file, so the blocks are bounded by its size.
  Check(blocks->Blocks() <= int64_t(size) / 4);
  std::vector<uint8_t> buffer(64 * 2048);
  const int64_t length = bytes->Length();
  auto read = [&](int64_t position, int64_t count) {
    try {
      const int64_t got = bytes->Read(buffer.data(), count, position);
      Check(got == std::max<int64_t>(0, std::min(count, length - position)));
    } catch (const zarn::EHostFileError& e) {
      CheckError(e, blocks);
    }
  };
  for (int64_t at = 0; at < length && at < 64 * int64_t(buffer.size()); at += int64_t(buffer.size()))
    read(at, int64_t(buffer.size()));
  for (const int64_t at : {int64_t(1), int64_t(2047), length / 2 + 3, length - 5})
    if (at >= 0) read(at, 4000);
  read(length, 10);
  // The tree of what the blocks hold, as opening it in the window reads it.
  try {
    zarn::TLoadedImage image;
    zarn::LoadImageTree(InputPath(), image);
  } catch (const zarn::EHostFileError& e) {
    CheckError(e, blocks);
  }
  return 0;
}

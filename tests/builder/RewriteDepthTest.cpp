// A rewrite of a tree nested deeper than the host could ever make: a hostile
// image's folders may nest one table a level, and the writer must not run
// out of stack on it (the fuzzer's input:
// fuzz/findings/rewrite/rewrite-nested-20000-deep.iso.xz).
#include <gtest/gtest.h>

#include "builder/ImageRewrite.h"
#include "support/Fixtures.h"

namespace zarn {
namespace {

using namespace zarn::test;

// Folder "d" inside folder "d", `depth` levels, one table sector each.
void MakeNestedImage(const std::string& path, int depth) {
  TImageFile image(path);
  image.WriteDescriptor(33, kSector);
  std::vector<uint8_t> tables;
  for (int level = 0; level < depth; ++level) {
    TTable table;
    if (level + 1 < depth)
      table.Add({"d", uint32_t(34 + level), uint32_t(kSector), kFolder});
    else
      table.Add({"f", 0, 0, kFile});
    auto sector = table.Sectors();
    sector.resize(size_t(kSector), 0xFF);
    tables.insert(tables.end(), sector.begin(), sector.end());
  }
  image.WriteAt(33 * kSector, tables);
}

TEST(RewriteDepth, ATreeNestedTwentyThousandDeepIsWrittenOrRefused) {
  TTempDir work;
  const std::string in = work / "nested.iso", out = work / "out.iso";
  MakeNestedImage(in, 20000);
  EXPECT_EXIT(
      {
        TFileManager manager;
        TImageRewrite rewrite(in, out);
        if (rewrite.Prepare(manager) != TRewriteOutcome::Ready) std::_Exit(2);
        TAdminZARN writer(manager);
        writer.DataSource = rewrite.DataSource();
        writer.TextSource = [](TTextId id) { return std::to_string(int(id)); };
        writer.ErroresZarn = [](const std::string&) {};
        writer.CrearZARN(out);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarn

// Full-disc dumps: the volume lies in the game partition, far into the
// file. They read, extract, list and take replacements exactly as the
// compact image they hold; the ISO 9660 view is refused on them.
#include <gtest/gtest.h>

#include "DumpSupport.h"
#include "builder/zarnmakerv2.h"
#include "support/TreeImage.h"
#include "xdfs/HostFile.h"
#include "xdfs/Replacement.h"

namespace zarn {
namespace {

using namespace zarn::test;

struct TDumpCase {
  const char* Name;
  int64_t Offset;
  uint8_t Filler;  // 0: a hole ahead of the game partition
  int64_t Base;    // where the descriptor must be found
};

const TDumpCase kDumps[] = {
    {"Compact", 0, 0, 32},
    {"ConsoleDisc", kConsoleOffset, 0, 198176},
    {"MiddleOffset", kMiddleOffset, 0, 129856},
    {"SmallOffset", kSmallOffset, 0, 16672},
    // Not zeros: the video partition's bytes are never taken for the volume.
    {"SmallOffsetBehindFiller", kSmallOffset, 0xA5, 16672},
};

class DumpTest : public ::testing::TestWithParam<TDumpCase> {
 protected:
  void SetUp() override {
    MakeCompactImage(Work.Path, Compact);
    MakeDump(Compact, Dump, GetParam().Offset, GetParam().Filler);
  }
  TTempDir Work;
  const std::string Compact = Work / "compact.iso";
  const std::string Dump = Work / "dump.iso";
};

TEST_P(DumpTest, ReadsListsAndExtractsAsTheCompactImage) {
  TLoadedImage compact, dump;
  const auto compactReport = LoadAndExtract(Compact, Work.Path / "from-compact", &compact);
  const auto dumpReport = LoadAndExtract(Dump, Work.Path / "from-dump", &dump);
  EXPECT_EQ(dump.FileBaseSector, GetParam().Base);
  EXPECT_EQ(compact.FileBaseSector, 32);
  // The same entries, sectors relative to the volume.
  EXPECT_EQ(EntryLines(dump), EntryLines(compact));
  EXPECT_EQ(dump.TotalSize, compact.TotalSize);
  EXPECT_TRUE(dumpReport.IncompleteFiles.empty());
  EXPECT_TRUE(dumpReport.SkippedEntries.empty());
  const auto extracted = Snapshot(Work.Path / "from-dump");
  EXPECT_TRUE(extracted == Snapshot(Work.Path / "from-compact")) << "a file differs";
  EXPECT_TRUE(extracted == Snapshot(Work.Path / "tree")) << "a file differs";

  // One file alone, as the window's row commands take it.
  const TImageEntry& xbe = EntryNamed(dump, "default.xbe");
  EXPECT_TRUE(ExtractImageFile(Dump, Work / "single", xbe.Size, xbe.SectorIn, dump.FileBaseSector));
  EXPECT_EQ(ReadWholeFile(Work / "single"), Pattern(5000, 1));

  ASSERT_TRUE(SaveFileList(Work / "dump.txt", dump));
  ASSERT_TRUE(SaveFileList(Work / "compact.txt", compact));
  EXPECT_EQ(ReadWholeFile(Work / "dump.txt"), ReadWholeFile(Work / "compact.txt"));
}

// A dump cut inside the game partition is a cut compact image: the files
// that exist come out whole, the cut one as far as it goes.
TEST_P(DumpTest, CutShortBehavesAsTheCutCompactImage) {
  TLoadedImage compact;
  ASSERT_TRUE(LoadImageTree(Compact, compact));
  const int64_t cut = int64_t(EntryNamed(compact, "intro.vid").SectorIn) * kSector + 70000;
  ::truncate(Compact.c_str(), cut);
  ::truncate(Dump.c_str(), GetParam().Offset + cut);

  const auto fromCompact = LoadAndExtract(Compact, Work.Path / "a");
  const auto fromDump = LoadAndExtract(Dump, Work.Path / "b");
  ASSERT_EQ(fromDump.IncompleteFiles.size(), 1u);
  EXPECT_EQ(fromDump.IncompleteFiles.front(), (Work.Path / "b" / "media" / "intro.vid").string());
  EXPECT_EQ(fromCompact.IncompleteFiles.size(), 1u);
  EXPECT_TRUE(Snapshot(Work.Path / "b") == Snapshot(Work.Path / "a")) << "a file differs";
  EXPECT_EQ(ReadWholeFile(Work / "b/media/intro.vid").size(), 70000u);

  // Cut before the end of the descriptor: no image at all.
  ::truncate(Dump.c_str(), GetParam().Offset + 32 * kSector + 2000);
  TLoadedImage none;
  EXPECT_FALSE(LoadImageTree(Dump, none));
}

// Replacement and the ISO 9660 view compare whole files, so they run on the
// smallest dumps.
class DumpToolsTest : public DumpTest {};

TEST_P(DumpToolsTest, ReplacingAFileChangesExactlyItsRangeInTheFile) {
  TLoadedImage dump;
  ASSERT_TRUE(LoadImageTree(Dump, dump));
  const TImageEntry& xbe = EntryNamed(dump, "default.xbe");
  const auto before = ReadWholeFile(Dump);
  const auto data = Pattern(5000, 77);
  WriteHostFile(Work / "new.xbe", data);

  ASSERT_EQ(ReplaceImageFile(Dump, Work / "new.xbe", xbe.SectorIn, xbe.Size, dump.FileBaseSector),
            TReplaceResult::Replaced);
  auto expected = before;
  std::copy(data.begin(), data.end(), expected.begin() + GetParam().Offset + int64_t(xbe.SectorIn) * kSector);
  EXPECT_TRUE(ReadWholeFile(Dump) == expected) << "other bytes changed";

  // A range ahead of the volume or past the file's end is never written.
  const int64_t sectors = int64_t(before.size()) / kSector - (GetParam().Base - 32);
  for (const int64_t sector : {int64_t(-1), int64_t(-3), sectors - 1, sectors + 100}) {
    EXPECT_EQ(ReplaceImageFile(Dump, Work / "new.xbe", sector, xbe.Size, dump.FileBaseSector),
              TReplaceResult::OutsideData)
        << sector;
  }
  EXPECT_TRUE(ReadWholeFile(Dump) == expected) << "other bytes changed";
}

TEST_P(DumpToolsTest, TheIso9660ViewIsRefusedOnADumpAndTheFileIsUnchanged) {
  const auto before = ReadWholeFile(Dump);
  const bool isDump = GetParam().Offset != 0;
  EXPECT_EQ(AddIso9660View(Dump), isDump ? TBridgeOutcome::FullDiscDump : TBridgeOutcome::Done);
  if (!isDump) return;  // the compact image takes it, as always
  TFileManager manager;
  TAdminZARN writer(manager);
  std::vector<std::string> messages;
  writer.MensajesZarn = [&](const std::string& m) { messages.push_back(m); };
  EXPECT_FALSE(writer.XDFS2ISO9660(Dump));
  EXPECT_EQ(messages, std::vector<std::string>{std::to_string(int(SIsoDumpRefused))});
  EXPECT_TRUE(ReadWholeFile(Dump) == before) << "the dump changed";
}

INSTANTIATE_TEST_SUITE_P(Offsets, DumpTest, ::testing::ValuesIn(kDumps),
                         [](const auto& info) { return std::string(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(Offsets, DumpToolsTest, ::testing::Values(kDumps[0], kDumps[4]),
                         [](const auto& info) { return std::string(info.param.Name); });

// The first position that holds a whole descriptor wins: a compact image
// stays one whatever lies further in, and half a descriptor (one magic
// field) at sector 32 does not hide a dump.
TEST(DumpSearch, TheFirstWholeDescriptorWins) {
  TTempDir work;
  MakeCompactImage(work.Path, work / "compact.iso");
  {
    TImageFile both(work / "both.iso");
    both.WriteAt(0, ReadWholeFile(work / "compact.iso"));
    both.WriteAt(kSmallOffset, ReadWholeFile(work / "compact.iso"));
  }
  TLoadedImage image;
  ASSERT_TRUE(LoadImageTree(work / "both.iso", image));
  EXPECT_EQ(image.FileBaseSector, 32);

  {
    TImageFile half(work / "half.iso");
    std::vector<uint8_t> vd(kSector, 0);
    const std::string magic = "MICROSOFT*XBOX*MEDIA";
    std::copy(magic.begin(), magic.end(), vd.begin());
    half.WriteSector(32, vd);
    half.WriteAt(kSmallOffset, ReadWholeFile(work / "compact.iso"));
  }
  TLoadedImage dump;
  ASSERT_TRUE(LoadImageTree(work / "half.iso", dump));
  EXPECT_EQ(dump.FileBaseSector, 16672);
}

// Hostile numbers in a dump lead nowhere outside the volume: a folder whose
// sector has all bits set names no table (it would otherwise be read just
// ahead of the volume), and file data at a negative sector reads nothing of
// the video partition.
TEST(DumpSearch, NegativeSectorsReadNothingAheadOfTheVolume) {
  TTempDir work;
  const int64_t base = 16672;
  {
    TImageFile volume(work / "volume.iso");
    volume.WriteRootTable({{"gone", 0xFFFFFFFF, 2048, kFolder}, {"video.bin", 0xFFFFFFF0, 100, kFile}});
    volume.SetLength(40 * kSector);
  }
  {
    TImageFile dump(work / "dump.iso");
    TTable trap;
    trap.Add({"trap", 0, 0, kFile});
    // Volume sector -1 as an unsigned number, taken the way a disc base is.
    dump.WriteTable(base - 33, trap);
    dump.WriteAt(SectorPosition(int32_t(0xFFFFFFF0), base), Pattern(100, 9));
    dump.WriteAt((base - 32) * kSector, ReadWholeFile(work / "volume.iso"));
  }
  TLoadedImage image;
  ASSERT_TRUE(LoadImageTree(work / "dump.iso", image));
  ASSERT_EQ(image.Entries.size(), 2u) << "nothing of the video partition is listed";
  const auto report = LoadAndExtract(work / "dump.iso", work.Path / "out");
  EXPECT_EQ(report.IncompleteFiles, std::vector<std::string>{(work.Path / "out" / "video.bin").string()});
  EXPECT_EQ(ReadWholeFile(work / "out/video.bin"), std::vector<uint8_t>{});
}

}  // namespace
}  // namespace zarn

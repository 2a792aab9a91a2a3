// Trees the view cannot hold and files that are no image: nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "bridge/BridgeSupport.h"
#include "xdfs/Cp1252.h"
#include "xdfs/HostFile.h"

namespace zarn {
namespace {

using namespace test;

// --- Names ---

struct TNameCase {
  // Also the test's name through the generators below, so gtest needs it to be non-empty, made of
  // letters, digits or underscores, and unique within its suite.
  const char* Label;
  std::string Name;
  bool Refused;
  // Compared only when Refused is true; held names leave it at its default. The refused cases that
  // omit it, such as the single 0x01 byte and the 222-byte name, expect this default.
  TTextId Reason = SIsoNameUnusable;
};

// gtest finds this by argument-dependent lookup when it describes a parameter; without it a
// failure would show the struct's raw bytes.
void PrintTo(const TNameCase& c, std::ostream* os) { *os << c.Label; }

class NameTest : public ::testing::TestWithParam<TNameCase> {};

// Each name goes through one of two paths. A held name must come back from the view just as the
// loaded tree has it. A refused one must be reported with path and reason while the file stays
// byte for byte the same.
TEST_P(NameTest, RefusedWithItsPathOrHeldExactly) {
  const auto& c = GetParam();
  TBridgeImage image;
  // The name below good entries and before others: the whole tree is checked.
  image.Tree({File("a", {1}), Folder("sub", {File("ok", {2}), File(c.Name, {3}), Folder("x", {File("y", {4})})}),
              Folder("later", {File("z", {5})})});
  const auto before = ReadWholeFile(image.Path);
  std::optional<TTreeProblem> problem;
  const auto outcome = image.Bridge(&problem);
  // The expected tree is loaded from the image itself, not taken from the list above. So a name
  // that is empty up to its first zero byte passes here: the loaded tree lacks the entry and the
  // view must lack it too.
  if (!c.Refused) {
    EXPECT_EQ(outcome, TBridgeOutcome::Done);
    EXPECT_FALSE(problem.has_value());
    ExpectViewHoldsTree(ReadIsoView(image.Path), image.Load());
    return;
  }
  EXPECT_EQ(outcome, TBridgeOutcome::Refused);
  // Must be an ASSERT, since the lines after it dereference the optional. For a name without a
  // zero byte find gives npos and substr keeps the whole name, so "x;1" is expected as "/sub/x;1".
  ASSERT_TRUE(problem.has_value());
  // Paths name entries up to a zero byte, as everywhere else.
  EXPECT_EQ(problem->Path, "/sub/" + Cp1252ToUtf8(c.Name.substr(0, c.Name.find('\0'))));
  EXPECT_EQ(problem->Reason, c.Reason);
  EXPECT_EQ(ReadWholeFile(image.Path), before) << "a refused image was written";
}

// Names the readers would take apart or change, and their near neighbours
// that they give back as they are.
INSTANTIATE_TEST_SUITE_P(
    ReaderRules, NameTest,
    ::testing::Values(TNameCase{"VersionSuffix", "x;1", true, SIsoNameChanged},
                      TNameCase{"SemicolonInside", "a;b", true, SIsoNameChanged},
                      TNameCase{"SemicolonFirst", ";x", true, SIsoNameChanged},
                      TNameCase{"TrailingDot", "d.", true, SIsoNameChanged},
                      TNameCase{"TwoTrailingDots", "e..", true, SIsoNameChanged},
                      TNameCase{"Slash", "a/b", true, SIsoNameChanged},
                      TNameCase{"LineFeed", "a\nb", true, SIsoNameChanged},
                      TNameCase{"LeadingBackslash", "\\a", true, SIsoNameChanged},
                      TNameCase{"DriveLetter", "C:x", true, SIsoNameChanged},
                      TNameCase{"LowerCaseDriveLetter", "a:", true, SIsoNameChanged},
                      TNameCase{"DotInside", "a.b", false}, TNameCase{"LeadingDot", ".a", false},
                      TNameCase{"BackslashInside", "a\\b", false}, TNameCase{"DigitColon", "1:x", false},
                      TNameCase{"ColonLater", "ab:c", false}, TNameCase{"AccentedLetterColon", "\xE9:x", false},
                      TNameCase{"Tab", "a\tb", false}, TNameCase{"CarriageReturn", "a\rb", false},
                      TNameCase{"TrailingBlank", "a ", false}, TNameCase{"LeadingBlank", " a", false}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST(SearchedNameTest, EveryNameAReaderChangedIsRefusedNamingIt) {
  const auto names = SearchedNames("changed");
  // Without this an empty list would skip the loop and the test would pass having checked nothing.
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) {
    // A fresh image for each name, so that every refusal is caused by that name alone.
    TBridgeImage image;
    image.Tree({File("a", {1}), Folder("sub", {File(name, {2})})});
    const auto before = ReadWholeFile(image.Path);
    std::optional<TTreeProblem> problem;
    EXPECT_EQ(image.Bridge(&problem), TBridgeOutcome::Refused) << Cp1252ToUtf8(name);
    ASSERT_TRUE(problem.has_value()) << Cp1252ToUtf8(name);
    EXPECT_EQ(problem->Path, "/sub/" + Cp1252ToUtf8(name));
    EXPECT_EQ(problem->Reason, SIsoNameChanged);
    EXPECT_EQ(ReadWholeFile(image.Path), before) << "a refused image was written";
  }
}

// Uses the overload that collects every problem instead of stopping at the first. A refused folder
// is still walked: "d." is listed and then "a/b" inside it, while "good" and "ok" do not appear.
TEST(EveryNameTest, AllNamesTheViewCannotCarryAreNamedInWalkOrder) {
  TBridgeImage image;
  image.Tree({File("x;1", {1}), File("good", {2}),
              Folder("sub", {File(NameOf(230), {3}), Folder("d.", {File("ok", {4}), File("a/b", {5})})}),
              Folder("later", {File("C:y", {6})})});
  const auto before = ReadWholeFile(image.Path);
  std::optional<TTreeProblem> first;
  std::vector<TTreeProblem> problems;
  EXPECT_EQ(AddIso9660View(image.Path, &first, &problems), TBridgeOutcome::Refused);
  // Reduced to pairs so that one comparison checks paths, reasons, count and order together.
  std::vector<std::pair<std::string, TTextId>> named;
  for (const auto& p : problems) named.emplace_back(p.Path, p.Reason);
  // A folder comes before its contents, and siblings keep tree order. The slash in "/sub/d./a/b"
  // belongs to the file name "a/b"; there is no folder "a".
  const std::vector<std::pair<std::string, TTextId>> expected = {{"/x;1", SIsoNameChanged},
                                                                 {"/sub/" + NameOf(230), SIsoNameUnusable},
                                                                 {"/sub/d.", SIsoNameChanged},
                                                                 {"/sub/d./a/b", SIsoNameChanged},
                                                                 {"/later/C:y", SIsoNameChanged}};
  EXPECT_EQ(named, expected);
  ASSERT_TRUE(first.has_value());
  // The single-problem output must agree with the head of the full list when both are asked for in
  // one call.
  EXPECT_EQ(first->Path, "/x;1");
  EXPECT_EQ(ReadWholeFile(image.Path), before) << "a refused image was written";
}

// The length limit follows from the ISO 9660 directory record, whose length is one byte: 33 fixed
// bytes plus the name, padded to an even total. A 221-byte name gives 254 and fits; 222 gives 255,
// padded to 256, and does not. A lone 0x01 byte is the standard's name for the parent directory,
// whereas 0x02 or two 0x01 bytes are ordinary names. Strings holding a zero byte are built with an
// explicit length, because a plain literal would end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Names, NameTest,
    // An entry whose name is empty up to its first zero byte is not loaded at all.
    ::testing::Values(TNameCase{"Empty", "", false}, TNameCase{"ZeroByte", std::string(1, '\0'), false},
                      TNameCase{"OneByte", "\x01", true}, TNameCase{"TwoHundredTwentyTwoBytes", NameOf(222), true},
                      TNameCase{"LongestXdfsName", NameOf(255), true},
                      TNameCase{"TwoHundredTwentyOneBytes", NameOf(221), false}, TNameCase{"TwoByte", "\x02", false},
                      TNameCase{"ZeroThenLetter", std::string("\0x", 2), false},
                      TNameCase{"TwoOnes", "\x01\x01", false}, TNameCase{"Windows1252", "caf\xE9 \xF1", false}),
    [](const auto& info) { return std::string(info.param.Label); });

// --- What the tree reads where the view writes ---

// The view's descriptors go to sectors 16 and 17 and its tables after the
// file's end; an entry read from there is refused, anything else is kept.
struct TPlacementCase {
  const char* Label;
  // Writes the raw sectors of the case into the image file, which lets a case place tables and
  // data where it needs them.
  std::function<void(TImageFile&)> Layout;
  std::vector<std::pair<std::string, TTextId>> Refused;  // empty: the view is added
};

void PrintTo(const TPlacementCase& c, std::ostream* os) { *os << c.Label; }

// A root table at sector 33 with these entries, the data of the files at
// their sectors (0xAB bytes), and the file cut to `length` (-1: as written).
std::function<void(TImageFile&)> RootWith(std::vector<TFixtureEntry> entries, int64_t length = -1) {
  // Captures by value because the case is built when the suite is registered and the layout runs
  // much later, inside the test, when the arguments of RootWith are gone.
  return [=](TImageFile& file) {
    file.WriteRootTable(entries);
    // Folders get no table here. A case that lists one, such as "inner" at sector 35, names a
    // sector that nothing has written.
    for (const auto& e : entries)
      if (!(e.Attributes & kFolder)) file.WriteSector(e.Sector, std::vector<uint8_t>(e.Size, 0xAB));
    // The cut comes last, as a later write past the new end would make the file grow again.
    if (length >= 0) file.SetLength(length);
  };
}

// Every entry's path with the bytes extraction reads of it.
std::vector<std::pair<std::string, std::vector<uint8_t>>> TreeContents(const std::string& path) {
  TLoadedImage tree;
  EXPECT_TRUE(LoadImageTree(path, tree));
  TImageFileSource source(path);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  ForEachEntryPath(tree, [&](const TImageEntry& e, const std::string& p) {
    std::vector<uint8_t> bytes;
    if (!e.IsFolder()) {
      // The buffer is first given the full size so the read has room, then shrunk to the count
      // that was read. A negative result counts as zero bytes, so an unreadable file compares as
      // empty instead of breaking the resize.
      bytes.resize(size_t(e.Size));
      bytes.resize(size_t(std::max<int64_t>(0, source.ReadFileData(e.SectorIn, 0, e.Size, bytes.data()))));
    }
    out.emplace_back(p, std::move(bytes));
  });
  // Unreadable folders are added as entries of their own; otherwise a folder that becomes readable
  // or unreadable through the added view could go unnoticed.
  for (const int32_t node : tree.UnreadableFolders)
    out.emplace_back("unreadable " + std::to_string(node), std::vector<uint8_t>{});
  return out;
}

class PlacementTest : public ::testing::TestWithParam<TPlacementCase> {};

// The layout is written in a block of its own, so the writer is gone before the file is read. The
// tree's contents are recorded before the view is added, since afterwards the original bytes could
// no longer be compared.
TEST_P(PlacementTest, WhatTheViewWouldOverwriteOrFillIsRefusedAndNamed) {
  const auto& c = GetParam();
  TBridgeImage image;
  {
    TImageFile file(image.Path);
    c.Layout(file);
  }
  const auto before = ReadWholeFile(image.Path);
  const auto contents = TreeContents(image.Path);
  std::vector<TTreeProblem> problems;
  // A null first argument for the single problem: here only the full list is wanted, and its order
  // is checked as well.
  const auto outcome = AddIso9660View(image.Path, nullptr, &problems);
  if (c.Refused.empty()) {
    ASSERT_EQ(outcome, TBridgeOutcome::Done);
    EXPECT_EQ(TreeContents(image.Path), contents) << "the view changed what the tree gives";
    ExpectViewHoldsTree(ReadIsoView(image.Path), image.Load());
    return;
  }
  EXPECT_EQ(outcome, TBridgeOutcome::Refused);
  std::vector<std::pair<std::string, TTextId>> named;
  for (const auto& p : problems) named.emplace_back(p.Path, p.Reason);
  EXPECT_EQ(named, c.Refused);
  EXPECT_EQ(ReadWholeFile(image.Path), before) << "a refused image was written";
}

// The cases sit on both sides of the limits, with sectors of 2048 bytes. A file of 2049 bytes at
// sector 15 puts its last byte in sector 16 and is refused; 4096 bytes at sector 14 fill 14 and 15
// exactly and are kept. A file at 18 starts just behind the descriptors. An empty file that names
// sector 16 reads nothing there, so nothing of it can be overwritten.
INSTANTIATE_TEST_SUITE_P(
    DescriptorSectors, PlacementTest,
    ::testing::Values(
        // Both faults a fuzzer found: file data in sector 16, a table in sector 17.
        TPlacementCase{"FileDataAndTableThere",
                       WriteDataInDescriptorSectors,
                       {{"/data.bin", SIsoInDescriptorSectors}, {"/folder", SIsoInDescriptorSectors}}},
        TPlacementCase{"RootTableThere",
                       [](TImageFile& file) {
                         // Only the root table moves, to sector 17; the file's data stays at 34,
                         // so "/" is the one path to be named.
                         file.WriteRootTable({{"a", 34, 10, kFile}}, 17);
                         file.WriteSector(34, std::vector<uint8_t>(10, 0xCD));
                       },
                       {{"/", SIsoInDescriptorSectors}}},
        TPlacementCase{"FileFromSector15Into16", RootWith({{"a", 15, 2049, kFile}}), {{"/a", SIsoInDescriptorSectors}}},
        TPlacementCase{"FileFromSector17On", RootWith({{"a", 17, 5000, kFile}}), {{"/a", SIsoInDescriptorSectors}}},
        TPlacementCase{"FileEndingInSector15", RootWith({{"a", 14, 4096, kFile}}), {}},
        TPlacementCase{"FileFromSector18", RootWith({{"a", 18, 100, kFile}}), {}},
        TPlacementCase{"EmptyFileNamingSector16", RootWith({{"a", 16, 0, kFile}}), {}}),
    [](const auto& info) { return std::string(info.param.Label); });

// The cut at 34 * 2048 + 100 is byte 69732. A 100-byte file at sector 34 ends exactly there and is
// kept, while 3000 bytes would need 72632. The view begins at the next sector boundary, 71680,
// which is sector 35, the very place where "inner" claims its table.
INSTANTIATE_TEST_SUITE_P(
    CutImage, PlacementTest,
    ::testing::Values(
        // A folder's table past the end: the view would be appended where it lies.
        TPlacementCase{"FolderTablePastTheEnd",
                       RootWith({{"inner", 35, 2048, kFolder}, {"a.bin", 34, 100, kFile}}, 34 * kSector + 100),
                       {{"/inner", SIsoPastImageEnd}}},
        TPlacementCase{"FileDataPastTheEnd",
                       RootWith({{"a.bin", 34, 3000, kFile}}, 34 * kSector + 100),
                       {{"/a.bin", SIsoPastImageEnd}}},
        TPlacementCase{"RootTablePastTheEnd",
                       [](TImageFile& file) {
                         // The descriptor points to a table at sector 40, but the file ends after
                         // sector 32, so even the root cannot be read.
                         file.WriteDescriptor(40, 2048);
                         file.SetLength(33 * kSector);
                       },
                       {{"/", SIsoPastImageEnd}}},
        TPlacementCase{"FileEndingMidSectorAtTheEnd", RootWith({{"a.bin", 34, 100, kFile}}, 34 * kSector + 100), {}}),
    [](const auto& info) { return std::string(info.param.Label); });

// --- Directory count: path table parent numbers are 16-bit ---

class DirectoryCountTest : public ::testing::TestWithParam<int> {};

TEST_P(DirectoryCountTest, SixtyFiveThousandFiveHundredThirtyFiveAtMost) {
  // The root, `plain` folders (eight groups of table-less ones, as a table
  // holds at most 262,144 bytes), then "zz" holding "y", numbered last.
  const int plain = GetParam();
  // Counts the root, the plain folders, "zz" and "y". With 65532 plain folders the sum is 65535,
  // the largest 16-bit number; with 65533 it is 65536 and must be refused.
  const bool refused = 1 + plain + 2 > 65535;
  constexpr int kGroups = 8;
  TBridgeImage image;
  {
    TImageFile file(image.Path);
    TTable zz;
    // Sector 0 and size 0 make a folder without a table, which still counts as a directory but
    // takes no space for contents.
    zz.Add({"y", 0, 0, kFolder});
    std::vector<TTable> groups(kGroups);
    // The groups are plain folders themselves, hence the subtraction: 65532 leaves 65524 to
    // spread, about 8190 for each group. Counting from 10000 keeps every name at five digits, so
    // text order and number order agree and "zz" sorts behind them all.
    for (int i = 0; i < plain - kGroups; ++i)
      groups[size_t(i % kGroups)].Add({std::to_string(10000 + i), 0, 0, kFolder});
    // Placed in the last group so that "zz" is the last folder of its level and "y", alone one
    // level deeper, gets the highest number. The table of "zz" must be filled by now, as its size
    // is recorded here.
    groups.back().Add({"zz", 34, zz.Size(), kFolder});
    TTable root;
    // Sectors are handed out in sequence: root at 33, "zz" at 34, then the groups. This relies on
    // the root table fitting in one sector and on table sizes being whole sectors, since the
    // division drops any remainder.
    uint32_t next = 34 + zz.Size() / kSector;
    std::vector<uint32_t> at;
    for (int g = 0; g < kGroups; ++g) {
      at.push_back(next);
      root.Add({"g" + std::to_string(g), next, groups[size_t(g)].Size(), kFolder});
      next += groups[size_t(g)].Size() / kSector;
    }
    file.WriteDescriptor(33, root.Size());
    file.WriteTable(33, root);
    file.WriteTable(34, zz);
    for (int g = 0; g < kGroups; ++g) file.WriteTable(at[size_t(g)], groups[size_t(g)]);
  }
  const auto before = ReadWholeFile(image.Path);
  std::optional<TTreeProblem> problem;
  const auto outcome = image.Bridge(&problem);
  if (refused) {
    EXPECT_EQ(outcome, TBridgeOutcome::Refused);
    ASSERT_TRUE(problem.has_value());
    // The refusal names the folder that goes over the limit, here the one that would be number
    // 65536.
    EXPECT_EQ(problem->Path, "/g7/zz/y");
    EXPECT_EQ(problem->Reason, SIsoTooManyFolders);
    EXPECT_EQ(ReadWholeFile(image.Path), before) << "a refused image was written";
    return;
  }
  ASSERT_EQ(outcome, TBridgeOutcome::Done);
  const auto view = ReadIsoView(image.Path);
  ASSERT_EQ(view.Directories.size(), 65535u);
  EXPECT_EQ(view.Directories.back().Path, "/g7/zz/y");
  // Numbers start at 1 for the root. The root and 65532 plain folders take 1 to 65533, so "zz" is
  // 65534 and its child "y" is 65535.
  EXPECT_EQ(view.Directories.back().Parent, 65534);
}

INSTANTIATE_TEST_SUITE_P(Counts, DirectoryCountTest, ::testing::Values(65532, 65533),
                         [](const auto& info) { return "Plain" + std::to_string(info.param); });

// --- Files that are no XDFS image ---

struct TForeignCase {
  const char* Label;
  std::vector<uint8_t> Bytes;
};

void PrintTo(const TForeignCase& c, std::ostream* os) { *os << c.Label; }

// A volume descriptor whose second magic field is missing.
std::vector<uint8_t> FirstMagicOnly() {
  // 34 sectors, so that the whole of sector 32 is present and the refusal comes from its contents,
  // not from a short file.
  std::vector<uint8_t> bytes(34 * kSector, 0);
  std::copy(kXdfsMagic.begin(), kXdfsMagic.end(), bytes.begin() + 32 * kSector);
  return bytes;
}

// Bare ISO 9660 descriptors, type 1 (primary) at sector 16 and type 255 (terminator) at 17, with
// nothing at sector 32. Such a file must be reported as no image, not as one that already has its
// view.
std::vector<uint8_t> PlainIso() {
  std::vector<uint8_t> bytes(40 * kSector, 0);
  const std::vector<uint8_t> pvd{1, 'C', 'D', '0', '0', '1', 1};
  const std::vector<uint8_t> end{255, 'C', 'D', '0', '0', '1', 1};
  std::copy(pvd.begin(), pvd.end(), bytes.begin() + 16 * kSector);
  std::copy(end.begin(), end.end(), bytes.begin() + 17 * kSector);
  return bytes;
}

class ForeignFileTest : public ::testing::TestWithParam<TForeignCase> {};

TEST_P(ForeignFileTest, NotAnImageAndUntouched) {
  TBridgeImage image;
  {
    TImageFile file(image.Path);
    // For the "Empty" case nothing is written and the file keeps its zero length.
    if (!GetParam().Bytes.empty()) file.WriteAt(0, GetParam().Bytes);
  }
  EXPECT_EQ(image.Bridge(), TBridgeOutcome::NotAnImage);
  EXPECT_EQ(ReadWholeFile(image.Path), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, ForeignFileTest,
                         ::testing::Values(TForeignCase{"Empty", {}}, TForeignCase{"Short", Pattern(100)},
                                           TForeignCase{"Zeros", std::vector<uint8_t>(70000, 0)},
                                           TForeignCase{"FirstMagicOnly", FirstMagicOnly()},
                                           TForeignCase{"PlainIso", PlainIso()}),
                         [](const auto& info) { return std::string(info.param.Label); });

// A missing file is an error that throws, unlike a foreign file, which is an outcome; opening it
// must not create it.
TEST(MissingFileTest, ThrowsAndCreatesNothing) {
  TTempDir work;
  const std::string path = work / "absent.iso";
  EXPECT_THROW(AddIso9660View(path), EHostFileError);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// --- A view that is there already, and failed writes ---

TEST(RepeatedViewTest, ASecondRunFindsTheViewAndChangesNothing) {
  TBridgeImage image;
  image.Tree({File("a", Pattern(5000)), Folder("sub", {File("b", {2})})});
  ASSERT_EQ(image.Bridge(), TBridgeOutcome::Done);
  const auto bridged = ReadWholeFile(image.Path);
  EXPECT_EQ(image.Bridge(), TBridgeOutcome::AlreadyThere);
  EXPECT_EQ(ReadWholeFile(image.Path), bridged);
}

// A write that fails after the tables, the tail or sector 16 is written
// leaves the image byte for byte as it was, its length included.
TEST(FailedViewTest, AWriteFailingAfterAnyStepPutsTheImageBack) {
  // With -1 the hook throws at its first call, whatever the position; with 16 * 2048 = 32768 it
  // lets other positions pass and throws only for sector 16.
  for (const int64_t failAt : {int64_t(-1), int64_t(16 * kSector)}) {
    TBridgeImage image;
    image.Tree({File("a", Pattern(5000)), Folder("sub", {File("b", {2})})});
    const auto before = ReadWholeFile(image.Path);
    // The hook outlives this statement and refers to the loop's image and failAt, so it has to be
    // cleared before the iteration ends.
    IsoViewWriteHook() = [&](int64_t position) {
      if (failAt < 0 || position == failAt) throw EHostFileError(image.Path, EIO);
    };
    EXPECT_THROW(image.Bridge(), EHostFileError) << failAt;
    // Also needed for the retry below, which would otherwise fail in the same way. EXPECT_THROW,
    // unlike ASSERT_THROW, makes sure this line is reached.
    IsoViewWriteHook() = nullptr;
    EXPECT_EQ(ReadWholeFile(image.Path), before) << "failed at " << failAt;
    EXPECT_EQ(image.Bridge(), TBridgeOutcome::Done);
  }
}

TEST(FailedViewTest, AFullDiskLeavesTheImageAsItWasAndARetryAddsTheViewAtItsEnd) {
  TTempDir work;
  const std::string folder = work / "disk";
  std::filesystem::create_directory(folder);
  // Room for the image, not for the view's 2 MiB tail.
  if (const std::string why = MountSmallTmpfs(folder, 1024 * 1024); !why.empty()) GTEST_SKIP() << why;
  const std::string path = folder + "/image.iso";
  {
    TImageFile file(path);
    TTreeWriter(file).Write({File("a", Pattern(100000)), Folder("sub", {File("b", {2})})});
  }
  const auto before = ReadWholeFile(path);
  // Written as try and catch instead of EXPECT_THROW because the error code matters too: it must
  // be the disk's ENOSPC and not some other failure.
  try {
    AddIso9660View(path);
    ADD_FAILURE() << "the view fit";
  } catch (const EHostFileError& e) {
    EXPECT_EQ(e.code().value(), ENOSPC);
  }
  EXPECT_EQ(ReadWholeFile(path), before);
  // With room again the view starts where the image ended, not after junk.
  ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT, "size=8388608"), 0) << std::strerror(errno);
  // The remount raises the limit to 8 MiB and keeps the files, so this retry works on the very
  // image that the failed attempt left behind.
  ASSERT_EQ(AddIso9660View(path), TBridgeOutcome::Done);
  const auto after = ReadWholeFile(path);
  // Bytes 140 to 143 of the primary volume descriptor hold the sector of the little-endian path
  // table, the first thing the view appends.
  const uint8_t* pvd = after.data() + 16 * kSector;
  const uint32_t lTable =
      uint32_t(pvd[140]) | uint32_t(pvd[141]) << 8 | uint32_t(pvd[142]) << 16 | uint32_t(pvd[143]) << 24;
  // The old length rounded up to a whole sector: 69732 bytes, for example, would give 71680.
  // Leftovers of the failed attempt would push the table further back.
  EXPECT_EQ(int64_t(lTable) * kSector, (int64_t(before.size()) + kSector - 1) / kSector * kSector);
  EXPECT_NE(ReadIsoView(path).Find("/sub/b"), nullptr);
}

// --- The writer's entry point ---

TEST(AdminBridgeTest, RefusalIsToldWithThePathAndNothingWritten) {
  TBridgeImage image;
  image.Tree({Folder("sub", {File(NameOf(230), {1})})});
  const auto before = ReadWholeFile(image.Path);
  TFileManager manager;
  TAdminZARN admin(manager);
  std::vector<std::string> messages;
  admin.MensajesZarn = [&](const std::string& m) { messages.push_back(m); };
  // Stands in for the real texts: the refusal template shows where path (%1) and reason (%2) go,
  // and any other id becomes its number, so the expected message does not depend on wording.
  admin.TextSource = [](TTextId id) { return id == SIsoRefused ? std::string("refused %1: %2") : std::to_string(id); };
  EXPECT_FALSE(admin.XDFS2ISO9660(image.Path));
  EXPECT_EQ(messages,
            std::vector<std::string>{"refused /sub/" + NameOf(230) + ": " + std::to_string(SIsoNameUnusable)});
  EXPECT_EQ(ReadWholeFile(image.Path), before);
}

// Success is reported by the return value alone; the callback must stay unused, and the view is
// checked to be really there.
TEST(AdminBridgeTest, TrueAndSilentWhenDone) {
  TBridgeImage image;
  image.Tree({Folder("sub", {File("f", {1})})});
  TFileManager manager;
  TAdminZARN admin(manager);
  std::vector<std::string> messages;
  admin.MensajesZarn = [&](const std::string& m) { messages.push_back(m); };
  EXPECT_TRUE(admin.XDFS2ISO9660(image.Path));
  EXPECT_TRUE(messages.empty());
  ExpectViewHoldsTree(ReadIsoView(image.Path), image.Load());
}

}  // namespace
}  // namespace zarn

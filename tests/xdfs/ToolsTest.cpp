// Replacing a file inside an image, the XBE patch and the file list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "support/Fixtures.h"
#include "support/TreeImage.h"
#include "xdfs/HostFile.h"
#include "xdfs/Replacement.h"

namespace zarn {
namespace {

using namespace zarn::test;
namespace fs = std::filesystem;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class ReplaceTest : public ::testing::Test {
 protected:
  // An image with one file of `size` bytes at sector `sector`, its last
  // sector filled with a marker beyond the data.
  void MakeImage(uint32_t sector, uint32_t size, int64_t length) {
    TImageFile image(Dir / "game.iso");
    image.WriteRootTable({{"f.bin", sector, size, kFile}});
    image.WriteAt(int64_t(sector) * kSector, std::vector<uint8_t>(size_t(SectorCount(size) * kSector), 0xEE));
    image.SetLength(length);
  }
  static int64_t SectorCount(int64_t n) { return (n + kSector - 1) / kSector; }
  TTempDir Dir;
};

TEST_F(ReplaceTest, AFileOfTheSameSizeOverwritesExactlyItsRange) {
  MakeImage(40, 5000, 60 * kSector);
  const auto before = ReadWholeFile(Dir / "game.iso");
  const auto data = Pattern(5000, 5);
  WriteBytes(Dir / "new.bin", data);
  EXPECT_EQ(ReplaceImageFile(Dir / "game.iso", Dir / "new.bin", 40, 5000), TReplaceResult::Replaced);
  auto expected = before;
  std::copy(data.begin(), data.end(), expected.begin() + 40 * kSector);
  // The 1144 bytes after the data in its last sector keep what they held.
  EXPECT_EQ(ReadWholeFile(Dir / "game.iso"), expected);
}

TEST_F(ReplaceTest, AnotherSizeChangesNothing) {
  MakeImage(40, 5000, 60 * kSector);
  const auto before = ReadWholeFile(Dir / "game.iso");
  for (size_t size : {4999u, 5001u, 0u}) {
    WriteBytes(Dir / "new.bin", Pattern(size));
    EXPECT_EQ(ReplaceImageFile(Dir / "game.iso", Dir / "new.bin", 40, 5000), TReplaceResult::SizesDiffer) << size;
    EXPECT_EQ(ReadWholeFile(Dir / "game.iso"), before) << size;
  }
}

TEST_F(ReplaceTest, AnEntryBeyond2GiBIsWrittenAtItsTruePosition) {
  const uint32_t sector = 1048576 + 7;  // byte 2 GiB + 7 sectors
  MakeImage(sector, 3000, (int64_t(sector) + 4) * kSector);
  WriteBytes(Dir / "new.bin", Pattern(3000, 9));
  ASSERT_EQ(ReplaceImageFile(Dir / "game.iso", Dir / "new.bin", sector, 3000), TReplaceResult::Replaced);
  TFileDescriptor image = OpenHostFile(Dir / "game.iso", O_RDONLY);
  std::vector<uint8_t> read(3000);
  ASSERT_EQ(ReadAt(image.Get(), "game.iso", read.data(), 3000, int64_t(sector) * kSector), 3000);
  EXPECT_EQ(read, Pattern(3000, 9));
}

TEST_F(ReplaceTest, ASizeZeroEntryTakesAnEmptyFileAndWritesNothing) {
  MakeImage(40, 0, 60 * kSector);
  const auto before = ReadWholeFile(Dir / "game.iso");
  WriteBytes(Dir / "new.bin", {});
  EXPECT_EQ(ReplaceImageFile(Dir / "game.iso", Dir / "new.bin", 40, 0), TReplaceResult::Replaced);
  EXPECT_EQ(ReadWholeFile(Dir / "game.iso"), before);
}

// The data is written in place: a stop is taken only before the first
// byte is written, so the image keeps every byte, whatever the size.
TEST_F(ReplaceTest, AStopBeforeWritingLeavesTheImageByteForByteAsItWas) {
  for (const int64_t size : {int64_t(5000), int64_t(20) * 1024 * 1024 + 3}) {
    SCOPED_TRACE(size);
    MakeImage(40, size, 40 * kSector + size + kSector);
    const auto before = ReadWholeFile(Dir / "game.iso");
    WriteBytes(Dir / "new.bin", Pattern(size_t(size), 5));
    TStopToken stop;
    stop.Request();
    // Told once the stop is no longer taken, before the first byte written.
    int writing = 0;
    std::vector<uint8_t> atWriting;
    auto told = [&] {
      ++writing;
      atWriting = ReadWholeFile(Dir / "game.iso");
    };
    EXPECT_EQ(ReplaceImageFile(Dir / "game.iso", Dir / "new.bin", 40, size, ImageBaseSector, &stop, told),
              TReplaceResult::Stopped);
    EXPECT_EQ(ReadWholeFile(Dir / "game.iso"), before);
    EXPECT_EQ(writing, 0);
    // Without a stop the same call replaces it.
    stop.Reset();
    EXPECT_EQ(ReplaceImageFile(Dir / "game.iso", Dir / "new.bin", 40, size, ImageBaseSector, &stop, told),
              TReplaceResult::Replaced);
    EXPECT_NE(ReadWholeFile(Dir / "game.iso"), before);
    EXPECT_EQ(writing, 1);
    EXPECT_EQ(atWriting, before);
  }
}

TEST_F(ReplaceTest, AMissingReplacementIsAnErrorNamingIt) {
  MakeImage(40, 10, 60 * kSector);
  try {
    ReplaceImageFile(Dir / "game.iso", Dir / "missing.bin", 40, 10);
    FAIL() << "no error";
  } catch (const EHostFileError& e) {
    EXPECT_EQ(e.Path(), Dir / "missing.bin");
  }
}

// Ranges that are not file data: the descriptor and what lies before it, or
// beyond the image's end.
struct TOutsideCase {
  const char* Name;
  uint32_t Sector;
  uint32_t Size;
};

void PrintTo(const TOutsideCase& c, std::ostream* os) { *os << c.Name; }

class ReplaceOutsideTest : public ::testing::TestWithParam<TOutsideCase> {};

TEST_P(ReplaceOutsideTest, IsRefusedAndTheImageKeepsEveryByteAndItsLength) {
  TTempDir dir;
  {
    TImageFile image(dir / "game.iso");
    image.WriteRootTable({{"f.bin", GetParam().Sector, GetParam().Size, kFile}});
    image.SetLength(60 * kSector);
  }
  const auto before = ReadWholeFile(dir / "game.iso");
  WriteBytes(dir / "new.bin", Pattern(GetParam().Size, 5));
  EXPECT_EQ(ReplaceImageFile(dir / "game.iso", dir / "new.bin", GetParam().Sector, GetParam().Size),
            TReplaceResult::OutsideData);
  EXPECT_EQ(ReadWholeFile(dir / "game.iso"), before);
}

INSTANTIATE_TEST_SUITE_P(Ranges, ReplaceOutsideTest,
                         ::testing::Values(TOutsideCase{"OverTheDescriptor", 32, 100},
                                           TOutsideCase{"OverTheFirstSectors", 0, 4096},
                                           TOutsideCase{"RunningIntoTheDescriptor", 31, 4096},
                                           TOutsideCase{"PastTheEnd", 59, 2049},
                                           TOutsideCase{"WhollyBeyondTheEnd", 100, 10},
                                           TOutsideCase{"BeyondTheEndOnA32BitWrap", 0xFFFFFFF0u, 4096}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ReplaceTest, TheFirstDataSectorAndTheLastBytesAreFileData) {
  MakeImage(33, 10, 60 * kSector);
  WriteBytes(Dir / "new.bin", Pattern(10, 5));
  EXPECT_EQ(ReplaceImageFile(Dir / "game.iso", Dir / "new.bin", 33, 10), TReplaceResult::Replaced);
  WriteBytes(Dir / "end.bin", Pattern(2048, 6));
  EXPECT_EQ(ReplaceImageFile(Dir / "game.iso", Dir / "end.bin", 59, 2048), TReplaceResult::Replaced);
  EXPECT_EQ(fs::file_size(Dir / "game.iso"), uint64_t(60 * kSector));
}

// Inputs that are not files: nothing waits on a FIFO, and nothing changes.
TEST(InputKindTest, AFifoIsRefusedAsImageReplacementXbeOrListWithoutWaiting) {
  TTempDir dir;
  {
    TImageFile image(dir / "game.iso");
    TTreeWriter(image).Write({File("f.bin", Pattern(10))});
  }
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  auto expectRefused = [&](const std::function<void()>& run, const char* what) {
    try {
      run();
      ADD_FAILURE() << what << ": no error";
    } catch (const EHostFileError& e) {
      EXPECT_EQ(e.Path(), fifo) << what;
      EXPECT_EQ(e.Reason(), SNotAFile) << what;
    }
  };
  TLoadedImage loaded;
  EXPECT_FALSE(LoadImageTree(fifo, loaded));
  expectRefused([&] { ReplaceImageFile(fifo, dir / "game.iso", 34, 10); }, "image to replace in");
  expectRefused([&] { ReplaceImageFile(dir / "game.iso", fifo, 34, 10); }, "replacement");
  EXPECT_FALSE(PatchXBE(fifo));
  ASSERT_TRUE(LoadImageTree(dir / "game.iso", loaded));
  try {
    SaveFileList(fifo, loaded);
    ADD_FAILURE() << "list written into a FIFO";
  } catch (const EHostFileError& e) {
    EXPECT_EQ(e.Path(), fifo);
  }
}

TEST(FileListRefusalTest, TheListNeverReplacesTheImageItLists) {
  TTempDir dir;
  {
    TImageFile image(dir / "game.iso");
    TTreeWriter(image).Write({File("f.bin", Pattern(10))});
  }
  fs::create_hard_link(dir / "game.iso", dir / "other-name.iso");
  const auto before = ReadWholeFile(dir / "game.iso");
  TLoadedImage loaded;
  ASSERT_TRUE(LoadImageTree(dir / "game.iso", loaded));
  loaded.ImagePath = dir / "game.iso";
  for (const std::string& out : {dir / "game.iso", dir / "other-name.iso"}) {
    try {
      SaveFileList(out, loaded);
      ADD_FAILURE() << "the list replaced " << out;
    } catch (const EHostFileError& e) {
      EXPECT_EQ(e.Path(), out);
      EXPECT_EQ(e.Reason(), SRefusedTheImage);
    }
  }
  EXPECT_EQ(ReadWholeFile(dir / "game.iso"), before);
}

TEST(XbePatchTest, ChangesExactlyTheTwoFieldsOfADevKitXbeIntoTheRetailForm) {
  TTempDir dir;
  const auto original = XbeHeader(false);
  WriteBytes(dir / "a.xbe", original);
  ASSERT_TRUE(PatchXBE(dir / "a.xbe"));
  const auto patched = ReadWholeFile(dir / "a.xbe");
  EXPECT_EQ(patched, XbeHeader(true));
  auto field = [](const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
  };
  EXPECT_EQ(field(patched, 0x128), field(original, 0x128) ^ 0x3C79CAE0u);
  EXPECT_EQ(field(patched, 0x158), field(original, 0x158) ^ 0xB4DCB1E4u);
}

// A second patch, a text file or a header whose entry point fits neither
// key would be corrupted: each is refused, named, and left byte for byte.
TEST(XbePatchTest, ANonXbeARetailXbeOrAnUnknownFormIsRefusedUnchanged) {
  TTempDir dir;
  auto unknown = XbeHeader(false);
  unknown[0x12B] ^= 0x40;  // the entry point far outside the image
  std::vector<uint8_t> text(444);
  for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("This is plain text, not an executable. "[i % 39]);
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    TTextId Reason;
  } cases[] = {
      {"notes.xbe", text, SXbeNotAnXbe},
      {"retail.xbe", XbeHeader(true), SXbeAlreadyRetail},
      {"unknown.xbe", unknown, SXbeFormUnknown},
  };
  for (const auto& c : cases) {
    const std::string path = dir / c.Name;
    WriteBytes(path, c.Bytes);
    try {
      PatchXBE(path);
      ADD_FAILURE() << c.Name << " was patched";
    } catch (const EHostFileError& e) {
      EXPECT_EQ(e.Path(), path);
      EXPECT_EQ(e.Reason(), c.Reason) << c.Name;
    }
    EXPECT_EQ(ReadWholeFile(path), c.Bytes) << c.Name;
  }
}

TEST(XbePatchTest, AFileTooShortOrMissingIsRefusedUnchanged) {
  TTempDir dir;
  const auto shortXbe = XbeHeader(false, 347);
  WriteBytes(dir / "short.xbe", shortXbe);
  EXPECT_FALSE(PatchXBE(dir / "short.xbe"));
  EXPECT_EQ(ReadWholeFile(dir / "short.xbe"), shortXbe);
  WriteBytes(dir / "exact.xbe", XbeHeader(false, 348));
  EXPECT_TRUE(PatchXBE(dir / "exact.xbe"));
  EXPECT_FALSE(PatchXBE(dir / "missing.xbe"));
}

class FileListTest : public ::testing::Test {
 protected:
  std::string ListOf(const std::vector<TFixtureEntry>& root, const std::vector<std::pair<uint32_t, TTable>>& tables) {
    TImageFile image(Dir / "game.iso");
    TTable table;
    for (const auto& e : root) table.Add(e);
    image.WriteTable(33, table);
    for (const auto& [sector, t] : tables) image.WriteTable(sector, t);
    image.WriteDescriptor(33, table.Size());
    image.SetLength(400 * kSector);
    TLoadedImage loaded;
    EXPECT_TRUE(LoadImageTree(image.Path, loaded));
    EXPECT_TRUE(SaveFileList(Dir / "list.txt", loaded));
    const auto bytes = ReadWholeFile(Dir / "list.txt");
    return std::string(bytes.begin(), bytes.end());
  }
  TTempDir Dir;
};

TEST_F(FileListTest, TheFourLineExampleComesOutByteForByte) {
  TTable media;
  media.Add({"a.bin", 310, 5, kFile});
  EXPECT_EQ(ListOf({{"media", 290, media.Size(), kFolder}, {"default.xbe", 300, 9, kFile}}, {{290, media}}),
            "0000000000,\\\r\n0000000300,\\default.xbe\r\n0000000290,\\media\\\r\n0000000310,\\media\\a.bin\r\n");
}

TEST_F(FileListTest, ARootOfFilesGivesTheRootLineThenOneLineEach) {
  EXPECT_EQ(ListOf({{"a", 40, 1, kFile}, {"b", 41, 1, kFile}}, {}),
            "0000000000,\\\r\n0000000040,\\a\r\n0000000041,\\b\r\n");
}

TEST_F(FileListTest, EmptyFoldersWithAndWithoutASectorOfTheirOwn) {
  // "own" names a sector but holds nothing; "none" has sector 0.
  EXPECT_EQ(ListOf({{"none", 0, 0, kFolder}, {"own", 50, 0, kFolder}}, {}),
            "0000000000,\\\r\n0000000000,\\none\r\n0000000050,\\own\\\r\n");
}

TEST_F(FileListTest, NamesComeOutAsTheirStoredBytesAndSubfoldersDepthFirst) {
  TTable inner, outer;
  inner.Add({"x", 70, 1, kFile});
  outer.Add({"inner", 60, inner.Size(), kFolder});
  outer.Add({"caf\xe9", 71, 1, kFile});
  EXPECT_EQ(ListOf({{"outer", 50, outer.Size(), kFolder}, {"z", 72, 1, kFile}}, {{50, outer}, {60, inner}}),
            "0000000000,\\\r\n0000000072,\\z\r\n0000000050,\\outer\\\r\n0000000071,\\outer\\caf\xe9\r\n"
            "0000000060,\\outer\\inner\\\r\n0000000070,\\outer\\inner\\x\r\n");
}

TEST_F(FileListTest, LeavesTheEntriesInTheWalksOrder) {
  TTable inner;
  inner.Add({"x", 70, 1, kFile});
  TImageFile image(Dir / "walk.iso");
  TTable root;
  root.Add({"inner", 60, inner.Size(), kFolder});
  root.Add({"z", 72, 1, kFile});
  image.WriteTable(33, root);
  image.WriteTable(60, inner);
  image.WriteDescriptor(33, root.Size());
  image.SetLength(100 * kSector);
  TLoadedImage loaded;
  ASSERT_TRUE(LoadImageTree(image.Path, loaded));
  const auto before = EntryPaths(loaded);
  int steps = 0;
  ASSERT_TRUE(SaveFileList(Dir / "list.txt", loaded, [&] { ++steps; }));
  // The window's views and the path listing need the walk's order.
  EXPECT_EQ(EntryPaths(loaded), before);
  EXPECT_EQ(steps, 3);
}

TEST(ZeroPad10Test, PadsToTenAndLeavesLongerTextsAlone) {
  EXPECT_EQ(ZeroPad10(0), "0000000000");
  EXPECT_EQ(ZeroPad10(310), "0000000310");
  EXPECT_EQ(ZeroPad10(2147483647), "2147483647");
  EXPECT_EQ(ZeroPad10(-1), "00000000-1");
}

}  // namespace
}  // namespace zarn

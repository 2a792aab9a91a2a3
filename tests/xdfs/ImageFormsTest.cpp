#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/Fixtures.h"
#include "support/FormEncoder.h"
#include "support/TreeImage.h"
#include "xdfs/Extraction.h"
#include "xdfs/ImageForms.h"
#include "xdfs/ImageInfo.h"
#include "xdfs/ImageReader.h"
#include "xdfs/Replacement.h"

namespace zarn {
namespace {

using namespace test;
namespace fs = std::filesystem;

std::map<std::string, std::vector<uint8_t>> Extracted(TVolumeSource& source, const TLoadedImage& image,
                                                      const std::string& folder) {
  fs::create_directories(folder);
  const auto report = ExtractTree(source, image, folder, 0);
  EXPECT_TRUE(report.Complete());
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadWholeFile(e.path().string());
  return files;
}

struct TFormCase {
  const char* Name;
  TImageForm Form;
  // Writes the form of `plain` beside `stem`; returns the name to open.
  std::function<std::string(const std::vector<uint8_t>& plain, const std::string& stem)> Write;
};

std::vector<TFormCase> FormCases() {
  return {
      {"CsoOnePart", TImageForm::Cso,
       [](const auto& plain, const std::string& stem) {
         WriteBytes(stem + ".1.cso", EncodeCso(plain, 0xFFBF6000)[0]);
         return stem + ".1.cso";
       }},
      {"CsoTwoPartsNamedBySecond", TImageForm::Cso,
       [](const auto& plain, const std::string& stem) {
         const auto parts = EncodeCso(plain, 6000);
         EXPECT_EQ(parts.size(), 2u);
         WriteBytes(stem + ".1.cso", parts[0]);
         WriteBytes(stem + ".2.cso", parts[1]);
         return stem + ".2.cso";
       }},
      // Another writer's split: one stream cut at a byte count, mid-block,
      // its positions going on in the second file.
      {"CsoOneStreamCutIntoTwoFiles", TImageForm::Cso,
       [](const auto& plain, const std::string& stem) {
         const auto whole = EncodeCso(plain, 0xFFBF6000)[0];
         const auto cut = std::ptrdiff_t(whole.size() / 2 + 1);
         WriteBytes(stem + ".1.cso", std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
         WriteBytes(stem + ".2.cso", std::vector<uint8_t>(whole.begin() + cut, whole.end()));
         return stem + ".2.cso";
       }},
      {"CciSingle", TImageForm::Cci,
       [](const auto& plain, const std::string& stem) {
         WriteBytes(stem + ".cci", EncodeCci(plain, 1 << 20)[0]);
         return stem + ".cci";
       }},
      {"CciOfTheOlderWriterWithPaddingPlusOne", TImageForm::Cci,
       [](const auto& plain, const std::string& stem) {
         WriteBytes(stem + ".cci", EncodeCci(plain, 1 << 20, {}, true)[0]);
         return stem + ".cci";
       }},
      {"CciThreePartsNamedBySecond", TImageForm::Cci,
       [](const auto& plain, const std::string& stem) {
         const auto parts = EncodeCci(plain, plain.size() / 2048 / 3 + 1);
         EXPECT_EQ(parts.size(), 3u);
         for (size_t i = 0; i < parts.size(); ++i) WriteBytes(stem + "." + std::to_string(i + 1) + ".cci", parts[i]);
         return stem + ".2.cci";
       }},
      {"SplitPlainNamedByLast", TImageForm::Split,
       [](const auto& plain, const std::string& stem) {
         const size_t cut = 40 * 2048;
         WriteBytes(stem + ".1.iso", std::vector<uint8_t>(plain.begin(), plain.begin() + cut));
         WriteBytes(stem + ".2.iso", std::vector<uint8_t>(plain.begin() + cut, plain.end()));
         return stem + ".2.iso";
       }},
  };
}

class FormReadTest : public ::testing::TestWithParam<TFormCase> {};

TEST_P(FormReadTest, HoldsThePlainImageByteForByteAndExtractsAsIt) {
  TTempDir dir;
  const auto plain = MakePlainImage(dir / "plain.iso");
  const std::string name = GetParam().Write(plain, dir / "Game");

  EXPECT_EQ(DetectImageForm(name), GetParam().Form);
  const auto bytes = OpenImageForm(name);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->Form(), GetParam().Form);
  ASSERT_EQ(bytes->Length(), int64_t(plain.size()));
  std::vector<uint8_t> all(plain.size());
  EXPECT_EQ(bytes->Read(all.data(), int64_t(all.size()), 0), int64_t(all.size()));
  EXPECT_EQ(all, plain);
  // Reads that start and end inside blocks, several times over the cache.
  for (const auto& [at, count] :
       std::vector<std::pair<int64_t, int64_t>>{{1, 5}, {2047, 2}, {3000, 9000}, {70000, 10}, {1, 5}}) {
    std::vector<uint8_t> part(static_cast<size_t>(count));
    ASSERT_EQ(bytes->Read(part.data(), count, at), count);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), plain.begin() + at)) << at;
  }

  TLoadedImage fromPlain, fromForm;
  ASSERT_TRUE(LoadImageTree(dir / "plain.iso", fromPlain));
  ASSERT_TRUE(LoadImageTree(name, fromForm));
  EXPECT_EQ(EntryPaths(fromForm), EntryPaths(fromPlain));
  auto plainSource = OpenImageSource(dir / "plain.iso");
  auto formSource = OpenImageSource(name);
  EXPECT_EQ(Extracted(*formSource, fromForm, dir / "out-form"), Extracted(*plainSource, fromPlain, dir / "out-plain"));
}

INSTANTIATE_TEST_SUITE_P(Forms, FormReadTest, ::testing::ValuesIn(FormCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FormDetectTest, PlainFilesAndLoneNumberedImagesAreNoForm) {
  TTempDir dir;
  const auto plain = MakePlainImage(dir / "Halo.2.iso");
  EXPECT_EQ(OpenImageForm(dir / "Halo.2.iso"), nullptr);  // a whole image of its own
  TLoadedImage image;
  EXPECT_TRUE(LoadImageTree(dir / "Halo.2.iso", image));
  WriteBytes(dir / "other.iso", plain);
  EXPECT_EQ(OpenImageForm(dir / "other.iso"), nullptr);
  EXPECT_EQ(DetectImageForm(dir / "other.iso"), TImageForm::Plain);
  // A full-disc dump too: its volume lies behind the video partition.
  {
    TImageFile dump(dir / "Halo.3.iso");
    dump.WriteAt(0x18300000, plain);
  }
  EXPECT_EQ(OpenImageForm(dir / "Halo.3.iso"), nullptr);
  ASSERT_TRUE(LoadImageTree(dir / "Halo.3.iso", image));
  EXPECT_EQ(image.FileBaseSector, 198176);
  // The two discs of a game, numbered: each is an image of its own.
  WriteBytes(dir / "Disc.1.iso", plain);
  {
    TImageFile two(dir / "Disc.2.iso");
    TTreeWriter(two).Write({File("second.txt", {'2'})});
  }
  for (const char* name : {"Disc.1.iso", "Disc.2.iso"}) {
    EXPECT_EQ(OpenImageForm(dir / name), nullptr) << name;
    EXPECT_EQ(DetectImageForm(dir / name), TImageForm::Plain) << name;
  }
  ASSERT_TRUE(LoadImageTree(dir / "Disc.2.iso", image));
  ASSERT_EQ(image.Entries.size(), 1u);
  EXPECT_EQ(image.Entries[0].Name, "second.txt");
}

// Images of full size at the part boundary the loaders use, sparse on
// disk: only the sectors around the boundary hold data. Byte positions
// there pass 32 bits once added up.
struct TBoundaryImage {
  static constexpr int64_t kLimit = 0xFFBF6000;
  std::vector<uint8_t> Data;  // of edge.bin
  int64_t Sector = 0;         // where edge.bin starts

  // The volume's descriptor and root table, holding edge.bin at `sector`.
  void WriteVolume(TImageFile& file, int64_t sector, int64_t size) {
    Sector = sector;
    file.WriteRootTable({{"edge.bin", uint32_t(sector), uint32_t(size)}});
  }
  std::vector<uint8_t> VolumeSectors(int64_t size) {
    TTempDir scratch;
    TImageFile file(scratch / "v");
    WriteVolume(file, Sector, size);
    file.SetLength(34 * kSector);
    return ReadWholeFile(scratch / "v");
  }
};

TEST(FormPartBoundaryTest, ASplitImageCutAtTheLoadersLimitReadsAcrossIt) {
  TTempDir dir;
  TBoundaryImage edge;
  const int64_t cut = TBoundaryImage::kLimit;
  edge.Data = Noise(3000, 8);
  {
    TImageFile one(dir / "Game.1.iso");
    edge.WriteVolume(one, cut / kSector - 1, 3000);
    one.WriteAt(cut - 2048, std::vector<uint8_t>(edge.Data.begin(), edge.Data.begin() + 2048));
    one.SetLength(cut);
  }
  WriteBytes(dir / "Game.2.iso", Join({std::vector<uint8_t>(edge.Data.begin() + 2048, edge.Data.end()),
                                       std::vector<uint8_t>(2048 - 952, 0)}));
  TLoadedImage image;
  ASSERT_TRUE(LoadImageTree(dir / "Game.2.iso", image));
  auto source = OpenImageSource(dir / "Game.1.iso");
  EXPECT_EQ(source->Length(), cut + 2048);
  EXPECT_EQ(Extracted(*source, image, dir / "out")["edge.bin"], edge.Data);
}

TEST(FormPartBoundaryTest, ACsoWhosePartOnePassesTheLoadersLimitReadsBothSides) {
  TTempDir dir;
  const int64_t limit = TBoundaryImage::kLimit;
  // Blocks stored plain from the end of the index on; part 1 takes every
  // block that starts at or before the limit, part 2 eight more.
  int64_t blocks = limit / kSector, first = 0, inPartOne = 0;
  for (int i = 0; i < 4; ++i) {
    first = 24 + 4 * (blocks + 1);
    inPartOne = (limit - first) / kSector + 1;
    blocks = inPartOne + 8;
  }
  ASSERT_EQ(first, 24 + 4 * (blocks + 1));
  ASSERT_EQ(first % 4, 0);
  // edge.bin: the last two blocks of part 1 and four of part 2, the second
  // of those compressed.
  TBoundaryImage edge;
  edge.Sector = inPartOne - 2;
  const int64_t size = 5 * kSector + 100;
  std::vector<std::vector<uint8_t>> sectors;
  for (int i = 0; i < 6; ++i) sectors.push_back(i == 3 ? RunSector(100, 7) : Noise(2048, uint32_t(20 + i)));
  edge.Data = Join(sectors);
  edge.Data.resize(size_t(size));
  const auto volume = edge.VolumeSectors(size);

  std::vector<uint8_t> index;
  for (int64_t b = 0; b < inPartOne; ++b) PutLe(index, uint64_t(first + b * kSector) >> 2, 4);
  std::vector<uint8_t> two;
  for (int64_t b = inPartOne; b < blocks; ++b) {
    while (two.size() % 4 != 0) two.push_back(0);
    const int64_t k = b - edge.Sector;
    const bool compressed = k == 3;
    PutLe(index, (uint64_t(two.size()) >> 2) | (compressed ? 0x80000000 : 0), 4);
    if (compressed) {
      const auto lz4 = EncodeRunBlock(sectors[3].data(), 2048);
      ASSERT_TRUE(lz4);
      PutLe(two, lz4->size(), 4);
      two.insert(two.end(), lz4->begin(), lz4->end());
    } else if (k < 6) {
      two.insert(two.end(), sectors[size_t(k)].begin(), sectors[size_t(k)].end());
    } else {
      two.resize(two.size() + 2048, 0);
    }
  }
  PutLe(index, uint64_t(two.size()) >> 2, 4);
  two.resize(two.size() + (0x400 - (two.size() & 0x3FF)), 0);
  const int64_t endOne = first + inPartOne * kSector;
  ASSERT_GT(endOne, limit);
  {
    TImageFile one(dir / "Game.1.cso");
    std::vector<uint8_t> header;
    PutLe(header, 0x4F534943, 4);
    PutLe(header, 24, 4);
    PutLe(header, uint64_t(blocks) * 2048, 8);
    PutLe(header, 2048, 4);
    PutLe(header, 0x0202, 4);
    one.WriteAt(0, header);
    one.WriteAt(24, index);
    one.WriteAt(first, volume);  // blocks 0 to 33: zeros, the descriptor, the root table
    for (int k = 0; k < 2; ++k) one.WriteAt(first + (edge.Sector + k) * kSector, sectors[size_t(k)]);
    one.SetLength(endOne + 0x400 - (endOne & 0x3FF));
  }
  WriteBytes(dir / "Game.2.cso", two);

  TLoadedImage image;
  ASSERT_TRUE(LoadImageTree(dir / "Game.1.cso", image));
  auto source = OpenImageSource(dir / "Game.2.cso");
  EXPECT_EQ(source->Length(), blocks * kSector);
  EXPECT_EQ(Extracted(*source, image, dir / "out")["edge.bin"], edge.Data);
  // Small reads across the boundary, as a mount makes them.
  std::vector<uint8_t> piece(64);
  const int64_t across = 2 * kSector - 32;
  ASSERT_EQ(source->ReadFileData(edge.Sector, across, 64, piece.data()), 64);
  EXPECT_TRUE(std::equal(piece.begin(), piece.end(), edge.Data.begin() + across));
  // The second part missing: named.
  fs::remove(dir / "Game.2.cso");
  try {
    OpenImageForm(dir / "Game.1.cso");
    FAIL() << "opened without part 2";
  } catch (const EHostFileError& e) {
    EXPECT_EQ(e.Path(), dir / "Game.2.cso");
    EXPECT_EQ(e.Reason(), SFormPartMissing);
  }
}

// What a broken form says: the file and the reason, and for a block its number.
struct TBrokenCase {
  const char* Name;
  std::function<void(const std::vector<uint8_t>& plain, const std::string& stem)> Write;
  std::string Opened;  // name opened, after the stem
  std::string Named;   // the file named in the error, after the stem
  TTextId Reason;
  int64_t Block;  // -1: none
  bool WhenRead;  // on reading the data rather than on opening
};

std::vector<TBrokenCase> BrokenCases() {
  // Block 34 of the image is the first of default.xbe: a run after 0 bytes.
  return {
      {"CsoIndexPointsPastTheFile",
       [](const auto& plain, const std::string& stem) {
         auto part = EncodeCso(plain, 0xFFBF6000)[0];
         SetLe(part, 24 + 40 * 4, 0x7FFFFFF0, 4);
         WriteBytes(stem + ".1.cso", part);
       },
       ".1.cso", ".1.cso", SFormIndexDamaged, 40, false},
      {"CsoBlockDecodesLong",
       [](const auto& plain, const std::string& stem) {
         WriteBytes(stem + ".1.cso", EncodeCso(plain, 0xFFBF6000, {34, 7})[0]);
       },
       ".1.cso", ".1.cso", SFormBlockDamaged, 34, true},
      {"CsoBlockDecodesShort",
       [](const auto& plain, const std::string& stem) {
         WriteBytes(stem + ".1.cso", EncodeCso(plain, 0xFFBF6000, {34, -7})[0]);
       },
       ".1.cso", ".1.cso", SFormBlockDamaged, 34, true},
      {"CsoSecondPartMissing",
       [](const auto& plain, const std::string& stem) { WriteBytes(stem + ".1.cso", EncodeCso(plain, 6000)[0]); },
       ".1.cso", ".2.cso", SFormPartMissing, -1, false},
      {"CsoWithoutAPartNumberWhoseIndexGoesBack",
       [](const auto& plain, const std::string& stem) {
         auto part = EncodeCso(plain, 0xFFBF6000)[0];
         // Behind block 11, inside the file: read as where part 2 would start.
         const uint32_t eleven = uint32_t(part[24 + 44] | part[25 + 44] << 8 | part[26 + 44] << 16) & 0x7FFFFFFF;
         SetLe(part, 24 + 12 * 4, eleven - 1, 4);
         WriteBytes(stem + ".cso", part);
       },
       ".cso", ".cso", SFormIndexDamaged, 12, false},
      {"CsoHeaderClaimsMoreBlocksThanTheFileHolds",
       [](const auto& plain, const std::string& stem) {
         auto part = EncodeCso(plain, 0xFFBF6000)[0];
         SetLe(part, 8, uint64_t(1) << 40, 8);
         WriteBytes(stem + ".1.cso", part);
       },
       ".1.cso", ".1.cso", SFormHeaderDamaged, -1, false},
      {"CciBlockDecodesLong",
       [](const auto& plain, const std::string& stem) {
         WriteBytes(stem + ".cci", EncodeCci(plain, 1 << 20, {34, 7})[0]);
       },
       ".cci", ".cci", SFormBlockDamaged, 34, true},
      {"CciBlockDecodesShort",
       [](const auto& plain, const std::string& stem) {
         WriteBytes(stem + ".cci", EncodeCci(plain, 1 << 20, {34, -7})[0]);
       },
       ".cci", ".cci", SFormBlockDamaged, 34, true},
      {"CciIndexGoesBack",
       [](const auto& plain, const std::string& stem) {
         auto part = EncodeCci(plain, 1 << 20)[0];
         const size_t index = size_t(part[16] | part[17] << 8 | part[18] << 16);
         SetLe(part, index + 12 * 4, 8, 4);
         WriteBytes(stem + ".cci", part);
       },
       ".cci", ".cci", SFormIndexDamaged, 12, false},
      {"CciMiddlePartMissing",
       [](const auto& plain, const std::string& stem) {
         const auto parts = EncodeCci(plain, 20);
         WriteBytes(stem + ".1.cci", parts[0]);
         WriteBytes(stem + ".3.cci", parts[2]);
       },
       ".3.cci", ".2.cci", SFormPartMissing, -1, false},
      {"CciPartThatIsNoCci",
       [](const auto& plain, const std::string& stem) {
         const auto parts = EncodeCci(plain, 40);
         WriteBytes(stem + ".1.cci", parts[0]);
         WriteBytes(stem + ".2.cci", std::vector<uint8_t>(plain.begin(), plain.begin() + 8192));
       },
       ".1.cci", ".2.cci", SFormPartForeign, -1, false},
      {"SplitFirstPartMissing",
       [](const auto& plain, const std::string& stem) {
         WriteBytes(stem + ".2.iso", std::vector<uint8_t>(plain.begin() + 40 * 2048, plain.end()));
       },
       ".2.iso", ".1.iso", SFormPartMissing, -1, false},
      {"SplitPartNotCutOnASector",
       [](const auto& plain, const std::string& stem) {
         WriteBytes(stem + ".1.iso", std::vector<uint8_t>(plain.begin(), plain.begin() + 40 * 2048 + 5));
         WriteBytes(stem + ".2.iso", std::vector<uint8_t>(plain.begin() + 40 * 2048 + 5, plain.end()));
       },
       ".1.iso", ".1.iso", SFormPartForeign, -1, false},
      {"SplitPartThatIsACso",
       [](const auto& plain, const std::string& stem) {
         WriteBytes(stem + ".1.iso", std::vector<uint8_t>(plain.begin(), plain.begin() + 40 * 2048));
         WriteBytes(stem + ".2.iso", EncodeCso(plain, 0xFFBF6000)[0]);
       },
       ".1.iso", ".2.iso", SFormPartForeign, -1, false},
  };
}

class FormDamageTest : public ::testing::TestWithParam<TBrokenCase> {};

TEST_P(FormDamageTest, IsAnErrorNamingTheFileAndTheBlock) {
  const auto& c = GetParam();
  TTempDir dir;
  const auto plain = MakePlainImage(dir / "plain.iso");
  const std::string stem = dir / "Game";
  c.Write(plain, stem);
  try {
    TLoadedImage image;
    ASSERT_TRUE(LoadImageTree(stem + c.Opened, image));
    ASSERT_TRUE(c.WhenRead) << "opened without an error";
    auto source = OpenImageSource(stem + c.Opened);
    fs::create_directories(dir / "out");
    ExtractTree(*source, image, dir / "out", 0);
    FAIL() << "read without an error";
  } catch (const EHostFileError& e) {
    EXPECT_EQ(e.Path(), stem + c.Named);
    EXPECT_EQ(e.Reason(), c.Reason);
    EXPECT_EQ(e.Detail(), c.Block < 0 ? std::string() : std::to_string(c.Block));
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FormDamageTest, ::testing::ValuesIn(BrokenCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FormSourceTest, ReadsOfADamagedBlockFailWithoutTakingTheWholeImage) {
  TTempDir dir;
  const auto plain = MakePlainImage(dir / "plain.iso");
  WriteBytes(dir / "Game.1.cso", EncodeCso(plain, 0xFFBF6000, {34, 7})[0]);
  auto source = OpenImageSource(dir / "Game.1.cso");
  std::vector<uint8_t> buffer(100);
  // The mount reads through here: a damaged block is a failed read.
  EXPECT_EQ(source->ReadFileData(34, 10, 100, buffer.data()), -1);
  EXPECT_EQ(source->ReadFileData(35, 10, 100, buffer.data()), 100);
}

TEST(FormReplaceTest, ASplitImageIsWrittenInThePartsTheFileLiesInAndACompressedOneIsRefused) {
  TTempDir dir;
  const auto plain = MakePlainImage(dir / "plain.iso");
  TLoadedImage image;
  ASSERT_TRUE(LoadImageTree(dir / "plain.iso", image));
  const auto& pattern = *std::find_if(image.Entries.begin(), image.Entries.end(),
                                      [](const TImageEntry& e) { return e.Name == "pattern.bin"; });
  // Cut the image inside the file's data, so that the new bytes go to both parts.
  const size_t cut = size_t(pattern.SectorIn + 2) * 2048;
  WriteBytes(dir / "Game.1.iso", std::vector<uint8_t>(plain.begin(), plain.begin() + std::ptrdiff_t(cut)));
  WriteBytes(dir / "Game.2.iso", std::vector<uint8_t>(plain.begin() + std::ptrdiff_t(cut), plain.end()));
  const auto replacement = Pattern(size_t(pattern.Size), 77);
  WriteBytes(dir / "new.bin", replacement);
  EXPECT_EQ(ReplaceImageFile(dir / "Game.2.iso", dir / "new.bin", pattern.SectorIn, pattern.Size),
            TReplaceResult::Replaced);
  auto expected = plain;
  std::copy(replacement.begin(), replacement.end(), expected.begin() + pattern.SectorIn * 2048);
  EXPECT_EQ(Join({ReadWholeFile(dir / "Game.1.iso"), ReadWholeFile(dir / "Game.2.iso")}), expected);
  EXPECT_EQ(ReadWholeFile(dir / "Game.1.iso").size(), cut);

  WriteBytes(dir / "Game.1.cso", EncodeCso(plain, 0xFFBF6000)[0]);
  WriteBytes(dir / "Game.cci", EncodeCci(plain, 1 << 20)[0]);
  for (const std::string name : {"Game.1.cso", "Game.cci"}) {
    const auto before = ReadWholeFile(dir / name);
    EXPECT_EQ(ReplaceImageFile(dir / name, dir / "new.bin", pattern.SectorIn, pattern.Size),
              TReplaceResult::CompressedImage);
    EXPECT_EQ(ReadWholeFile(dir / name), before);
  }
}

// The discs of a game, numbered as parts: a file replaced in the second
// goes into it, and the first stays as it was.
TEST(FormReplaceTest, InTheSecondOfTwoNumberedDiscsChangesThatDiscOnly) {
  TTempDir dir;
  const auto one = MakePlainImage(dir / "Disc.1.iso");
  {
    TImageFile two(dir / "Disc.2.iso");
    TTreeWriter(two).Write({File("second.bin", Pattern(3000, 5))});
  }
  const auto two = ReadWholeFile(dir / "Disc.2.iso");
  TLoadedImage image;
  ASSERT_TRUE(LoadImageTree(dir / "Disc.2.iso", image));
  ASSERT_EQ(image.Entries.size(), 1u);
  const auto replacement = Pattern(3000, 99);
  WriteBytes(dir / "new.bin", replacement);
  EXPECT_EQ(ReplaceImageFile(dir / "Disc.2.iso", dir / "new.bin", image.Entries[0].SectorIn, 3000),
            TReplaceResult::Replaced);
  EXPECT_EQ(ReadWholeFile(dir / "Disc.1.iso"), one);
  auto expected = two;
  std::copy(replacement.begin(), replacement.end(), expected.begin() + image.Entries[0].SectorIn * 2048);
  EXPECT_EQ(ReadWholeFile(dir / "Disc.2.iso"), expected);
}

TEST(FormLargeFileTest, IsDecodedOnSeveralThreadsWholeAndADamagedBlockInItIsNamed) {
  TTempDir dir;
  // 17 MiB and a bit: sectors that compress between ones that do not.
  std::vector<uint8_t> big;
  for (uint32_t s = 0; s < 17 * 512 + 3; ++s) {
    const auto sector = s % 3 == 0 ? Noise(2048, s) : RunSector(s % 700, uint8_t(s));
    big.insert(big.end(), sector.begin(), sector.end());
  }
  big.resize(big.size() - 1000);
  {
    TImageFile image(dir / "plain.iso");
    TTreeWriter(image).Write({File("big.bin", big)});
  }
  const auto plain = ReadWholeFile(dir / "plain.iso");
  for (const int damaged : {0, 1}) {
    // The file's data starts at block 34; block 5000 is one that compresses.
    WriteBytes(dir / "Game.1.cso", EncodeCso(plain, 0xFFBF6000, damaged ? TBadBlock{5000, 5} : TBadBlock{})[0]);
    TLoadedImage image;
    ASSERT_TRUE(LoadImageTree(dir / "Game.1.cso", image));
    auto source = OpenImageSource(dir / "Game.1.cso");
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    if (!damaged) {
      EXPECT_TRUE(ExtractTree(*source, image, dir / "out", 0).Complete());
      EXPECT_EQ(ReadWholeFile(dir / "out/big.bin"), big);
      continue;
    }
    try {
      ExtractTree(*source, image, dir / "out", 0);
      FAIL() << "no error";
    } catch (const EHostFileError& e) {
      EXPECT_EQ(e.Path(), dir / "Game.1.cso");
      EXPECT_EQ(e.Reason(), SFormBlockDamaged);
      EXPECT_EQ(e.Detail(), "5000");
    }
  }
}

// A header that claims more than any disc holds, in a file large enough
// for the index it claims (sparse): refused before the index is read.
TEST(FormHeaderTest, ClaimingMoreBlocksThanAnyDiscHoldsIsDamaged) {
  TTempDir dir;
  const uint64_t blocks = (uint64_t(8) << 20) + 1;
  {
    TImageFile cso(dir / "Big.cso");
    std::vector<uint8_t> header;
    PutLe(header, 0x4F534943, 4);
    PutLe(header, 24, 4);
    PutLe(header, blocks * 2048, 8);
    PutLe(header, 2048, 4);
    PutLe(header, 0x0202, 4);
    cso.WriteAt(0, header);
    cso.SetLength(int64_t(24 + (blocks + 1) * 4 + 4096));
  }
  {
    TImageFile cci(dir / "Big.cci");
    std::vector<uint8_t> header;
    PutLe(header, 0x4D494343, 4);
    PutLe(header, 32, 4);
    PutLe(header, blocks * 2048, 8);
    PutLe(header, 32, 8);  // the index right after the header
    PutLe(header, 2048, 4);
    PutLe(header, 0x0201, 4);
    cci.WriteAt(0, header);
    cci.SetLength(int64_t(32 + (blocks + 1) * 4 + 4096));
  }
  for (const char* name : {"Big.cso", "Big.cci"}) {
    try {
      OpenImageForm(dir / name);
      ADD_FAILURE() << name << " opened";
    } catch (const EHostFileError& e) {
      EXPECT_EQ(e.Path(), dir / name);
      EXPECT_EQ(e.Reason(), SFormHeaderDamaged) << name;
    }
  }
}

// A hostile size field: the title is unread, nothing is allocated for it.
TEST(ImageInfoTest, ADefaultXbeWhoseSizeReadsNegativeHasNoTitle) {
  TTempDir dir;
  {
    TImageFile file(dir / "game.iso");
    file.WriteRootTable({{"default.xbe", 34, 0x90000000u}});
    file.WriteSector(34, std::vector<uint8_t>{'X', 'B', 'E', 'H'});
  }
  TImageInfo info;
  ASSERT_TRUE(ReadImageInfo(dir / "game.iso", info));
  EXPECT_TRUE(info.HasXbe);
  EXPECT_FALSE(info.Title);
}

// A sector field of 2^31 or more reads as negative: in a full-disc dump it
// points in front of the volume, into the video partition, which is no
// file's data. Extraction copies none of it; a read and a file's digest
// must take none of it either, as in a compact image.
TEST(FrontOfVolumeTest, AFileWhoseSectorLiesInFrontOfADumpsVolumeCannotBeRead) {
  constexpr int64_t kOffset = 0x02080000;  // the smallest dump offset
  TTempDir dir;
  {
    TImageFile file(dir / "game.iso");
    file.WriteAt(kOffset - (1 << 20), std::vector<uint8_t>(1 << 20, 0x5A));
    TTable root;
    root.Add({"a.bin", 0xFFFFFF00u, 4096});  // 256 sectors in front of the volume
    file.WriteDescriptor(33, root.Size(), true, kOffset / kSector);
    file.WriteTable(kOffset / kSector + 33, root);
  }
  TLoadedImage image;
  ASSERT_TRUE(LoadImageTree(dir / "game.iso", image));
  ASSERT_EQ(image.FileBaseSector, kOffset / kSector + 32);
  ASSERT_EQ(image.Entries.size(), 1u);
  const TImageEntry& file = image.Entries[0];
  ASSERT_LT(file.SectorIn, 0);

  auto source = OpenImageSource(dir / "game.iso", image.FileBaseSector);
  std::vector<uint8_t> buffer(4096, 0);
  EXPECT_EQ(source->ReadFileData(file.SectorIn, 0, 4096, buffer.data()), -1);
  EXPECT_EQ(buffer, std::vector<uint8_t>(4096, 0));
  const auto digests = FileDigests(*source, image, TStopToken());
  ASSERT_EQ(digests.size(), 1u);
  EXPECT_FALSE(digests[0].Complete);
  EXPECT_EQ(digests[0].Md5, "d41d8cd98f00b204e9800998ecf8427e");  // of no bytes
}

}  // namespace
}  // namespace zarn

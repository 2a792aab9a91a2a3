#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DumpSupport.h"
#include "builder/ImageForms.h"
#include "support/Fixtures.h"
#include "support/FormEncoder.h"
#include "xdfs/Extraction.h"
#include "xdfs/ImageForms.h"
#include "xdfs/ImageReader.h"

namespace zarn {
namespace {

using namespace test;
namespace fs = std::filesystem;

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

// The files of a directory, by name.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TConvertOutcome Convert(const std::string& in, const std::string& out, bool split, int64_t limit = kPartLimit,
                        std::vector<std::string>* written = nullptr) {
  TStopToken stop;
  TFormConversion conversion(in, out, split, stop);
  conversion.PartLimit = limit;
  const TConvertOutcome outcome = conversion.Run();
  if (written) *written = conversion.Written();
  return outcome;
}

struct TRoundTrip {
  const char* Name;
  const char* Out;
  bool Split;
  int64_t Limit;
  std::vector<const char*> Parts;  // the files written
  TImageForm Form;
};

class RoundTripThroughAForm : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(RoundTripThroughAForm, GivesBackThePlainImageByteForByte) {
  const auto& c = GetParam();
  TTempDir dir;
  const auto plain = MakePlainImage(dir / "plain.iso");
  std::vector<std::string> written;
  ASSERT_EQ(Convert(dir / "plain.iso", dir / c.Out, c.Split, c.Limit, &written), TConvertOutcome::Done);
  std::vector<std::string> expected;
  for (const char* part : c.Parts) expected.push_back(dir / part);
  EXPECT_EQ(written, expected);
  EXPECT_EQ(DetectImageForm(expected.back()), c.Form);
  // A CSO part ends with the first block past the limit, padded.
  const int64_t most = c.Limit + (c.Form == TImageForm::Cso ? 2048 + 4 + 3 + 1024 : 0);
  for (const auto& part : written) EXPECT_LE(int64_t(fs::file_size(part)), most) << part;
  // Back to one plain file, from the last part's name.
  ASSERT_EQ(Convert(expected.back(), dir / "back.iso", false), TConvertOutcome::Done);
  EXPECT_EQ(ReadWholeFile(dir / "back.iso"), plain);
  // Nothing else is left beside them: no temporary files.
  std::vector<std::string> all{"back.iso", "plain.iso"};
  for (const char* part : c.Parts) all.push_back(part);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(Names(dir.Path), all);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RoundTripThroughAForm,
    ::testing::Values(
        TRoundTrip{"Cso", "Game.cso", false, kPartLimit, {"Game.1.cso"}, TImageForm::Cso},
        TRoundTrip{"CsoInTwoParts", "Game.cso", false, 6000, {"Game.1.cso", "Game.2.cso"}, TImageForm::Cso},
        TRoundTrip{"Cci", "Game.cci", false, kPartLimit, {"Game.cci"}, TImageForm::Cci},
        TRoundTrip{"CciSplitButSmall", "Game.cci", true, kPartLimit, {"Game.cci"}, TImageForm::Cci},
        TRoundTrip{"CciSplit", "Game.cci", true, 8000, {"Game.1.cci", "Game.2.cci", "Game.3.cci"}, TImageForm::Cci},
        TRoundTrip{"Split", "Game.iso", true, 40 * 2048, {"Game.1.iso", "Game.2.iso"}, TImageForm::Split},
        TRoundTrip{"PlainCopy", "Copy.zarn", false, kPartLimit, {"Copy.zarn"}, TImageForm::Plain}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(WrittenCso, FollowsTheLoadersRules) {
  TTempDir dir;
  const auto plain = MakePlainImage(dir / "plain.iso");
  constexpr int64_t kLimit = 3 * 2048;
  ASSERT_EQ(Convert(dir / "plain.iso", dir / "Game.cso", false, kLimit), TConvertOutcome::Done);
  const auto one = ReadWholeFile(dir / "Game.1.cso");
  const auto two = ReadWholeFile(dir / "Game.2.cso");
  EXPECT_EQ(std::string(one.begin(), one.begin() + 4), "CISO");
  EXPECT_EQ(Le32(one, 4), 24u);
  EXPECT_EQ(Le32(one, 8), plain.size());
  EXPECT_EQ(Le32(one, 16), 2048u);
  EXPECT_EQ(one[20], 2);
  EXPECT_EQ(one[21], 2);
  EXPECT_EQ(one.size() % 0x400, 0u);
  EXPECT_EQ(two.size() % 0x400, 0u);
  const size_t blocks = plain.size() / 2048;
  size_t compressed = 0, second = blocks;
  int64_t ends[2] = {0, 0};  // where the last block of each part ends
  for (size_t b = 0; b < blocks; ++b) {
    const uint32_t entry = Le32(one, 24 + b * 4);
    const int64_t position = int64_t(entry & 0x7FFFFFFF) << 2;
    if (b > 0 && position < (int64_t(Le32(one, 24 + (b - 1) * 4) & 0x7FFFFFFF) << 2) && second == blocks) {
      second = b;
      // The block before passed the limit; the one before that did not.
      EXPECT_GT(ends[0], kLimit);
    }
    EXPECT_EQ(position % 4, 0) << b;
    const auto& part = b >= second ? two : one;
    int64_t& end = ends[b >= second ? 1 : 0];
    if (b < second) {
      EXPECT_LE(position, kLimit) << b;
    }
    if (!(entry & 0x80000000)) {
      end = position + 2048;
      continue;
    }
    ++compressed;
    // A compressed block: its length, then an LZ4 block that gives 2,048 bytes.
    const uint32_t length = Le32(part, size_t(position));
    EXPECT_LT(4 + length + 12, 2048u) << b;
    end = position + 4 + length;
  }
  EXPECT_GT(compressed, blocks / 2);
  // The second part starts at the first block whose position passed the limit, at 0.
  ASSERT_LT(second, blocks);
  EXPECT_EQ(Le32(one, 24 + second * 4) & 0x7FFFFFFF, 0u);
  // The last entry is the end of the last block, shifted as it stands; each
  // part ends there, padded by 0x400 - (size & 0x3FF) zeros.
  EXPECT_EQ(Le32(one, 24 + blocks * 4), uint32_t(ends[1] >> 2));
  EXPECT_EQ(int64_t(one.size()), ends[0] + 0x400 - (ends[0] & 0x3FF));
  EXPECT_EQ(int64_t(two.size()), ends[1] + 0x400 - (ends[1] & 0x3FF));
  for (int64_t i = ends[0]; i < int64_t(one.size()); ++i) ASSERT_EQ(one[size_t(i)], 0) << i;
  for (int64_t i = ends[1]; i < int64_t(two.size()); ++i) ASSERT_EQ(two[size_t(i)], 0) << i;
}

// Every file of the image `name` in any form, extracted by Zarn.
std::map<std::string, std::string> ZarnExtracts(const std::string& name, const fs::path& into) {
  TLoadedImage image;
  EXPECT_TRUE(LoadImageTree(name, image)) << name;
  fs::create_directories(into);
  auto source = OpenImageSource(name, image.FileBaseSector);
  EXPECT_TRUE(ExtractTree(*source, image, into.string(), 0).Complete()) << name;
  return Snapshot(into);
}

// With the peer tool for the same format: its images go into every form
// and come back as they were, reading the same on the way; the plain image
// a form of Zarn's holds is one the peer tool reads as Zarn does.
TEST(FormsWithThePeerTool, ItsImagesGoThroughEveryFormAndItReadsWhatZarnConvertsBack) {
  if (!HavePeerTool()) GTEST_SKIP() << "the peer tool is not at " << ZARN_PEER_XISO;
  TTempDir dir;
  MakePeerImage(dir.Path, dir / "peer.iso");
  const auto peer = ReadWholeFile(dir / "peer.iso");
  const auto fromPeer = ZarnExtracts(dir / "peer.iso", dir / "x-peer");
  struct TCase {
    const char* Out;
    bool Split;
    int64_t Limit;
    const char* Open;  // a part to open
  };
  for (const TCase& c :
       {TCase{"Game.cso", false, 8 * 2048, "Game.2.cso"}, TCase{"Game.cci", true, 8 * 2048, "Game.2.cci"},
        TCase{"Game.iso", true, 64 * 2048, "Game.2.iso"}}) {
    ASSERT_EQ(Convert(dir / "peer.iso", dir / c.Out, c.Split, c.Limit), TConvertOutcome::Done) << c.Out;
    ASSERT_TRUE(fs::exists(dir / c.Open)) << c.Open;
    EXPECT_EQ(ZarnExtracts(dir / c.Open, dir / (std::string("x-") + c.Out)), fromPeer) << c.Out;
    ASSERT_EQ(Convert(dir / c.Open, dir / "back.iso", false), TConvertOutcome::Done) << c.Out;
    EXPECT_TRUE(ReadWholeFile(dir / "back.iso") == peer) << c.Out;
  }

  // Zarn's own image, through CSO and back, extracted by the peer tool.
  MakeCompactImage(dir / "zarn", dir / "zarn.iso");
  ASSERT_EQ(Convert(dir / "zarn.iso", dir / "Zarn.cso", false, 8 * 2048), TConvertOutcome::Done);
  ASSERT_EQ(Convert(dir / "Zarn.2.cso", dir / "zarn-back.iso", false), TConvertOutcome::Done);
  PeerExtract(dir / "zarn-back.iso", dir / "x-by-peer");
  const auto byPeer = Snapshot(dir / "x-by-peer");
  const auto byZarn = ZarnExtracts(dir / "Zarn.1.cso", dir / "x-by-zarn");
  // The peer tool writes names as the bytes stored (Windows-1252 here), so
  // only the names in ASCII are compared as they stand.
  ASSERT_EQ(byPeer.size(), byZarn.size());
  for (auto p = byPeer.begin(), z = byZarn.begin(); p != byPeer.end(); ++p, ++z) {
    if (std::all_of(z->first.begin(), z->first.end(), [](char ch) { return uint8_t(ch) < 0x80; })) {
      EXPECT_EQ(p->first, z->first);
    }
    EXPECT_TRUE(p->second == z->second) << z->first;
  }
}

TEST(FormNames, AFirstPartsNameAsksForPartsAndNamesThem) {
  struct TCase {
    const char* Out;
    bool FirstPart;
    std::vector<std::string> Parts;  // of three, in the form the name asks for with split
  };
  const TCase cases[] = {
      {"dir/Game.1.iso", true, {"dir/Game.1.iso", "dir/Game.2.iso", "dir/Game.3.iso"}},
      {"dir/Game.1.cci", true, {"dir/Game.1.cci", "dir/Game.2.cci", "dir/Game.3.cci"}},
      {"Game.iso", false, {"Game.1.iso", "Game.2.iso", "Game.3.iso"}},
      {"Halo 2.cso", false, {"Halo 2.1.cso", "Halo 2.2.cso", "Halo 2.3.cso"}},
      {"v1.1/Game.iso", false, {"v1.1/Game.1.iso", "v1.1/Game.2.iso", "v1.1/Game.3.iso"}},
      {"dir/.1.iso", false, {"dir/.1.1.iso", "dir/.1.2.iso", "dir/.1.3.iso"}},
      {"Game.11.iso", false, {"Game.1.iso", "Game.2.iso", "Game.3.iso"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesFirstPart(c.Out), c.FirstPart) << c.Out;
    EXPECT_EQ(FormPartNames(c.Out, FormForName(c.Out, true), true, 3), c.Parts) << c.Out;
  }
}

TEST(Conversion, PartsOfAnEarlierSetBeyondTheNewCountAreRemoved) {
  TTempDir dir;
  MakePlainImage(dir / "plain.iso");
  for (const char* stale :
       {"Game.1.iso", "Game.2.iso", "Game.3.iso", "Game.4.iso", "Game.2.cso", "Old.1.cci", "Old.2.cci", "Old.3.cci"})
    WriteBytes(dir / stale, {1, 2, 3});
  ASSERT_EQ(Convert(dir / "plain.iso", dir / "Game.iso", true, 40 * 2048), TConvertOutcome::Done);
  ASSERT_EQ(Convert(dir / "plain.iso", dir / "Game.cso", false), TConvertOutcome::Done);
  ASSERT_EQ(Convert(dir / "plain.iso", dir / "Old.cci", true), TConvertOutcome::Done);
  EXPECT_EQ(Names(dir.Path),
            (std::vector<std::string>{"Game.1.cso", "Game.1.iso", "Game.2.iso", "Old.cci", "plain.iso"}));
  TLoadedImage image;
  for (const char* name : {"Game.2.iso", "Game.1.cso", "Old.cci"})
    EXPECT_TRUE(LoadImageTree(dir / name, image)) << name;
}

// OUT named as a first part, the set being of one: that part is what was
// written and stays; only the parts after it go.
TEST(Conversion, AnOutputNamedAsItsFirstPartIsKeptAndTheStalePartsAfterItGo) {
  TTempDir dir;
  const auto plain = MakePlainImage(dir / "plain.iso");
  struct TCase {
    const char* Out;
    bool Split;
  };
  for (const TCase& c : {TCase{"A.1.cso", false}, TCase{"B.1.iso", true}, TCase{"C.1.iso", false},
                         TCase{"D.1.cci", true}, TCase{"E.1.cci", false}}) {
    const std::string out = dir / c.Out;
    const std::string second = FormPartNames(out, TImageForm::Split, true, 2)[1];
    WriteBytes(second, {1, 2, 3});
    std::vector<std::string> written;
    ASSERT_EQ(Convert(dir / "plain.iso", out, c.Split, kPartLimit, &written), TConvertOutcome::Done) << c.Out;
    EXPECT_EQ(written, std::vector<std::string>{out}) << c.Out;
    ASSERT_TRUE(fs::exists(out)) << c.Out;
    EXPECT_FALSE(fs::exists(second)) << second;
    ASSERT_EQ(Convert(out, dir / "back.iso", false), TConvertOutcome::Done) << c.Out;
    EXPECT_EQ(ReadWholeFile(dir / "back.iso"), plain) << c.Out;
  }
}

// Numbered as the next part, but an image of its own (the second disc of
// a game): kept.
TEST(Conversion, ANumberedImageOfItsOwnAfterTheNewPartsIsKept) {
  TTempDir dir;
  const auto plain = MakePlainImage(dir / "plain.iso");
  WriteBytes(dir / "Halo.2.iso", plain);
  ASSERT_EQ(Convert(dir / "plain.iso", dir / "Halo.1.iso", false), TConvertOutcome::Done);
  EXPECT_EQ(ReadWholeFile(dir / "Halo.2.iso"), plain);
  EXPECT_EQ(DetectImageForm(dir / "Halo.1.iso"), TImageForm::Plain);
}

TEST(Conversion, RefusesWhatItCannotWriteAndLeavesTheOutputAsItWas) {
  TTempDir dir;
  const auto plain = MakePlainImage(dir / "plain.iso");
  ASSERT_EQ(Convert(dir / "plain.iso", dir / "Game.cso", false), TConvertOutcome::Done);
  const auto cso = ReadWholeFile(dir / "Game.1.cso");
  // Its own parts as the output.
  EXPECT_EQ(Convert(dir / "Game.1.cso", dir / "Game.cso", false), TConvertOutcome::SameFile);
  EXPECT_EQ(ReadWholeFile(dir / "Game.1.cso"), cso);
  // No image.
  WriteBytes(dir / "notes.txt", std::vector<uint8_t>(70000, 'x'));
  EXPECT_EQ(Convert(dir / "notes.txt", dir / "Game.cso", false), TConvertOutcome::NotAnImage);
  // A compressed form holds whole sectors only.
  auto odd = plain;
  odd.resize(odd.size() + 100, 0);
  WriteBytes(dir / "odd.iso", odd);
  EXPECT_EQ(Convert(dir / "odd.iso", dir / "Game.cso", false), TConvertOutcome::NotWholeSectors);
  // Stopped before it began.
  TStopToken stop;
  stop.Request();
  TFormConversion stopped(dir / "plain.iso", dir / "Game.cso", false, stop);
  EXPECT_EQ(stopped.Run(), TConvertOutcome::Stopped);
  EXPECT_EQ(ReadWholeFile(dir / "Game.1.cso"), cso);
  EXPECT_EQ(Names(dir.Path), (std::vector<std::string>{"Game.1.cso", "notes.txt", "odd.iso", "plain.iso"}));
}

TEST(Conversion, ProgressReachesTheWholeImage) {
  TTempDir dir;
  const auto plain = MakePlainImage(dir / "plain.iso");
  for (const char* out : {"a.cso", "a.cci", "a.iso"}) {
    TStopToken stop;
    TFormConversion conversion(dir / "plain.iso", dir / out, false, stop);
    int64_t last = -1, total = 0;
    conversion.OnProgress = [&](int64_t done, int64_t all) {
      EXPECT_GE(done, last);
      last = done;
      total = all;
    };
    ASSERT_EQ(conversion.Run(), TConvertOutcome::Done);
    EXPECT_EQ(last, int64_t(plain.size())) << out;
    EXPECT_EQ(total, int64_t(plain.size())) << out;
  }
}

}  // namespace
}  // namespace zarn

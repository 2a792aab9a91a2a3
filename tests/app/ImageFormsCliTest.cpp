// The command line's actions on split and compressed images: the program
// itself, run on images the tests write from the forms' rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/Fixtures.h"
#include "support/FormEncoder.h"
#include "xdfs/ImageForms.h"

namespace zarn {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Every form of one image, beside its plain file "plain.iso".
struct TForms {
  TTempDir Dir;
  std::vector<uint8_t> Plain;
  TForms() {
    Plain = MakePlainImage(Dir / "plain.iso");
    const auto cso = EncodeCso(Plain, 6000);
    WriteBytes(Dir / "Game.1.cso", cso[0]);
    WriteBytes(Dir / "Game.2.cso", cso[1]);
    const auto cci = EncodeCci(Plain, 20);
    for (size_t i = 0; i < cci.size(); ++i) WriteBytes(Dir / ("Game." + std::to_string(i + 1) + ".cci"), cci[i]);
    WriteBytes(Dir / "Game.1.iso", std::vector<uint8_t>(Plain.begin(), Plain.begin() + 40 * 2048));
    WriteBytes(Dir / "Game.2.iso", std::vector<uint8_t>(Plain.begin() + 40 * 2048, Plain.end()));
  }
};

const std::vector<std::string> kPartNames{"Game.2.cso", "Game.1.cso", "Game.3.cci", "Game.1.iso", "Game.2.iso"};

TEST(FormsOnTheCommandLine, ListFileListExtractAndRewriteTakeAnyPartAsThePlainImage) {
  TForms forms;
  const fs::path dir = forms.Dir.Path;
  const TRun plainList = RunZarn({"--list", "plain.iso"}, dir);
  ASSERT_EQ(plainList.Status, 0) << plainList.Err;
  ASSERT_EQ(RunZarn({"-n", "--file-list", "plain.iso", "plain.txt"}, dir).Status, 0);
  ASSERT_EQ(RunZarn({"-n", "-e", "plain.iso", "-f", "out-plain"}, dir).Status, 0);
  ASSERT_EQ(RunZarn({"-n", "--rewrite", "plain.iso", "rewritten-plain.iso"}, dir).Status, 0);
  for (const std::string& name : kPartNames) {
    SCOPED_TRACE(name);
    const TRun list = RunZarn({"--list", name}, dir);
    EXPECT_EQ(list.Status, 0) << list.Err;
    EXPECT_EQ(list.Out, plainList.Out);
    ASSERT_EQ(RunZarn({"-n", "--file-list", name, "form.txt"}, dir).Status, 0);
    EXPECT_EQ(ReadWholeFile(dir / "form.txt"), ReadWholeFile(dir / "plain.txt"));
    fs::remove_all(dir / "out-form");
    const TRun extract = RunZarn({"-n", "-e", name, "-f", "out-form"}, dir);
    EXPECT_EQ(extract.Status, 0) << extract.Err;
    for (const auto& e : fs::recursive_directory_iterator(dir / "out-plain")) {
      const fs::path other = dir / "out-form" / fs::relative(e.path(), dir / "out-plain");
      ASSERT_TRUE(fs::exists(other)) << other;
      if (e.is_regular_file()) {
        EXPECT_EQ(ReadWholeFile(other), ReadWholeFile(e.path())) << other;
      }
    }
    const TRun rewrite = RunZarn({"-n", "--rewrite", name, "rewritten.iso"}, dir);
    EXPECT_EQ(rewrite.Status, 0) << rewrite.Err;
    EXPECT_EQ(RunZarn({"--list", "rewritten.iso"}, dir).Out, RunZarn({"--list", "rewritten-plain.iso"}, dir).Out);
  }
}

TEST(FormsOnTheCommandLine, TheIso9660ViewIsRefusedForPartsAndCompressedImagesEvenWithNoMessages) {
  TForms forms;
  for (const std::string& name : kPartNames) {
    const auto before = ReadWholeFile(forms.Dir / name);
    const TRun run = RunZarn({"-n", "--add-iso9660", name}, forms.Dir.Path);
    EXPECT_EQ(run.Status, 1) << name;
    EXPECT_NE(run.Err.find(name + " is a split or compressed image"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Convert it first"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadWholeFile(forms.Dir / name), before) << name;
  }
}

TEST(FormsOnTheCommandLine, DamageAndMissingPartsAreNamed) {
  TForms forms;
  const fs::path dir = forms.Dir.Path;
  auto bad = EncodeCso(forms.Plain, 0xFFBF6000)[0];
  SetLe(bad, 24 + 40 * 4, 0x7FFFFFF0, 4);
  WriteBytes(dir / "Bad.1.cso", bad);
  WriteBytes(dir / "Long.cci", EncodeCci(forms.Plain, 1 << 20, {34, 9})[0]);
  fs::remove(dir / "Game.2.cci");
  struct TCase {
    std::vector<std::string> Args;
    std::string Said;
  };
  for (const TCase& c : std::vector<TCase>{
           {{"-n", "--list", "Bad.1.cso"}, "Bad.1.cso: the image's index is damaged at block 40"},
           {{"-n", "-e", "Long.cci", "-f", "out"}, "Long.cci: block 34 of the image is damaged"},
           {{"-n", "--checksum", "Long.cci"}, "Long.cci: block 34 of the image is damaged"},
           {{"-n", "--checksum", "plain.iso", "--files"}, ""},
           {{"-n", "--compare", "Long.cci", "plain.iso"}, "Long.cci: block 34 of the image is damaged"},
           {{"-n", "--list", "Game.1.cci"}, "Game.2.cci: this part of the image is missing"},
       }) {
    const TRun run = RunZarn(c.Args, dir);
    if (c.Said.empty()) {
      EXPECT_EQ(run.Status, 0) << c.Args[1] << " " << c.Args[2] << run.Err;
      continue;
    }
    EXPECT_EQ(run.Status, 1) << c.Args[1] << " " << c.Args[2];
    EXPECT_NE(run.Err.find(c.Said), std::string::npos) << run.Err;
  }
  // With --files too: the error, and no digest of what a damaged block let through.
  const TRun files = RunZarn({"-n", "--checksum", "Long.cci", "--files"}, dir);
  EXPECT_EQ(files.Status, 1);
  EXPECT_NE(files.Err.find("Long.cci: block 34 of the image is damaged"), std::string::npos) << files.Err;
}

// --burn puts the plain image a form holds onto the disc (a DVD-RW in
// restricted overwrite: nothing padded, the fewest waits), and --verify
// compares the disc with it; a set with a part missing is refused before
// anything is written.
TEST(BurnOnTheCommandLine, EveryFormGoesOntoTheDiscAsThePlainImageAndAMissingPartIsNamed) {
  TForms forms;
  const fs::path dir = forms.Dir.Path;
  for (const std::string name : {"Game.2.cso", "Game.3.cci", "Game.1.iso"}) {
    SCOPED_TRACE(name);
    const TRun run = RunZarn({"-n", "--burn", name, "--drive", "7:0:0", "--verify"}, dir,
                             {"ZARN_SIMULATED_DRIVES=burner,profile=0013:burned.iso"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadWholeFile(dir / "burned.iso"), forms.Plain);
    fs::remove(dir / "burned.iso");
  }
  fs::remove(dir / "Game.2.cci");
  const TRun run = RunZarn({"-n", "--burn", "Game.1.cci", "--drive", "7:0:0"}, dir,
                           {"ZARN_SIMULATED_DRIVES=burner,profile=0013:burned.iso"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("Game.2.cci: this part of the image is missing"), std::string::npos) << run.Err;
  EXPECT_FALSE(fs::exists(dir / "burned.iso"));
}

TEST(ConvertOnTheCommandLine, RoundTripsGiveBackTheSameBytes) {
  TForms forms;
  const fs::path dir = forms.Dir.Path;
  struct TCase {
    std::vector<std::string> There;  // --convert's IN, OUT and options
    std::string Back;                // the name converted back from
  };
  for (const TCase& c : std::vector<TCase>{{{"plain.iso", "x.cso"}, "x.1.cso"},
                                           {{"plain.iso", "x.cci"}, "x.cci"},
                                           {{"plain.iso", "y.cci", "--split"}, "y.cci"},
                                           {{"plain.iso", "x.iso", "--split"}, "x.1.iso"},
                                           {{"Game.1.iso", "joined.iso"}, "joined.iso"}}) {
    std::vector<std::string> args{"-n", "--convert"};
    args.insert(args.end(), c.There.begin(), c.There.end());
    const TRun there = RunZarn(args, dir);
    ASSERT_EQ(there.Status, 0) << c.Back << ": " << there.Err;
    const TRun back = RunZarn({"-n", "--convert", c.Back, "back.iso"}, dir);
    ASSERT_EQ(back.Status, 0) << back.Err;
    EXPECT_EQ(ReadWholeFile(dir / "back.iso"), forms.Plain) << c.Back;
  }
  EXPECT_EQ(DetectImageForm(dir / "x.1.cso"), TImageForm::Cso);
  EXPECT_EQ(DetectImageForm(dir / "y.cci"), TImageForm::Cci);
  // A second --convert onto the same name replaces the earlier image.
  const TRun again = RunZarn({"--convert", "plain.iso", "x.cso"}, dir);
  EXPECT_EQ(again.Status, 0);
  EXPECT_NE(again.Out.find("Written: x.1.cso"), std::string::npos) << again.Out << again.Err;
}

TEST(ConvertOnTheCommandLine, RewriteAndMakeWriteTheFormTheNameAsksFor) {
  TForms forms;
  const fs::path dir = forms.Dir.Path;
  ASSERT_EQ(RunZarn({"-n", "--rewrite", "Game.1.cso", "new.iso"}, dir).Status, 0);
  ASSERT_EQ(RunZarn({"-n", "--rewrite", "Game.1.cso", "new.cci"}, dir).Status, 0);
  ASSERT_EQ(RunZarn({"-n", "--rewrite", "Game.3.cci", "parts.iso", "--split"}, dir).Status, 0);
  EXPECT_EQ(DetectImageForm(dir / "new.cci"), TImageForm::Cci);
  const std::string list = RunZarn({"--list", "new.iso"}, dir).Out;
  EXPECT_EQ(RunZarn({"--list", "new.cci"}, dir).Out, list);
  EXPECT_EQ(RunZarn({"--list", "parts.1.iso"}, dir).Out, list);
  fs::create_directories(dir / "src/sub");
  WriteBytes(dir / "src/sub/a.txt", {'a', 'b'});
  const TRun made = RunZarn({"-n", "-m", "made.cso", "-f", "src"}, dir);
  EXPECT_EQ(made.Status, 0) << made.Err;
  EXPECT_EQ(RunZarn({"--list", "made.1.cso"}, dir).Out.substr(0, 2), "D\t");
  // Named as a first part, the output is a set of parts: one that an
  // earlier, longer set left after it is removed.
  WriteBytes(dir / "first.2.iso", std::vector<uint8_t>(forms.Plain.begin() + 40 * 2048, forms.Plain.end()));
  const TRun first = RunZarn({"-n", "-m", "first.1.iso", "-f", "src"}, dir);
  EXPECT_EQ(first.Status, 0) << first.Err;
  EXPECT_FALSE(fs::exists(dir / "first.2.iso"));
  EXPECT_EQ(RunZarn({"--list", "first.1.iso"}, dir).Out, RunZarn({"--list", "made.1.cso"}, dir).Out);
  // No file of the work is left beside the images.
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string().rfind(".zarn-", 0), 0u) << e.path();
}

std::string WriteImageWith(const fs::path& dir, const std::string& name, std::vector<uint8_t> xbe) {
  TImageFile image((dir / name).string());
  TTreeWriter(image).Write({File("default.xbe", std::move(xbe)), File("readme.txt", {'h', 'i'})});
  return name;
}

TEST(InfoOnTheCommandLine, TellsTheTitleFromDefaultXbeInTextAndJson) {
  TTempDir dir;
  WriteImageWith(dir.Path, "game.iso", TitledXbe(u"Ñandú: Edición ✓", 0x4D530040, 0x1 | 0x4));
  ASSERT_EQ(RunZarn({"-n", "--convert", "game.iso", "game.cci"}, dir.Path).Status, 0);
  const TRun text = RunZarn({"--info", "game.cci"}, dir.Path);
  EXPECT_EQ(text.Status, 0) << text.Err;
  for (const char* line :
       {"Title: Ñandú: Edición ✓\n", "Title ID: 4D530040 (MS-064)\n", "Regions: North America, Rest of the world\n",
        "Version: 0x00000102\n", "Disc: 2\n", "Allowed media: hard disk, DVD-X2\n", "Form: CCI, compact\n"})
    EXPECT_NE(text.Out.find(line), std::string::npos) << line << "\n" << text.Out;
  const TRun json = RunZarn({"--info", "game.cci", "--json"}, dir.Path);
  EXPECT_EQ(json.Status, 0);
  for (const char* field : {"\"title\": \"Ñandú: Edición ✓\"", "\"title_id\": \"4D530040\"",
                            "\"title_id_text\": \"MS-064\"", "\"regions\": [\"North America\", \"Rest of the world\"]",
                            "\"form\": \"cci\"", "\"disc_number\": 2", "\"version\": 258"})
    EXPECT_NE(json.Out.find(field), std::string::npos) << field << "\n" << json.Out;
}

TEST(InfoOnTheCommandLine, ControlCharactersOfTheTitleAreEscapedInTheTextAndTheJson) {
  TTempDir dir;
  WriteImageWith(dir.Path, "game.iso", TitledXbe(u"A\x1b]0;owned\x07\\B\n\"", 0x4D530001, 0x2));
  const TRun text = RunZarn({"--info", "game.iso"}, dir.Path);
  EXPECT_EQ(text.Status, 0) << text.Err;
  EXPECT_NE(text.Out.find("Title: A\\x1b]0;owned\\x07\\\\B\\n\"\n"), std::string::npos) << text.Out;
  EXPECT_EQ(text.Out.find('\x1b'), std::string::npos);
  const TRun json = RunZarn({"--info", "game.iso", "--json"}, dir.Path);
  EXPECT_NE(json.Out.find("\"title\": \"A\\u001b]0;owned\\u0007\\\\B\\u000a\\\"\""), std::string::npos) << json.Out;
}

TEST(InfoOnTheCommandLine, AnImageWithoutOrWithADamagedXbeSaysSo) {
  TTempDir dir;
  WriteImageWith(dir.Path, "noxbe.iso", std::vector<uint8_t>(5000, 'x'));
  {
    TImageFile image(dir / "empty.iso");
    TTreeWriter(image).Write({File("readme.txt", {'h', 'i'})});
  }
  const TRun damaged = RunZarn({"--info", "noxbe.iso"}, dir.Path);
  EXPECT_EQ(damaged.Status, 1);
  EXPECT_NE(damaged.Out.find("The image's default.xbe is damaged or is no XBE."), std::string::npos) << damaged.Out;
  EXPECT_EQ(damaged.Out.find("Title:"), std::string::npos);
  const TRun missing = RunZarn({"--info", "empty.iso", "--json"}, dir.Path);
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Out.find("\"default_xbe\": \"missing\""), std::string::npos) << missing.Out;
}

uint32_t Crc32(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (const uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The first word a tool prints for a file.
std::string ToolDigest(const std::string& tool, const fs::path& file) {
  const std::string command = tool + " '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  char line[256] = {};
  if (!pipe || !std::fgets(line, sizeof line, pipe)) return {};
  ::pclose(pipe);
  return std::string(line).substr(0, std::string(line).find(' '));
}

TEST(ChecksumOnTheCommandLine, MatchesMd5sumSha1sumAndCrc32OfThePlainImageInEveryForm) {
  TForms forms;
  const fs::path dir = forms.Dir.Path;
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", Crc32(forms.Plain));
  const std::string expected = std::string("CRC32: ") + crc + "\nMD5: " + ToolDigest("md5sum", dir / "plain.iso") +
                               "\nSHA-1: " + ToolDigest("sha1sum", dir / "plain.iso") + "\n";
  for (const std::string name : {"plain.iso", "Game.2.cso", "Game.1.cci", "Game.2.iso"}) {
    const TRun run = RunZarn({"--checksum", name}, dir);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, expected) << name;
  }
  const TRun files = RunZarn({"--checksum", "Game.1.cso", "--files"}, dir);
  EXPECT_EQ(files.Status, 0);
  WriteBytes(dir / "zeros", std::vector<uint8_t>(9000, 0));
  EXPECT_NE(files.Out.find(ToolDigest("md5sum", dir / "zeros") + "\t/zeros.bin\n"), std::string::npos) << files.Out;
  EXPECT_NE(files.Out.find("\t/media/pattern.bin\n"), std::string::npos) << files.Out;
}

TEST(CompareOnTheCommandLine, SameTreesInAnyFormAreEqualAndTheFirstDifferencesAreNamed) {
  TForms forms;
  const fs::path dir = forms.Dir.Path;
  const TRun same = RunZarn({"--compare", "plain.iso", "Game.2.cso"}, dir);
  EXPECT_EQ(same.Status, 0) << same.Out << same.Err;
  EXPECT_NE(same.Out.find("The images hold the same folders and files with the same bytes."), std::string::npos);
  {
    TImageFile image((dir / "other.iso").string());
    TTreeWriter(image).Write({File("default.xbe", std::vector<uint8_t>(8192, 1)),
                              File("zeros.bin", std::vector<uint8_t>(9000, 1)), File("extra.txt", {'x'})});
  }
  const TRun differ = RunZarn({"--compare", "Game.1.cci", "other.iso"}, dir);
  EXPECT_EQ(differ.Status, 1);
  for (const char* line :
       {"The images differ:\n", "  contents differ: /default.xbe\n", "  contents differ: /zeros.bin\n",
        "  only in Game.1.cci: /media\n", "  only in other.iso: /extra.txt\n"})
    EXPECT_NE(differ.Out.find(line), std::string::npos) << line << "\n" << differ.Out;
}

}  // namespace
}  // namespace zarn

// The command line, run against the real program in a terminal-less
// session, as a user or a script would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/Fixtures.h"
#include "support/TreeImage.h"

namespace {

namespace fs = std::filesystem;
using namespace zarn::test;

// ---------------------------------------------------------------------------
// Running the program

// The simulated drives a ZARN_SIMULATED_DRIVES value names; paths in it are
// taken from the program's working folder.
std::vector<std::string> WithDrives(const char* drives) {
  if (!drives) return {};
  return {std::string("ZARN_SIMULATED_DRIVES=") + drives};
}

// All three standard streams on one pseudo-terminal; Out gets all output.
TRun RunZarnOnTerminal(const std::vector<std::string>& args, const fs::path& cwd,
                       const std::vector<std::string>& env = {}) {
  TCommand command(args, cwd, env);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    // No "\n" to "\r\n" translation: every "\r" seen is the program's own.
    termios mode;
    if (::tcgetattr(0, &mode) == 0) {
      mode.c_oflag &= ~tcflag_t(OPOST);
      ::tcsetattr(0, TCSANOW, &mode);
    }
    command.Exec();
  }
  TRun run;
  const bool done = Drain({{master, &run.Out}});
  Wait(pid, !done, run);
  return run;
}

// ---------------------------------------------------------------------------
// The fixture image and the files the tests work among

// Files of the image by host path, with where their data lies.
struct TFixtureFile {
  const char* HostPath;
  uint32_t Sector;
  uint32_t Size;
  uint8_t Seed;
};
const TFixtureFile kFiles[] = {
    {"default.xbe", 40, 5000, 1},
    {"caf\xC3\xA9.txt", 43, 10, 3},
    {"media/intro.vid", 44, 4097, 2},  // the last data of the image
    {"empty", 0, 0, 4},
};
const std::set<std::string> kTree = {"default.xbe", "media",           "media/intro.vid",
                                     "media/sub",   "caf\xC3\xA9.txt", "empty"};
constexpr int64_t kIntroStart = 44 * kSector;

// Root: default.xbe, media/ (intro.vid, an empty sub/), café.txt, empty.
// The name byte 0xE9 is "é" in Windows-1252.
void WriteGameImage(const std::string& path, int64_t length = -1) {
  TTable media;
  media.Add({"intro.vid", 44, 4097});
  media.Add({"sub", 0, 0, kFolder});
  TTable root;
  root.Add({"default.xbe", 40, 5000});
  root.Add({"media", 34, media.Size(), kFolder});
  root.Add({"caf\xE9.txt", 43, 10});
  root.Add({"empty", 0, 0});
  TImageFile image(path);
  image.WriteDescriptor(33, root.Size());
  image.WriteTable(33, root);
  image.WriteTable(34, media);
  for (const auto& f : kFiles)
    if (f.Size) image.WriteSector(f.Sector, Pattern(f.Size, f.Seed));
  // Whole sectors, as a disc has them, unless a test cuts the image.
  image.SetLength(length >= 0 ? length : (44 + 3) * kSector);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  TImageFile file(path);
  file.WriteAt(0, bytes);
}

// The game image's volume on a sparse disc in the console's layout: its
// descriptor at LBA 198176.
void WriteConsoleDisc(const std::string& path) {
  TTempDir scratch;
  WriteGameImage(scratch / "volume.iso");
  TImageFile disc(path);
  disc.WriteAt((198176 - 32) * kSector, ReadWholeFile(scratch / "volume.iso"));
}

// game.iso and games/Title1.zarn (images), console.iso (the same volume
// as a disc in the console's layout), notimage.bin (40 sectors of other
// data), afile (a regular file), game.xbe and retail.xbe (the two forms of
// an XBE header), shelf/ (an empty folder).
struct TWorkDir {
  TWorkDir() {
    WriteGameImage(Dir / "game.iso");
    WriteConsoleDisc(Dir / "console.iso");
    fs::create_directory(Dir.Path / "games");
    WriteGameImage(Dir / "games/Title1.zarn");
    WriteFile(Dir / "notimage.bin", Pattern(40 * kSector, 9));
    WriteFile(Dir / "afile", {'x'});
    WriteFile(Dir / "game.xbe", XbeHeader(false));
    WriteFile(Dir / "retail.xbe", XbeHeader(true));
    fs::create_directory(Dir.Path / "shelf");
    // Images whose names leave "." and ".." once the extension is gone.
    WriteGameImage(Dir / "..zarn");
    WriteGameImage(Dir / "...zarn");
  }
  TTempDir Dir;
};

std::set<std::string> Listing(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out.insert(fs::relative(e.path(), root).generic_string());
  return out;
}

std::vector<uint8_t> Prefix(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// The image's tree, and only that, with the fixture's bytes.
void ExpectExtractedTree(const fs::path& folder) {
  EXPECT_EQ(Listing(folder), kTree) << folder;
  for (const auto& f : kFiles) {
    const auto path = (folder / f.HostPath).string();
    if (fs::is_regular_file(path)) {
      EXPECT_EQ(ReadWholeFile(path), Pattern(f.Size, f.Seed)) << path;
    } else {
      ADD_FAILURE() << "not extracted: " << path;
    }
  }
}

// ---------------------------------------------------------------------------
// The command-line rules

// What a stream must hold.
struct TExpect {
  enum TKind { Anything, Exactly, Containing } Kind = Anything;
  std::vector<std::string> Texts;
};
TExpect Is(const std::string& text) { return {TExpect::Exactly, {text}}; }
TExpect Has(std::initializer_list<std::string> texts) { return {TExpect::Containing, texts}; }
const TExpect Silent = Is("");
const TExpect Any = {};

void ExpectStream(const std::string& actual, const TExpect& expect, const char* stream) {
  if (expect.Kind == TExpect::Exactly) {
    EXPECT_EQ(actual, expect.Texts[0]) << stream;
  } else if (expect.Kind == TExpect::Containing) {
    for (const auto& t : expect.Texts)
      EXPECT_NE(actual.find(t), std::string::npos) << stream << " lacks: " << t << "\n" << actual;
  }
}

const std::string kEnd = "End of extraction.\n";
const std::string kMade = "End of image creation.";
const std::string kIntroduceFolder = "zarn: Introduce the folder where to extract the files\n";
const std::string kNotAnImage = "zarn: The file does not correspond with an ZARN.\n";
const std::string kNotAGameDisc = "zarn: The CD/DVD is not an XBOX CD/DVD.\n";
std::string NoDriveAt(const std::string& address) {
  return "zarn: There is no CD/DVD drive at " + address + " (zarn --drives lists them).\n";
}
TExpect BadAddress(const std::string& address) {
  return Has({"zarn: " + address + " is no drive address", "HA:TARGET:LUN"});
}
const TExpect kUsage = Has({"Usage: zarn"});
const TExpect kMissingImage = Has({"missing.iso", "No such file or directory"});

const std::string kListing =
    "F\t40\t5000\t/default.xbe\n"
    "D\t34\t2048\t/media\n"
    "F\t44\t4097\t/media/intro.vid\n"
    "D\t0\t0\t/media/sub\n"
    "F\t43\t10\t/caf\xC3\xA9.txt\n"
    "F\t0\t0\t/empty\n";

struct TCliCase {
  const char* Name;
  std::vector<std::string> Args;
  bool Succeeds;
  TExpect Out, Err;
  // The folder that receives the image's tree (it and its missing parents
  // are all that is created); nullptr when nothing may be created.
  const char* Into;
  // Other paths the action creates.
  std::set<std::string> AlsoCreated = {};
  // ZARN_SIMULATED_DRIVES for the program; nullptr: unset.
  const char* Drives = nullptr;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TCliCase& c, std::ostream* os) {
  *os << c.Name << ": ";
  if (c.Drives) *os << "ZARN_SIMULATED_DRIVES='" << c.Drives << "' ";
  *os << "zarn";
  for (const auto& a : c.Args) *os << " '" << a << "'";
}

class CommandLine : public testing::TestWithParam<TCliCase> {};

TEST_P(CommandLine, CarriesOutTheRightActionWithTheRightOutcome) {
  const TCliCase& c = GetParam();
  TWorkDir work;
  const auto before = Listing(work.Dir.Path);
  const TRun run = RunZarn(c.Args, work.Dir.Path, WithDrives(c.Drives));

  ASSERT_TRUE(run.Exited) << "crashed or hung; stderr:\n" << run.Err;
  if (c.Succeeds) {
    EXPECT_EQ(run.Status, 0) << run.Err;
  } else {
    EXPECT_NE(run.Status, 0);
  }
  ExpectStream(run.Out, c.Out, "stdout");
  ExpectStream(run.Err, c.Err, "stderr");

  std::set<std::string> created;
  for (const auto& p : Listing(work.Dir.Path))
    if (!before.count(p)) created.insert(p);
  std::set<std::string> expected = c.AlsoCreated;
  if (c.Into) {
    for (fs::path p = c.Into; !p.empty(); p = p.parent_path())
      if (!before.count(p.generic_string())) expected.insert(p.generic_string());
    for (const auto& p : kTree) expected.insert(std::string(c.Into) + "/" + p);
    ExpectExtractedTree(work.Dir.Path / c.Into);
  }
  EXPECT_EQ(created, expected);
}

const TCliCase kCliCases[] = {
    // Extraction and its folder.
    {"ExtractIntoFolder", {"-e", "game.iso", "-f", "out"}, true, Is(kEnd), Silent, "out"},
    {"OptionOrderDoesNotMatter", {"-f", "out", "-e", "game.iso"}, true, Is(kEnd), Silent, "out"},
    {"FolderWithTrailingSlash", {"-e", "game.iso", "-f", "out/"}, true, Is(kEnd), Silent, "out"},
    {"MissingParentsOfFolderAreCreated",
     {"-e", "game.iso", "-f", "deep/er/out"},
     true,
     Is(kEnd),
     Silent,
     "deep/er/out"},
    {"ExistingEmptyFolderIsUsed", {"-e", "game.iso", "-f", "shelf"}, true, Is(kEnd), Silent, "shelf"},
    {"LastFolderCounts", {"-f", "first", "-e", "game.iso", "-f", "out"}, true, Is(kEnd), Silent, "out"},
    {"NoFolder", {"-e", "game.iso"}, false, Silent, Is(kIntroduceFolder), nullptr},
    {"FolderOptionAsLastArgumentIsNotRead", {"-e", "game.iso", "-f"}, false, Silent, Is(kIntroduceFolder), nullptr},
    {"FolderIsARegularFile", {"-e", "game.iso", "-f", "afile"}, false, Silent, Is(kIntroduceFolder), nullptr},
    {"NotAnImage", {"-e", "notimage.bin", "-f", "out"}, false, Silent, Is(kNotAnImage), nullptr},
    {"MissingImage", {"-e", "missing.iso", "-f", "out"}, false, Silent, kMissingImage, nullptr},

    // Options are their first two characters, case and all.
    {"LongerArgumentCountsAsOption", {"-extract", "game.iso", "-fold", "out"}, true, Is(kEnd), Silent, "out"},
    {"UpperCaseIsNoOption", {"-E", "game.iso", "-f", "out"}, false, Silent, kUsage, nullptr},
    {"ActionAsLastArgumentIsNotRead", {"-f", "out", "-e"}, false, Silent, kUsage, nullptr},

    // -n: messages off, errors still shown; every position but the last.
    {"NoMessages", {"-n", "-e", "game.iso", "-f", "out"}, true, Silent, Silent, "out"},
    {"NoMessagesLongerSpelling", {"-nothing", "-e", "game.iso", "-f", "out"}, true, Silent, Silent, "out"},
    {"NoMessagesAsLastArgumentIsNotRead", {"-e", "game.iso", "-f", "out", "-n"}, true, Is(kEnd), Silent, "out"},
    {"NoMessagesInsideAValueIsRead", {"-f", "-nout", "-e", "game.iso"}, true, Silent, Silent, "-nout"},
    {"NoMessagesStillShowsMissingImage",
     {"-n", "-e", "missing.iso", "-f", "out"},
     false,
     Silent,
     kMissingImage,
     nullptr},

    // The first action in argument order is the one carried out.
    {"FirstActionExtractBeforeMake", {"-e", "game.iso", "-m", "b.iso", "-f", "out"}, true, Is(kEnd), Silent, "out"},
    {"FirstActionMakeBeforeExtract",
     {"-m", "b.iso", "-e", "game.iso", "-f", "shelf"},
     true,
     Has({kMade}),
     Any,
     nullptr,
     {"b.iso"}},
    {"FirstActionNamedMakeBeforeExtract",
     {"-d", "some/where/Title2", "-e", "game.iso", "-f", "shelf"},
     true,
     Has({kMade}),
     Any,
     nullptr,
     {"Title2.zarn"}},
    {"FirstActionExtractBeforeNamed", {"-e", "game.iso", "-x", "game.iso", "-f", "out"}, true, Is(kEnd), Silent, "out"},
    {"FirstActionNamedBeforeExtract",
     {"-x", "game.iso", "-e", "game.iso", "-f", "out"},
     true,
     Is(kEnd),
     Silent,
     "game"},
    {"FirstActionVersionBeforeExtract",
     {"--version", "-e", "game.iso", "-f", "out"},
     true,
     Is("Zarn " ZARN_VERSION "\n"),
     Silent,
     nullptr},
    {"FirstActionExtractBeforeVersion", {"-e", "game.iso", "-f", "out", "--version"}, true, Is(kEnd), Silent, "out"},
    {"FirstActionListBeforeExtract",
     {"--list", "game.iso", "-e", "game.iso", "-f", "out"},
     true,
     Is(kListing),
     Silent,
     nullptr},

    // -x: a new folder named after the image, in the folder part of -f.
    {"NamedFolderBesideImage",
     {"-x", "games/Title1.zarn", "-f", "games/Title1.zarn"},
     true,
     Is(kEnd),
     Silent,
     "games/Title1"},
    {"NamedFolderInFolderPartOfValue",
     {"-x", "games/Title1.zarn", "-f", "shelf/whatever"},
     true,
     Is(kEnd),
     Silent,
     "shelf/Title1"},
    {"NamedFolderInWorkingFolder", {"-x", "game.iso", "-f", "out"}, true, Is(kEnd), Silent, "game"},
    {"NamedFolderParentMissing",
     {"-x", "games/Title1.zarn", "-f", "nowhere/Title1.zarn"},
     false,
     Silent,
     Is(kIntroduceFolder),
     nullptr},
    {"NamedWithoutFolder", {"-x", "game.iso"}, false, Silent, Is(kIntroduceFolder), nullptr},
    {"NamedFolderThatWouldBeTheFolderPart",
     {"-x", "..zarn", "-f", "shelf/..zarn"},
     false,
     Silent,
     Is(kIntroduceFolder),
     nullptr},
    {"NamedFolderThatWouldBeTheParent",
     {"-x", "...zarn", "-f", "shelf/...zarn"},
     false,
     Silent,
     Is(kIntroduceFolder),
     nullptr},

    // Long options, recognised at any position.
    {"NoArguments", {}, false, Silent, kUsage, nullptr},
    {"Help", {"--help"}, true, kUsage, Silent, nullptr},
    {"HelpAsLastArgument", {"-f", "out", "--help"}, true, kUsage, Silent, nullptr},
    {"Version", {"--version"}, true, Is("Zarn " ZARN_VERSION "\n"), Silent, nullptr},
    {"UnknownLongOption", {"--bogus"}, false, Silent, Has({"zarn: ", "--bogus"}), nullptr},
    {"UnknownOptionIsNamedEscaped",
     {"--bo\x1b[2J\ngus"},
     false,
     Silent,
     Has({"zarn: ", "--bo\\x1b[2J\\ngus"}),
     nullptr},
    {"ListWithoutValue", {"--list"}, false, Silent, Has({"zarn: ", "--list"}), nullptr},
    {"ListOfNonImage", {"--list", "notimage.bin"}, false, Silent, Has({"zarn: "}), nullptr},
    {"ListOfMissingImage", {"--list", "missing.iso"}, false, Silent, kMissingImage, nullptr},
    {"FileListWritesTheListFile", {"--file-list", "game.iso", "list.txt"}, true, Silent, Silent, nullptr, {"list.txt"}},
    {"FileListNeedsTwoValues", {"--file-list", "game.iso"}, false, Silent, Has({"zarn: ", "--file-list"}), nullptr},
    {"FileListOfNonImage",
     {"--file-list", "notimage.bin", "list.txt"},
     false,
     Silent,
     Has({"The file does not correspond with an ZARN."}),
     nullptr},
    {"PatchXbeOfAMissingFile",
     {"--patch-xbe", "missing.xbe"},
     false,
     Silent,
     Has({"zarn: XBE Open Error.\nmissing.xbe: No such file or directory"}),
     nullptr},
    {"PatchXbeOfAMissingFileWithNoMessages",
     {"-n", "--patch-xbe", "missing.xbe"},
     false,
     Silent,
     Is("zarn: XBE Open Error.\nmissing.xbe: No such file or directory\n"),
     nullptr},
    {"PatchXbePatchesInPlace", {"--patch-xbe", "game.xbe"}, true, Is("Patched Ok.\n"), Silent, nullptr},
    {"PatchXbeRefusesAFileThatIsNoXbe",
     {"--patch-xbe", "game.iso"},
     false,
     Silent,
     Is("zarn: game.iso: not an XBE (it does not begin with the XBEH signature); it was not changed\n"),
     nullptr},
    {"PatchXbeRefusesARetailXbe",
     {"-n", "--patch-xbe", "retail.xbe"},
     false,
     Silent,
     Is("zarn: retail.xbe: the XBE is already in the retail form; it was not changed\n"),
     nullptr},

    // A full-disc dump (console.iso keeps the sectors ahead of the game
    // partition) is read as the image it holds.
    {"ListOfAFullDiscDump", {"--list", "console.iso"}, true, Is(kListing), Silent, nullptr},
    {"ExtractAFullDiscDump", {"-e", "console.iso", "-f", "out"}, true, Is(kEnd), Silent, "out"},
    {"FileListOfAFullDiscDump",
     {"--file-list", "console.iso", "list.txt"},
     true,
     Silent,
     Silent,
     nullptr,
     {"list.txt"}},
    // A refusal that ends the action reaches standard error also with -n.
    {"ExtractNonImageNoMessages", {"-n", "-e", "notimage.bin", "-f", "out"}, false, Silent, Is(kNotAnImage), nullptr},
    {"FileListOfNonImageNoMessages",
     {"-n", "--file-list", "notimage.bin", "list.txt"},
     false,
     Silent,
     Is(kNotAnImage),
     nullptr},
    {"AddIso9660OfNonImageNoMessages",
     {"-n", "--add-iso9660", "notimage.bin"},
     false,
     Silent,
     Is(kNotAnImage),
     nullptr},
    {"AddIso9660OnAFullDiscDumpNoMessages",
     {"-n", "--add-iso9660", "console.iso"},
     false,
     Silent,
     Has({"zarn: console.iso is a copy of a whole disc"}),
     nullptr},
    {"RewriteOfNonImageNoMessages",
     {"-n", "--rewrite", "notimage.bin", "new.iso"},
     false,
     Silent,
     Is(kNotAnImage),
     nullptr},
    {"ExtractWithoutFolderNoMessages", {"-n", "-e", "game.iso", "-n"}, false, Silent, Is(kIntroduceFolder), nullptr},
    {"AddIso9660RefusedOnAFullDiscDump",
     {"--add-iso9660", "console.iso"},
     false,
     Silent,
     Has({"zarn: console.iso is a copy of a whole disc"}),
     nullptr},

    // Rewriting into a new compact image.
    {"RewriteAFullDiscDump", {"--rewrite", "console.iso", "new.iso"}, true, Has({kMade}), Silent, nullptr, {"new.iso"}},
    {"RewriteNoMessages", {"-n", "--rewrite", "game.iso", "new.iso"}, true, Silent, Silent, nullptr, {"new.iso"}},
    {"RewriteNeedsTwoValues", {"--rewrite", "game.iso"}, false, Silent, Has({"zarn: ", "--rewrite"}), nullptr},
    {"RewriteOfNonImage", {"--rewrite", "notimage.bin", "new.iso"}, false, Silent, Is(kNotAnImage), nullptr},
    {"RewriteOfMissingImage", {"--rewrite", "missing.iso", "new.iso"}, false, Silent, kMissingImage, nullptr},
    {"RewriteOntoItself",
     {"--rewrite", "game.iso", "./game.iso"},
     false,
     Silent,
     Has({"zarn: ./game.iso is the image being rewritten"}),
     nullptr},
    {"FirstActionRewriteBeforeExtract",
     {"--rewrite", "game.iso", "new.iso", "-e", "game.iso", "-f", "out"},
     true,
     Has({kMade}),
     Silent,
     nullptr,
     {"new.iso"}},

    // Discs in simulated drives: the whole tree, byte for byte, from the
    // drive at the address.
    {"ExtractDiscWrittenFromAnImage",
     {"--extract-disc", "7:0:0", "-f", "out"},
     true,
     Is(kEnd),
     Silent,
     "out",
     {},
     "rom:game.iso"},
    {"ExtractDiscInTheConsolesLayout",
     {"--extract-disc", "7:0:0", "-f", "out"},
     true,
     Is(kEnd),
     Silent,
     "out",
     {},
     "rom:console.iso"},
    {"ExtractDiscFromTheDriveAtTheAddress",
     {"--extract-disc", "7:1:0", "-f", "out"},
     true,
     Is(kEnd),
     Silent,
     "out",
     {},
     "rom:notimage.bin;rom:console.iso"},
    {"ExtractDiscAddressAfterEquals",
     {"--extract-disc=7:0:0", "-f", "out"},
     true,
     Is(kEnd),
     Silent,
     "out",
     {},
     "rom:game.iso"},
    {"ExtractDiscFolderFirst",
     {"-f", "out", "--extract-disc", "7:0:0"},
     true,
     Is(kEnd),
     Silent,
     "out",
     {},
     "rom:game.iso"},
    {"ExtractDiscNoMessages",
     {"-n", "--extract-disc", "7:0:0", "-f", "out"},
     true,
     Silent,
     Silent,
     "out",
     {},
     "rom:game.iso"},
    {"ExtractDiscWithoutFolder",
     {"--extract-disc", "7:0:0"},
     false,
     Silent,
     Is(kIntroduceFolder),
     nullptr,
     {},
     "rom:game.iso"},
    {"ExtractDiscWithoutValue",
     {"--extract-disc"},
     false,
     Silent,
     Has({"zarn: ", "--extract-disc"}),
     nullptr,
     {},
     "rom:game.iso"},
    // Addresses are three numbers 0-7 and nothing more.
    {"ExtractDiscAdapterOutOfRange",
     {"--extract-disc", "9:0:0", "-f", "out"},
     false,
     Silent,
     BadAddress("9:0:0"),
     nullptr,
     {},
     "rom:game.iso"},
    {"ExtractDiscLunOutOfRange",
     {"--extract-disc", "7:0:8", "-f", "out"},
     false,
     Silent,
     BadAddress("7:0:8"),
     nullptr,
     {},
     "rom:game.iso"},
    {"ExtractDiscAddressNotNumbers",
     {"--extract-disc", "x", "-f", "out"},
     false,
     Silent,
     BadAddress("x"),
     nullptr,
     {},
     "rom:game.iso"},
    {"ExtractDiscAddressOfTwoParts",
     {"--extract-disc", "1:2", "-f", "out"},
     false,
     Silent,
     BadAddress("1:2"),
     nullptr,
     {},
     "rom:game.iso"},
    {"ExtractDiscAddressWithTrailingText",
     {"--extract-disc", "7:0:0x", "-f", "out"},
     false,
     Silent,
     BadAddress("7:0:0x"),
     nullptr,
     {},
     "rom:game.iso"},
    {"ExtractDiscBadAddressShownWithNoMessages",
     {"-n", "--extract-disc", "x", "-f", "out"},
     false,
     Silent,
     BadAddress("x"),
     nullptr,
     {},
     "rom:game.iso"},
    // No XDFS volume to read: nothing is created, not even the folder.
    {"ExtractDiscOfOtherData",
     {"--extract-disc", "7:0:0", "-f", "out"},
     false,
     Silent,
     Is(kNotAGameDisc),
     nullptr,
     {},
     "rom:notimage.bin"},
    {"ExtractDiscOfBlankDisc",
     {"--extract-disc", "7:0:0", "-f", "out"},
     false,
     Silent,
     Is(kNotAGameDisc),
     nullptr,
     {},
     "burner:burned.iso"},
    // A refusal that ends the action reaches standard error also with -n.
    {"ExtractDiscOfOtherDataNoMessages",
     {"-n", "--extract-disc", "7:0:0", "-f", "out"},
     false,
     Silent,
     Is(kNotAGameDisc),
     nullptr,
     {},
     "rom:notimage.bin"},
    // An address without a drive is named as such, before anything is read.
    {"ExtractDiscAtAddressWithoutDrive",
     {"--extract-disc", "7:2:0", "-f", "out"},
     false,
     Silent,
     Is(NoDriveAt("7:2:0")),
     nullptr,
     {},
     "rom:game.iso"},
    {"ExtractDiscWithoutSimulatedDrives",
     {"--extract-disc", "7:0:0", "-f", "out"},
     false,
     Silent,
     Is(NoDriveAt("7:0:0")),
     nullptr},
    {"ExtractDiscAtAddressWithoutDriveNoMessages",
     {"-n", "--extract-disc", "7:2:0", "-f", "out"},
     false,
     Silent,
     Is(NoDriveAt("7:2:0")),
     nullptr,
     {},
     "rom:game.iso"},
};

INSTANTIATE_TEST_SUITE_P(Rules, CommandLine, testing::ValuesIn(kCliCases),
                         [](const testing::TestParamInfo<TCliCase>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Listing

TEST(List, PrintsEveryEntryInWalkOrderWithTabsAndUtf8Names) {
  TWorkDir work;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--list", "game.iso"}, {"--list=game.iso"}}) {
    const TRun run = RunZarn(args, work.Dir.Path);
    EXPECT_TRUE(run.Exited);
    EXPECT_EQ(run.Status, 0) << args[0];
    EXPECT_EQ(run.Out, kListing) << args[0];
    EXPECT_EQ(run.Err, "") << args[0];
  }
}

// ---------------------------------------------------------------------------
// The drive list

struct TDrivesCase {
  const char* Name;
  const char* Drives;  // ZARN_SIMULATED_DRIVES; nullptr: unset
  std::vector<std::string> Args;
  // The lines of simulated drives (adapter 7), in order; real drives of the
  // machine may come before them.
  std::vector<std::string> Simulated;
  TExpect Err = Any;
};

const std::string kRomLine = " ZARN     SIMULATED DVD    1.0 ";
const std::string kBurnerLine = " ZARN     SIMULATED DVD-RW 1.0 ";

const TDrivesCase kDrivesCases[] = {
    {"RomThenBurner", "rom:game.iso;burner:burned.iso", {"--drives"}, {"7:0:0" + kRomLine, "7:1:0" + kBurnerLine}},
    {"BurnerThenRom", "burner:burned.iso;rom:game.iso", {"--drives"}, {"7:0:0" + kBurnerLine, "7:1:0" + kRomLine}},
    {"NoneSet", nullptr, {"--drives"}, {}},
    {"NoneListed", "", {"--drives"}, {}},
    {"EntryLeftOutTakesNoTarget",
     "rom:missing.iso;rom:game.iso",
     {"--drives"},
     {"7:0:0" + kRomLine},
     Has({"missing.iso"})},
    // The list is the command's output, not a message.
    {"NoMessagesStillLists", "rom:game.iso", {"-n", "--drives"}, {"7:0:0" + kRomLine}},
};

void PrintTo(const TDrivesCase& c, std::ostream* os) { *os << c.Name; }

class Drives : public testing::TestWithParam<TDrivesCase> {};

TEST_P(Drives, ListsTheSimulatedDrivesInTheOrderGiven) {
  const TDrivesCase& c = GetParam();
  TWorkDir work;
  const auto before = Listing(work.Dir.Path);
  const TRun run = RunZarn(c.Args, work.Dir.Path, WithDrives(c.Drives));
  ASSERT_TRUE(run.Exited) << run.Err;
  EXPECT_EQ(run.Status, 0) << run.Err;
  std::vector<std::string> simulated;
  size_t start = 0;
  for (size_t end; (end = run.Out.find('\n', start)) != std::string::npos; start = end + 1)
    if (run.Out.compare(start, 2, "7:") == 0) simulated.push_back(run.Out.substr(start, end - start));
  EXPECT_EQ(start, run.Out.size()) << "the output ends inside a line:\n" << run.Out;
  EXPECT_EQ(simulated, c.Simulated) << run.Out;
  ExpectStream(run.Err, c.Err, "stderr");
  // Listing burns nothing: the burner's file is not created.
  EXPECT_EQ(Listing(work.Dir.Path), before);
}

INSTANTIATE_TEST_SUITE_P(List, Drives, testing::ValuesIn(kDrivesCases),
                         [](const testing::TestParamInfo<TDrivesCase>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// The language of the messages: the module of the desktop's language

struct TLanguageCase {
  const char* Name;
  const char* Lang;
  bool FromDisc;  // a disc whose one file read fails, else a file that is no image
  const char* Expected;
};

const TLanguageCase kLanguageCases[] = {
    {"SpanishNoImage", "es_ES.UTF-8", false, "zarn: El archivo no corresponde a una imagen Zarn.\n"},
    {"EnglishNoImage", "en_US.UTF-8", false, "zarn: This file is not an Xbox disc image.\n"},
    {"EnglishDriveText", "en_US.UTF-8", true, "zarn: Read error.\n"},
    {"SpanishDriveText", "es_MX.UTF-8", true, "zarn: Error de lectura.\n"},
};

class Language : public testing::TestWithParam<TLanguageCase> {};

TEST_P(Language, MessagesComeFromTheModuleOfTheDesktopsLanguage) {
  TTempDir dir;
  WriteGameImage(dir / "short.iso", kIntroStart + 1000);
  WriteFile(dir / "notes.txt", {'x'});
  const bool disc = GetParam().FromDisc;
  const std::vector<std::string> args = disc ? std::vector<std::string>{"--extract-disc", "7:0:0", "-f", "out"}
                                             : std::vector<std::string>{"-e", "notes.txt", "-f", "out"};
  std::vector<std::string> env = WithDrives(disc ? "rom:short.iso" : nullptr);
  // A home of its own, so that no stored choice of the user's counts.
  for (const std::string& variable :
       std::vector<std::string>{"ZARN_BUILTIN_TEXTS=", "LC_ALL=", std::string("LANG=") + GetParam().Lang,
                                "HOME=" + dir.Path.string(), "XDG_CONFIG_HOME=" + dir.Path.string()})
    env.push_back(variable);
  const TRun run = RunZarn(args, dir.Path, env);
  ASSERT_TRUE(run.Exited) << run.Err;
  EXPECT_NE(run.Err.find(GetParam().Expected), std::string::npos) << run.Err;
}

INSTANTIATE_TEST_SUITE_P(Modules, Language, testing::ValuesIn(kLanguageCases),
                         [](const testing::TestParamInfo<TLanguageCase>& info) {
                           return std::string(info.param.Name);
                         });

// ---------------------------------------------------------------------------
// Burning onto the simulated burner

struct TBurnCase {
  const char* Name;
  const char* Drives;
  std::vector<std::string> Args;
  int Status;
  TExpect Out, Err;
  // 1: burned.iso holds notimage.bin (40 whole sectors) and the zeros that
  // make a CD track's 300 blocks; 2: exactly notimage.bin (a DVD); 0: it is
  // not created; -1: it holds what was written before a failure; 3: the
  // first 32 blocks of notimage.bin.
  int Burned;
};

const std::string kBurnDone = "Writing the disc has finished.\n";
const std::string kReadBackEqual = "The disc was read back equal to the image.\n";
const std::string kCdPadded = "The image has 40 blocks; a CD track needs at least 300, so it is padded with zeros.\n";
const std::string kCdMax = "Writing at 48.0x (8467 kB/s).\n" + kCdPadded;
const std::string kDvdMax = "Writing at 16.0x (22160 kB/s).\n";

const TBurnCase kBurnCases[] = {
    {"Burns",
     "burner:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0"},
     0,
     Is(kCdMax + kBurnDone),
     Silent,
     1},
    {"BurnsAndReadsBack",
     "burner:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0", "--verify"},
     0,
     Is(kCdMax + kBurnDone + kReadBackEqual),
     Silent,
     1},
    // 12 x 176.4 kB/s: the drive's nearest at or below is 8x.
    {"ValuesAfterEquals",
     "burner:burned.iso",
     {"--burn=notimage.bin", "--drive=7:0:0", "--speed=12x"},
     0,
     Is("Writing at 8.0x (1411 kB/s).\n" + kCdPadded + kBurnDone),
     Silent,
     1},
    {"OptionsInAnyOrder",
     "rom:console.iso;burner:burned.iso",
     {"--verify", "--speed", "max", "--drive", "7:1:0", "--burn", "notimage.bin"},
     0,
     Is(kCdMax + kBurnDone + kReadBackEqual),
     Silent,
     1},
    {"NoMessages",
     "burner:burned.iso",
     {"-n", "--burn", "notimage.bin", "--drive", "7:0:0", "--verify"},
     0,
     Silent,
     Silent,
     1},
    {"DvdPlusR",
     "burner,profile=001B:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0", "--verify", "--speed", "4x"},
     0,
     Is("Writing at 4.0x (5540 kB/s).\n" + kBurnDone + kReadBackEqual),
     Silent,
     2},
    // Every other medium, burned and read back.
    {"CdRw",
     "burner,profile=000A:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0", "--verify"},
     0,
     Is(kCdMax + kBurnDone + kReadBackEqual),
     Silent,
     1},
    {"DvdR",
     "burner,profile=0011:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0", "--verify"},
     0,
     Is(kDvdMax + kBurnDone + kReadBackEqual),
     Silent,
     2},
    {"DvdRwSequential",
     "burner,profile=0014:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0", "--verify"},
     0,
     Is(kDvdMax + kBurnDone + kReadBackEqual),
     Silent,
     2},
    {"DvdPlusRDualLayer",
     "burner,profile=002B:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0", "--verify"},
     0,
     Is("Writing at 8.0x (11080 kB/s).\n" + kBurnDone + kReadBackEqual),
     Silent,
     2},
    {"DvdPlusRw",
     "burner,profile=001A,unformatted:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0", "--verify"},
     0,
     Is(kDvdMax + kBurnDone + kReadBackEqual),
     Silent,
     2},
    {"DvdRwRestrictedOverwrite",
     "burner,profile=0013:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0", "--verify"},
     0,
     Is(kDvdMax + kBurnDone + kReadBackEqual),
     Silent,
     2},
    {"TestWrite",
     "burner:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0", "--test-write", "--verify"},
     0,
     Has({"The test write went through; nothing was recorded on the disc.\n"}),
     Silent,
     0},
    {"MissingImage", "burner:burned.iso", {"--burn", "missing.iso", "--drive", "7:0:0"}, 1, Silent, kMissingImage, 0},
    {"MissingImageWithNoMessages",
     "burner:burned.iso",
     {"-n", "--burn", "missing.iso", "--drive", "7:0:0"},
     1,
     Silent,
     kMissingImage,
     0},
    {"PartSectors",
     "burner:burned.iso",
     {"--burn", "afile", "--drive", "7:0:0"},
     1,
     Silent,
     Is("zarn: The size of the image is not equal to the size of the sectors\n"),
     0},
    {"NotAWriter",
     "rom:console.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0"},
     1,
     Silent,
     Is("zarn: The drive 7:0:0 cannot write discs. Nothing was written.\n"),
     0},
    {"NoSuchDrive",
     "burner:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:3:0"},
     1,
     Silent,
     Is("zarn: There is no drive at 7:3:0 (see zarn --drives). Nothing was written.\n"),
     0},
    {"EmptyTray",
     "burner,no-medium:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0"},
     1,
     Silent,
     Is("zarn: There is no disc in the writer. Nothing was written.\n"),
     0},
    {"HeldByAnotherProgram",
     "burner,held:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0"},
     1,
     Silent,
     Has({"zarn: The drive 7:0:0 is in use by another program", "Device or resource busy"}),
     0},
    {"NoWriterNamed",
     "burner:burned.iso",
     {"--burn", "notimage.bin"},
     2,
     Silent,
     Has({"zarn: ", "--drive HA:TARGET:LUN"}),
     0},
    {"WriterWithoutValue",
     "burner:burned.iso",
     {"--burn", "notimage.bin", "--drive"},
     2,
     Silent,
     Has({"zarn: ", "--drive"}),
     0},
    {"WriterAddressOutOfRange",
     "burner:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:8:0"},
     2,
     Silent,
     BadAddress("7:8:0"),
     0},
    {"UnknownSpeed",
     "burner:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0", "--speed", "fast"},
     2,
     Silent,
     Has({"zarn: fast is no speed", "MAX, 1x, 2x"}),
     0},
    {"SpeedTheDriveDoesNotOffer",
     "burner:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0", "--speed", "1x"},
     2,
     Silent,
     Has({"zarn: The drive does not offer 1x for this disc", "4x, 8x, 16x"}),
     0},
    // Faults of the simulated burner: refused before writing, or failed with the block named.
    {"BdInTheWriter",
     "burner,profile=0041:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0"},
     1,
     Silent,
     Has({"zarn: ", "BD-R"}),
     0},
    // A refusal reaches standard error also with -n.
    {"BdInTheWriterWithNoMessages",
     "burner,profile=0041:burned.iso",
     {"-n", "--burn", "notimage.bin", "--drive", "7:0:0"},
     1,
     Silent,
     Has({"zarn: ", "BD-R"}),
     0},
    {"NotAWriterWithNoMessages",
     "rom:console.iso",
     {"-n", "--burn", "notimage.bin", "--drive", "7:0:0"},
     1,
     Silent,
     Is("zarn: The drive 7:0:0 cannot write discs. Nothing was written.\n"),
     0},
    {"LargerThanTheBlankDisc",
     "burner,capacity=20:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0"},
     1,
     Silent,
     Has({"zarn: ", "300 blocks", "20 blocks"}),
     0},
    {"WriteFails",
     "burner,fail-lba=20/3/0C/00:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0", "--verify"},
     1,
     Is(kCdMax),
     Has({"Error de escritura (3/0C/00)", "The burn failed at block 16 of 300.", "The disc was left open"}),
     -1},
    {"WriteFailsWithNoMessages",
     "burner,fail-lba=20/3/0C/00:burned.iso",
     {"-n", "--burn", "notimage.bin", "--drive", "7:0:0"},
     1,
     Silent,
     Has({"zarn: ", "The burn failed at block 16 of 300."}),
     -1},
    {"SessionCloseFails",
     "burner,fail=5B/3/72/00:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0"},
     1,
     Is(kCdMax),
     Has({"zarn: ", "could not close the disc"}),
     -1},
    // A signal mid-burn stops it at the next block; the disc is closed and
    // holds the blocks written.
    {"Interrupted",
     "burner,signal-at-lba=20/SIGINT:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0", "--verify"},
     1,
     Is(kCdMax),
     Is("zarn: The burn was stopped at block 32 of 300.\nzarn: The disc was closed and can be read, but it "
        "holds only the image's first 32 blocks.\n"),
     3},
    {"Terminated",
     "burner,signal-at-lba=20/SIGTERM:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0"},
     1,
     Is(kCdMax),
     Has({"zarn: The burn was stopped at block 32 of 300."}),
     3},
    {"HungUp",
     "burner,signal-at-lba=20/SIGHUP:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0"},
     1,
     Is(kCdMax),
     Has({"zarn: The burn was stopped at block 32 of 300."}),
     3},
    {"BufferFull",
     "burner,buffer-full-every=2:burned.iso",
     {"--burn", "notimage.bin", "--drive", "7:0:0", "--verify"},
     0,
     Is(kCdMax + kBurnDone + kReadBackEqual),
     Silent,
     1},
};

void PrintTo(const TBurnCase& c, std::ostream* os) { *os << c.Name; }

class Burn : public testing::TestWithParam<TBurnCase> {};

TEST_P(Burn, WritesTheImageOntoTheWriterOrSaysWhyNot) {
  const TBurnCase& c = GetParam();
  TWorkDir work;
  const TRun run = RunZarn(c.Args, work.Dir.Path, WithDrives(c.Drives));
  ASSERT_TRUE(run.Exited) << run.Err;
  EXPECT_EQ(run.Status, c.Status) << run.Err;
  ExpectStream(run.Out, c.Out, "stdout");
  ExpectStream(run.Err, c.Err, "stderr");
  if (c.Burned >= 1) {
    auto expected = ReadWholeFile(work.Dir / "notimage.bin");
    if (c.Burned == 1) expected.resize(300 * 2048, 0);
    if (c.Burned == 3) expected.resize(32 * 2048);
    EXPECT_EQ(ReadWholeFile(work.Dir / "burned.iso"), expected);
  } else if (c.Burned == 0) {
    EXPECT_FALSE(fs::exists(work.Dir.Path / "burned.iso"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, Burn, testing::ValuesIn(kBurnCases),
                         [](const testing::TestParamInfo<TBurnCase>& info) { return std::string(info.param.Name); });

TEST(BurnProgress, ShownOnATerminalAndClearedBeforeTheMessages) {
  TWorkDir work;
  const TRun run = RunZarnOnTerminal({"--burn", "notimage.bin", "--drive", "7:0:0", "--verify"}, work.Dir.Path,
                                     WithDrives("burner:burned.iso"));
  ASSERT_TRUE(run.Exited) << run.Out;
  EXPECT_EQ(run.Status, 0) << run.Out;
  const auto writing = run.Out.find("Writing: 0.6 of 0.6 MiB, 00:00:0");
  const auto done = run.Out.find(kBurnDone);
  const auto verifying = run.Out.find("Verifying: 0.1 of 0.1 MiB");
  ASSERT_NE(writing, std::string::npos) << run.Out;
  ASSERT_NE(done, std::string::npos) << run.Out;
  ASSERT_NE(verifying, std::string::npos) << run.Out;
  EXPECT_LT(writing, done);
  EXPECT_LT(done, verifying);
  EXPECT_NE(run.Out.substr(writing, done - writing).find("\r\033[K"), std::string::npos) << run.Out;
}

// ---------------------------------------------------------------------------
// Problems during an extraction

TEST(Extraction, ImageEndingInsideFileDataKeepsShortFileAndWarns) {
  TTempDir dir;
  WriteGameImage(dir / "game.iso", kIntroStart + 1000);
  const TRun run = RunZarn({"-e", "game.iso", "-f", "out"}, dir.Path);

  ASSERT_TRUE(run.Exited);
  EXPECT_NE(run.Status, 0);
  EXPECT_EQ(run.Out, kEnd);
  EXPECT_NE(run.Err.find("zarn: "), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("out/media/intro.vid"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("default.xbe"), std::string::npos) << "only the short file is named:\n" << run.Err;
  EXPECT_EQ(Listing(dir.Path / "out"), kTree);
  EXPECT_EQ(ReadWholeFile(dir / "out/media/intro.vid"), Prefix(Pattern(4097, 2), 1000));
  EXPECT_EQ(ReadWholeFile(dir / "out/default.xbe"), Pattern(5000, 1));
}

// The disc ends inside intro.vid: its one READ(12) fails.
TEST(Extraction, DiscReadErrorIsShownAndTheNextFilesAreStillExtracted) {
  TTempDir dir;
  WriteGameImage(dir / "short.iso", kIntroStart + 1000);
  const TRun run = RunZarn({"--extract-disc", "7:0:0", "-f", "out"}, dir.Path, WithDrives("rom:short.iso"));

  ASSERT_TRUE(run.Exited) << run.Err;
  EXPECT_NE(run.Status, 0);
  EXPECT_EQ(run.Out, kEnd);
  EXPECT_NE(run.Err.find("zarn: Error de lectura.\n"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("out/media/intro.vid"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("default.xbe"), std::string::npos) << "only the short file is named:\n" << run.Err;
  EXPECT_EQ(Listing(dir.Path / "out"), kTree);
  const auto intro = ReadWholeFile(dir / "out/media/intro.vid");
  EXPECT_LT(intro.size(), 4097u);
  EXPECT_EQ(intro, Prefix(Pattern(4097, 2), intro.size()));
  EXPECT_EQ(ReadWholeFile(dir / "out/default.xbe"), Pattern(5000, 1));
  EXPECT_EQ(ReadWholeFile(dir / "out/caf\xC3\xA9.txt"), Pattern(10, 3));  // after intro.vid in walk order
}

TEST(Extraction, DiscReadErrorWithNoMessagesStillNamesTheIncompleteFiles) {
  TTempDir dir;
  WriteGameImage(dir / "short.iso", kIntroStart + 1000);
  const TRun run = RunZarn({"-n", "--extract-disc", "7:0:0", "-f", "out"}, dir.Path, WithDrives("rom:short.iso"));
  ASSERT_TRUE(run.Exited) << run.Err;
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err,
            "zarn: These files could not be read whole from the disc; they hold what was read:\n"
            "  out/media/intro.vid\n");
  EXPECT_EQ(ReadWholeFile(dir / "out/caf\xC3\xA9.txt"), Pattern(10, 3));
}

TEST(Extraction, AnEntryThatCannotBeCreatedIsNamedWithItsReasonAndTheRestIsExtracted) {
  TTempDir dir;
  WriteGameImage(dir / "game.iso");
  // A regular file where the image's folder "media" must go.
  fs::create_directory(dir.Path / "out");
  WriteFile(dir / "out/media", {'x'});
  const TRun run = RunZarn({"-e", "game.iso", "-f", "out"}, dir.Path);

  ASSERT_TRUE(run.Exited);
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("out/media: Not a directory"), std::string::npos) << run.Err;
  // What lies before and after it is extracted.
  EXPECT_EQ(ReadWholeFile(dir / "out/default.xbe"), Pattern(5000, 1));
  for (const auto& f : kFiles) {
    const std::string path = f.HostPath;
    if (path.rfind("media", 0) != 0) {
      EXPECT_EQ(ReadWholeFile(dir / ("out/" + path)), Pattern(f.Size, f.Seed)) << path;
    }
  }
}

// ---------------------------------------------------------------------------
// The progress line: only for a person watching a terminal

TEST(ProgressLine, NotShownWhenStderrIsAPipe) {
  TTempDir dir;
  WriteGameImage(dir / "game.iso");
  const TRun run = RunZarn({"-e", "game.iso", "-f", "out"}, dir.Path);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err.find('\r'), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("Extracting"), std::string::npos) << run.Err;
}

TEST(ProgressLine, ShownAndClearedWhenStderrIsATerminal) {
  TTempDir dir;
  WriteGameImage(dir / "game.iso");
  const TRun run = RunZarnOnTerminal({"-e", "game.iso", "-f", "out"}, dir.Path);
  ASSERT_TRUE(run.Exited) << run.Out;
  EXPECT_EQ(run.Status, 0) << run.Out;
  // The last update counts every entry, then a carriage return clears
  // the line before the closing message.
  const auto last = run.Out.rfind("Extracting: 6 of 6 entries");
  ASSERT_NE(last, std::string::npos) << run.Out;
  const auto end = run.Out.find(kEnd, last);
  ASSERT_NE(end, std::string::npos) << run.Out;
  EXPECT_NE(run.Out.substr(last, end - last).find('\r'), std::string::npos) << run.Out;
  ExpectExtractedTree(dir.Path / "out");
}

TEST(ProgressLine, NotShownOnTerminalWithNoMessages) {
  TTempDir dir;
  WriteGameImage(dir / "game.iso");
  const TRun run = RunZarnOnTerminal({"-n", "-e", "game.iso", "-f", "out"}, dir.Path);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, "");
}

// A drive message must not land at the end of the progress line.
TEST(ProgressLine, IsClearedBeforeADriveMessage) {
  TTempDir dir;
  WriteGameImage(dir / "game.iso");
  const TRun run = RunZarnOnTerminal({"--extract-disc", "7:0:0", "-f", "out"}, dir.Path,
                                     WithDrives("rom,short-lba=46*always:game.iso"));
  EXPECT_EQ(run.Status, 1) << run.Out;
  const auto message = run.Out.find("zarn: Error de lectura.");
  ASSERT_NE(message, std::string::npos) << run.Out;
  const std::string before = run.Out.substr(0, message);
  EXPECT_TRUE(before.empty() || before.back() == '\n' || before.ends_with("\r\033[K")) << run.Out;
}

// ---------------------------------------------------------------------------
// Faults of a simulated drive, through the program

struct TFaultCase {
  const char* Name;
  const char* Drives;
  std::vector<std::string> Args;
  int Status;
  std::vector<std::string> Err;  // parts of standard error, in order
  std::vector<std::string> Out = {};
};

void PrintTo(const TFaultCase& c, std::ostream* os) { *os << c.Name << ": " << c.Drives; }

const std::string kDiscIncomplete =
    "zarn: These files could not be read whole from the disc; they hold what was read:\n";
const std::string kFoldersNotReadWhole =
    "zarn: The contents of these folders could not be read whole; what could be read of them was extracted:\n";
const std::vector<std::string> kExtractDisc = {"--extract-disc", "7:0:0", "-f", "out"};

const TFaultCase kFaultCases[] = {
    // Good status, but the last sector of intro.vid (LBA 46) never came.
    {"ShortReadOfFileData",
     "rom,short-lba=46*always:game.iso",
     kExtractDisc,
     1,
     {"zarn: Error de lectura.\n", kDiscIncomplete + "  out/media/intro.vid\n"},
     {kEnd}},
    {"FailedReadOfFileData",
     "rom,fail-lba=40/3/11/00*always:game.iso",
     kExtractDisc,
     1,
     {"zarn: Error de lectura.\n", kDiscIncomplete + "  out/default.xbe\n"},
     {kEnd}},
    // Without auto-sense the command layer asks REQUEST SENSE, whose box shows the drive's reason.
    {"FailedReadWithoutAutoSense",
     "rom,no-auto-sense,fail-lba=40/3/11/00*always:game.iso",
     kExtractDisc,
     1,
     {"zarn: Irrecuperable error de lectura\n", "zarn: Error de lectura.\n", kDiscIncomplete + "  out/default.xbe\n"}},
    {"UnreadableFolderTable",
     "rom,fail-lba=34/3/11/00*always:game.iso",
     kExtractDisc,
     1,
     {kFoldersNotReadWhole + "  out/media\n"},
     {kEnd}},
    // Both reads of the volume descriptor refused: the reason is named.
    {"RefusedReads",
     "rom,refuse=A8/EINVAL*2:game.iso",
     kExtractDisc,
     1,
     {"The CD/DVD is not an XBOX CD/DVD.", "simulated rom: game.iso: Invalid argument"}},
    {"RefusedReadsByNumber",
     "rom,refuse=A8/12*always:game.iso",
     kExtractDisc,
     1,
     {"The CD/DVD is not an XBOX CD/DVD.", "Cannot allocate memory"}},
    {"NoMedium", "rom,no-medium:game.iso", kExtractDisc, 1, {"The CD/DVD is not an XBOX CD/DVD."}},
    {"TimedOutReads", "rom,timeout=A8*always:game.iso", kExtractDisc, 1, {"The CD/DVD is not an XBOX CD/DVD."}},
    {"EveryReadFails", "rom,fail=A8/3/11/00*always:game.iso", kExtractDisc, 1, {"The CD/DVD is not an XBOX CD/DVD."}},
    // A failed read is aborted; an abort that fails ends the command with its own error.
    {"AbortFails",
     "rom,abort-fails,fail-lba=40/3/11/00:game.iso",
     kExtractDisc,
     1,
     {"zarn: Error al ejecutar el comando \"ServiceAbort\"\n"}},
    // On an ATAPI bus every read of the disc still fits in one command.
    {"AtapiDrive", "rom,atapi:game.iso", kExtractDisc, 0, {}, {kEnd}},
    // The burner's options are taken; a drive with one that is not is left out and named.
    {"BurnerOptions",
     "burner,capacity=100,not-ready-polls=0:burned.iso;rom,nonsense:game.iso",
     {"--drives"},
     0,
     {"entry \"rom,nonsense:game.iso\" left out: unknown option \"nonsense\""},
     {"7:0:0 ZARN     SIMULATED DVD-RW"}},
};

class DriveFault : public testing::TestWithParam<TFaultCase> {};

TEST_P(DriveFault, IsReportedAndEndsWithTheRightStatus) {
  const TFaultCase& c = GetParam();
  TWorkDir work;
  const TRun run = RunZarn(c.Args, work.Dir.Path, WithDrives(c.Drives));
  ASSERT_TRUE(run.Exited) << run.Err;
  EXPECT_EQ(run.Status, c.Status) << run.Err;
  size_t at = 0;
  for (const auto& part : c.Err) {
    const auto found = run.Err.find(part, at);
    EXPECT_NE(found, std::string::npos) << "lacks, in order: " << part << "\n" << run.Err;
    if (found != std::string::npos) at = found + part.size();
  }
  for (const auto& part : c.Out) EXPECT_NE(run.Out.find(part), std::string::npos) << run.Out;
  // Never the box of a sense that no drive sent.
  EXPECT_EQ(run.Err.find("No hay informacion adicional"), std::string::npos) << run.Err;
}

INSTANTIATE_TEST_SUITE_P(Faults, DriveFault, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<TFaultCase>& info) { return std::string(info.param.Name); });

// A table cut off inside an image file is named too, by --list and -e.
TEST(UnreadableTable, ListAndExtractNameTheFolderAndFail) {
  TTempDir dir;
  WriteGameImage(dir / "cut.iso", 34 * kSector + 10);
  const TRun list = RunZarn({"--list", "cut.iso"}, dir.Path);
  EXPECT_EQ(list.Status, 1);
  EXPECT_NE(list.Out.find("D\t34\t2048\t/media\n"), std::string::npos) << list.Out;
  EXPECT_EQ(list.Err,
            "zarn: The contents of these folders could not be read whole; they are listed with what could be read of "
            "them:\n  /media\n");
  const TRun extract = RunZarn({"-e", "cut.iso", "-f", "out"}, dir.Path);
  EXPECT_EQ(extract.Status, 1);
  EXPECT_NE(extract.Err.find(kFoldersNotReadWhole + "  out/media\n"), std::string::npos) << extract.Err;
}

// A table cut after its first sector: the entries before the cut are
// extracted and listed, and the folder is named as not read whole.
TEST(UnreadableTable, TheEntriesBeforeTheCutAreKeptAndTheFolderIsNamed) {
  TTempDir dir;
  {
    TTable sub;
    sub.Add({"before.bin", 34, 10});
    sub.AddAt(kSector, {"after.bin", 34, 10});
    TTable root;
    root.Add({"sub", 35, sub.Size(), kFolder});
    TImageFile image(dir / "cut.iso");
    image.WriteDescriptor(33, root.Size());
    image.WriteTable(33, root);
    image.WriteSector(34, Pattern(10));
    image.WriteTable(35, sub);
    image.SetLength(36 * kSector);
  }
  const TRun list = RunZarn({"--list", "cut.iso"}, dir.Path);
  EXPECT_EQ(list.Status, 1);
  EXPECT_NE(list.Out.find("F\t34\t10\t/sub/before.bin\n"), std::string::npos) << list.Out;
  EXPECT_EQ(list.Err,
            "zarn: The contents of these folders could not be read whole; they are listed with what could be read of "
            "them:\n  /sub\n");
  const TRun extract = RunZarn({"-e", "cut.iso", "-f", "out"}, dir.Path);
  EXPECT_EQ(extract.Status, 1);
  EXPECT_EQ(ReadWholeFile(dir / "out/sub/before.bin"), Pattern(10));
  EXPECT_NE(extract.Err.find(kFoldersNotReadWhole + "  out/sub\n"), std::string::npos) << extract.Err;
  EXPECT_EQ(extract.Err.find("empty"), std::string::npos) << extract.Err;
}

// ---------------------------------------------------------------------------
// A display that is named but cannot be reached, as over ssh or sudo

struct TDisplayCase {
  const char* Name;
  std::vector<std::string> Env;
};

void PrintTo(const TDisplayCase& c, std::ostream* os) { *os << c.Name; }

class UnreachableDisplay : public testing::TestWithParam<TDisplayCase> {};

TEST_P(UnreachableDisplay, ActionsRunAndReportOnTheTerminal) {
  TWorkDir work;
  struct TStep {
    std::vector<std::string> Args;
    int Status;
    TExpect Out, Err;
  };
  const TStep steps[] = {
      {{"--help"}, 0, kUsage, Silent},
      {{"--version"}, 0, Is("Zarn " ZARN_VERSION "\n"), Silent},
      {{"--list", "game.iso"}, 0, Is(kListing), Silent},
      {{"--file-list", "game.iso", "list.txt"}, 0, Silent, Silent},
      {{"-e", "game.iso", "-f", "out"}, 0, Is(kEnd), Silent},
      {{"-e", "notimage.bin", "-f", "out"}, 1, Silent, Is(kNotAnImage)},
      // No window without a display: the usage, as with none named.
      {{}, 2, Silent, kUsage},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Args.empty() ? std::string("no arguments") : step.Args[0]);
    const TRun run = RunZarn(step.Args, work.Dir.Path, GetParam().Env);
    ASSERT_TRUE(run.Exited) << run.Err;
    EXPECT_EQ(run.Status, step.Status) << run.Err;
    ExpectStream(run.Out, step.Out, "stdout");
    ExpectStream(run.Err, step.Err, "stderr");
    EXPECT_EQ(run.Err.find("qt.qpa"), std::string::npos) << run.Err;
  }
  ExpectExtractedTree(work.Dir.Path / "out");
}

INSTANTIATE_TEST_SUITE_P(Displays, UnreachableDisplay,
                         testing::Values(TDisplayCase{"X11", {"DISPLAY=:4210"}},
                                         TDisplayCase{"Wayland", {"WAYLAND_DISPLAY=zarn-unreachable-display"}},
                                         TDisplayCase{"X11NamedAsPlatform", {"DISPLAY=:4210", "QT_QPA_PLATFORM=xcb"}}),
                         [](const testing::TestParamInfo<TDisplayCase>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Destinations holding what the image's names must not reach

TEST(Destination, LinksAndFifosInItAreNamedNeverWrittenThroughAndTheRunFails) {
  TTempDir dir;
  WriteGameImage(dir / "game.iso");
  fs::create_directories(dir.Path / "out");
  fs::create_directories(dir.Path / "elsewhere");
  WriteFile(dir / "elsewhere/intro.vid", {'k'});
  fs::create_directory_symlink("../elsewhere", dir.Path / "out/media");
  ASSERT_EQ(::mkfifo((dir / "out/default.xbe").c_str(), 0644), 0);
  const TRun run = RunZarn({"-e", "game.iso", "-f", "out"}, dir.Path);

  ASSERT_TRUE(run.Exited) << run.Err;
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out, kEnd);
  ExpectStream(run.Err, Has({"out/media: a symbolic link", "out/default.xbe: not a regular file"}), "stderr");
  EXPECT_EQ(ReadWholeFile(dir / "elsewhere/intro.vid"), std::vector<uint8_t>{'k'});
  EXPECT_EQ(ReadWholeFile(dir / "out/caf\xC3\xA9.txt"), Pattern(10, 3));
}

TEST(Destination, AnImageExtractedIntoItsOwnFolderIsNotOverwritten) {
  TTempDir dir;
  // Named like its own entry "default.xbe".
  WriteGameImage(dir / "default.xbe");
  const auto image = ReadWholeFile(dir / "default.xbe");
  const TRun run = RunZarn({"-e", "default.xbe", "-f", "."}, dir.Path);

  ASSERT_TRUE(run.Exited) << run.Err;
  EXPECT_EQ(run.Status, 1);
  ExpectStream(run.Err, Has({"default.xbe: the image being read"}), "stderr");
  EXPECT_EQ(ReadWholeFile(dir / "default.xbe"), image);
  EXPECT_EQ(ReadWholeFile(dir / "media/intro.vid"), Pattern(4097, 2));
}

TEST(Destination, AFileListOverItsOwnImageIsRefused) {
  TTempDir dir;
  WriteGameImage(dir / "game.iso");
  const auto image = ReadWholeFile(dir / "game.iso");
  const TRun run = RunZarn({"--file-list", "game.iso", "game.iso"}, dir.Path);
  ASSERT_TRUE(run.Exited) << run.Err;
  EXPECT_EQ(run.Status, 1);
  ExpectStream(run.Err, Has({"zarn: game.iso: the image being read"}), "stderr");
  EXPECT_EQ(ReadWholeFile(dir / "game.iso"), image);
}

TEST(Destination, AFolderThatCannotBeCreatedIsNamedWithItsReasonAndTheRestIsExtracted) {
  TTempDir dir;
  {
    // 255 bytes in the image, 510 once converted to UTF-8.
    TImageFile image(dir / "long.iso");
    TTreeWriter(image).Write({Folder(std::string(255, '\xE9')), File("after", {1})});
  }
  const TRun run = RunZarn({"-e", "long.iso", "-f", "out"}, dir.Path);
  ASSERT_TRUE(run.Exited) << run.Err;
  EXPECT_EQ(run.Status, 1);
  ExpectStream(run.Err, Has({"out/\xC3\xA9\xC3\xA9", ": File name too long"}), "stderr");
  EXPECT_EQ(ReadWholeFile(dir / "out/after"), std::vector<uint8_t>{1});
}

// ---------------------------------------------------------------------------
// Inputs that are FIFOs: refused at once, never waited on

struct TFifoCase {
  const char* Name;
  std::vector<std::string> Args;
  TExpect Err;
};

void PrintTo(const TFifoCase& c, std::ostream* os) { *os << c.Name; }

class FifoInput : public testing::TestWithParam<TFifoCase> {};

TEST_P(FifoInput, IsRefusedWithoutWaiting) {
  TWorkDir work;
  ASSERT_EQ(::mkfifo((work.Dir / "fifo").c_str(), 0644), 0);
  const auto before = Listing(work.Dir.Path);
  const TRun run = RunZarn(GetParam().Args, work.Dir.Path);
  ASSERT_TRUE(run.Exited) << "hung or crashed: " << run.Err;
  EXPECT_EQ(run.Status, 1) << run.Err;
  ExpectStream(run.Err, GetParam().Err, "stderr");
  EXPECT_EQ(Listing(work.Dir.Path), before);
}

const TFifoCase kFifoCases[] = {
    {"ExtractFromIt", {"-e", "fifo", "-f", "out"}, Is(kNotAnImage)},
    {"ListIt", {"--list", "fifo"}, Is(kNotAnImage)},
    {"ListItsFiles", {"--file-list", "fifo", "list.txt"}, Is(kNotAnImage)},
    {"FileListIntoIt",
     {"--file-list", "game.iso", "fifo"},
     Is("zarn: fifo: not a regular file (a FIFO, socket or device)\n")},
    {"PatchIt",
     {"--patch-xbe", "fifo"},
     Is("zarn: XBE Open Error.\nfifo: not a regular file (a FIFO, socket or device)\n")},
    {"AddTheIsoViewToIt", {"--add-iso9660", "fifo"}, Is(kNotAnImage)},
};

INSTANTIATE_TEST_SUITE_P(Inputs, FifoInput, testing::ValuesIn(kFifoCases),
                         [](const testing::TestParamInfo<TFifoCase>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Names printed as they are, escaped, one line per entry

const std::vector<std::pair<std::string, std::string>> kOddNames = {
    // As stored in the image (Windows-1252), as printed.
    {"new\nline", "new\\nline"},    {"tab\there", "tab\\there"},      {"esc\x1b[2Jape", "esc\\x1b[2Jape"},
    {"cr\rhere", "cr\\rhere"},      {"back\\slash", "back\\\\slash"}, {"del\x7f", "del\\x7f"},
    {"c1\x81\x9d", "c1\\x81\\x9d"},  // bytes Windows-1252 leaves undefined: C1 controls
    {"caf\xE9", "caf\xC3\xA9"},
};

TEST(List, ControlCharactersAndBackslashesAreEscapedOneLinePerEntry) {
  TTempDir dir;
  {
    std::vector<TTreeNode> root;
    for (const auto& [stored, printed] : kOddNames) root.push_back(File(stored, {1}));
    TImageFile image(dir / "odd.iso");
    TTreeWriter(image).Write(root);
  }
  const TRun run = RunZarn({"--list", "odd.iso"}, dir.Path);
  ASSERT_TRUE(run.Exited);
  EXPECT_EQ(run.Status, 0) << run.Err;
  std::vector<std::string> paths;
  size_t start = 0;
  for (size_t end; (end = run.Out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = run.Out.substr(start, end - start);
    paths.push_back(line.substr(line.rfind('\t') + 1));
  }
  EXPECT_EQ(start, run.Out.size());
  std::vector<std::string> expected;
  for (const auto& [stored, printed] : kOddNames) expected.push_back("/" + printed);
  EXPECT_EQ(paths, expected);
}

TEST(Extraction, NamesInMessagesAreEscapedAndLongListsCutShort) {
  TTempDir dir;
  {
    // Names with "/" are skipped and named on standard error.
    std::vector<TTreeNode> root{File("e/\x1b]0;owned\x07", {1})};
    for (int i = 0; i < 60; ++i) root.push_back(File("s/" + std::to_string(i), {1}));
    TImageFile image(dir / "odd.iso");
    TTreeWriter(image).Write(root);
  }
  const TRun run = RunZarn({"-e", "odd.iso", "-f", "out"}, dir.Path);
  ASSERT_TRUE(run.Exited);
  EXPECT_EQ(run.Err.find('\x1b'), std::string::npos) << run.Err;
  ExpectStream(run.Err, Has({"out/e/\\x1b]0;owned\\x07\n", "out/s/48\n", "... and 11 more"}), "stderr");
  EXPECT_EQ(run.Err.find("out/s/49\n"), std::string::npos) << "more than 50 named:\n" << run.Err;
}

// ---------------------------------------------------------------------------
// Making images: nothing lost silently, odd names and destinations

bool IsXdfsImage(const std::string& path) {
  const auto bytes = ReadWholeFile(path);
  const std::string magic = "MICROSOFT*XBOX*MEDIA";
  auto at = [&](size_t offset) {
    return bytes.size() >= offset + magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin() + long(offset));
  };
  return at(32 * kSector) && at(32 * kSector + 2028);
}

// The paths of an image as zarn --list shows them.
std::set<std::string> ImagePaths(const fs::path& cwd, const std::string& image) {
  const TRun run = RunZarn({"--list", image}, cwd);
  EXPECT_EQ(run.Status, 0) << run.Err;
  std::set<std::string> out;
  size_t start = 0;
  for (size_t end; (end = run.Out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = run.Out.substr(start, end - start);
    out.insert(line.substr(line.rfind('\t') + 1));
  }
  return out;
}

// src/: a.txt and sub/b.txt.
void MakeSource(const fs::path& dir) {
  fs::create_directories(dir / "src/sub");
  WriteFile((dir / "src/a.txt").string(), Pattern(100, 1));
  WriteFile((dir / "src/sub/b.txt").string(), Pattern(3000, 2));
}

struct TMakeCase {
  const char* Name;
  // Lays out more than src/ in the working folder.
  void (*Layout)(const fs::path& dir);
  std::vector<std::string> Args;
  int Status;
  std::vector<std::string> ErrHas;
  // The image made, relative to the working folder; nullptr: none may be
  // made, and every file of the layout stays as it was.
  const char* Image = nullptr;
  // What the image lists.
  std::set<std::string> Paths = {};
};

void PrintTo(const TMakeCase& c, std::ostream* os) { *os << c.Name; }

void NoLayout(const fs::path&) {}

class Make : public testing::TestWithParam<TMakeCase> {};

TEST_P(Make, RefusesOrMakesTheRightImageWithTheRightStatus) {
  const TMakeCase& c = GetParam();
  TTempDir dir;
  MakeSource(dir.Path);
  c.Layout(dir.Path);
  std::map<std::string, std::vector<uint8_t>> before;
  std::set<std::string> existing;
  for (const auto& e : fs::recursive_directory_iterator(dir.Path)) {
    existing.insert(e.path().string());
    if (e.is_regular_file() && !e.is_symlink()) before[e.path().string()] = ReadWholeFile(e.path().string());
  }

  const TRun run = RunZarn(c.Args, dir.Path);
  ASSERT_TRUE(run.Exited) << "crashed or hung; stderr:\n" << run.Err;
  EXPECT_EQ(run.Status, c.Status) << run.Err;
  for (const auto& text : c.ErrHas)
    EXPECT_NE(run.Err.find(text), std::string::npos) << "lacks: " << text << "\n" << run.Err;

  std::set<std::string> leftOver;
  for (const auto& e : fs::recursive_directory_iterator(dir.Path))
    if (e.path().filename().string()[0] == '.' && !existing.count(e.path().string()))
      leftOver.insert(e.path().string());
  EXPECT_TRUE(leftOver.empty()) << "a temporary file stayed: " << *leftOver.begin();
  if (!c.Image) {
    for (const auto& [path, bytes] : before) EXPECT_EQ(ReadWholeFile(path), bytes) << path << " changed";
    std::set<std::string> now;
    for (const auto& e : fs::recursive_directory_iterator(dir.Path)) now.insert(e.path().string());
    for (const auto& p : now)
      EXPECT_TRUE(before.count(p) || fs::is_directory(p) || fs::is_symlink(p) || fs::is_fifo(p) || fs::is_socket(p))
          << "made: " << p;
    return;
  }
  ASSERT_TRUE(IsXdfsImage(dir / c.Image)) << c.Image;
  EXPECT_EQ(ImagePaths(dir.Path, c.Image), c.Paths);
}

const std::set<std::string> kSourcePaths = {"/a.txt", "/sub", "/sub/b.txt"};

const TMakeCase kMakeCases[] = {
    {"Plain", NoLayout, {"-m", "out.iso", "-f", "src"}, 0, {}, "out.iso", kSourcePaths},
    {"PlainNoMessages", NoLayout, {"-n", "-m", "out.iso", "-f", "src"}, 0, {}, "out.iso", kSourcePaths},

    // Names that differ only in letter case: refused, naming both.
    {"FilesDifferingInCase",
     [](const fs::path& d) { WriteFile((d / "src/A.TXT").string(), {1}); },
     {"-m", "out.iso", "-f", "src"},
     1,
     {"src/A.TXT", "src/a.txt", "letter case"}},
    {"FoldersDifferingInCase",
     [](const fs::path& d) {
       fs::create_directories(d / "src/SUB/deeper");
       WriteFile((d / "src/SUB/deeper/c").string(), {1});
     },
     {"-n", "-m", "out.iso", "-f", "src"},
     1,
     {"src/SUB", "src/sub", "letter case"}},
    {"DeepFilesDifferingInCase",
     [](const fs::path& d) { WriteFile((d / "src/sub/B.txt").string(), {1}); },
     {"-d", "src", "-f", "src"},
     1,
     {"src/sub/B.txt", "src/sub/b.txt"}},
    // Only ASCII letters are folded: both are kept.
    {"AccentedLettersDifferingInCase",
     [](const fs::path& d) {
       WriteFile((d / "src/\xC3\xA9").string(), {1});
       WriteFile((d / "src/\xC3\x89").string(), {2});
     },
     {"-m", "out.iso", "-f", "src"},
     0,
     {},
     "out.iso",
     {"/a.txt", "/sub", "/sub/b.txt", "/\xC3\xA9", "/\xC3\x89"}},

    // Names beginning with "." are left out and named, status 3.
    {"HiddenNamesLeftOutAndNamed",
     [](const fs::path& d) {
       WriteFile((d / "src/.hidden").string(), {1});
       fs::create_directories(d / "src/.git");
       WriteFile((d / "src/.git/config").string(), {2});
     },
     {"-n", "-m", "out.iso", "-f", "src"},
     3,
     {"src/.hidden: the name begins with a full stop", "src/.git: the name begins with a full stop"},
     "out.iso",
     kSourcePaths},

    // Names the console cannot use: the build is refused, every one named
    // in one message.
    {"NamesTheConsoleCannotUse",
     [](const fs::path& d) {
       for (const char* name : {"src/a*b", "src/sub/q?x", "src/ lead", "src/trail.", "src/tab\tname", "src/say\"hi\""})
         WriteFile((d / name).string(), {1});
     },
     {"-n", "-m", "out.iso", "-f", "src"},
     1,
     {"the console cannot use these names", "/a*b: ", "/sub/q?x: ", "/ lead: ", "/trail.: ", "/tab\\tname: ",
      "/say\"hi\": ", "a control character", "ends with a full stop", "begins or ends with a space"}},

    // The image name is a file of the folder read.
    {"ImageIsASourceFile", NoLayout, {"-m", "src/a.txt", "-f", "src"}, 1, {"src/a.txt"}},
    {"ImageIsALinkToASourceFile",
     [](const fs::path& d) { fs::create_symlink("src/sub/b.txt", d / "link.iso"); },
     {"-m", "link.iso", "-f", "src"},
     1,
     {"link.iso", "src/sub/b.txt"}},
    {"ImageIsASourceFileReachedThroughALink",
     [](const fs::path& d) {
       fs::create_directories(d / "elsewhere");
       WriteFile((d / "elsewhere/data.bin").string(), {5});
       fs::create_symlink("../elsewhere", d / "src/linked");
     },
     {"-n", "-m", "elsewhere/data.bin", "-f", "src"},
     1,
     {"elsewhere/data.bin", "src/linked/data.bin"}},
    // An earlier image inside the folder is left out and replaced.
    {"EarlierImageInsideTheFolder",
     [](const fs::path& d) {
       const TRun first = RunZarn({"-m", "src/old.iso", "-f", "src"}, d);
       EXPECT_EQ(first.Status, 0) << first.Err;
     },
     {"-m", "src/old.iso", "-f", "src"},
     0,
     {},
     "src/old.iso",
     kSourcePaths},

    // -n still tells what the image lacks, and the status says so.
    {"SpecialFileLeftOut",
     [](const fs::path& d) { EXPECT_EQ(::mkfifo((d / "src/pipe").c_str(), 0644), 0); },
     {"-m", "out.iso", "-f", "src"},
     3,
     {"src/pipe"},
     "out.iso",
     kSourcePaths},
    {"SpecialFileLeftOutNoMessages",
     [](const fs::path& d) { EXPECT_EQ(::mkfifo((d / "src/pipe").c_str(), 0644), 0); },
     {"-n", "-m", "out.iso", "-f", "src"},
     3,
     {"zarn: ", "src/pipe"},
     "out.iso",
     kSourcePaths},
    // Source names reach the terminal escaped, in every message.
    {"SpecialFileWithControlCharactersLeftOut",
     [](const fs::path& d) { EXPECT_EQ(::mkfifo((d / "src/f\033[2J\nx").c_str(), 0644), 0); },
     {"-n", "-m", "out.iso", "-f", "src"},
     3,
     {"src/f\\x1b[2J\\nx"},
     "out.iso",
     kSourcePaths},
    {"NamesWithControlCharactersDifferingInCase",
     [](const fs::path& d) {
       WriteFile((d / "src/n\033x").string(), {1});
       WriteFile((d / "src/N\033x").string(), {2});
     },
     {"-n", "-m", "out.iso", "-f", "src"},
     1,
     {"src/n\\x1bx", "src/N\\x1bx"}},
    {"DanglingLinkLeftOutNoMessages",
     [](const fs::path& d) { fs::create_symlink("nowhere", d / "src/gone"); },
     {"-n", "-d", "src", "-f", "src"},
     3,
     {"src/gone", "No such file or directory"},
     "src.zarn",
     kSourcePaths},

    // Destinations that are no regular file.
    {"ImageIsAPipe",
     [](const fs::path& d) { EXPECT_EQ(::mkfifo((d / "pipe.iso").c_str(), 0644), 0); },
     {"-m", "pipe.iso", "-f", "src"},
     1,
     {"pipe.iso: not a regular file"}},
    {"ImageIsAFolder",
     [](const fs::path& d) { fs::create_directories(d / "dir.iso"); },
     {"-n", "-m", "dir.iso", "-f", "src"},
     1,
     {"dir.iso: Is a directory"}},
    {"ImageNameEmpty", NoLayout, {"-m", "", "-f", "src"}, 2, {"zarn: -m: no image file given"}},

    // -d names the image after the folder's last real name.
    {"NamedAfterTheFolder", NoLayout, {"-d", "src", "-f", "src"}, 0, {}, "src.zarn", kSourcePaths},
    {"NamedAfterTheFolderWithSlashes", NoLayout, {"-d", "src//", "-f", "src"}, 0, {}, "src.zarn", kSourcePaths},
    {"NamedAfterTheParent", NoLayout, {"-d", "src/sub/..", "-f", "src"}, 0, {}, "src.zarn", kSourcePaths},
    {"NamedAfterNothing", NoLayout, {"-d", "/", "-f", "src"}, 2, {"zarn: / has no name of its own"}},
    {"NamedAfterNothingEither", NoLayout, {"-d", "", "-f", "src"}, 2, {"has no name of its own"}},
};

INSTANTIATE_TEST_SUITE_P(Images, Make, testing::ValuesIn(kMakeCases),
                         [](const testing::TestParamInfo<TMakeCase>& info) { return std::string(info.param.Name); });

TEST(MakeLeftovers, ABuildAndARewriteRemoveAndNameAMarkedLeftoverAndNothingElse) {
  TTempDir dir;
  MakeSource(dir.Path);
  const std::string name = "out\t.iso";  // named escaped
  const std::string leftover = "." + name + ".0123abcd.zarn-temporary";
  const std::string lookalike = "." + name + ".0123abcd";
  for (const auto& file : {leftover, lookalike}) {
    WriteFile(dir / file, {1, 2, 3});
    if (::setxattr((dir / file).c_str(), "user.zarn.temporary", name.data(), name.size(), 0) != 0)
      GTEST_SKIP() << "the temporary folder's file system takes no user attributes";
  }
  const TRun run = RunZarn({"-m", name, "-f", "src"}, dir.Path);
  ASSERT_TRUE(run.Exited) << run.Err;
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("Removed a temporary file left by an earlier run: .out\\t.iso.0123abcd.zarn-temporary\n"),
            std::string::npos)
      << run.Out;
  EXPECT_FALSE(fs::exists(dir / leftover));
  EXPECT_TRUE(fs::exists(dir / lookalike));

  const std::string again = ".copy.iso.0123abcd.zarn-temporary";
  WriteFile(dir / again, {1});
  ASSERT_EQ(::setxattr((dir / again).c_str(), "user.zarn.temporary", "copy.iso", 8, 0), 0);
  const TRun rewrite = RunZarn({"--rewrite", name, "copy.iso"}, dir.Path);
  EXPECT_EQ(rewrite.Status, 0) << rewrite.Err;
  EXPECT_NE(rewrite.Out.find("earlier run: " + again), std::string::npos) << rewrite.Out;
  EXPECT_FALSE(fs::exists(dir / again));
}

TEST(MakeNamed, DotIsNamedAfterTheWorkingFolder) {
  TTempDir dir;
  fs::create_directories(dir.Path / "Title1");
  MakeSource(dir.Path / "Title1");
  const TRun run = RunZarn({"-d", ".", "-f", "src"}, dir.Path / "Title1");
  ASSERT_TRUE(run.Exited) << run.Err;
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(IsXdfsImage(dir / "Title1/Title1.zarn"));
  EXPECT_FALSE(fs::exists(dir / "Title1/..zarn"));
}

// A mistyped source folder is no folder to create: the earlier image stays
// and nothing new appears.
TEST(MakeFromAMissingFolder, IsRefusedWithThePathAndNothingIsCreatedOrReplaced) {
  const struct {
    std::vector<std::string> Args;
    const char* Image;
    const char* Named;
    const char* Reason;
  } cases[] = {
      {{"-n", "-m", "out.iso", "-f", "sruc"}, "out.iso", "sruc", "No such file or directory"},
      {{"-m", "out.iso", "-f", "gone/deeper/src"}, "out.iso", "gone/deeper/src", "No such file or directory"},
      {{"-n", "-d", "nothere", "-f", "nothere"}, "nothere.zarn", "nothere", "No such file or directory"},
      {{"-n", "--make-beside", "nothere"}, "nothere.zarn", "nothere", "No such file or directory"},
      {{"-n", "-m", "out.iso", "-f", "src/a.txt"}, "out.iso", "src/a.txt", "Not a directory"},
  };
  for (const auto& c : cases) {
    TTempDir dir;
    MakeSource(dir.Path);
    ASSERT_EQ(RunZarn({"-n", "-m", c.Image, "-f", "src"}, dir.Path).Status, 0);
    const auto before = ReadWholeFile(dir / c.Image);
    const TRun run = RunZarn(c.Args, dir.Path);
    ASSERT_TRUE(run.Exited) << run.Err;
    EXPECT_EQ(run.Status, 1) << c.Named;
    EXPECT_NE(run.Err.find(std::string("zarn: ") + c.Named + ": " + c.Reason), std::string::npos) << run.Err;
    EXPECT_EQ(ReadWholeFile(dir / c.Image), before) << c.Named;
    EXPECT_FALSE(fs::exists(dir.Path / "sruc") || fs::exists(dir.Path / "gone") || fs::exists(dir.Path / "nothere"));
  }
}

TEST(AddIso9660, ASecondRunSaysTheViewIsThereAndLeavesTheImage) {
  TTempDir dir;
  MakeSource(dir.Path);
  ASSERT_EQ(RunZarn({"-m", "img.iso", "-f", "src"}, dir.Path).Status, 0);
  ASSERT_EQ(RunZarn({"-n", "--add-iso9660", "img.iso"}, dir.Path).Status, 0);
  const auto bridged = ReadWholeFile(dir / "img.iso");
  const TRun run = RunZarn({"--add-iso9660", "img.iso"}, dir.Path);
  ASSERT_TRUE(run.Exited);
  EXPECT_EQ(run.Status, 0);
  EXPECT_NE(run.Out.find("img.iso already has an ISO 9660 view; it was not changed."), std::string::npos) << run.Out;
  EXPECT_EQ(ReadWholeFile(dir / "img.iso"), bridged);
}

TEST(AddIso9660, RefusalIsShownAlsoWithNoMessages) {
  TTempDir dir;
  // An image of the writer with names the view refuses: all are named at once.
  fs::create_directories(dir.Path / "src/sub");
  WriteFile(dir / "src/x;1", {1});
  WriteFile(dir / "src/sub/y;2", {2});
  ASSERT_EQ(RunZarn({"-m", "img.iso", "-f", "src"}, dir.Path).Status, 0);
  const auto before = ReadWholeFile(dir / "img.iso");
  const TRun run = RunZarn({"-n", "--add-iso9660", "img.iso"}, dir.Path);
  ASSERT_TRUE(run.Exited);
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("zarn: The image was not changed, because the ISO 9660 view cannot carry these entries:\n"
                         "  /sub/y;2: ISO 9660 readers would not give this name back"),
            std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find("\n  /x;1: ISO 9660 readers"), std::string::npos) << run.Err;
  EXPECT_EQ(ReadWholeFile(dir / "img.iso"), before);
}

// ---------------------------------------------------------------------------
// Rewriting

TEST(Rewrite, TheNewImageIsCompactAndExtractsAsTheSource) {
  TWorkDir work;
  for (const std::string source : {"game.iso", "console.iso"}) {
    const TRun run = RunZarn({"-n", "--rewrite", source, "new.iso"}, work.Dir.Path);
    ASSERT_TRUE(run.Exited);
    EXPECT_EQ(run.Status, 0) << source << ": " << run.Err;
    // Its volume starts at byte 0, and nothing of the disc's other sectors came along.
    const auto image = ReadWholeFile(work.Dir / "new.iso");
    EXPECT_EQ(std::string(image.begin() + 32 * kSector, image.begin() + 32 * kSector + 20), "MICROSOFT*XBOX*MEDIA");
    EXPECT_LT(image.size(), 2u << 20) << source;
    fs::remove_all(work.Dir.Path / "out");
    EXPECT_EQ(RunZarn({"-n", "-e", "new.iso", "-f", "out"}, work.Dir.Path).Status, 0) << source;
    ExpectExtractedTree(work.Dir.Path / "out");
  }
}

TEST(Rewrite, TheSourceThroughALinkIsRefusedAndLeftAsItWas) {
  TWorkDir work;
  const auto before = ReadWholeFile(work.Dir / "game.iso");
  ASSERT_EQ(::symlink("game.iso", (work.Dir / "soft.iso").c_str()), 0);
  ASSERT_EQ(::link((work.Dir / "game.iso").c_str(), (work.Dir / "hard.iso").c_str()), 0);
  for (const std::string out : {"soft.iso", "hard.iso"}) {
    const TRun run = RunZarn({"--rewrite", "game.iso", out}, work.Dir.Path);
    ASSERT_TRUE(run.Exited);
    EXPECT_EQ(run.Status, 1) << out;
    EXPECT_NE(run.Err.find("zarn: " + out + " is the image being rewritten"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "") << "nothing was begun";
    EXPECT_TRUE(ReadWholeFile(work.Dir / "game.iso") == before) << out;
  }
}

TEST(Rewrite, ASourceEndingInsideAFileFailsNamingItAndLeavesAnExistingImage) {
  TTempDir dir;
  WriteGameImage(dir / "game.iso", kIntroStart + 1000);
  WriteFile(dir / "new.iso", Pattern(5000, 8));
  const TRun run = RunZarn({"--rewrite", "game.iso", "new.iso"}, dir.Path);
  ASSERT_TRUE(run.Exited);
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("zarn: The image was not rewritten"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("/media/intro.vid"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("default.xbe"), std::string::npos) << "only the cut file is named:\n" << run.Err;
  EXPECT_EQ(ReadWholeFile(dir / "new.iso"), Pattern(5000, 8));
}

// A rewrite that leaves entries out made an image that differs from its
// source: the entries are named, also with -n, and the status is 3.
TEST(Rewrite, LeftOutEntriesAreNamedAlsoWithNoMessagesAndTheStatusSaysSo) {
  TTempDir dir;
  {
    TImageFile image(dir / "odd.iso");
    TTreeWriter(image).Write({File("a:b", {1}), File("kept", {2})});
  }
  for (const bool quiet : {false, true}) {
    std::vector<std::string> args = {"--rewrite", "odd.iso", "new.iso"};
    if (quiet) args.insert(args.begin(), "-n");
    const TRun run = RunZarn(args, dir.Path);
    ASSERT_TRUE(run.Exited) << run.Err;
    EXPECT_EQ(run.Status, 3) << run.Err;
    EXPECT_NE(run.Err.find("/a:b"), std::string::npos) << run.Err;
    EXPECT_TRUE(IsXdfsImage(dir / "new.iso"));
  }
}

// Many folders, so that the writer's messages fill a small pipe: the
// program then waits on standard output in the middle of the run, and the
// interrupt arrives while there is still work to stop.
// With -n, a rewrite still says which names it kept that the console
// cannot use; the status stays 0.
TEST(Rewrite, KeptNamesTheConsoleCannotUseAreSaidAlsoWithNoMessages) {
  TTempDir dir;
  {
    TImageFile image(dir / "odd.iso");
    image.WriteRootTable({{"a*b", 34, 5}});
    image.WriteSector(34, Pattern(5));
    image.SetLength(35 * kSector);
  }
  const TRun kept = RunZarn({"-n", "--rewrite", "odd.iso", "new.iso"}, dir.Path);
  ASSERT_TRUE(kept.Exited);
  EXPECT_EQ(kept.Status, 0) << kept.Err;
  EXPECT_NE(kept.Err.find("zarn: These names come from the image being rewritten and were kept, although the console "
                          "cannot use them:\n  /a*b: "),
            std::string::npos)
      << kept.Err;
}

TEST(Rewrite, CtrlCStopsItCleanlyAndLeavesAnExistingImage) {
  TTempDir dir;
  {
    std::vector<TTreeNode> root;
    for (int i = 0; i < 12; ++i) {
      std::vector<TTreeNode> folders;
      for (int j = 0; j < 100; ++j) folders.push_back(Folder("f" + std::to_string(j), {File("x", {uint8_t(j)})}));
      root.push_back(Folder("d" + std::to_string(i), std::move(folders)));
    }
    TImageFile image(dir / "many.iso");
    TTreeWriter(image).Write(root);
  }
  WriteFile(dir / "new.iso", Pattern(5000, 8));
  const auto before = Listing(dir.Path);
  TCommand command({"--rewrite", "many.iso", "new.iso"}, dir.Path);
  int out[2], err[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  const int capacity = ::fcntl(out[0], F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) ::_exit(126);
    command.Exec();
  }
  ::close(out[1]);
  ::close(err[1]);
  // Wait until standard output is full, then interrupt.
  int queued = 0;
  for (auto deadline = std::chrono::steady_clock::now() + kTimeout;
       std::chrono::steady_clock::now() < deadline && queued < capacity - 64;)
    if (::ioctl(out[0], FIONREAD, &queued) != 0 || queued < capacity - 64) ::usleep(10000);
  EXPECT_GE(queued, capacity - 64) << "the run ended before its messages filled the pipe";
  ::kill(pid, SIGINT);
  TRun run;
  const bool done = Drain({{out[0], &run.Out}, {err[0], &run.Err}});
  Wait(pid, !done, run);
  ASSERT_TRUE(run.Exited) << "killed by the interrupt or hung";
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Out.find("The process has been aborted."), std::string::npos);
  EXPECT_EQ(run.Out.find("End of image creation."), std::string::npos);
  // The image that was there stays, and no part of the new one is left.
  EXPECT_EQ(ReadWholeFile(dir / "new.iso"), Pattern(5000, 8));
  EXPECT_EQ(Listing(dir.Path), before);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Stopping by a signal

// The hidden files of a folder: what a run may leave behind.
std::set<std::string> HiddenFiles(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string()[0] == '.') out.insert(e.path().filename().string());
  return out;
}

// The size of the largest hidden file: the image being written.
int64_t TemporarySize(const fs::path& dir) {
  int64_t size = -1;
  std::error_code ec;
  for (const auto& name : HiddenFiles(dir)) size = std::max<int64_t>(size, int64_t(fs::file_size(dir / name, ec)));
  return size;
}

// True once the process blocks in a write to `fd` (its main thread).
bool BlockedWritingTo(pid_t pid, int fd) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, first;
  in >> number >> first;
  return number == std::to_string(SYS_write) && first == "0x" + std::to_string(fd);
}

struct TSignalCase {
  const char* Name;
  int Signal;
};
void PrintTo(const TSignalCase& c, std::ostream* os) { *os << c.Name; }

class SignalStop : public testing::TestWithParam<TSignalCase> {
 protected:
  // 300 folders of one 8 KiB file each: a folder's message comes before its
  // table and file, so a full pipe holds the run in the middle of the image.
  static void MakeSource(const fs::path& dir) {
    for (int i = 0; i < 300; ++i) {
      fs::create_directories(dir / "src" / ("d" + std::to_string(i)));
      WriteFile((dir / "src" / ("d" + std::to_string(i)) / "f").string(), Pattern(8192, uint8_t(i)));
    }
  }

  // Runs the action with standard output a pipe of one page that is not
  // read; once the run waits on it and the image being written has grown
  // past its first MiB, sends the signal (or, for SIGPIPE, goes away as a
  // reader that quits does), then reads the rest.
  static TRun StopImageRun(const std::vector<std::string>& args, const fs::path& dir, int signal) {
    TCommand command(args, dir);
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    const int capacity = ::fcntl(out[0], F_SETPIPE_SZ, 4096);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) ::_exit(126);
      command.Exec();
    }
    ::close(out[1]);
    ::close(err[1]);
    int queued = 0;
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    auto atThePoint = [&] {
      return ::ioctl(out[0], FIONREAD, &queued) == 0 && queued >= capacity - 64 && TemporarySize(dir) > 1048576 &&
             BlockedWritingTo(pid, 1);
    };
    while (std::chrono::steady_clock::now() < deadline && !atThePoint()) ::usleep(1000);
    EXPECT_TRUE(atThePoint()) << "the run never waited on its output in the middle of the image";
    TRun run;
    if (signal == SIGPIPE) {
      ::close(out[0]);
      const bool done = Drain({{err[0], &run.Err}});
      Wait(pid, !done, run);
    } else {
      ::kill(pid, signal);
      const bool done = Drain({{out[0], &run.Out}, {err[0], &run.Err}});
      Wait(pid, !done, run);
    }
    return run;
  }

  void ExpectStopped(const TRun& run, const fs::path& dir, const std::set<std::string>& before) {
    ASSERT_TRUE(run.Exited) << "ended by the signal or hung; stderr:\n" << run.Err;
    EXPECT_EQ(run.Status, 1) << run.Err;
    if (GetParam().Signal != SIGPIPE) {
      EXPECT_NE(run.Out.find("The process has been aborted."), std::string::npos) << run.Out;
      EXPECT_EQ(run.Out.find(kMade), std::string::npos);
    }
    EXPECT_EQ(HiddenFiles(dir), std::set<std::string>{}) << "a temporary was left";
    EXPECT_EQ(ReadWholeFile(dir / "out.iso"), Pattern(5000, 8)) << "the earlier image changed";
    EXPECT_EQ(Listing(dir), before);
  }
};

TEST_P(SignalStop, ABuildStopsRemovesItsTemporaryAndLeavesTheEarlierImage) {
  TTempDir dir;
  MakeSource(dir.Path);
  WriteFile(dir / "out.iso", Pattern(5000, 8));
  const auto before = Listing(dir.Path);
  const TRun run = StopImageRun({"-m", "out.iso", "-f", "src"}, dir.Path, GetParam().Signal);
  ExpectStopped(run, dir.Path, before);
}

TEST_P(SignalStop, ARewriteStopsRemovesItsTemporaryAndLeavesTheEarlierImage) {
  TTempDir dir;
  MakeSource(dir.Path);
  ASSERT_EQ(RunZarn({"-n", "-m", "many.iso", "-f", "src"}, dir.Path).Status, 0);
  WriteFile(dir / "out.iso", Pattern(5000, 8));
  const auto before = Listing(dir.Path);
  const TRun run = StopImageRun({"--rewrite", "many.iso", "out.iso"}, dir.Path, GetParam().Signal);
  ExpectStopped(run, dir.Path, before);
}

// The disc's read error is told on standard error, a pipe already full:
// the run waits there in the middle of intro.vid, after default.xbe and
// before café.txt, which the folder holds from before.
class ExtractionSignalStop : public SignalStop {};

TEST_P(ExtractionSignalStop, StopsRemovesTheFileItWasWritingAndLeavesTheRest) {
  TTempDir dir;
  WriteGameImage(dir / "short.iso", kIntroStart + 1000);
  fs::create_directories(dir.Path / "out");
  WriteFile(dir / "out/caf\xC3\xA9.txt", Pattern(77, 9));
  TCommand command({"--extract-disc", "7:0:0", "-f", "out"}, dir.Path, WithDrives("rom:short.iso"));
  int out[2], err[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(err, O_CLOEXEC | O_NONBLOCK), 0);
  ASSERT_GT(::fcntl(err[0], F_SETPIPE_SZ, 4096), 0);
  const std::vector<char> filler(4096, '.');
  while (::write(err[1], filler.data(), filler.size()) > 0) {
  }
  ::fcntl(err[1], F_SETFL, 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) ::_exit(126);
    command.Exec();
  }
  ::close(out[1]);
  ::close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (std::chrono::steady_clock::now() < deadline && !BlockedWritingTo(pid, 2)) ::usleep(1000);
  EXPECT_TRUE(BlockedWritingTo(pid, 2)) << "the run never told the read error";
  ::kill(pid, GetParam().Signal);
  TRun run;
  ASSERT_EQ(::fcntl(err[0], F_SETFL, 0), 0);
  const bool done = Drain({{out[0], &run.Out}, {err[0], &run.Err}});
  Wait(pid, !done, run);
  ASSERT_TRUE(run.Exited) << "ended by the signal or hung";
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Out.find("The process has been aborted."), std::string::npos) << run.Out << run.Err;
  EXPECT_EQ(run.Out.find(kEnd), std::string::npos);
  EXPECT_EQ(ReadWholeFile(dir / "out/default.xbe"), Pattern(5000, 1));
  EXPECT_FALSE(fs::exists(dir.Path / "out/media/intro.vid")) << "a part of a file passes for the file";
  EXPECT_EQ(ReadWholeFile(dir / "out/caf\xC3\xA9.txt"), Pattern(77, 9));
  EXPECT_FALSE(fs::exists(dir.Path / "out/empty"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalStop,
                         testing::Values(TSignalCase{"Interrupt", SIGINT}, TSignalCase{"Terminate", SIGTERM},
                                         TSignalCase{"HangUp", SIGHUP}, TSignalCase{"BrokenPipe", SIGPIPE}),
                         [](const auto& info) { return std::string(info.param.Name); });
// An extraction writes no standard output that a reader could go away from.
INSTANTIATE_TEST_SUITE_P(Signals, ExtractionSignalStop,
                         testing::Values(TSignalCase{"Interrupt", SIGINT}, TSignalCase{"Terminate", SIGTERM},
                                         TSignalCase{"HangUp", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

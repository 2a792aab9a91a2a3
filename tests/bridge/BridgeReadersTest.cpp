// Bridged images of the writer read by the ISO 9660 readers of the system:
// every entry of the XDFS tree listed, every file's bytes extracted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/BridgeSupport.h"
#include "xdfs/Cp1252.h"
#include "xdfs/Extraction.h"

extern char** environ;

namespace zarn {
namespace {

using namespace test;
namespace fs = std::filesystem;

// --- Running programs without a shell ---

std::optional<std::string> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

struct TRun {
  int Status = -1;
  std::string Error;  // what it wrote to stderr
};

// Runs `program` with `args`, stdout to the file `out`, stderr to `err`; a
// fixed locale so that what it shows does not depend on the caller's.
TRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& out,
                const std::string& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (!v.starts_with("LC_") && !v.starts_with("LANG=") && !v.starts_with("LANGUAGE=")) envStrings.emplace_back(v);
  }
  envStrings.emplace_back("LC_ALL=C");
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  TRun run;
  if (spawned != 0) {
    run.Error = "cannot start " + program;
    return run;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const auto bytes = ReadWholeFile(err);
  run.Error.assign(bytes.begin(), bytes.end());
  return run;
}

std::vector<std::string> Lines(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// --- The readers: how each lists and extracts ---

enum class TReaderKind { Isoinfo, Xorriso, Bsdtar, SevenZip };

struct TReader {
  TReaderKind Kind;
  const char* Program;
};

// Raw paths from "/"; empty with a failure added when the reader failed.
using TListing = std::vector<std::string>;

std::string Unescaped(const std::string& s) {
  // bsdtar shows unprintable bytes as \ooo, control characters as C does
  // ("\t") and a backslash as \\.
  static const std::string kLetters = "abtnvfr", kControls = "\a\b\t\n\v\f\r";
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    auto octal = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '7'; };
    if (s[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else if (s[i] == '\\' && i + 1 < s.size() && kLetters.find(s[i + 1]) != std::string::npos) {
      out += kControls[kLetters.find(s[i + 1])];
      ++i;
    } else if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct TReaderRun {
  const TReader& Reader;
  std::string Program;
  std::string Work;  // for output files
  int Counter = 0;

  std::string OutFile() { return Work + "/reader-output-" + std::to_string(Counter++); }

  // Runs the reader; a failure names the command and its messages.
  bool Ok(const std::vector<std::string>& args, const std::string& out) {
    const TRun run = RunProgram(Program, args, out, Work + "/stderr");
    if (run.Status == 0) return true;
    std::string command = Program;
    for (const auto& a : args) command += " " + a;
    ADD_FAILURE() << command << " exited with " << run.Status << ":\n" << run.Error;
    return false;
  }

  TListing List(const std::string& image) {
    const std::string out = OutFile();
    TListing paths;
    switch (Reader.Kind) {
      case TReaderKind::Isoinfo: {
        if (!Ok({"-l", "-i", image}, out)) return {};
        // "Directory listing of /dir/" heads each directory; each entry ends
        // "[ extent flags]  name ".
        std::string dir;
        for (const auto& line : Lines(out)) {
          const std::string head = "Directory listing of ";
          if (line.starts_with(head)) {
            dir = line.substr(head.size());
            continue;
          }
          const auto at = line.find("]  ");
          if (at == std::string::npos) continue;
          std::string name = line.substr(at + 3);
          if (!name.empty() && name.back() == ' ') name.pop_back();
          if (name == "." || name == "..") continue;
          paths.push_back(dir + name);
          if (line[0] == 'd') IsoinfoFolders.insert(paths.back());
        }
        break;
      }
      case TReaderKind::Xorriso: {
        // Names as stored, not converted from ASCII to the locale's charset.
        if (!Ok({"-local_charset", "ASCII", "-indev", image, "-find"}, out)) return {};
        for (const auto& line : Lines(out)) {
          if (line == "'.'") continue;
          if (!line.starts_with("'./") || !line.ends_with("'")) {
            ADD_FAILURE() << "xorriso line not understood: " << line;
            continue;
          }
          // A quote inside a name is shown as '"'"'.
          std::string path = line.substr(2, line.size() - 3);
          for (size_t at; (at = path.find("'\"'\"'")) != std::string::npos;) path.replace(at, 5, "'");
          paths.push_back(path);
        }
        break;
      }
      case TReaderKind::Bsdtar: {
        if (!Ok({"-tf", image}, out)) return {};
        for (const auto& line : Lines(out)) {
          std::string path = Unescaped(line);
          if (path.ends_with("/")) path.pop_back();
          if (path == ".") continue;
          paths.push_back("/" + path);
        }
        break;
      }
      case TReaderKind::SevenZip: {
        if (!Ok({"l", image}, out)) return {};
        // The table between the two rules of dashes; names from the column
        // headed "Name".
        size_t column = std::string::npos;
        int rules = 0;
        for (const auto& line : Lines(out)) {
          if (line.find("Attr") != std::string::npos && line.ends_with("Name")) column = line.size() - 4;
          if (line.starts_with("-------------------")) {
            ++rules;
            continue;
          }
          if (rules == 1 && column != std::string::npos && line.size() > column)
            paths.push_back("/" + line.substr(column));
        }
        if (column == std::string::npos) ADD_FAILURE() << "7zz listing not understood";
        break;
      }
    }
    return paths;
  }

  // Extracts the whole image into `destination`; after List().
  void Extract(const std::string& image, const std::string& destination, const TListing& listing) {
    fs::create_directories(destination);
    switch (Reader.Kind) {
      case TReaderKind::Isoinfo: {
        // One file at a time, by the path the listing shows.
        for (const auto& path : listing) {
          if (IsoinfoFolders.count(path)) {
            fs::create_directories(destination + path);
            continue;
          }
          fs::create_directories(fs::path(destination + path).parent_path());
          Ok({"-i", image, "-x", path}, destination + path);
        }
        break;
      }
      case TReaderKind::Xorriso:
        Ok({"-local_charset", "ASCII", "-osirrox", "on", "-indev", image, "-extract", "/", destination}, OutFile());
        break;
      case TReaderKind::Bsdtar:
        Ok({"-xf", image, "-C", destination}, OutFile());
        break;
      case TReaderKind::SevenZip:
        Ok({"x", image, "-o" + destination, "-y"}, OutFile());
        break;
    }
    // Extracted folders may be read-only; the temporary folder must go.
    for (const auto& e : fs::recursive_directory_iterator(destination))
      if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
  }

  // The folders of isoinfo's listing: its lines that begin with "d".
  std::set<std::string> IsoinfoFolders{};
};

// Every path below `root`, from "/", with a file's bytes ("/" for a folder);
// `rawNames` for names a reader wrote as stored, Windows-1252 bytes.
TSnapshot Snapshot(const std::string& root, bool rawNames) {
  return test::Snapshot(root, [rawNames](std::string rel) {
    rel = "/" + rel;
    return rawNames ? Cp1252ToUtf8(rel) : rel;
  });
}

// What a reader must show of a bridged image: the XDFS tree and the bytes
// ExtractTree gives.
struct TExpected {
  std::vector<std::string> Tree;  // raw paths, walk order
  TSnapshot Files;                // UTF-8 paths
  std::vector<std::string> Hidden;

  // Loads `image` and extracts it below `work`.
  void Take(const std::string& image, const std::string& work) {
    TLoadedImage loaded;
    ASSERT_TRUE(LoadImageTree(image, loaded));
    Tree = RawPaths(loaded);
    const std::string extracted = work + "/xdfs";
    fs::create_directories(extracted);
    TImageFileSource source(image);
    const auto report = ExtractTree(source, loaded, extracted, 0);
    EXPECT_TRUE(report.IncompleteFiles.empty() && report.SkippedEntries.empty());
    Files = Snapshot(extracted, false);
    Hidden.clear();
    for (size_t i = 0; i < loaded.Entries.size(); ++i)
      if (loaded.Entries[i].Attributes & kAttrHidden) Hidden.push_back(Cp1252ToUtf8(Tree[i]));
  }

  // Hidden, or below a hidden folder.
  bool IsHidden(const std::string& path) const {
    for (const auto& h : Hidden)
      if (path == h || path.starts_with(h + "/")) return true;
    return false;
  }
};

// The writer's image of a varied source tree, made once: 1,000 files take
// a while.
class WriterImage {
 public:
  WriterImage() {
    const std::string src = Work / "src";
    auto file = [&](const std::string& rel, const std::vector<uint8_t>& bytes) {
      fs::create_directories(fs::path(src + rel).parent_path());
      std::ofstream out(src + rel, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    file("/docs/readme.txt", Pattern(1, 1));
    file("/docs/deep/deeper/leaf.bin", Pattern(2049, 2));
    fs::create_directories(src + "/docs/empty inner");
    fs::create_directories(src + "/empty");
    file("/ma\u00F1ana caf\u00E9/cr\u00E8me br\u00FBl\u00E9e.txt", Pattern(2048, 3));
    file("/a\u00F1o.txt", Pattern(10, 4));
    file("/zero.bin", {});
    file("/one.bin", Pattern(1, 5));
    file("/big.dat", Pattern(200000, 6));
    file("/Mixed Case.TXT", Pattern(5, 7));
    file("/a folder name that is longer than thirty bytes/x.txt", Pattern(3, 8));
    file("/" + std::string(100, 'l') + ".txt", Pattern(7, 9));
    for (int i = 0; i < 1000; ++i) {
      std::string name = std::to_string(10000 + i).substr(1);
      file("/many/f" + name + ".txt", Pattern(size_t(i % 300), uint8_t(i)));
    }
    // Read as hidden: names beginning with "." (the folder scan leaves them out).
    file("/.hidden", Pattern(7, 10));
    file("/.config/inside.txt", Pattern(10, 11));

    TFileManager manager;
    EXPECT_TRUE(manager.AddFolderContents(src));
    EXPECT_TRUE(manager.AddFile(src + "/.hidden"));
    EXPECT_TRUE(manager.AddFolder(src + "/.config"));
    TAdminZARN writer(manager);
    EXPECT_TRUE(writer.CrearZARN(Plain));
    Expected.Take(Plain, Work.Path.string());
    EXPECT_EQ(Expected.Files, Snapshot(src, false)) << "the XDFS image does not hold the source tree";
  }

  TTempDir Work;
  std::string Plain = Work / "plain.iso";
  TExpected Expected;
};

WriterImage& Writer() {
  static WriterImage image;
  return image;
}

enum class TImageKind { WriterTreeBridgedOnce, WriterTreeBridgedTwice, BeyondFourGiB, SearchedNames };

// A bridged image of `kind` in `work`, and what it must show.
std::string Prepare(TImageKind kind, const std::string& work, TExpected& expected) {
  const std::string path = work + "/bridged.iso";
  if (kind == TImageKind::BeyondFourGiB) {
    // Sparse: a table and file data above sector 2,097,152.
    constexpr uint32_t kBig = 2100000, kTable = 2200000, kSmall = kTable + 1;
    {
      TImageFile image(path);
      TTable far;
      far.Add({"x", kSmall, 5, kFile});
      TTable root;
      root.Add({"low", 34, 3000, kFile});
      root.Add({"big", kBig, 300000, kFile});
      root.Add({"far", kTable, far.Size(), kFolder});
      image.WriteDescriptor(33, root.Size());
      image.WriteTable(33, root);
      image.WriteSector(34, Pattern(3000, 1));
      image.WriteSector(kBig, Pattern(300000, 2));
      image.WriteTable(kTable, far);
      image.WriteSector(kSmall, Pattern(5, 3));
      image.SetLength(int64_t(kSmall + 1) * kSector);
    }
    EXPECT_EQ(AddIso9660View(path), TBridgeOutcome::Done);
    expected.Take(path, work);
    return path;
  }
  if (kind == TImageKind::SearchedNames) {
    // Names every reader gave back in the search: "kept/" + name, each file
    // holding its own number.
    std::vector<TTreeNode> files;
    expected = {};
    expected.Files["/kept"] = "/";
    for (const auto& name : SearchedNames("kept")) {
      const std::string text = std::to_string(files.size()) + "\n";
      files.push_back(File(name, std::vector<uint8_t>(text.begin(), text.end())));
      expected.Files["/kept/" + Cp1252ToUtf8(name)] = text;
    }
    {
      TImageFile image(path);
      TTreeWriter(image).Write({Folder("kept", files)});
    }
    EXPECT_EQ(AddIso9660View(path), TBridgeOutcome::Done);
    TLoadedImage loaded;
    EXPECT_TRUE(LoadImageTree(path, loaded));
    expected.Tree = RawPaths(loaded);
    return path;
  }
  auto& writer = Writer();
  fs::copy_file(writer.Plain, path, fs::copy_options::overwrite_existing);
  const int runs = kind == TImageKind::WriterTreeBridgedOnce ? 1 : 2;
  // A second run finds the view and leaves it as it is.
  for (int i = 0; i < runs; ++i)
    EXPECT_EQ(AddIso9660View(path), i == 0 ? TBridgeOutcome::Done : TBridgeOutcome::AlreadyThere);
  expected = writer.Expected;
  return path;
}

const char* KindName(TImageKind kind) {
  switch (kind) {
    case TImageKind::WriterTreeBridgedOnce:
      return "WriterTreeBridgedOnce";
    case TImageKind::WriterTreeBridgedTwice:
      return "WriterTreeBridgedTwice";
    case TImageKind::BeyondFourGiB:
      return "BeyondFourGiB";
    case TImageKind::SearchedNames:
      return "SearchedNames";
  }
  return "";
}

// Compares what a reader gave with what it must give; it may leave out
// entries with the hidden flag and what is below them.
template <class T>
void ExpectSameEntries(const std::map<std::string, T>& expected, const std::map<std::string, T>& got,
                       const TExpected& tree, const char* what) {
  int shown = 0;
  for (const auto& [path, value] : expected) {
    const auto it = got.find(path);
    if (it == got.end()) {
      if (!tree.IsHidden(path) && shown++ < 20) ADD_FAILURE() << what << ": missing " << path;
    } else if (it->second != value && shown++ < 20) {
      ADD_FAILURE() << what << ": " << path << " differs";
    }
  }
  for (const auto& [path, value] : got)
    if (!expected.count(path) && shown++ < 20) ADD_FAILURE() << what << ": unexpected " << path;
}

// --- The XDFS side of a bridged image ---

class BridgedWriterImageTest : public ::testing::TestWithParam<int> {};

TEST_P(BridgedWriterImageTest, StaysTheSameXdfsImageAndItsViewHoldsTheTree) {
  auto& writer = Writer();
  TTempDir work;
  const std::string image = work / "bridged.iso";
  fs::copy_file(writer.Plain, image);
  for (int i = 0; i < GetParam(); ++i)
    ASSERT_EQ(AddIso9660View(image), i == 0 ? TBridgeOutcome::Done : TBridgeOutcome::AlreadyThere);
  TExpected after;
  after.Take(image, work.Path.string());
  EXPECT_EQ(after.Tree, writer.Expected.Tree);
  EXPECT_EQ(after.Files, writer.Expected.Files);

  TLoadedImage loaded;
  ASSERT_TRUE(LoadImageTree(image, loaded));
  const auto view = ReadIsoView(image);
  ExpectViewHoldsTree(view, loaded);
  // The writer's hidden entries carry the flag.
  ASSERT_NE(view.Find("/.hidden"), nullptr);
  EXPECT_EQ(int(view.Find("/.hidden")->Record.Flags), 1);
  ASSERT_NE(view.Find("/.config"), nullptr);
  EXPECT_EQ(int(view.Find("/.config")->Record.Flags), 3);
}

INSTANTIATE_TEST_SUITE_P(Runs, BridgedWriterImageTest, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "Once" : "Twice"; });

// --- The readers ---

struct TReaderCase {
  TReader Reader;
  TImageKind Kind;
};

void PrintTo(const TReaderCase& c, std::ostream* os) { *os << c.Reader.Program << " on " << KindName(c.Kind); }

class ReaderTest : public ::testing::TestWithParam<TReaderCase> {};

TEST_P(ReaderTest, ListsEveryEntryAndExtractsEveryFileExactly) {
  const auto& c = GetParam();
  const auto program = FindProgram(c.Reader.Program);
  if (!program) GTEST_SKIP() << c.Reader.Program << " is not installed";
  TTempDir work;
  TExpected expected;
  const std::string image = Prepare(c.Kind, work.Path.string(), expected);
  ASSERT_FALSE(expected.Tree.empty());
  TReaderRun reader{c.Reader, *program, work.Path.string()};

  const TListing listing = reader.List(image);
  std::map<std::string, int> listed, want;
  for (const auto& path : listing) ++listed[Cp1252ToUtf8(path)];
  for (const auto& path : expected.Tree) ++want[Cp1252ToUtf8(path)];
  ExpectSameEntries(want, listed, expected, "listing");

  const std::string destination = work / "out";
  reader.Extract(image, destination, listing);
  ExpectSameEntries(expected.Files, Snapshot(destination, true), expected, "extraction");
}

std::vector<TReaderCase> ReaderCases() {
  std::vector<TReaderCase> out;
  for (const TReader reader : {TReader{TReaderKind::Isoinfo, "isoinfo"}, TReader{TReaderKind::Xorriso, "xorriso"},
                               TReader{TReaderKind::Bsdtar, "bsdtar"}, TReader{TReaderKind::SevenZip, "7zz"}})
    for (const auto kind : {TImageKind::WriterTreeBridgedOnce, TImageKind::WriterTreeBridgedTwice,
                            TImageKind::BeyondFourGiB, TImageKind::SearchedNames})
      out.push_back({reader, kind});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderTest, ::testing::ValuesIn(ReaderCases()), [](const auto& info) {
  const std::string program = info.param.Reader.Program;
  return (program == "7zz" ? std::string("SevenZip") : program) + "_" + KindName(info.param.Kind);
});

}  // namespace
}  // namespace zarn

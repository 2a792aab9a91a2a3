#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/Fixtures.h"
#include "support/TreeImage.h"
#include "xdfs/Extraction.h"

namespace zarn {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr uint32_t kRoot = 33;

std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The image read one request at a time, as a drive is: files are then
// written on the walking thread, so a callback runs before the next entry
// is touched and can change the destination "meanwhile".
class TOneThreadSource : public TImageFileSource {
 public:
  using TImageFileSource::TImageFileSource;
  bool CopiesConcurrently() const override { return false; }
};

// An image, its loaded tree and a destination folder inside `Work`, so that
// what lands beside the destination can be seen.
struct TExtractFixture {
  TTempDir Work;
  TImageFile Image{Work / "image.iso"};
  std::string Destination = Work / "out";
  TLoadedImage Loaded;

  TExtractFixture() { fs::create_directory(Destination); }

  void Load() { ASSERT_TRUE(LoadImageTree(Image.Path, Loaded)); }
  void LoadTree(const std::vector<TTreeNode>& root) {
    TTreeWriter(Image).Write(root);
    Load();
  }
  TExtractReport Extract(const std::string& destination, int32_t node = 0, const TExtractCallback& cb = {}) {
    TImageFileSource source(Image.Path);
    return ExtractTree(source, Loaded, destination, node, cb);
  }
  TExtractReport Extract() { return Extract(Destination); }
  TExtractReport ExtractOnOneThread(const TExtractCallback& cb) {
    TOneThreadSource source(Image.Path);
    return ExtractTree(source, Loaded, Destination, 0, cb);
  }
  std::string Out(const std::string& rel) const { return Destination + "/" + rel; }
};

// --- File data: at the edges of the copy buffer, onto either file system ---

// Data is copied through a 1 MiB buffer; the output lies on the image's file
// system or on another one (a RAM disk).
struct TChunkCase {
  size_t Size;
  bool OtherFileSystem;
};

void PrintTo(const TChunkCase& c, std::ostream* os) {
  *os << c.Size << (c.OtherFileSystem ? " bytes, onto a RAM disk" : " bytes");
}

class FileDataTest : public ::testing::TestWithParam<TChunkCase> {};

TEST_P(FileDataTest, ExtractedByteExact) {
  std::unique_ptr<TTempDir> other;
  if (GetParam().OtherFileSystem) {
    if (!HaveRamDisk()) GTEST_SKIP() << kNoRamDisk;
    other = std::make_unique<TTempDir>(kRamDisk);
  }
  TExtractFixture f;
  const auto data = Pattern(GetParam().Size, 3);
  // Other data right after, so that reading too far shows.
  f.LoadTree({File("before", Pattern(5000, 9)), File("data", data), File("after", Pattern(140000, 5))});
  const std::string destination = other ? other->Path.string() : f.Destination;
  const auto report = f.Extract(destination);
  EXPECT_TRUE(report.IncompleteFiles.empty());
  EXPECT_EQ(ReadWholeFile(destination + "/data"), data);
  EXPECT_EQ(ReadWholeFile(destination + "/after"), Pattern(140000, 5));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileDataTest,
                         ::testing::Values(TChunkCase{0, false}, TChunkCase{1, false}, TChunkCase{2049, false},
                                           TChunkCase{131072, false}, TChunkCase{131073, false}, TChunkCase{0, true},
                                           TChunkCase{1, true}, TChunkCase{131071, true}, TChunkCase{131072, true},
                                           TChunkCase{131073, true}, TChunkCase{262145, true},
                                           TChunkCase{1048575, false}, TChunkCase{1048576, false},
                                           TChunkCase{1048577, false}, TChunkCase{2097153, true}),
                         [](const auto& info) {
                           return std::to_string(info.param.Size) + (info.param.OtherFileSystem ? "_OntoRamDisk" : "");
                         });

// Data at 2 GiB, across and beyond 4 GiB in a sparse image that goes on
// after the file.
class FarDataTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FarDataTest, ExtractedExactlyWithoutReadingPastItsRange) {
  const uint32_t sector = GetParam();
  TExtractFixture f;
  const auto data = Pattern(5000, 11);
  f.Image.WriteRootTable({{"far", sector, uint32_t(data.size()), kFile}}, kRoot);
  f.Image.WriteSector(sector, data);
  f.Image.WriteAt(int64_t(sector) * kSector + int64_t(data.size()), Pattern(8192, 200));
  f.Load();
  const auto report = f.Extract();
  EXPECT_TRUE(report.IncompleteFiles.empty());
  EXPECT_EQ(ReadWholeFile(f.Out("far")), data);
  EXPECT_TRUE(ExtractImageFile(f.Image.Path, f.Work / "single", int64_t(data.size()), sector));
  EXPECT_EQ(ReadWholeFile(f.Work / "single"), data);
}

INSTANTIATE_TEST_SUITE_P(Sectors, FarDataTest, ::testing::Values(1048575u, 1048576u, 2097151u, 2097152u, 2500000u),
                         [](const auto& info) { return "Sector" + std::to_string(info.param); });

// --- Files the image ends inside of ---

TEST(IncompleteFileTest, HugeFileCutByImageEndKeepsWhatExists) {
  TExtractFixture f;
  constexpr uint32_t kHuge = 0xFFFFFF00u;
  constexpr uint32_t kDataSector = 40;
  const auto present = Pattern(10000, 21);
  f.Image.WriteRootTable({{"huge", kDataSector, kHuge, kFile}, {"small", 34, 3, kFile}}, kRoot);
  f.Image.WriteSector(34, {7, 8, 9});
  f.Image.WriteSector(kDataSector, present);  // the image ends here
  f.Load();
  ASSERT_EQ(f.Loaded.Entries.size(), 2u);
  EXPECT_EQ(f.Loaded.Entries[0].Size, int64_t(kHuge));
  EXPECT_EQ(f.Loaded.TotalSize, int64_t(kHuge) + 3);
  const auto totals = SubtreeTotals(f.Loaded, 0);
  EXPECT_EQ(totals.Bytes, int64_t(kHuge) + 3);

  const auto report = f.Extract();
  EXPECT_EQ(report.IncompleteFiles, std::vector<std::string>{f.Out("huge")});
  EXPECT_EQ(ReadWholeFile(f.Out("huge")), present);
  EXPECT_EQ(ReadWholeFile(f.Out("small")), (std::vector<uint8_t>{7, 8, 9}));

  EXPECT_FALSE(ExtractImageFile(f.Image.Path, f.Work / "single", kHuge, kDataSector));
  EXPECT_EQ(ReadWholeFile(f.Work / "single"), present);
}

struct TBeyondCase {
  const char* Name;
  uint32_t Size;
  bool Incomplete;
};

void PrintTo(const TBeyondCase& c, std::ostream* os) { *os << c.Name; }

class DataBeyondImageEndTest : public ::testing::TestWithParam<TBeyondCase> {};

TEST_P(DataBeyondImageEndTest, CreatesAnEmptyFile) {
  TExtractFixture f;
  f.Image.WriteRootTable({{"gone", 5000, GetParam().Size, kFile}}, kRoot);
  f.Load();
  const auto report = f.Extract();
  EXPECT_EQ(report.IncompleteFiles.size(), GetParam().Incomplete ? 1u : 0u);
  EXPECT_TRUE(fs::is_regular_file(f.Out("gone")));
  EXPECT_EQ(fs::file_size(f.Out("gone")), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DataBeyondImageEndTest,
                         ::testing::Values(TBeyondCase{"SizeZeroIsComplete", 0, false},
                                           TBeyondCase{"SizeNonZeroIsIncomplete", 100, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Names the host cannot take as one path component ---

TEST(SkippedNameTest, NothingIsCreatedForThemOrBelowThem) {
  TExtractFixture f;
  // "a" exists, so "a/b" would land inside it if it were used.
  f.LoadTree({
      Folder("a", {File("inside", {1})}),
      Folder("..", {File("escaped", {2}), Folder("deeper", {File("x", {3})})}),
      Folder(".", {File("dotted", {4})}),
      File("a/b", {5}),
      File("a\\b", {6}),
      File("c:d", {7}),
      Folder("e:f", {File("below", {8})}),
      File("", {9}),
      File("kept", {10}),
  });
  const auto beside = Snapshot(f.Work.Path);
  const auto report = f.Extract();

  auto after = Snapshot(f.Work.Path);
  for (auto it = after.begin(); it != after.end();)
    it = it->first == "out" || it->first.starts_with("out/") ? after.erase(it) : std::next(it);
  auto before = beside;
  before.erase("out");
  EXPECT_EQ(after, before) << "something was created beside the destination";

  EXPECT_EQ(Snapshot(f.Destination), (TSnapshot{{"a", "/"}, {"a/inside", "\x01"}, {"kept", "\x0A"}}));
  // The entry without a name is not even loaded.
  EXPECT_EQ(report.SkippedEntries, (std::vector<std::string>{f.Out(".."), f.Out("."), f.Out("a/b"), f.Out("a\\b"),
                                                             f.Out("c:d"), f.Out("e:f")}));
}

// --- Host folders and files that exist already ---

TEST(ExistingHostEntriesTest, FolderIsReusedAndFileReplaced) {
  TExtractFixture f;
  f.LoadTree({Folder("dir", {File("new", {1, 2})}), File("file", {3, 4})});
  fs::create_directory(f.Out("dir"));
  TImageFile(f.Out("dir/keep")).WriteAt(0, "kept");
  TImageFile(f.Out("file")).WriteAt(0, "a longer old content");
  f.Extract();
  EXPECT_EQ(Snapshot(f.Destination),
            (TSnapshot{{"dir", "/"}, {"dir/keep", "kept"}, {"dir/new", "\x01\x02"}, {"file", "\x03\x04"}}));
}

struct THostRefusalCase {
  const char* Name;
  // Prepares the destination; returns the path that cannot be created.
  std::function<std::string(TExtractFixture&)> Prepare;
  int Error;
};

void PrintTo(const THostRefusalCase& c, std::ostream* os) { *os << c.Name; }

class HostRefusalTest : public ::testing::TestWithParam<THostRefusalCase> {};

// Works as root too: permissions are not what refuses the file. The
// refused entry is named with the host's reason and the rest is written.
TEST_P(HostRefusalTest, RefusesThatEntryWithTheHostsReasonAndWritesTheRest) {
  for (const bool oneThread : {true, false}) {
    SCOPED_TRACE(oneThread ? "one thread" : "several threads");
    TExtractFixture f;
    f.LoadTree({File("first", {1}), Folder("dir", {File("x", {2})}), File("last", {3})});
    const std::string path = GetParam().Prepare(f);
    const TExtractReport report = oneThread ? f.ExtractOnOneThread({}) : f.Extract();
    EXPECT_EQ(report.RefusedEntries, (std::vector<TRefusedEntry>{{path, TRefusal::None, GetParam().Error}}));
    EXPECT_EQ(ReadWholeFile(f.Out("first")), std::vector<uint8_t>{1});
    EXPECT_EQ(ReadWholeFile(f.Out("last")), std::vector<uint8_t>{3});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostRefusalTest,
                         ::testing::Values(THostRefusalCase{"FolderNameTakenByAFile",
                                                            [](TExtractFixture& f) {
                                                              TImageFile(f.Out("dir")).WriteAt(0, "file");
                                                              return f.Out("dir");
                                                            },
                                                            ENOTDIR},
                                           THostRefusalCase{"FileNameTakenByAFolder",
                                                            [](TExtractFixture& f) {
                                                              fs::create_directories(f.Out("dir/x"));
                                                              return f.Out("dir/x");
                                                            },
                                                            EISDIR}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(HostRefusalTest, DestinationThatIsAFileThrowsNamingIt) {
  TExtractFixture f;
  f.LoadTree({File("first", {1})});
  const std::string destination = f.Work / "plain";
  TImageFile(destination).WriteAt(0, "file");
  try {
    f.Extract(destination);
    ADD_FAILURE() << "no error";
  } catch (const EHostFileError& e) {
    EXPECT_EQ(e.Path(), destination);
    EXPECT_EQ(e.code().value(), ENOTDIR);
  }
}

TEST(HostRefusalTest, ReadOnlyDestinationThrows) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TExtractFixture f;
  f.LoadTree({File("first", {1})});
  fs::permissions(f.Destination, fs::perms::owner_read | fs::perms::owner_exec);
  try {
    f.Extract();
    ADD_FAILURE() << "no error";
  } catch (const EHostFileError& e) {
    EXPECT_EQ(e.Path(), f.Out("first"));
    EXPECT_EQ(e.code().value(), EACCES);
  }
  fs::permissions(f.Destination, fs::perms::owner_all);
}

// --- What the destination holds under an entry's name ---

// Leaves a socket file at `path`.
void BindSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

// A destination planted beforehand, as an attacker or an unlucky user
// would leave it; `elsewhere` is outside the destination.
struct TPlantCase {
  const char* Name;
  std::function<void(TExtractFixture&, const std::string& elsewhere)> Plant;
  std::vector<TRefusedEntry> (*Refused)(const TExtractFixture&);
};

void PrintTo(const TPlantCase& c, std::ostream* os) { *os << c.Name; }

class PlantedDestinationTest : public ::testing::TestWithParam<TPlantCase> {};

TEST_P(PlantedDestinationTest, NothingIsWrittenThroughItAndTheEntryIsReported) {
  TExtractFixture f;
  f.LoadTree({File("first", {1}), Folder("media", {File("intro.vid", {2, 2})}), File("default.xbe", {3, 3, 3}),
              File("last", {4})});
  const std::string elsewhere = f.Work / "elsewhere";
  fs::create_directory(elsewhere);
  TImageFile(elsewhere + "/intro.vid").WriteAt(0, "precious");
  TImageFile(elsewhere + "/victim").WriteAt(0, "precious");
  GetParam().Plant(f, elsewhere);
  const auto outside = Snapshot(elsewhere);
  const auto image = ReadWholeFile(f.Image.Path);

  const auto report = f.Extract();
  EXPECT_EQ(report.RefusedEntries, GetParam().Refused(f));
  EXPECT_FALSE(report.Complete());
  EXPECT_EQ(Snapshot(elsewhere), outside) << "written outside the destination";
  EXPECT_EQ(ReadWholeFile(f.Image.Path), image) << "the image was changed";
  // Everything else is extracted.
  EXPECT_EQ(ReadWholeFile(f.Out("first")), std::vector<uint8_t>{1});
  EXPECT_EQ(ReadWholeFile(f.Out("last")), std::vector<uint8_t>{4});
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedDestinationTest,
    ::testing::Values(TPlantCase{"LinkWhereAFolderGoes",
                                 [](TExtractFixture& f, const std::string& elsewhere) {
                                   fs::create_directory_symlink(elsewhere, f.Out("media"));
                                 },
                                 [](const TExtractFixture& f) {
                                   return std::vector<TRefusedEntry>{{f.Out("media"), TRefusal::Link}};
                                 }},
                      TPlantCase{"LinkWhereAFileGoes",
                                 [](TExtractFixture& f, const std::string& elsewhere) {
                                   fs::create_symlink(elsewhere + "/victim", f.Out("default.xbe"));
                                 },
                                 [](const TExtractFixture& f) {
                                   return std::vector<TRefusedEntry>{{f.Out("default.xbe"), TRefusal::Link}};
                                 }},
                      TPlantCase{"DanglingLinkWhereAFileGoes",
                                 [](TExtractFixture& f, const std::string& elsewhere) {
                                   fs::create_symlink(elsewhere + "/new", f.Out("default.xbe"));
                                 },
                                 [](const TExtractFixture& f) {
                                   return std::vector<TRefusedEntry>{{f.Out("default.xbe"), TRefusal::Link}};
                                 }},
                      // Opening a FIFO to write would wait for a reader for ever.
                      TPlantCase{"FifoWhereAFileGoes",
                                 [](TExtractFixture& f, const std::string&) {
                                   ASSERT_EQ(::mkfifo(f.Out("default.xbe").c_str(), 0644), 0);
                                 },
                                 [](const TExtractFixture& f) {
                                   return std::vector<TRefusedEntry>{{f.Out("default.xbe"), TRefusal::NotARegularFile}};
                                 }},
                      TPlantCase{"SocketWhereAFileGoes",
                                 [](TExtractFixture& f, const std::string&) { BindSocket(f.Out("default.xbe")); },
                                 [](const TExtractFixture& f) {
                                   return std::vector<TRefusedEntry>{{f.Out("default.xbe"), TRefusal::NotARegularFile}};
                                 }},
                      // Another name of the image file itself, which is being read.
                      TPlantCase{"HardLinkOfTheImage",
                                 [](TExtractFixture& f, const std::string&) {
                                   fs::create_hard_link(f.Image.Path, f.Out("default.xbe"));
                                 },
                                 [](const TExtractFixture& f) {
                                   return std::vector<TRefusedEntry>{{f.Out("default.xbe"), TRefusal::TheSource}};
                                 }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PlantedDestinationTest, ALinkMadeWhileTheExtractionRunsIsNotFollowed) {
  TExtractFixture f;
  f.LoadTree({File("first", {1}), Folder("media", {File("intro.vid", {2})}), File("last", {3})});
  const std::string elsewhere = f.Work / "elsewhere";
  fs::create_directory(elsewhere);
  bool planted = false;
  const auto report = f.ExtractOnOneThread([&](const TExtractProgress&) {
    if (!planted) fs::create_directory_symlink(elsewhere, f.Out("media"));
    planted = true;
  });
  EXPECT_EQ(report.RefusedEntries, (std::vector<TRefusedEntry>{{f.Out("media"), TRefusal::Link}}));
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_EQ(ReadWholeFile(f.Out("last")), std::vector<uint8_t>{3});
}

// --- What takes a checked name's place before it is opened ---

// Put at `path`, where a regular file stood, after CreateOutputFile has
// looked at it and before it opens it; `held` keeps what the plant opens.
struct TMeanwhileCase {
  const char* Name;
  void (*Plant)(const TExtractFixture&, const std::string& path, const std::string& elsewhere, TFileDescriptor& held);
  TRefusal Refusal;
};

void PrintTo(const TMeanwhileCase& c, std::ostream* os) { *os << c.Name; }

class PlantedMeanwhileTest : public ::testing::TestWithParam<TMeanwhileCase> {};

TEST_P(PlantedMeanwhileTest, IsRefusedAndNothingIsWrittenThroughIt) {
  TExtractFixture f;
  f.LoadTree({File("first", {1}), File("default.xbe", {3, 3, 3}), File("last", {4})});
  const std::string elsewhere = f.Work / "elsewhere";
  fs::create_directory(elsewhere);
  TImageFile(elsewhere + "/victim").WriteAt(0, "precious");
  const std::string target = f.Out("default.xbe");
  TImageFile(target).WriteAt(0, "from an earlier extraction");
  const auto outside = Snapshot(elsewhere);
  const auto image = ReadWholeFile(f.Image.Path);
  TFileDescriptor held;
  int planted = 0;
  struct TReset {
    ~TReset() { OutputCheckedHook = nullptr; }
  } reset;
  OutputCheckedHook = [&](const std::string& path) {
    if (path != target || planted++ != 0) return;
    fs::remove(target);
    GetParam().Plant(f, target, elsewhere, held);
  };

  const auto report = f.Extract();
  EXPECT_EQ(planted, 1) << "the name was not looked at before it was opened";
  EXPECT_EQ(report.RefusedEntries, (std::vector<TRefusedEntry>{{target, GetParam().Refusal}}));
  EXPECT_EQ(Snapshot(elsewhere), outside) << "written outside the destination";
  EXPECT_EQ(ReadWholeFile(f.Image.Path), image) << "the image was changed";
  char byte;
  if (held.Get() >= 0) {
    EXPECT_LE(::read(held.Get(), &byte, 1), 0) << "written into what was planted";
  }
  EXPECT_EQ(ReadWholeFile(f.Out("first")), std::vector<uint8_t>{1});
  EXPECT_EQ(ReadWholeFile(f.Out("last")), std::vector<uint8_t>{4});
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedMeanwhileTest,
    ::testing::Values(TMeanwhileCase{"LinkToAFileOutside",
                                     [](const TExtractFixture&, const std::string& path, const std::string& elsewhere,
                                        TFileDescriptor&) { fs::create_symlink(elsewhere + "/victim", path); },
                                     TRefusal::Link},
                      TMeanwhileCase{"HardLinkOfTheImage",
                                     [](const TExtractFixture& f, const std::string& path, const std::string&,
                                        TFileDescriptor&) { fs::create_hard_link(f.Image.Path, path); },
                                     TRefusal::TheSource},
                      // With a reader the open for writing succeeds; only what it opened
                      // tells that it is no regular file.
                      TMeanwhileCase{"FifoThatIsBeingRead",
                                     [](const TExtractFixture&, const std::string& path, const std::string&,
                                        TFileDescriptor& held) {
                                       EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
                                       held = TFileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
                                       EXPECT_GE(held.Get(), 0);
                                     },
                                     TRefusal::NotARegularFile}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PlantedDestinationTest, AFolderMovedAwayMeanwhileEndsTheExtraction) {
  TExtractFixture f;
  f.LoadTree({Folder("deep", {File("x", {1})}), File("after", {2})});
  const std::string elsewhere = f.Work / "elsewhere";
  fs::create_directory(elsewhere);
  bool moved = false;
  EXPECT_THROW(f.ExtractOnOneThread([&](const TExtractProgress&) {
    if (!moved) fs::rename(f.Out("deep"), elsewhere + "/deep");
    moved = true;
  }),
               EHostFileError);
  // Going up from the moved folder would have led into `elsewhere`.
  EXPECT_EQ(Snapshot(elsewhere), (TSnapshot{{"deep", "/"}, {"deep/x", "\x01"}}));
  EXPECT_FALSE(fs::exists(f.Out("after")));
}

TEST(PlantedDestinationTest, ExtractFileRefusesTheImageAndNonRegularOutputs) {
  TExtractFixture f;
  f.LoadTree({File("a", {1, 2, 3})});
  const auto image = ReadWholeFile(f.Image.Path);
  const std::string fifo = f.Work / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::create_symlink(f.Image.Path, f.Work / "link-to-image");
  for (const std::string& path : {f.Image.Path, fifo, f.Work / "link-to-image", std::string("/dev/null")}) {
    try {
      ExtractImageFile(f.Image.Path, path, 3, f.Loaded.Entries[0].SectorIn);
      ADD_FAILURE() << "written: " << path;
    } catch (const EHostFileError& e) {
      EXPECT_EQ(e.Path(), path);
      EXPECT_NE(e.Reason(), TTextId(0)) << path;
    }
  }
  EXPECT_EQ(ReadWholeFile(f.Image.Path), image);
}

// A name too long for the host refuses that entry only: it is named with
// the host's reason, and everything after it is written, the same on one
// thread as on several.
TEST(FolderCreationTest, AnEntryTheHostRefusesIsNamedAndTheRestIsWrittenOnOneThreadOrSeveral) {
  // 201 bytes in the image, 401 once converted to UTF-8; first in the walk.
  const std::string name = "A" + std::string(200, '\xE9');
  for (const bool folder : {true, false}) {
    for (const bool oneThread : {true, false}) {
      SCOPED_TRACE(std::string(folder ? "a folder" : "a file") + (oneThread ? ", one thread" : ", several"));
      TExtractFixture f;
      f.LoadTree({folder ? Folder(name, {File("inside", {3})}) : File(name, {3}), File("B.txt", {1}),
                  Folder("C", {File("c.txt", {2}), File("d.txt", Pattern(2 * 1024 * 1024))})});
      const TExtractReport report = oneThread ? f.ExtractOnOneThread({}) : f.Extract();
      const auto refused = std::find_if(f.Loaded.Entries.begin(), f.Loaded.Entries.end(),
                                        [&](const TImageEntry& e) { return e.NameView() == name; });
      ASSERT_NE(refused, f.Loaded.Entries.end());
      EXPECT_EQ(report.RefusedEntries,
                (std::vector<TRefusedEntry>{{f.Out(HostName(*refused)), TRefusal::None, ENAMETOOLONG}}));
      EXPECT_FALSE(report.Complete());
      EXPECT_EQ(ReadWholeFile(f.Out("B.txt")), std::vector<uint8_t>{1});
      EXPECT_EQ(ReadWholeFile(f.Out("C/c.txt")), std::vector<uint8_t>{2});
      EXPECT_EQ(ReadWholeFile(f.Out("C/d.txt")), Pattern(2 * 1024 * 1024));
    }
  }
}

// --- Progress and totals ---

std::vector<TTreeNode> ProgressTree() {
  return {
      Folder("F", {File("a", Pattern(10)), Folder("G", {File("b", Pattern(20))}), Folder("empty")}),
      Folder("..", {File("skipped", Pattern(1000))}),
      File("c", Pattern(5)),
  };
}

TEST(ProgressTest, CalledOncePerEntryFolderAfterItsContents) {
  TExtractFixture f;
  f.LoadTree(ProgressTree());
  std::vector<std::pair<int64_t, int64_t>> calls;
  std::vector<bool> bWritten;
  f.Extract(f.Destination, 0, [&](const TExtractProgress& p) {
    calls.emplace_back(p.EntriesDone, p.BytesDone);
    bWritten.push_back(fs::exists(f.Out("F/G/b")));
  });
  // a, b, G, empty, F, c; the skipped ".." and its file count for nothing.
  const std::vector<std::pair<int64_t, int64_t>> expected = {{1, 10}, {2, 30}, {3, 30}, {4, 30}, {5, 30}, {6, 35}};
  EXPECT_EQ(calls, expected);
  // Each call comes once its entry is written ("a" first, "b" second).
  EXPECT_EQ(std::vector<bool>(bWritten.begin() + 1, bWritten.end()), std::vector<bool>(5, true));

  const auto totals = SubtreeTotals(f.Loaded, 0);
  EXPECT_EQ(totals.Entries, 6);
  EXPECT_EQ(totals.Bytes, 35);
}

// Folders of files with, in some of them, what the destination holds under
// a file's name or a name that cannot be used, and files large enough to be
// dealt out to several threads; the image ends inside the last folder's
// files.
struct TManyFolders {
  TExtractFixture Fixture;
  static constexpr int kFolders = 12, kFiles = 40;
  static std::string FolderName(int k) { return "F" + std::to_string(10 + k); }
  static std::string FileName(int i) { return "f" + std::to_string(100 + i); }
  TManyFolders() {
    std::vector<TTreeNode> root;
    for (int k = 0; k < kFolders; ++k) {
      std::vector<TTreeNode> files;
      for (int i = 0; i < kFiles; ++i) {
        const bool large = k % 3 == 0 && (i == 6 || i == 19);
        files.push_back(File(FileName(i), Pattern(size_t(i * 97 + k + (large ? 1 << 20 : 0)), uint8_t(k + 1))));
      }
      if (k % 5 == 1) files.push_back(File("a:b", Pattern(3)));
      root.push_back(Folder(FolderName(k), files));
    }
    TTreeWriter(Fixture.Image).Write(root);
    Fixture.Load();
    fs::resize_file(Fixture.Image.Path, fs::file_size(Fixture.Image.Path) - 4 * 2048);
  }
  // Makes `destination` hold a FIFO, a link and a folder where files go.
  void Plant(const std::string& destination, bool folderWhereAFileGoes) const {
    for (int k : {2, 7}) fs::create_directories(destination + "/" + FolderName(k));
    EXPECT_EQ(::mkfifo((destination + "/" + FolderName(2) + "/" + FileName(5)).c_str(), 0644), 0);
    fs::create_symlink("/nowhere", destination + "/" + FolderName(7) + "/" + FileName(30));
    fs::create_symlink("/nowhere", destination + "/" + FolderName(9));
    if (folderWhereAFileGoes) {
      fs::create_directories(destination + "/" + FolderName(4) + "/" + FileName(20));
      fs::create_directories(destination + "/" + FolderName(8) + "/" + FileName(3));
    }
  }
};

struct TRun {
  TExtractReport Report;
  std::vector<std::tuple<int64_t, int64_t, int64_t>> Calls;
  std::string Error;
};

TRun RunInto(TVolumeSource& source, const TLoadedImage& image, const std::string& destination) {
  TRun run;
  try {
    run.Report = ExtractTree(source, image, destination, 0, [&](const TExtractProgress& p) {
      run.Calls.emplace_back(p.EntriesDone, p.FilesDone, p.BytesDone);
    });
  } catch (const EHostFileError& e) {
    run.Error = e.Describe();
  }
  return run;
}

TEST(ConcurrentFilesTest, FilesWrittenOnSeveralThreadsGiveWhatOneThreadGives) {
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "a folder where a file goes" : "no host error");
    TManyFolders tree;
    TExtractFixture& f = tree.Fixture;
    const std::string oneDestination = f.Work / "one", severalDestination = f.Work / "several";
    TRun runs[2];
    for (const int several : {0, 1}) {
      const std::string& destination = several ? severalDestination : oneDestination;
      fs::create_directory(destination);
      tree.Plant(destination, failing);
      TImageFileSource concurrent(f.Image.Path);
      TOneThreadSource oneThread(f.Image.Path);
      runs[several] = RunInto(several ? static_cast<TVolumeSource&>(concurrent) : oneThread, f.Loaded, destination);
    }
    const TRun &one = runs[0], &several = runs[1];
    // A folder where a file goes refuses that file only.
    EXPECT_EQ(one.Error, "");
    EXPECT_EQ(several.Error, "");
    {
      EXPECT_EQ(one.Report.RefusedEntries.size(), failing ? 5u : 3u);
      if (failing) {
        EXPECT_NE(std::find(one.Report.RefusedEntries.begin(), one.Report.RefusedEntries.end(),
                            TRefusedEntry{oneDestination + "/F14/f120", TRefusal::None, EISDIR}),
                  one.Report.RefusedEntries.end());
      }
      EXPECT_EQ(one.Report.SkippedEntries.size(), 3u);
      EXPECT_GE(one.Report.IncompleteFiles.size(), 1u);
      EXPECT_EQ(one.Calls.size(), size_t(SubtreeTotals(f.Loaded, 0).Entries - TManyFolders::kFiles));
      // The same lists in the same order, and the same steps.
      auto relative = [](std::vector<std::string> paths, const std::string& destination) {
        for (auto& path : paths) path = path.substr(destination.size());
        return paths;
      };
      auto refused = [&](const TRun& run, const std::string& destination) {
        std::vector<TRefusedEntry> out;
        for (const auto& r : run.Report.RefusedEntries)
          out.push_back({r.Path.substr(destination.size()), r.Reason, r.Error});
        return out;
      };
      EXPECT_EQ(refused(several, severalDestination), refused(one, oneDestination));
      EXPECT_EQ(relative(several.Report.SkippedEntries, severalDestination),
                relative(one.Report.SkippedEntries, oneDestination));
      EXPECT_EQ(relative(several.Report.IncompleteFiles, severalDestination),
                relative(one.Report.IncompleteFiles, oneDestination));
      EXPECT_EQ(several.Calls, one.Calls);
      // The same files with the same bytes where nothing was planted; the
      // FIFO and the links left as they were.
      for (int k = 0; k < TManyFolders::kFolders; ++k) {
        const std::string folder = "/" + TManyFolders::FolderName(k);
        if (k != 2 && k != 7 && k != 9) {
          EXPECT_EQ(Snapshot(severalDestination + folder), Snapshot(oneDestination + folder));
        }
      }
      EXPECT_TRUE(fs::is_fifo(severalDestination + "/F12/f105"));
      EXPECT_TRUE(fs::is_symlink(severalDestination + "/F17/f130"));
      EXPECT_TRUE(fs::is_symlink(severalDestination + "/F19"));
    }
  }
}

// Files written ahead hold their folders open: a tree of many folders of
// one file each must not run out of descriptors while a large first file
// keeps the walk waiting for it.
TEST(ConcurrentFilesTest, ManyFoldersOfOneFileNeedFewDescriptors) {
  TExtractFixture f;
  std::vector<TTreeNode> root{Folder("a", {File("large", Pattern(96 << 20))})};
  for (int k = 0; k < 1500; ++k) root.push_back(Folder("d" + std::to_string(k), {File("x", Pattern(10, uint8_t(k)))}));
  f.LoadTree(root);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = 200;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  TExtractReport report;
  std::string error;
  try {
    report = f.Extract();
  } catch (const EHostFileError& e) {
    error = e.Describe();
  }
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(report.Complete());
  EXPECT_EQ(ReadWholeFile(f.Out("d1499/x")), Pattern(10, uint8_t(1499)));
}

TEST(ProgressTest, SubtreeOfAFolderCountsOnlyItsContents) {
  TExtractFixture f;
  f.LoadTree(ProgressTree());
  const auto& folder = f.Loaded.Entries[0];
  ASSERT_EQ(folder.NameView(), "F");
  const auto totals = SubtreeTotals(f.Loaded, folder.NodeId);
  EXPECT_EQ(totals.Entries, 4);  // a, G, b, empty
  EXPECT_EQ(totals.Bytes, 30);

  int64_t calls = 0;
  f.Extract(f.Destination, folder.NodeId, [&](const TExtractProgress&) { ++calls; });
  EXPECT_EQ(calls, totals.Entries);
  EXPECT_EQ(Snapshot(f.Destination),
            (TSnapshot{{"a", Str(Pattern(10))}, {"G", "/"}, {"G/b", Str(Pattern(20))}, {"empty", "/"}}));
}

TEST(ProgressTest, NothingLoadedExtractsNothing) {
  TExtractFixture f;
  TTreeWriter(f.Image).Write({File("a", {1})});
  int64_t calls = 0;
  f.Extract(f.Destination, 0, [&](const TExtractProgress&) { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(Snapshot(f.Destination).empty());
  EXPECT_EQ(SubtreeTotals(f.Loaded, 0).Entries, 0);
}

// --- Host names ---

TEST(HostNameTest, Cp1252NamesBecomeUtf8HostNames) {
  TExtractFixture f;
  f.LoadTree({Folder("caf\xE9", {File("\x80uro", {1})}), File("na\xEFve \x99", {2})});
  const auto report = f.Extract();
  EXPECT_TRUE(report.SkippedEntries.empty());
  EXPECT_EQ(Snapshot(f.Destination), (TSnapshot{{"café", "/"}, {"café/€uro", "\x01"}, {"naïve ™", "\x02"}}));
}

// --- Trees that would make a walk loop or run deep ---

TEST(RepeatedTableExtractionTest, CyclicAndSharedTablesGiveEmptyFolders) {
  TExtractFixture f;
  TTable root;
  TTable sub;
  root.Add({"A", 34, 2048, kFolder});
  root.Add({"shares", 34, 2048, kFolder});
  sub.Add({"self", 34, 2048, kFolder});
  sub.Add({"toroot", kRoot, 2048, kFolder});
  sub.Add({"f", 35, 1, kFile});
  f.Image.WriteDescriptor(kRoot, root.Size());
  f.Image.WriteTable(kRoot, root);
  f.Image.WriteTable(34, sub);
  f.Image.WriteSector(35, {42});
  f.Load();
  f.Extract();
  EXPECT_EQ(Snapshot(f.Destination),
            (TSnapshot{{"A", "/"}, {"A/self", "/"}, {"A/toroot", "/"}, {"A/f", "\x2A"}, {"shares", "/"}}));
  EXPECT_EQ(SubtreeTotals(f.Loaded, 0).Entries, 5);
}

TEST(DeepTreeExtractionTest, ChainOf20000FoldersEndsCleanlyOnASmallStack) {
  constexpr int kDepth = 20000;
  TExtractFixture f;
  WriteChain(f.Image, kDepth, {"leaf", 0, 0, kFile});
  f.Load();
  TTreeTotals totals;
  int error = 0;
  RunOnSmallStack([&] {
    totals = SubtreeTotals(f.Loaded, 0);
    try {
      f.Extract();
    } catch (const EHostFileError& e) {
      error = e.code().value();
    }
  });
  EXPECT_EQ(totals.Entries, kDepth + 1);
  // The host limits path length, so a clean error is as good as success.
  if (error != 0) {
    EXPECT_EQ(error, ENAMETOOLONG);
  }
  EXPECT_TRUE(fs::is_directory(f.Out("d/d/d")));
}

// Folder descriptors could go deeper than any path can name; what cannot be
// named cannot be opened or removed by others either.
TEST(DeepTreeExtractionTest, RefusesTheFolderWherePathsGetLongerThanTheHostCanName) {
  TExtractFixture f;
  WriteChain(f.Image, 40, {"leaf", 0, 0, kFile}, std::string(200, 'n'));
  f.Load();
  const TExtractReport report = f.Extract();
  ASSERT_EQ(report.RefusedEntries.size(), 1u);
  EXPECT_EQ(report.RefusedEntries[0].Error, ENAMETOOLONG);
  EXPECT_GE(report.RefusedEntries[0].Path.size(), size_t(PATH_MAX));
  EXPECT_LT(report.RefusedEntries[0].Path.size(), size_t(PATH_MAX) + 202);
  std::error_code ec;
  fs::remove_all(f.Destination, ec);
  EXPECT_FALSE(ec) << ec.message();
}

struct TWalkCase {
  const char* Name;
  std::function<void(TExtractFixture&)> Walk;
};

void PrintTo(const TWalkCase& c, std::ostream* os) { *os << c.Name; }

class DeepTreeMemoryTest : public ::testing::TestWithParam<TWalkCase> {};

// A few megabytes of image: 2000 nested folders with 255-byte names. Holding
// the whole host path per level would take about 500 MiB.
TEST_P(DeepTreeMemoryTest, GrowsLinearlyWithDepth) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "freed memory stays resident in the sanitizer's quarantine";
#endif
  TExtractFixture f;
  WriteChain(f.Image, 2000, {"leaf", 0, 0, kFile}, std::string(255, 'n'));
  f.Load();
  EXPECT_LT(PeakGrowthMiB([&] { GetParam().Walk(f); }), 64);
}

INSTANTIATE_TEST_SUITE_P(Walks, DeepTreeMemoryTest,
                         ::testing::Values(TWalkCase{"SubtreeTotals",
                                                     [](TExtractFixture& f) { SubtreeTotals(f.Loaded, 0); }},
                                           TWalkCase{"ExtractTree",
                                                     [](TExtractFixture& f) {
                                                       try {
                                                         f.Extract();
                                                       } catch (const EHostFileError&) {
                                                         // too long a path: expected
                                                       }
                                                     }}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zarn

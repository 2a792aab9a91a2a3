// The image file takes the place of an earlier one only when it is complete,
// and only regular files or new names are written to.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "BuilderSupport.h"
#include "builder/ImageMakerJob.h"
#include "xdfs/HostFile.h"
#include "xdfs/ImageReader.h"
#include "xdfs/ReplacingFile.h"

namespace zarn {
namespace {

using namespace test;

// The names directly in `folder`.
std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

bool IsImage(const std::string& path) {
  TLoadedImage image;
  return LoadImageTree(path, image);
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// --- Runs that do not complete ---

struct TIncomplete {
  const char* Name;
  // Readies the tree; returns what the run must give.
  void (*Prepare)(TSourceTree&, TAdminZARN&);
};

void PrintTo(const TIncomplete& c, std::ostream* os) { *os << c.Name; }

class IncompleteRunTest : public ::testing::TestWithParam<std::tuple<TIncomplete, bool>> {};

TEST_P(IncompleteRunTest, LeavesThePreviousFileAsItWasAndNoOtherFile) {
  const auto [c, previousExists] = GetParam();
  TSourceTree t;
  t.AddFile("a", Pattern(3000, 1));
  t.AddFile("b", Pattern(70000, 2));
  if (previousExists) WriteHostFile(t.ImagePath(), Pattern(5000, 9));
  const auto before = NamesIn(t.Work.Path);
  TAdminZARN writer(t.Manager);
  c.Prepare(t, writer);

  EXPECT_FALSE(writer.CrearZARN(t.ImagePath()));
  EXPECT_EQ(NamesIn(t.Work.Path), before);
  if (previousExists) {
    EXPECT_EQ(ReadWholeFile(t.ImagePath()), Pattern(5000, 9));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IncompleteRunTest,
    ::testing::Combine(
        ::testing::Values(TIncomplete{"SourceFileTurnedIntoAFolder",
                                      [](TSourceTree& t, TAdminZARN&) {
                                        ASSERT_EQ(::unlink(t.Entry("b")->FullPath.c_str()), 0);
                                        ASSERT_EQ(::mkdir(t.Entry("b")->FullPath.c_str(), 0755), 0);
                                      }},
                          TIncomplete{"StoppedAfterTheFirstFile",
                                      [](TSourceTree&, TAdminZARN& w) {
                                        w.ProgresoZarn = [&w](const std::string&) { w.Stop = true; };
                                      }},
                          TIncomplete{"StoppedBeforeTheStart", [](TSourceTree&, TAdminZARN& w) { w.Stop = true; }},
                          TIncomplete{"TreeRefused",
                                      [](TSourceTree& t, TAdminZARN&) { t.Manager.AddNewFolder("a:b"); }}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).Name) + (std::get<1>(info.param) ? "_OverAnImage" : "_NewName");
    });

// --- Stopping inside a big file ---

class StopInsideAFileTest : public ::testing::TestWithParam<bool> {};

TEST_P(StopInsideAFileTest, CopiesNoFurtherPieceOnceStopIsSet) {
  const bool otherFileSystem = GetParam();
  if (otherFileSystem && !HaveRamDisk()) GTEST_SKIP() << kNoRamDisk;
  // Sources on a RAM disk or on the image's own file system.
  TTempDir sources = otherFileSystem ? TTempDir(kRamDisk) : TTempDir();
  constexpr int64_t kSize = int64_t(1) << 30;  // sparse
  const std::string big = sources / "big.bin";
  WriteHostFile(big, {});
  ASSERT_EQ(::truncate(big.c_str(), off_t(kSize)), 0);
  TSourceTree t;
  ASSERT_TRUE(t.Manager.AddFile(big));
  WriteHostFile(t.ImagePath(), Pattern(10));
  TAdminZARN writer(t.Manager);
  std::vector<int64_t> told;
  writer.AvanceZarn = [&](int64_t done, int64_t size) {
    EXPECT_EQ(size, kSize);
    told.push_back(done);
    writer.Stop = true;
  };
  EXPECT_FALSE(writer.CrearZARN(t.ImagePath()));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_GT(told[0], 0);
  EXPECT_LE(told[0], kSize / 64);
  EXPECT_EQ(ReadWholeFile(t.ImagePath()), Pattern(10));
}

INSTANTIATE_TEST_SUITE_P(Copies, StopInsideAFileTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OtherFileSystem" : "SameFileSystem"; });

// --- Destinations that are written ---

struct TDestination {
  const char* Name;
  // Lays out the destination in `work`; returns the name given to the writer.
  std::string (*Make)(const fs::path& work);
  // Where the image must land, relative to `work`.
  const char* Lands;
};

void PrintTo(const TDestination& c, std::ostream* os) { *os << c.Name; }

class DestinationTest : public ::testing::TestWithParam<TDestination> {};

TEST_P(DestinationTest, ImageLandsAtTheFinalTargetAndLinksStay) {
  const auto& c = GetParam();
  TSourceTree t;
  t.AddFile("a", Pattern(3000, 1));
  const fs::path out = t.Work.Path / "out";
  fs::create_directories(out);
  const std::string given = c.Make(out);
  std::set<fs::path> links;
  for (const auto& e : fs::recursive_directory_iterator(out))
    if (e.is_symlink()) links.insert(e.path());

  ASSERT_TRUE(WriteImage(t.Manager, given).Result);
  EXPECT_TRUE(IsImage(out / c.Lands));
  EXPECT_FALSE(fs::is_symlink(out / c.Lands));
  for (const auto& link : links) EXPECT_TRUE(fs::is_symlink(link)) << link << " was replaced";
  // Nothing else appeared.
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(out)) names.insert(e.path().filename().string());
  for (const auto& n : names) EXPECT_NE(n[0], '.') << "left behind: " << n;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DestinationTest,
    ::testing::Values(TDestination{"NewName", [](const fs::path& w) { return (w / "new.iso").string(); }, "new.iso"},
                      TDestination{"EarlierFile",
                                   [](const fs::path& w) {
                                     WriteHostFile(w / "old.iso", Pattern(100000));
                                     return (w / "old.iso").string();
                                   },
                                   "old.iso"},
                      TDestination{"LinkToAnEarlierFileElsewhere",
                                   [](const fs::path& w) {
                                     fs::create_directories(w / "store");
                                     WriteHostFile(w / "store/real.iso", Pattern(10));
                                     fs::create_symlink("store/real.iso", w / "link.iso");
                                     return (w / "link.iso").string();
                                   },
                                   "store/real.iso"},
                      TDestination{"ChainOfLinks",
                                   [](const fs::path& w) {
                                     fs::create_directories(w / "a/b");
                                     WriteHostFile(w / "a/b/real.iso", Pattern(10));
                                     fs::create_symlink("b/real.iso", w / "a/second");
                                     fs::create_symlink("a/second", w / "first");
                                     return (w / "first").string();
                                   },
                                   "a/b/real.iso"},
                      TDestination{"DanglingLink",
                                   [](const fs::path& w) {
                                     fs::create_directories(w / "store");
                                     fs::create_symlink("store/future.iso", w / "link.iso");
                                     return (w / "link.iso").string();
                                   },
                                   "store/future.iso"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ReplacementModeTest, TheImageGetsTheEarlierFilesModeOrTheUsualOne) {
  TSourceTree t;
  t.AddFile("a", {1});
  const std::string old = t.Work / "old.iso";
  WriteHostFile(old, Pattern(10));
  ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
  ASSERT_TRUE(WriteImage(t.Manager, old).Result);
  EXPECT_EQ(ModeOf(old), 0640u);

  const mode_t mask = ::umask(022);
  const std::string fresh = t.Work / "fresh.iso";
  const bool made = WriteImage(t.Manager, fresh).Result;
  ::umask(mask);
  ASSERT_TRUE(made);
  EXPECT_EQ(ModeOf(fresh), 0644u);
}

TEST(ReplacementModeTest, AReadOnlyEarlierFileIsReplacedForRootAndStaysReadOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may write a file of mode 0444";
  TSourceTree t;
  t.AddFile("a", {1});
  const std::string old = t.Work / "old.iso";
  WriteHostFile(old, Pattern(10));
  ASSERT_EQ(::chmod(old.c_str(), 0444), 0);
  ASSERT_TRUE(WriteImage(t.Manager, old).Result);
  EXPECT_TRUE(IsImage(old));
  EXPECT_EQ(ModeOf(old), 0444u);
}

// As cp does: a file the user may not write is not replaced, although the
// folder would let the new image take its name.
TEST(ReplacementModeTest, AReadOnlyEarlierFileIsRefusedForAUserWhoMayNotWriteItNamingItsMode) {
  TSourceTree t;
  t.AddFile("a", {1});
  const fs::path folder = t.Work.Path / "mine";
  fs::create_directory(folder);
  const std::string old = (folder / "old.iso").string();
  WriteHostFile(old, Pattern(10));
  ASSERT_EQ(::chmod(old.c_str(), 0444), 0);
  const bool root = ::geteuid() == 0;
  // Root may write any file: the refusal is shown as another user.
  if (root) {
    ASSERT_EQ(::chown(t.Work.Path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(old.c_str(), 65534, 65534), 0);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    try {
      TReplacingFile file(old);
    } catch (const EHostFileError& e) {
      const bool right = e.Path() == old && e.code().value() == EACCES && e.Reason() == SReadOnlyTarget &&
                         e.Detail() == "0444 (r--r--r--)";
      ::_exit(right ? 0 : 3);
    } catch (...) {
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "cannot become uid 65534";
  EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 1 ? "replaced" : "refused for another reason");
  EXPECT_EQ(ReadWholeFile(old), Pattern(10));
  EXPECT_EQ(NamesIn(folder), std::set<std::string>{"old.iso"});
}

// A rebuild where the disk has room for one image only: the earlier one
// stays, and the message says the new one needs room beside it.
// The new image is synced before it replaces an earlier one, which may take
// a while on a slow disk: the run says so, and only then that it ended.
TEST(ReplacementSyncTest, ABuildOverAnEarlierImageSaysItWritesItToTheDiskJustBeforeItEnds) {
  TSourceTree t;
  t.AddFile("a", Pattern(3000, 1));
  const std::string writing = std::to_string(int(SWritingImageToDisk));
  const TWriteRun fresh = WriteImage(t.Manager, t.ImagePath(), true);
  ASSERT_TRUE(fresh.Result);
  EXPECT_EQ(std::count(fresh.Messages.begin(), fresh.Messages.end(), writing), 0);

  const TWriteRun over = WriteImage(t.Manager, t.ImagePath(), true);
  ASSERT_TRUE(over.Result);
  ASSERT_GE(over.Messages.size(), 2u);
  EXPECT_EQ(over.Messages[over.Messages.size() - 2], writing);
  EXPECT_EQ(over.Messages.back(), std::to_string(int(SEndOfImageCreation)));
  EXPECT_TRUE(IsImage(t.ImagePath()));
}

TEST(ReplacementRoomTest, ADiskWithoutRoomForBothSaysTheNewImageIsWrittenBesideTheOld) {
  TSourceTree t;
  t.AddFile("a", Pattern(1200000, 3));
  const std::string disk = t.Work / "disk";
  fs::create_directory(disk);
  if (const std::string why = MountSmallTmpfs(disk, 4 * 1024 * 1024); !why.empty()) GTEST_SKIP() << why;
  const std::string image = disk + "/game.iso";
  ASSERT_TRUE(WriteImage(t.Manager, image).Result);
  const auto before = ReadWholeFile(image);
  try {
    WriteImage(t.Manager, image);
    ADD_FAILURE() << "both fit";
  } catch (const EHostFileError& e) {
    EXPECT_EQ(e.Path(), image);
    EXPECT_EQ(e.code().value(), ENOSPC);
    EXPECT_EQ(e.Reason(), SNoRoomBeside);
  }
  EXPECT_EQ(ReadWholeFile(image), before);
  EXPECT_EQ(NamesIn(disk), std::set<std::string>{"game.iso"});
}

// --- Destinations that are refused ---

struct TRefusedDestination {
  const char* Name;
  std::string (*Make)(const fs::path& work);
  // The system's reason; nullptr: the program's own, "not a regular file".
  const char* Reason;
};

void PrintTo(const TRefusedDestination& c, std::ostream* os) { *os << c.Name; }

class RefusedDestinationTest : public ::testing::TestWithParam<TRefusedDestination> {};

TEST_P(RefusedDestinationTest, ThrowsNamingItAndCreatesNothing) {
  const auto& c = GetParam();
  TSourceTree t;
  t.AddFile("a", {1});
  const fs::path out = t.Work.Path / "out";
  fs::create_directories(out);
  const std::string given = c.Make(out);
  const auto before = NamesIn(out);
  try {
    WriteImage(t.Manager, given);
    ADD_FAILURE() << "no error";
  } catch (const EHostFileError& e) {
    EXPECT_EQ(e.Path(), given);
    if (c.Reason) {
      EXPECT_EQ(e.Describe(), given + ": " + c.Reason);
    } else {
      EXPECT_EQ(e.Reason(), SRefusedNotRegular);
    }
  }
  EXPECT_EQ(NamesIn(out), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDestinationTest,
    ::testing::Values(
        // Opening a pipe for writing waits for a reader for ever.
        TRefusedDestination{"Pipe",
                            [](const fs::path& w) {
                              const std::string p = w / "pipe";
                              EXPECT_EQ(::mkfifo(p.c_str(), 0644), 0);
                              return p;
                            },
                            nullptr},
        TRefusedDestination{"LinkToAPipe",
                            [](const fs::path& w) {
                              EXPECT_EQ(::mkfifo((w / "pipe").c_str(), 0644), 0);
                              fs::create_symlink("pipe", w / "link");
                              return (w / "link").string();
                            },
                            nullptr},
        TRefusedDestination{"Socket",
                            [](const fs::path& w) {
                              MakeSocket(w / "sock");
                              return (w / "sock").string();
                            },
                            nullptr},
        TRefusedDestination{"Device", [](const fs::path&) { return std::string("/dev/null"); }, nullptr},
        TRefusedDestination{"Folder",
                            [](const fs::path& w) {
                              fs::create_directories(w / "dir");
                              return (w / "dir").string();
                            },
                            "Is a directory"},
        TRefusedDestination{"LinkLoop",
                            [](const fs::path& w) {
                              fs::create_symlink("b", w / "a");
                              fs::create_symlink("a", w / "b");
                              return (w / "a").string();
                            },
                            "Too many levels of symbolic links"},
        TRefusedDestination{"FolderMissing", [](const fs::path& w) { return (w / "no/such.iso").string(); },
                            "No such file or directory"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ReplacementLockTest, AnImageAnotherRunHoldsIsNotReplaced) {
  TSourceTree t;
  t.AddFile("a", {1});
  WriteHostFile(t.ImagePath(), Pattern(10));
  TFileDescriptor held = OpenHostFile(t.ImagePath(), O_RDONLY);
  ASSERT_EQ(::flock(held.Get(), LOCK_EX), 0);
  const auto before = NamesIn(t.Work.Path);
  EXPECT_THROW(WriteImage(t.Manager, t.ImagePath()), EHostFileError);
  EXPECT_EQ(ReadWholeFile(t.ImagePath()), Pattern(10));
  EXPECT_EQ(NamesIn(t.Work.Path), before);
}

TEST(ReplacementLockTest, TheImageIsLockedWhileItIsWritten) {
  TSourceTree t;
  t.AddFile("a", {1});
  t.AddFile("b", {2});
  WriteHostFile(t.ImagePath(), Pattern(10));
  TAdminZARN writer(t.Manager);
  int tries = 0, refused = 0;
  writer.ProgresoZarn = [&](const std::string&) {
    ++tries;
    // A second run on the same name meanwhile must not get through.
    TFileManager other;
    try {
      TAdminZARN(other).CrearZARN(t.ImagePath());
    } catch (const EHostFileError&) {
      ++refused;
    }
  };
  ASSERT_TRUE(writer.CrearZARN(t.ImagePath()));
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(refused, 2);
  EXPECT_TRUE(IsImage(t.ImagePath()));
}

// --- Temporaries that killed runs left ---

constexpr char kMark[] = "user.zarn.temporary";

// A process that does `work`, then says so on a pipe and waits to be
// killed (or, unless `waits`, goes on and ends as `work` does). It never
// returns into the test.
class TChildProcess {
 public:
  explicit TChildProcess(const std::function<void(const std::function<void()>& ready)>& work, bool waits = true) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    Pid = ::fork();
    if (Pid == 0) {
      ::close(fds[0]);
      auto ready = [fd = fds[1], waits] {
        const char c = 'r';
        if (::write(fd, &c, 1) != 1) ::_exit(3);
        while (waits) ::pause();
      };
      try {
        work(ready);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(4);  // `work` ended without saying it was ready
    }
    ::close(fds[1]);
    Ready = TFileDescriptor(fds[0]);
  }
  ~TChildProcess() {
    if (Pid > 0) Kill();
  }
  // Waits until the child is ready (or has died): a bound, not a pause.
  bool WaitReady() const {
    pollfd p{Ready.Get(), POLLIN, 0};
    char c = 0;
    return ::poll(&p, 1, 60000) == 1 && ::read(Ready.Get(), &c, 1) == 1;
  }
  // SIGKILL, then the status it died with.
  int Kill() { return Send(SIGKILL); }
  // `signal`, then the status it ended with.
  int Send(int signal) {
    ::kill(Pid, signal);
    int status = 0;
    ::waitpid(Pid, &status, 0);
    Pid = -1;
    return status;
  }

 private:
  pid_t Pid = -1;
  TFileDescriptor Ready;
};

// The hidden names in `folder` that are not in `before`.
std::vector<std::string> NewHiddenNames(const fs::path& folder, const std::set<std::string>& before) {
  std::vector<std::string> out;
  for (const auto& n : NamesIn(folder))
    if (n[0] == '.' && !before.count(n)) out.push_back(n);
  return out;
}

bool TakesAttributes(const fs::path& folder) {
  const std::string probe = folder / "probe";
  WriteHostFile(probe, {});
  const bool takes = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  ::unlink(probe.c_str());
  return takes;
}

TEST(LeftTemporaryTest, OneFromARunKilledMidImageIsRemovedByTheNextRunAndNamed) {
  TSourceTree t;
  const std::string big = t.MakeHostFile("big.bin", {});
  ASSERT_EQ(::truncate(big.c_str(), off_t(64) << 20), 0);  // sparse
  ASSERT_TRUE(t.Manager.AddFile(big));
  WriteHostFile(t.ImagePath(), Pattern(5000, 9));
  const auto before = NamesIn(t.Work.Path);

  TChildProcess child([&](const std::function<void()>& ready) {
    TAdminZARN writer(t.Manager);
    // Once the temporary exists and holds the first pieces of the file.
    writer.AvanceZarn = [&](int64_t, int64_t) { ready(); };
    writer.CrearZARN(t.ImagePath());
  });
  ASSERT_TRUE(child.WaitReady());
  const auto left = NewHiddenNames(t.Work.Path, before);
  ASSERT_EQ(left.size(), 1u);
  const int status = child.Kill();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  const std::string leftover = t.Work / left[0];
  ASSERT_TRUE(fs::exists(leftover));
  EXPECT_GT(fs::file_size(leftover), 1u << 20);

  EXPECT_EQ(TReplacingFile::RemoveLeftovers(t.ImagePath()), std::vector<std::string>{leftover});
  EXPECT_EQ(NamesIn(t.Work.Path), before);
  EXPECT_EQ(ReadWholeFile(t.ImagePath()), Pattern(5000, 9));
}

TEST(LeftTemporaryTest, OneALiveRunStillWritesIsLeftAloneUntilThatRunIsKilled) {
  TTempDir work;
  const std::string image = work / "game.iso";
  TChildProcess child([&](const std::function<void()>& ready) {
    TReplacingFile file(image);
    ready();
  });
  ASSERT_TRUE(child.WaitReady());
  const auto left = NewHiddenNames(work.Path, {});
  ASSERT_EQ(left.size(), 1u);

  EXPECT_TRUE(TReplacingFile::RemoveLeftovers(image).empty());
  // Also while this process writes one of its own.
  {
    TReplacingFile own(image);
    EXPECT_TRUE(TReplacingFile::RemoveLeftovers(image).empty());
    EXPECT_EQ(NewHiddenNames(work.Path, {}).size(), 2u);
  }
  EXPECT_EQ(NewHiddenNames(work.Path, {}), left);

  child.Kill();
  EXPECT_EQ(TReplacingFile::RemoveLeftovers(image), std::vector<std::string>{work / left[0]});
  EXPECT_TRUE(NamesIn(work.Path).empty());
}

struct TLookalike {
  const char* Name;
  // Lays out the file in `work`, for the destination work/game.iso.
  void (*Make)(const fs::path& work);
  bool Removed;
};

void PrintTo(const TLookalike& c, std::ostream* os) { *os << c.Name; }

void MarkedFile(const fs::path& path, const std::string& mark = "game.iso") {
  WriteHostFile(path, Pattern(100));
  ASSERT_EQ(::setxattr(path.c_str(), kMark, mark.data(), mark.size(), 0), 0) << path;
}

class LookalikeTest : public ::testing::TestWithParam<TLookalike> {};

TEST_P(LookalikeTest, OnlyZarnsOwnMarkedTemporaryOfThatNameIsRemoved) {
  const auto& c = GetParam();
  TTempDir work;
  if (!TakesAttributes(work.Path)) GTEST_SKIP() << "the temporary folder's file system takes no user attributes";
  WriteHostFile(work / "game.iso", Pattern(10));
  c.Make(work.Path);
  const auto before = NamesIn(work.Path);
  const auto removed = TReplacingFile::RemoveLeftovers(work / "game.iso");
  const auto after = NamesIn(work.Path);
  if (c.Removed) {
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(after.size() + 1, before.size());
    EXPECT_FALSE(fs::exists(fs::symlink_status(removed[0])));
  } else {
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(after, before);
  }
  EXPECT_EQ(ReadWholeFile(work / "game.iso"), Pattern(10));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookalikeTest,
    ::testing::Values(
        TLookalike{"MarkedWithTheName", [](const fs::path& w) { MarkedFile(w / ".game.iso.k3j9x0qa.zarn-temporary"); },
                   true},
        TLookalike{"UnmarkedWithTheName",
                   [](const fs::path& w) { WriteHostFile(w / ".game.iso.k3j9x0qa.zarn-temporary", Pattern(100)); },
                   false},
        TLookalike{"MarkedForAnotherImage",
                   [](const fs::path& w) { MarkedFile(w / ".game.iso.k3j9x0qa.zarn-temporary", "game.iso2"); }, false},
        TLookalike{"AnotherImagesOwn",
                   [](const fs::path& w) { MarkedFile(w / ".other.iso.k3j9x0qa.zarn-temporary", "other.iso"); }, false},
        TLookalike{"MarkedWithoutTheEnding", [](const fs::path& w) { MarkedFile(w / ".game.iso.k3j9x0qa"); }, false},
        TLookalike{"MarkedWithMoreAfter",
                   [](const fs::path& w) { MarkedFile(w / ".game.iso.k3j9x0qa.zarn-temporary.bak"); }, false},
        TLookalike{"MarkedWithCapitals", [](const fs::path& w) { MarkedFile(w / ".game.iso.K3J9X0QA.zarn-temporary"); },
                   false},
        TLookalike{"MarkedWithAShortSuffix",
                   [](const fs::path& w) { MarkedFile(w / ".game.iso.k3j9x0q.zarn-temporary"); }, false},
        TLookalike{"MarkedNotHidden", [](const fs::path& w) { MarkedFile(w / "game.iso.k3j9x0qa.zarn-temporary"); },
                   false},
        TLookalike{"LinkToAMarkedFile",
                   [](const fs::path& w) {
                     MarkedFile(w / "kept");
                     fs::create_symlink("kept", w / ".game.iso.k3j9x0qa.zarn-temporary");
                   },
                   false},
        TLookalike{"MarkedFolder",
                   [](const fs::path& w) {
                     const fs::path d = w / ".game.iso.k3j9x0qa.zarn-temporary";
                     fs::create_directories(d);
                     ASSERT_EQ(::setxattr(d.c_str(), kMark, "game.iso", 8, 0), 0);
                   },
                   false},
        TLookalike{"MarkedAndLocked",
                   [](const fs::path& w) {
                     const fs::path p = w / ".game.iso.k3j9x0qa.zarn-temporary";
                     MarkedFile(p);
                     // Held by a descriptor that the test leaks on purpose, as
                     // a live writer would hold it.
                     const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
                     ASSERT_EQ(::flock(fd, LOCK_EX), 0);
                   },
                   false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(LeftTemporaryTest, TheImageMadeKeepsNoMarkAndTheEarlierFilesMode) {
  TSourceTree t;
  t.AddFile("a", {1});
  if (!TakesAttributes(t.Work.Path)) GTEST_SKIP() << "the temporary folder's file system takes no user attributes";
  for (const mode_t mode : {0644u, 0444u, 0400u}) {
    const std::string old = t.Work / ("old" + std::to_string(mode) + ".iso");
    WriteHostFile(old, Pattern(10));
    ASSERT_EQ(::chmod(old.c_str(), mode), 0);
    TAdminZARN writer(t.Manager);
    // Marked while it is written.
    writer.ProgresoZarn = [&](const std::string&) {
      const auto names = NewHiddenNames(t.Work.Path, {});
      ASSERT_EQ(names.size(), 1u);
      EXPECT_GT(::getxattr((t.Work / names[0]).c_str(), kMark, nullptr, 0), 0);
    };
    ASSERT_TRUE(writer.CrearZARN(old));
    EXPECT_EQ(ModeOf(old), mode);
    EXPECT_LT(::getxattr(old.c_str(), kMark, nullptr, 0), 0);
    EXPECT_EQ(errno, ENODATA);
  }
}

// --- The plain image a CSO, CCI or split output is converted from ---

enum class TPhase { Build, Convert };

std::string PhaseName(const ::testing::TestParamInfo<TPhase>& info) {
  return info.param == TPhase::Build ? "WhileTheImageIsBuilt" : "WhileItIsConverted";
}

// A folder of two sparse files of 32 MiB and an earlier game.cso beside
// it, with a user's own files of names like the temporaries'.
struct TConvertedRun {
  TTempDir Work;
  std::string Source = Work / "src";
  std::string Output = Work / "game.cso";
  std::set<std::string> Before;

  TConvertedRun() {
    fs::create_directories(Source);
    for (const char* name : {"a.bin", "b.bin"}) {
      const std::string path = fs::path(Source) / name;
      WriteHostFile(path, {});
      EXPECT_EQ(::truncate(path.c_str(), off_t(32) << 20), 0);
    }
    WriteHostFile(Output, Pattern(5000, 9));
    WriteHostFile(Work / ".game.cso.k3j9x0qa.zarn-temporary", Pattern(100));  // unmarked
    WriteHostFile(Work / ".game.1.cso.k3j9x0qa.zarn-temporary", Pattern(100));
    WriteHostFile(Work / ".zarn-Ab12Cd", Pattern(100));
    Before = NamesIn(Work.Path);
  }
  // Runs the job in this (child) process; `reached` is called once the
  // phase is under way: the plain image holds its first file, or the
  // output's temporary its first piece.
  TActionOutcome Run(TPhase phase, const std::function<void()>& reached, TStopToken* stop = nullptr) {
    struct TView : TActionView {
      std::function<void()> OnStep;
      void ProgressStart(int64_t) override {}
      void ProgressStep(const std::string&) override { OnStep(); }
      void Message(const std::string&) override {}
      void Notice(const std::string&) override {}
    } view;
    bool said = false;
    auto once = [&] {
      if (!said) reached();
      said = true;
    };
    view.OnStep = [&] {
      if (phase == TPhase::Build) once();
    };
    TImageMakerJob job(Source, Output, {});
    job.UseView(view);
    if (stop) job.UseStopToken(*stop);
    job.OnConvertProgress = [&](int64_t done, int64_t) {
      if (phase == TPhase::Convert && done > 0) once();
    };
    return job.Run();
  }
  // Another run for the output, stopped at once: what it said it removed.
  std::vector<std::string> SayLeftoversRemoved() {
    struct TView : TActionView {
      std::vector<std::string> Removed;
      void ProgressStart(int64_t) override {}
      void ProgressStep(const std::string&) override {}
      void Message(const std::string& text) override {
        if (text.starts_with("removed ")) Removed.push_back(text);
      }
      void Notice(const std::string&) override {}
    } view;
    TImageMakerJob job(Source, Output, [](TTextId id) { return id == SLeftoverRemoved ? "removed %1" : ""; });
    job.UseView(view);
    job.RequestStop();
    EXPECT_EQ(job.Run().Kind, TOutcomeKind::Stopped);
    return view.Removed;
  }
};

class KilledConversionTest : public ::testing::TestWithParam<TPhase> {};

// The plain image is a temporary of the output, so the next run for it
// removes what a killed run left (and names it), never while the run lives.
TEST_P(KilledConversionTest, ItsTemporariesAreLeftAloneWhileItLivesAndRemovedByTheNextRunOnceKilled) {
  TConvertedRun r;
  if (!TakesAttributes(r.Work.Path)) GTEST_SKIP() << "the temporary folder's file system takes no user attributes";
  TChildProcess child([&](const std::function<void()>& ready) { r.Run(GetParam(), ready); });
  ASSERT_TRUE(child.WaitReady());
  const auto left = NewHiddenNames(r.Work.Path, r.Before);
  // The plain image; while converting, the first part's temporary too.
  ASSERT_EQ(left.size(), GetParam() == TPhase::Build ? 1u : 2u);
  for (const auto& name : left) {
    EXPECT_TRUE(name.starts_with(".game.") && name.ends_with(".zarn-temporary")) << name;
    EXPECT_GT(::getxattr((r.Work / name).c_str(), kMark, nullptr, 0), 0) << name;
  }
  EXPECT_GT(fs::file_size(r.Work / *std::max_element(left.begin(), left.end(),
                                                     [&](auto& a, auto& b) {
                                                       return fs::file_size(r.Work / a) < fs::file_size(r.Work / b);
                                                     })),
            uintmax_t(1) << 20);

  // A concurrent run for the same output leaves the live run's alone.
  EXPECT_TRUE(r.SayLeftoversRemoved().empty());
  EXPECT_EQ(NewHiddenNames(r.Work.Path, r.Before), left);

  const int status = child.Kill();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  auto said = r.SayLeftoversRemoved();
  std::sort(said.begin(), said.end());
  std::vector<std::string> expected;
  for (const auto& name : left) expected.push_back("removed " + r.Work / name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(said, expected);
  // The user's files of similar names and the earlier output stay.
  EXPECT_EQ(NamesIn(r.Work.Path), r.Before);
  EXPECT_EQ(ReadWholeFile(r.Output), Pattern(5000, 9));
}

TStopToken* SignalledStop = nullptr;

class TerminatedConversionTest : public ::testing::TestWithParam<TPhase> {};

TEST_P(TerminatedConversionTest, StopsLeavingNothingAndTheEarlierOutputAsItWas) {
  TConvertedRun r;
  TChildProcess child(
      [&](const std::function<void()>& ready) {
        static TStopToken stop;
        SignalledStop = &stop;
        std::signal(SIGTERM, [](int) { SignalledStop->Request(); });
        const TActionOutcome outcome = r.Run(
            GetParam(),
            [&] {
              ready();
              // Until the signal is in, with a bound.
              for (int i = 0; i < 60000 && !stop.Requested(); ++i) ::usleep(1000);
            },
            &stop);
        ::_exit(outcome.Kind == TOutcomeKind::Stopped ? 1 : 5);
      },
      false);
  ASSERT_TRUE(child.WaitReady());
  ASSERT_FALSE(NewHiddenNames(r.Work.Path, r.Before).empty());
  const int status = child.Send(SIGTERM);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(NamesIn(r.Work.Path), r.Before);
  EXPECT_EQ(ReadWholeFile(r.Output), Pattern(5000, 9));
}

INSTANTIATE_TEST_SUITE_P(Phases, KilledConversionTest, ::testing::Values(TPhase::Build, TPhase::Convert), PhaseName);
INSTANTIATE_TEST_SUITE_P(Phases, TerminatedConversionTest, ::testing::Values(TPhase::Build, TPhase::Convert),
                         PhaseName);

}  // namespace
}  // namespace zarn

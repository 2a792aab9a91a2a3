// Reading host folders into the source tree: what is taken, what is left
// out and recorded, and that links cannot make the tree endless.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "BuilderSupport.h"

namespace zarn {
namespace {

using namespace test;

std::set<std::string> NameSet(const TListContents* list) {
  std::set<std::string> out;
  for (int i = 0; i < list->RealCount(); ++i) out.insert(list->GetEntry(i)->Name);
  return out;
}

std::set<std::string> SkippedPaths(const TFileManager& m) {
  std::set<std::string> out;
  for (const auto& s : m.Skipped) out.insert(s.Path);
  return out;
}

// Work/Photos: a.jpg, .hidden, .cache/x, Sub/b
struct TPhotos : TSourceTree {
  std::string Photos = Work / "Photos";
  TPhotos() {
    fs::create_directories(Photos + "/Sub");
    fs::create_directories(Photos + "/.cache");
    WriteHostFile(Photos + "/a.jpg", Pattern(10));
    WriteHostFile(Photos + "/.hidden", {1});
    WriteHostFile(Photos + "/.cache/x", {2});
    WriteHostFile(Photos + "/Sub/b", Pattern(3000));
  }
};

TEST(AddFolderTest, MakesAFolderEntryNamedAfterTheHostFolder) {
  TPhotos t;
  ASSERT_TRUE(t.Manager.AddFolder(t.Photos + "/"));
  EXPECT_EQ(NameSet(t.Manager.Root()), std::set<std::string>{"Photos"});
  const PEntry photos = t.Entry("Photos");
  ASSERT_NE(photos->Contents, nullptr);
  EXPECT_TRUE(TFileManager::IsDirectory(photos));
  // Names beginning with "." are left out, files and folders alike.
  EXPECT_EQ(NameSet(photos->Contents), (std::set<std::string>{"a.jpg", "Sub"}));
  EXPECT_EQ(TSourceTree::EntryIn(photos->Contents, "a.jpg")->Size, 10);
  const PEntry sub = TSourceTree::EntryIn(photos->Contents, "Sub");
  EXPECT_EQ(TSourceTree::EntryIn(sub->Contents, "b")->Size, 3000);
  EXPECT_EQ(sub->Contents->Header()->PreviousLevel, photos->Contents);
  EXPECT_EQ(t.Manager.Count(), 4);
  // They are named as left out.
  std::set<std::string> skipped;
  for (const auto& p : t.Manager.Skipped) skipped.insert(p.Path);
  EXPECT_EQ(skipped, (std::set<std::string>{t.Photos + "/.cache", t.Photos + "/.hidden"}));
}

// A folder that cannot be read is in the tree, empty, and the reason says so.
TEST(AddFolderTest, AnUnreadableFolderIsNamedAsInTheImageEmpty) {
  TPhotos t;
  const std::string locked = t.Photos + "/Sub";
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(t.Work.Path.c_str(), 65534, 65534), 0);
    for (const auto& e : fs::recursive_directory_iterator(t.Photos))
      ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(t.Photos.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    TFileManager manager;
    manager.AddFolderContents(t.Photos);
    const PEntry sub = manager.Root()->Named("Sub");
    const bool named = manager.Skipped.size() == 3 &&
                       std::any_of(manager.Skipped.begin(), manager.Skipped.end(), [&](const TSkippedPath& p) {
                         return p.Path == locked && p.Reason == std::string(std::strerror(EACCES)) +
                                                                    "; it is in the image as an empty folder";
                       });
    ::_exit(sub && sub->Contents && sub->Contents->RealCount() == 0 && named ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(locked.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "cannot become uid 65534";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(AddFolderTest, FoldersCarryTheHostFoldersTime) {
  TPhotos t;
  const int64_t when = 1700000000;  // 14 November 2023
  for (const std::string& folder : {t.Photos, t.Photos + "/Sub"}) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
  }
  ASSERT_TRUE(t.Manager.AddFolder(t.Photos));
  const PEntry photos = t.Entry("Photos");
  EXPECT_EQ(photos->DateTime, ToDateTime(when));
  EXPECT_EQ(TSourceTree::EntryIn(photos->Contents, "Sub")->DateTime, ToDateTime(when));
}

TEST(AddFolderTest, ContentsGoStraightIntoTheCurrentList) {
  TPhotos t;
  const PEntry target = t.NewFolder("Target");
  t.Enter("Target");
  ASSERT_TRUE(t.Manager.AddFolderContents(t.Photos));
  EXPECT_EQ(NameSet(t.Manager.Root()), std::set<std::string>{"Target"});
  EXPECT_EQ(NameSet(target->Contents), (std::set<std::string>{"a.jpg", "Sub"}));
  EXPECT_EQ(TSourceTree::EntryIn(target->Contents, "a.jpg")->PreviousLevel, target->Contents);
  EXPECT_FALSE(t.Manager.AddFolderContents(t.Work / "missing"));
  EXPECT_FALSE(t.Manager.AddFolderContents(t.Photos + "/a.jpg"));
  EXPECT_EQ(t.Manager.Count(), 4);
}

TEST(AddFolderTest, NamesAlreadyTakenKeepTheFirst) {
  TPhotos t;
  t.AddFile("A.JPG", {7});
  ASSERT_TRUE(t.Manager.AddFolderContents(t.Photos));
  EXPECT_EQ(NameSet(t.Manager.Root()), (std::set<std::string>{"A.JPG", "Sub"}));
  EXPECT_EQ(t.Entry("A.JPG")->Size, 1);
}

TEST(SymbolicLinkTest, FollowedUnlessTheyLeadBackUpThePathBeingRead) {
  TSourceTree t;
  const std::string src = t.Work / "src";
  const std::string ext = t.Work / "ext";
  fs::create_directories(src + "/a/b");
  fs::create_directories(ext);
  WriteHostFile(src + "/real.txt", Pattern(5000, 3));
  WriteHostFile(src + "/a/file", {1});
  WriteHostFile(ext + "/e.txt", Pattern(20, 4));
  fs::create_symlink("real.txt", src + "/linkfile");
  fs::create_symlink(ext, src + "/outside");
  fs::create_symlink(src, ext + "/back");  // a loop through a folder outside
  fs::create_symlink("..", src + "/a/up");
  fs::create_symlink(".", src + "/a/self");
  fs::create_symlink("../..", src + "/a/b/top");
  fs::create_symlink(t.Work / "nowhere", src + "/dangling");

  ASSERT_TRUE(t.Manager.AddFolderContents(src));
  EXPECT_EQ(NameSet(t.Manager.Root()), (std::set<std::string>{"real.txt", "linkfile", "outside", "a"}));
  EXPECT_EQ(t.Entry("linkfile")->Size, 5000);
  const PEntry outside = t.Entry("outside");
  ASSERT_NE(outside->Contents, nullptr);
  EXPECT_EQ(NameSet(outside->Contents), std::set<std::string>{"e.txt"});
  const PEntry a = t.Entry("a");
  EXPECT_EQ(NameSet(a->Contents), (std::set<std::string>{"file", "b"}));
  EXPECT_EQ(TSourceTree::EntryIn(a->Contents, "b")->Contents->RealCount(), 0);
  EXPECT_EQ(SkippedPaths(t.Manager), (std::set<std::string>{src + "/outside/back", src + "/a/up", src + "/a/self",
                                                            src + "/a/b/top", src + "/dangling"}));

  const auto run = WriteImage(t.Manager, t.ImagePath());
  ASSERT_TRUE(run.Result);
  const TWrittenImage image(t.ImagePath());
  EXPECT_EQ(image.Data(image.Find("linkfile")), Pattern(5000, 3));
  EXPECT_EQ(image.Data(image.Find("outside/e.txt")), Pattern(20, 4));
}

TEST(SymbolicLinkTest, AddFolderOfALinkToItsOwnParent) {
  TSourceTree t;
  const std::string src = t.Work / "src";
  fs::create_directories(src);
  WriteHostFile(src + "/f", {1});
  fs::create_symlink(src, src + "/again");
  ASSERT_TRUE(t.Manager.AddFolder(src));
  EXPECT_EQ(NameSet(t.Entry("src")->Contents), std::set<std::string>{"f"});
  EXPECT_EQ(SkippedPaths(t.Manager), std::set<std::string>{src + "/again"});
}

TEST(SpecialFileTest, PipesAndSocketsAreLeftOutAndRecorded) {
  TSourceTree t;
  const std::string src = t.Work / "src";
  fs::create_directories(src + "/deeper");
  WriteHostFile(src + "/file", {1, 2, 3});
  ASSERT_EQ(::mkfifo((src + "/pipe").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((src + "/deeper/pipe2").c_str(), 0644), 0);
  MakeSocket(src + "/sock");
  ASSERT_TRUE(t.Manager.AddFolderContents(src));
  EXPECT_EQ(NameSet(t.Manager.Root()), (std::set<std::string>{"file", "deeper"}));
  EXPECT_EQ(t.Entry("deeper")->Contents->RealCount(), 0);
  EXPECT_EQ(SkippedPaths(t.Manager), (std::set<std::string>{src + "/pipe", src + "/deeper/pipe2", src + "/sock"}));
  for (const auto& s : t.Manager.Skipped) EXPECT_FALSE(s.Reason.empty()) << s.Path;
  // Opening the pipe would wait for a writer for ever.
  EXPECT_FALSE(t.Manager.AddFile(src + "/pipe"));
  ASSERT_TRUE(WriteImage(t.Manager, t.ImagePath()).Result);
  EXPECT_EQ(TWrittenImage(t.ImagePath()).Data(TWrittenImage(t.ImagePath()).Find("file")),
            (std::vector<uint8_t>{1, 2, 3}));
}

// --- Names that differ only in letter case ---

struct TClashCase {
  const char* Name;
  std::vector<std::string> Files;    // below src/, "dir/" for a folder
  std::vector<std::string> Clashes;  // "first|second", relative to src/
};

void PrintTo(const TClashCase& c, std::ostream* os) { *os << c.Name; }

class NameClashTest : public ::testing::TestWithParam<TClashCase> {};

TEST_P(NameClashTest, FolderReadingRecordsBothPaths) {
  const auto& c = GetParam();
  TSourceTree t;
  const std::string src = t.Work / "src";
  fs::create_directories(src);
  for (const auto& f : c.Files) {
    if (f.back() == '/')
      fs::create_directories(src + "/" + f);
    else
      WriteHostFile(src + "/" + f, {1});
  }
  ASSERT_TRUE(t.Manager.AddFolderContents(src));
  std::vector<std::string> clashes;
  for (const auto& clash : t.Manager.NameClashes) {
    ASSERT_EQ(clash.First.rfind(src + "/", 0), 0u) << clash.First;
    ASSERT_EQ(clash.Second.rfind(src + "/", 0), 0u) << clash.Second;
    clashes.push_back(clash.First.substr(src.size() + 1) + "|" + clash.Second.substr(src.size() + 1));
  }
  EXPECT_EQ(clashes, c.Clashes);
}

INSTANTIATE_TEST_SUITE_P(Cases, NameClashTest,
                         ::testing::Values(TClashCase{"Files", {"a", "A"}, {"A|a"}},
                                           TClashCase{"Folders", {"dir/", "DIR/", "dir/x", "DIR/y"}, {"DIR|dir"}},
                                           TClashCase{"FileAndFolder", {"Name", "NAME/"}, {"NAME|Name"}},
                                           TClashCase{"Deep",
                                                      {"d/", "d/e/", "d/e/ReadMe.TXT", "d/e/readme.txt"},
                                                      {"d/e/ReadMe.TXT|d/e/readme.txt"}},
                                           // Only ASCII letters fold, as in the image's name order.
                                           TClashCase{"AccentedLetters", {"\xC3\xA9", "\xC3\x89"}, {}},
                                           TClashCase{"DifferentNames", {"a", "b", "a.txt", "A.TXT.bak"}, {}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- The image being made, inside the folder read ---

TEST(ExcludedFileTest, AnEarlierImageIsLeftOutQuietly) {
  TSourceTree t;
  const std::string src = t.Work / "src";
  fs::create_directories(src);
  WriteHostFile(src + "/keep", {1});
  TFileManager first;
  ASSERT_TRUE(first.AddFolderContents(src));
  ASSERT_TRUE(WriteImage(first, src + "/old.iso").Result);
  fs::create_symlink("old.iso", src + "/again.iso");

  t.Manager.ExcludeHostFile(src + "/old.iso");
  ASSERT_TRUE(t.Manager.AddFolderContents(src));
  EXPECT_EQ(NameSet(t.Manager.Root()), std::set<std::string>{"keep"});
  EXPECT_TRUE(t.Manager.Skipped.empty());
  EXPECT_TRUE(t.Manager.ExcludedFileFound.empty());
}

TEST(ExcludedFileTest, AnyOtherFileIsFoundWhereverItIsMet) {
  TSourceTree t;
  const std::string src = t.Work / "src";
  fs::create_directories(src + "/sub");
  WriteHostFile(src + "/sub/data.iso", Pattern(70000));  // no XDFS descriptor
  fs::create_symlink("sub/data.iso", src + "/link.iso");
  t.Manager.ExcludeHostFile(src + "/link.iso");
  ASSERT_TRUE(t.Manager.AddFolderContents(src));
  std::set<std::string> found(t.Manager.ExcludedFileFound.begin(), t.Manager.ExcludedFileFound.end());
  EXPECT_EQ(found, (std::set<std::string>{src + "/link.iso", src + "/sub/data.iso"}));
}

}  // namespace
}  // namespace zarn

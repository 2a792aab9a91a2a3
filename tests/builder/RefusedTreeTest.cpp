// Trees an image cannot hold are refused before anything is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BuilderSupport.h"

namespace zarn {
namespace {

using namespace test;

constexpr int64_t k4GiB = int64_t(1) << 32;

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  while (n-- > 0) out += s;
  return out;
}

// `count` distinct names of 255 bytes: entries of 272 bytes, seven to a
// sector, so 889 make 127 sectors (260,096 bytes) and 890 make 128.
void AddLongFolders(TSourceTree& t, int count) {
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    t.Manager.AddNewFolder(std::string(4 - n.size(), '0') + n + std::string(251, 'n'));
  }
}

// A sparse host file of `size` bytes.
PEntry AddSparseFile(TSourceTree& t, const std::string& name, int64_t size) {
  const std::string path = t.MakeHostFile(name, {});
  EXPECT_EQ(::truncate(path.c_str(), off_t(size)), 0);
  EXPECT_TRUE(t.Manager.AddFile(path));
  return t.Entry(name);
}

struct TRefusal {
  const char* Name;
  void (*Build)(TSourceTree&);
  std::string Path;
  TTextId Reason;
};

void PrintTo(const TRefusal& c, std::ostream* os) { *os << c.Name; }

class RefusedTreeTest : public ::testing::TestWithParam<TRefusal> {};

TEST_P(RefusedTreeTest, NamesTheEntryAndWritesNothing) {
  TSourceTree t;
  t.AddFile("fine.txt", {1});
  GetParam().Build(t);
  t.Manager.Restart();

  const auto problem = CheckSourceTree(t.Manager);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->Path, GetParam().Path);
  EXPECT_EQ(problem->Reason, GetParam().Reason);

  const auto run = WriteImage(t.Manager, t.ImagePath(), true);
  EXPECT_FALSE(run.Result);
  EXPECT_FALSE(fs::exists(t.ImagePath()));
  EXPECT_EQ(run.Messages, std::vector<std::string>{"refused " + EscapedName(GetParam().Path) + ": " +
                                                   std::to_string(int(GetParam().Reason))});
  EXPECT_TRUE(run.Progress.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTreeTest,
    ::testing::Values(
        TRefusal{"SparseHostFileOf4GiB", [](TSourceTree& t) { AddSparseFile(t, "big.bin", k4GiB); }, "/big.bin",
                 SFileTooLarge},
        TRefusal{"RecordedSizeOf4GiBDeepDown",
                 [](TSourceTree& t) {
                   t.NewFolder("A");
                   t.Enter("A");
                   t.NewFolder("B");
                   t.Enter("B");
                   t.AddFile("f", {1})->Size = k4GiB;
                 },
                 "/A/B/f", SFileTooLarge},
        TRefusal{"RootTableOf128Sectors", [](TSourceTree& t) { AddLongFolders(t, 890); }, "/", SFolderTooLarge},
        TRefusal{"SubFolderTableOf128Sectors",
                 [](TSourceTree& t) {
                   t.NewFolder("Big");
                   t.Enter("Big");
                   AddLongFolders(t, 890);
                 },
                 "/Big", SFolderTooLarge},
        TRefusal{"EmptyName",
                 [](TSourceTree& t) {
                   t.NewFolder("F");
                   t.Enter("F");
                   t.Manager.AddNewFolder("");
                 },
                 "/F/", SNameEmpty},
        TRefusal{"Dot", [](TSourceTree& t) { t.Manager.AddNewFolder("."); }, "/.", SNameReserved},
        TRefusal{"DotDot", [](TSourceTree& t) { t.AddFile("dots")->Name = ".."; }, "/..", SNameReserved},
        TRefusal{"Backslash", [](TSourceTree& t) { t.Manager.AddNewFolder("a\\b"); }, "/a\\b", SNameForbiddenChar},
        TRefusal{"Slash", [](TSourceTree& t) { t.AddFile("ab")->Name = "a/b"; }, "/a/b", SNameForbiddenChar},
        TRefusal{"Colon", [](TSourceTree& t) { t.AddFile("c:d"); }, "/c:d", SNameForbiddenChar},
        TRefusal{"Name256Bytes", [](TSourceTree& t) { t.Manager.AddNewFolder(std::string(256, 'n')); },
                 "/" + std::string(256, 'n'), SNameTooLong},
        TRefusal{"Name256Windows1252Bytes",
                 [](TSourceTree& t) {
                   t.NewFolder("F");
                   t.Enter("F");
                   t.Manager.AddNewFolder(Repeat("é", 256));
                 },
                 "/F/" + Repeat("é", 256), SNameTooLong},
        TRefusal{"CjkName", [](TSourceTree& t) { t.AddFile("日本語.txt"); }, "/日本語.txt", SNameNotWindows1252},
        TRefusal{"EmojiName", [](TSourceTree& t) { t.Manager.AddNewFolder("ok 😀"); }, "/ok 😀", SNameNotWindows1252},
        // A Latin-1 host name is no UTF-8; its bytes cannot be taken as they are.
        TRefusal{"HostNameNotUtf8", [](TSourceTree& t) { t.AddFile("caf\xE9"); }, "/caf\xE9", SNameNotWindows1252}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TAccepted {
  const char* Name;
  void (*Build)(TSourceTree&);
};

void PrintTo(const TAccepted& c, std::ostream* os) { *os << c.Name; }

class AcceptedTreeTest : public ::testing::TestWithParam<TAccepted> {};

TEST_P(AcceptedTreeTest, PassesTheCheck) {
  TSourceTree t;
  GetParam().Build(t);
  const auto problem = CheckSourceTree(t.Manager);
  EXPECT_FALSE(problem.has_value()) << problem->Path << " " << int(problem->Reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedTreeTest,
    ::testing::Values(
        TAccepted{"SparseFileOf4GiBLessOne", [](TSourceTree& t) { AddSparseFile(t, "big.bin", k4GiB - 1); }},
        TAccepted{"Name255Bytes", [](TSourceTree& t) { t.Manager.AddNewFolder(std::string(255, 'n')); }},
        // 510 bytes of UTF-8, 255 in the image.
        TAccepted{"Name255Windows1252Bytes", [](TSourceTree& t) { t.Manager.AddNewFolder(Repeat("é", 255)); }},
        TAccepted{"RootTableOf127Sectors",
                  [](TSourceTree& t) {
                    AddLongFolders(t, 889);
                    ASSERT_EQ(TAdminZARN::DirectorySize(t.Manager.Root()), 260096);
                  }},
        TAccepted{"Windows1252Punctuation", [](TSourceTree& t) { t.AddFile("€ “quoted” – Ÿ ‰"); }},
        TAccepted{"NamesWithDotsInside", [](TSourceTree& t) { t.Manager.AddNewFolder("..."); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RefusedTreeOrderTest, FirstProblemInWalkOrderIsReported) {
  TSourceTree a;
  a.NewFolder("A");
  a.Enter("A");
  a.AddFile("x:1");
  a.Back();
  a.AddFile("y:2");
  EXPECT_EQ(CheckSourceTree(a.Manager)->Path, "/A/x:1");

  TSourceTree b;
  b.AddFile("y:2");
  b.NewFolder("A");
  b.Enter("A");
  b.AddFile("x:1");
  EXPECT_EQ(CheckSourceTree(b.Manager)->Path, "/y:2");
}

TEST(RefusedTreeOrderTest, AnExistingImageFileIsLeftAlone) {
  TSourceTree t;
  t.Manager.AddNewFolder("a:b");
  WriteHostFile(t.ImagePath(), Pattern(5000));
  EXPECT_FALSE(WriteImage(t.Manager, t.ImagePath()).Result);
  EXPECT_EQ(ReadWholeFile(t.ImagePath()), Pattern(5000));
}

TEST(RefusedTreeOrderTest, MessageShowsAPathHoldingAPlaceholderVerbatim) {
  TSourceTree t;
  t.NewFolder("50%2");
  t.Enter("50%2");
  t.Manager.AddNewFolder("bad:name");
  const auto run = WriteImage(t.Manager, t.ImagePath(), true);
  EXPECT_FALSE(run.Result);
  // Fails today: "%2" inside the inserted path is taken for the reason's
  // placeholder ("refused /5065312/bad:name: %2").
  EXPECT_EQ(run.Messages, std::vector<std::string>{"refused /50%2/bad:name: 65312"});
}

}  // namespace
}  // namespace zarn

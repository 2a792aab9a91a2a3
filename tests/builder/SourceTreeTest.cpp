// The source tree: lists with headers, identifiers, the cursor, adding,
// deleting and moving entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "BuilderSupport.h"
#include "builder/CreacionISO.h"

namespace zarn {
namespace {

using namespace test;

std::vector<std::string> ListNames(const TListContents* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->RealCount(); ++i) out.push_back(list->GetEntry(i)->Name);
  return out;
}

// --- Lists and identifiers ---

TEST(SourceListTest, NewTreeHoldsOnlyTheRootHeader) {
  TFileManager m;
  EXPECT_EQ(m.CurrentList, m.Root());
  EXPECT_EQ(m.Root()->Count(), 1);
  EXPECT_EQ(m.Root()->RealCount(), 0);
  EXPECT_EQ(m.Root()->Header()->PreviousLevel, nullptr);
  EXPECT_EQ(m.Count(), 0);
  EXPECT_FALSE(m.Back());
}

TEST(SourceListTest, EveryListStartsWithAHeaderLinkingItUp) {
  TSourceTree t;
  const PEntry a = t.NewFolder("A");
  t.Enter("A");
  const PEntry b = t.NewFolder("B");
  EXPECT_EQ(t.Manager.Root()->Count(), 2);
  EXPECT_EQ(t.Manager.Root()->GetEntry(0), a);
  ASSERT_NE(a->Contents, nullptr);
  EXPECT_EQ(a->Contents->Count(), 2);
  EXPECT_EQ(a->Contents->GetEntry(0), b);
  EXPECT_EQ(a->Contents->Header()->PreviousLevel, t.Manager.Root());
  EXPECT_EQ(b->Contents->Header()->PreviousLevel, a->Contents);
  EXPECT_EQ(b->PreviousLevel, a->Contents);
  EXPECT_EQ(b->Contents->RealCount(), 0);
}

TEST(SourceListTest, IdentifiersStartAtOneAndNeverRepeat) {
  TSourceTree t;
  const PEntry first = t.AddFile("first.txt", {1});
  t.NewFolder("F");
  t.Enter("F");
  t.AddFile("inner.txt");
  t.Back();
  t.AddFile("last.txt");
  EXPECT_EQ(first->Id, 1);
  // Real entries and the headers of sub-lists, all distinct.
  std::set<int32_t> ids;
  size_t seen = 0;
  auto collect = [&](auto&& self, const TListContents* list) -> void {
    if (list != t.Manager.Root()) ids.insert(list->Header()->Id), ++seen;
    for (int i = 0; i < list->RealCount(); ++i) {
      ids.insert(list->GetEntry(i)->Id);
      ++seen;
      if (list->GetEntry(i)->Contents) self(self, list->GetEntry(i)->Contents);
    }
  };
  collect(collect, t.Manager.Root());
  EXPECT_EQ(ids.size(), seen);
}

TEST(SourceListTest, CountsLeaveHeadersOut) {
  TSourceTree t;
  t.AddFile("a");
  t.NewFolder("Empty");
  t.NewFolder("F");
  t.Enter("F");
  t.AddFile("b");
  t.NewFolder("G");
  t.Enter("G");
  t.AddFile("c");
  EXPECT_EQ(t.Manager.Count(), 6);
  EXPECT_EQ(t.Manager.CountFiles(), 3);
}

TEST(SourceListTest, FindGivesTheListHoldingAnId) {
  TSourceTree t;
  const PEntry top = t.AddFile("top");
  const PEntry f = t.NewFolder("F");
  t.Enter("F");
  t.NewFolder("G");
  t.Enter("G");
  const PEntry deep = t.AddFile("deep");
  EXPECT_EQ(t.Manager.Find(top->Id), t.Manager.Root());
  EXPECT_EQ(t.Manager.Find(f->Id), t.Manager.Root());
  EXPECT_EQ(t.Manager.Find(deep->Id), t.Manager.CurrentList);
  EXPECT_EQ(t.Manager.Find(deep->Id + 1000), nullptr);
}

// --- The cursor ---

TEST(CursorTest, EnterByIdTakesOnlyAFolderOfTheCurrentList) {
  TSourceTree t;
  const PEntry file = t.AddFile("file");
  const PEntry f = t.NewFolder("F");
  t.Enter("F");
  const PEntry g = t.NewFolder("G");
  t.Manager.Restart();
  EXPECT_FALSE(t.Manager.Enter(file->Id));
  EXPECT_FALSE(t.Manager.Enter(g->Id));  // one level down, not here
  EXPECT_FALSE(t.Manager.Enter(g->Id + 1000));
  EXPECT_EQ(t.Manager.CurrentList, t.Manager.Root());
  EXPECT_TRUE(t.Manager.Enter(f->Id));
  EXPECT_EQ(t.Manager.CurrentList, f->Contents);
}

TEST(CursorTest, BackClimbsOneLevelAtATimeUpToTheRoot) {
  TSourceTree t;
  const PEntry a = t.NewFolder("A");
  t.Enter("A");
  const PEntry b = t.NewFolder("B");
  t.Enter("B");
  EXPECT_EQ(t.Manager.CurrentList, b->Contents);
  EXPECT_TRUE(t.Manager.Back());
  EXPECT_EQ(t.Manager.CurrentList, a->Contents);
  EXPECT_TRUE(t.Manager.Back());
  EXPECT_EQ(t.Manager.CurrentList, t.Manager.Root());
  EXPECT_FALSE(t.Manager.Back());
  EXPECT_EQ(t.Manager.CurrentList, t.Manager.Root());
}

TEST(CursorTest, EnterByListAndRestart) {
  TSourceTree t;
  const PEntry a = t.NewFolder("A");
  t.Enter("A");
  const PEntry b = t.NewFolder("B");
  t.Manager.Restart();
  ASSERT_TRUE(t.Manager.Enter(b->Contents));
  EXPECT_EQ(t.Manager.CurrentList, b->Contents);
  EXPECT_TRUE(t.Manager.Back());
  EXPECT_EQ(t.Manager.CurrentList, a->Contents);
  t.Manager.Enter(b->Contents);
  t.Manager.Restart();
  EXPECT_EQ(t.Manager.CurrentList, t.Manager.Root());
  EXPECT_FALSE(t.Manager.Back());
  ASSERT_TRUE(t.Manager.Enter(t.Manager.Root()));
  EXPECT_FALSE(t.Manager.Back());
}

// --- Adding and deleting ---

TEST(AddFileTest, TakesNameSizeAndPathOfAHostFile) {
  TSourceTree t;
  const std::string path = t.MakeHostFile("data.bin", Pattern(5000));
  ASSERT_TRUE(t.Manager.AddFile(path));
  const PEntry e = t.Entry("data.bin");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Size, 5000);
  EXPECT_EQ(e->FullPath, path);
  EXPECT_FALSE(TFileManager::IsDirectory(e));
  EXPECT_EQ(e->Contents, nullptr);
  EXPECT_EQ(e->PreviousLevel, t.Manager.Root());
}

TEST(AddFileTest, RefusesAFolderAndAMissingPath) {
  TSourceTree t;
  EXPECT_FALSE(t.Manager.AddFile(t.Work.Path.string()));
  EXPECT_FALSE(t.Manager.AddFile(t.Work / "missing"));
  EXPECT_EQ(t.Manager.Count(), 0);
}

TEST(AddFileTest, GoesIntoTheCurrentList) {
  TSourceTree t;
  const PEntry f = t.NewFolder("F");
  t.Enter("F");
  t.AddFile("inside");
  EXPECT_EQ(ListNames(t.Manager.Root()), std::vector<std::string>{"F"});
  EXPECT_EQ(ListNames(f->Contents), std::vector<std::string>{"inside"});
}

TEST(DuplicateNameTest, NamesDifferingInAsciiCaseOnlyKeepTheFirst) {
  TSourceTree t;
  const std::string first = t.MakeHostFile("Read.Me", {1});
  const std::string second = t.MakeHostFile("READ.ME", {2, 2});
  t.Manager.AddFile(first);
  t.Manager.AddFile(second);
  t.Manager.AddNewFolder("read.me");
  t.Manager.AddNewFolder("Data");
  t.Manager.AddNewFolder("dATA");
  EXPECT_EQ(ListNames(t.Manager.Root()), (std::vector<std::string>{"Read.Me", "Data"}));
  EXPECT_EQ(t.Entry("Read.Me")->FullPath, first);
  EXPECT_EQ(t.Entry("Read.Me")->Size, 1);
}

TEST(DuplicateNameTest, NamesDifferingInNonAsciiCaseAreBothKept) {
  TSourceTree t;
  t.AddFile("é.txt");
  t.AddFile("É.txt");
  t.NewFolder("ŽOO");
  t.NewFolder("žOO");
  EXPECT_EQ(ListNames(t.Manager.Root()), (std::vector<std::string>{"é.txt", "É.txt", "ŽOO", "žOO"}));
}

TEST(DuplicateNameTest, EqualNamesInDifferentFoldersAreKept) {
  TSourceTree t;
  t.AddFile("same");
  t.NewFolder("F");
  t.Enter("F");
  t.AddFile("SAME");
  EXPECT_EQ(t.Manager.Count(), 3);
}

TEST(DeleteFileTest, RemovesByNameAndFreesTheName) {
  TSourceTree t;
  t.AddFile("a");
  t.AddFile("b");
  t.NewFolder("F");
  t.Manager.DeleteFile("b");
  t.Manager.DeleteFile("F");
  t.Manager.DeleteFile("missing");
  EXPECT_EQ(ListNames(t.Manager.Root()), std::vector<std::string>{"a"});
  // The name can be taken again once its entry is gone.
  t.AddFile("b", {9});
  t.NewFolder("F");
  EXPECT_EQ(ListNames(t.Manager.Root()), (std::vector<std::string>{"a", "b", "F"}));
  EXPECT_EQ(t.Manager.Count(), 3);
}

// --- Renaming ---

struct TRenameCase {
  const char* To;
  bool Accepted;
};

class RenameTest : public ::testing::TestWithParam<TRenameCase> {};

// Root: "Docs" (folder) and "notes.txt"; "Docs" is renamed.
TEST_P(RenameTest, KeepsTheNamesOfOneListDistinct) {
  TSourceTree t;
  const PEntry docs = t.NewFolder("Docs");
  t.AddFile("notes.txt");
  EXPECT_EQ(t.Manager.Rename(docs, GetParam().To), GetParam().Accepted);
  EXPECT_EQ(docs->Name, GetParam().Accepted ? GetParam().To : "Docs");
  // The name index follows: the new name is taken, the old one free unless
  // it matches the new one.
  const TListContents* root = t.Manager.Root();
  EXPECT_TRUE(root->Exists(GetParam().To));
  EXPECT_EQ(root->Exists("DOCS"), !GetParam().Accepted || std::string(GetParam().To) == "docs");
}

INSTANTIATE_TEST_SUITE_P(Cases, RenameTest,
                         ::testing::Values(TRenameCase{"Papers", true},
                                           // Its own name in another ASCII case.
                                           TRenameCase{"docs", true}, TRenameCase{"NOTES.TXT", false},
                                           TRenameCase{"notes.txt", false}));

TEST(RenameTest, OnlyTheEntrysOwnListCounts) {
  TSourceTree t;
  t.AddFile("a.txt");
  t.NewFolder("F");
  t.Enter("F");
  const PEntry inner = t.AddFile("b.txt");
  EXPECT_TRUE(t.Manager.Rename(inner, "a.txt"));
  EXPECT_FALSE(t.Manager.Rename(t.Manager.Root()->GetEntry(0), "F"));
}

TEST(FindHostFileTest, FindsTheFileBehindAnyPathToIt) {
  TSourceTree t;
  t.AddFile("top.bin", {1});
  t.NewFolder("F");
  t.Enter("F");
  const PEntry deep = t.AddFile("deep.bin", {2});
  const std::string link = t.Work / "link.bin";
  fs::create_symlink(deep->FullPath, link);
  EXPECT_EQ(t.Manager.FindHostFile(deep->FullPath), deep);
  EXPECT_EQ(t.Manager.FindHostFile(link), deep);
  // A new name, a folder and a file outside the tree are none of its files.
  EXPECT_EQ(t.Manager.FindHostFile(t.Work / "new.zarn"), nullptr);
  EXPECT_EQ(t.Manager.FindHostFile(t.Work.Path.string()), nullptr);
  WriteHostFile(t.Work / "other.bin", {3});
  EXPECT_EQ(t.Manager.FindHostFile(t.Work / "other.bin"), nullptr);
}

// --- Moving ---

// Root: A { B { C { D { E } } } }, Other { }, file "f"; all ids known.
struct TMoveTree : TSourceTree {
  PEntry A, B, C, D, E, Other, F;
  TMoveTree() {
    A = NewFolder("A");
    Enter("A");
    B = NewFolder("B");
    Enter("B");
    C = NewFolder("C");
    Enter("C");
    D = NewFolder("D");
    Enter("D");
    E = NewFolder("E");
    Manager.Restart();
    Other = NewFolder("Other");
    F = AddFile("f");
  }
  std::vector<std::string> Layout() const {
    std::vector<std::string> out;
    auto walk = [&](auto&& self, const TListContents* list, const std::string& path) -> void {
      for (int i = 0; i < list->RealCount(); ++i) {
        const PEntry e = list->GetEntry(i);
        out.push_back(path + e->Name);
        if (e->Contents) self(self, e->Contents, path + e->Name + "/");
      }
    };
    walk(walk, Manager.Root(), "/");
    return out;
  }
};

TEST(MoveTest, FileGoesIntoAFolder) {
  TMoveTree t;
  ASSERT_TRUE(t.Manager.Move(t.F, t.C));
  EXPECT_EQ(TSourceTree::EntryIn(t.Manager.Root(), "f"), nullptr);
  EXPECT_EQ(TSourceTree::EntryIn(t.C->Contents, "f"), t.F);
  EXPECT_EQ(t.F->PreviousLevel, t.C->Contents);
  EXPECT_EQ(t.Manager.Find(t.F->Id), t.C->Contents);
  EXPECT_EQ(t.Manager.Count(), 7);
}

TEST(MoveTest, FolderGoesWithItsContentsAndTheCursorFollows) {
  TMoveTree t;
  ASSERT_TRUE(t.Manager.Move(t.C, t.Other));
  EXPECT_EQ(t.Layout(),
            (std::vector<std::string>{"/A", "/A/B", "/Other", "/Other/C", "/Other/C/D", "/Other/C/D/E", "/f"}));
  // Entering the moved folder and going back arrives at its new parent.
  t.Manager.Restart();
  t.Enter("Other");
  t.Enter("C");
  t.Back();
  EXPECT_EQ(t.Manager.CurrentList, t.Other->Contents);
  t.Back();
  EXPECT_EQ(t.Manager.CurrentList, t.Manager.Root());
  // The same when the cursor was inside the folder while it moved.
  t.Enter("Other");
  t.Enter("C");
  t.Enter("D");
  ASSERT_TRUE(t.Manager.Move(t.D, t.A));
  t.Back();
  EXPECT_EQ(t.Manager.CurrentList, t.A->Contents);
}

TEST(MoveTest, OntoTheRootHeaderMovesIntoTheRoot) {
  TMoveTree t;
  ASSERT_TRUE(t.Manager.Move(t.D, t.Manager.Root()->Header()));
  EXPECT_EQ(t.D->PreviousLevel, t.Manager.Root());
  EXPECT_EQ(t.Layout(), (std::vector<std::string>{"/A", "/A/B", "/A/B/C", "/Other", "/f", "/D", "/D/E"}));
  t.Manager.Restart();
  t.Enter("D");
  t.Back();
  EXPECT_EQ(t.Manager.CurrentList, t.Manager.Root());
}

struct TRefusedMove {
  const char* Name;
  PEntry TMoveTree::*Source;
  PEntry TMoveTree::*Destination;
};

void PrintTo(const TRefusedMove& c, std::ostream* os) { *os << c.Name; }

class RefusedMoveTest : public ::testing::TestWithParam<TRefusedMove> {};

TEST_P(RefusedMoveTest, LeavesTheTreeAsItWas) {
  TMoveTree t;
  const auto before = t.Layout();
  const PEntry source = t.*GetParam().Source;
  const PEntry destination = t.*GetParam().Destination;
  EXPECT_FALSE(t.Manager.Move(source, destination));
  EXPECT_EQ(t.Layout(), before);
  EXPECT_EQ(t.Manager.Find(source->Id), source->PreviousLevel);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedMoveTest,
                         ::testing::Values(TRefusedMove{"FolderOntoItself", &TMoveTree::B, &TMoveTree::B},
                                           TRefusedMove{"IntoItsChild", &TMoveTree::B, &TMoveTree::C},
                                           TRefusedMove{"IntoAGrandchild", &TMoveTree::B, &TMoveTree::D},
                                           TRefusedMove{"IntoTheDeepestDescendant", &TMoveTree::A, &TMoveTree::E},
                                           TRefusedMove{"FolderOntoAFile", &TMoveTree::Other, &TMoveTree::F},
                                           TRefusedMove{"FileOntoAFile", &TMoveTree::F, &TMoveTree::F},
                                           TRefusedMove{"IntoTheFolderItIsIn", &TMoveTree::C, &TMoveTree::B}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MoveTest, NameTakenAtTheDestinationIsRefused) {
  TMoveTree t;
  t.Manager.Restart();
  t.Enter("Other");
  t.NewFolder("c");  // the same as "C" but for ASCII case
  t.Manager.Restart();
  const auto before = t.Layout();
  EXPECT_FALSE(t.Manager.Move(t.C, t.Other));
  EXPECT_EQ(t.Layout(), before);
}

TEST(MoveTest, InsidenessFollowsTheTreeAfterAMove) {
  TMoveTree t;
  // C leaves A's subtree: A may now go into C.
  ASSERT_TRUE(t.Manager.Move(t.C, t.Other));
  EXPECT_FALSE(t.Manager.IsInside(t.A, t.C));
  EXPECT_TRUE(t.Manager.IsInside(t.Other, t.E));
  // Other now holds C; moving Other into C's subtree is refused.
  EXPECT_FALSE(t.Manager.Move(t.Other, t.E));
  EXPECT_FALSE(t.Manager.Move(t.Other, t.C));
  ASSERT_TRUE(t.Manager.Move(t.A, t.E));
  EXPECT_EQ(t.Layout(), (std::vector<std::string>{"/Other", "/Other/C", "/Other/C/D", "/Other/C/D/E", "/Other/C/D/E/A",
                                                  "/Other/C/D/E/A/B", "/f"}));
  EXPECT_FALSE(t.Manager.Move(t.Other, t.B));
}

TEST(MoveTest, AfterAMoveDownTheOldParentCannotFollowIntoIt) {
  TSourceTree t;
  const PEntry p = t.NewFolder("P");
  t.Enter("P");
  const PEntry x = t.NewFolder("X");
  const PEntry q = t.NewFolder("Q");
  ASSERT_TRUE(t.Manager.Move(x, q));
  t.Manager.Restart();
  t.Enter("P");
  t.Enter("Q");
  t.Enter("X");
  t.Back();
  EXPECT_EQ(t.Manager.CurrentList, q->Contents);
  t.Back();
  EXPECT_EQ(t.Manager.CurrentList, p->Contents);
  EXPECT_FALSE(t.Manager.Move(p, x));
  EXPECT_FALSE(t.Manager.Move(q, x));
  EXPECT_EQ(ListNames(p->Contents), std::vector<std::string>{"Q"});
  EXPECT_EQ(ListNames(q->Contents), std::vector<std::string>{"X"});
}

TEST(IsInsideTest, DescendantsAtAnyDepthOnly) {
  TMoveTree t;
  EXPECT_TRUE(t.Manager.IsInside(t.A, t.B));
  EXPECT_TRUE(t.Manager.IsInside(t.A, t.E));
  EXPECT_TRUE(t.Manager.IsInside(t.B, t.D));
  EXPECT_FALSE(t.Manager.IsInside(t.B, t.A));
  EXPECT_FALSE(t.Manager.IsInside(t.A, t.Other));
  EXPECT_FALSE(t.Manager.IsInside(t.A, t.F));
  EXPECT_FALSE(t.Manager.IsInside(t.F, t.A));  // a file holds nothing
  EXPECT_FALSE(t.Manager.IsInside(t.A, t.Manager.Root()->Header()));
}

// A header stands for its list and is not an entry of it.
TEST(MoveTest, AHeaderIsNeverMoved) {
  TMoveTree t;
  const auto before = t.Layout();
  EXPECT_FALSE(t.Manager.Move(t.B->Contents->Header(), t.Other));
  // Fails today: the root header carries id 1 like the first entry added,
  // so Find() takes it for that entry and the move goes ahead.
  EXPECT_FALSE(t.Manager.Move(t.Manager.Root()->Header(), t.Other));
  EXPECT_EQ(t.Layout(), before);
  EXPECT_EQ(t.Manager.Root()->Header()->PreviousLevel, nullptr);
}

}  // namespace
}  // namespace zarn

// The studio on Qt's offscreen platform: composing a tree from host files,
// the drag rules, names, and saving through the creation job with the
// dialogs answered by the test.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <map>

#include "app/FormCreacionISO.h"
#include "app/StudioModels.h"
#include "app/WindowIcons.h"
#include "app/WindowTestSupport.h"
#include "xdfs/Extraction.h"

namespace zarn {
namespace {

using namespace test;
namespace fs = std::filesystem;

void WriteHost(const std::string& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every file of an image by its path inside it, read back through the reader.
std::map<std::string, std::vector<uint8_t>> ImageFiles(const std::string& image, const TTempDir& scratch) {
  TLoadedImage loaded;
  EXPECT_TRUE(LoadImageTree(image, loaded)) << image;
  std::map<std::string, std::vector<uint8_t>> files;
  ForEachEntryPath(loaded, [&](const TImageEntry& entry, const std::string& path) {
    if (entry.IsFolder()) {
      files[path + "/"];
      return;
    }
    const std::string out = scratch / "extracted";
    EXPECT_TRUE(ExtractImageFile(image, out, entry.Size, entry.SectorIn)) << path;
    files[path] = ReadWholeFile(out);
  });
  return files;
}

class StudioTest : public WindowTest {
 protected:
  void TearDown() override {
    if (Studio) {
      // A job still running ends before the window goes.
      EXPECT_TRUE(QTest::qWaitFor([&] { return !Studio->Creating(); }, 20000));
      delete Studio.data();
    }
    WindowTest::TearDown();
  }

  // The studio as the main window opens it.
  TForm5& Open() {
    if (!Window) MakeWindow();
    OpenStudio(*Window);
    Studio = Window->Form5;
    EXPECT_NE(Studio, nullptr);
    return *Studio;
  }

  QTreeView* Folders() const { return Studio->findChild<QTreeView*>("TreeViewDirectorios"); }
  QTreeView* Files() const { return Studio->findChild<QTreeView*>("ListviewFicheros"); }
  QStandardItemModel* FolderModel() const { return qobject_cast<QStandardItemModel*>(Folders()->model()); }
  QAction* StudioAction(const char* name) const { return Studio->findChild<QAction*>(name); }
  QProgressBar* StudioBar() const { return Studio->ProgressBar1; }

  QStringList FileNames() const {
    QStringList names;
    for (int row = 0; row < Files()->model()->rowCount(); ++row) names << FileCell(row, 0);
    return names;
  }
  QString FileCell(int row, int column) const { return Files()->model()->index(row, column).data().toString(); }
  // The tree's nodes as indented text, one per line, in view order.
  QStringList Nodes() const {
    QStringList lines;
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
      for (int row = 0; row < FolderModel()->rowCount(parent); ++row) {
        const QModelIndex node = FolderModel()->index(row, 0, parent);
        lines << QString(depth * 2, u' ') + node.data().toString();
        walk(node, depth + 1);
      }
    };
    walk({}, 0);
    return lines;
  }
  // The node at a path of names below the root ("" is the root).
  QModelIndex NodeAt(const QString& path) const {
    QModelIndex node = FolderModel()->index(0, 0);
    for (const QString& name : path.split(u'/', Qt::SkipEmptyParts)) {
      QModelIndex next;
      for (int row = 0; row < FolderModel()->rowCount(node); ++row)
        if (FolderModel()->index(row, 0, node).data().toString() == name) next = FolderModel()->index(row, 0, node);
      EXPECT_TRUE(next.isValid()) << path.toStdString();
      node = next;
    }
    return node;
  }
  void SelectFiles(const QStringList& names) const {
    Files()->clearSelection();
    for (const QString& name : names) {
      const int row = int(FileNames().indexOf(name));
      ASSERT_GE(row, 0) << name.toStdString();
      Files()->selectionModel()->select(Files()->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  // Every entry of the tree as a path, folders ending in "/".
  std::vector<std::string> Layout() const {
    std::vector<std::string> out;
    std::function<void(const TListContents*, const std::string&)> walk = [&](const TListContents* list,
                                                                             const std::string& path) {
      for (int i = 0; i < list->RealCount(); ++i) {
        const TEntry* e = list->GetEntry(i);
        out.push_back(path + e->Name + (e->Contents ? "/" : ""));
        if (e->Contents) walk(e->Contents, path + e->Name + "/");
      }
    };
    walk(Studio->Manager->Root(), "/");
    std::sort(out.begin(), out.end());
    return out;
  }
  bool Usable() const {
    return !Studio->Creating() && Studio->findChild<QWidget*>("Panel1")->isEnabled() &&
           StudioAction("MenuItemSave")->isEnabled() && Studio->isVisible();
  }
  // Saves, with the save dialog answered `name` (cancelled when empty), and
  // waits for the end; `values` gets what the bar showed meanwhile.
  void Save(const std::string& name, std::vector<int>* values = nullptr) {
    if (!name.empty()) Dialogs_->SaveAnswers = {QString::fromStdString(name)};
    QMetaObject::Connection watch;
    if (values)
      watch = QObject::connect(StudioBar(), &QProgressBar::valueChanged, [values](int v) { values->push_back(v); });
    Studio->MenuItemSaveClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Studio->Creating(); }, 20000));
    QObject::disconnect(watch);
  }
  // src/a.bin, src/sub/b.bin and c.bin beside src.
  std::string MakeSource() {
    WriteHost(Dir / "src/a.bin", Pattern(5000, 1));
    WriteHost(Dir / "src/sub/b.bin", Pattern(70000, 2));
    WriteHost(Dir / "c.bin", Pattern(2048, 3));
    return Dir / "src";
  }

  QPointer<TForm5> Studio;
};

TEST_F(StudioTest, OpensFromTheMainWindowEmptyEachTime) {
  MakeWindow();
  QAction* command = Action("ToolButton13Action");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->text(), "&Zarn Studio");
  const auto tools = Window->findChild<QMenu*>("Herramientas1")->actions();
  EXPECT_TRUE(tools.contains(command));
  // The tool button shows no tooltip.
  auto* button = Window->findChild<QToolButton*>("ToolButton13");
  ASSERT_NE(button, nullptr);
  QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(button, &help);
  EXPECT_FALSE(QToolTip::isVisible());

  command->trigger();
  ASSERT_NE(Window->Form5, nullptr);
  Studio = Window->Form5;
  EXPECT_EQ(Studio->windowTitle(), "Zarn Studio");
  EXPECT_EQ(Studio->windowModality(), Qt::ApplicationModal);
  EXPECT_TRUE(Studio->isVisible());
  EXPECT_TRUE(FileNames().isEmpty());
  EXPECT_EQ(Nodes(), QStringList{"Label"});
  EXPECT_EQ(StudioBar()->value(), 0);
  // The hidden menu and button.
  EXPECT_FALSE(Studio->findChild<QMenu*>("Options1")->menuAction()->isVisible());
  EXPECT_FALSE(StudioAction("ToolButton6Action")->isVisible());

  Studio->WMDropFiles({QString::fromStdString(MakeSource())});
  ASSERT_EQ(FileNames(), QStringList{"src"});
  // Unsaved work is closed away only when the user says so.
  Studio->close();
  EXPECT_EQ(Dialogs_->Questions,
            QStringList{"Zarn|The image being composed has not been saved. Close the studio and lose it?"});
  ASSERT_TRUE(Studio->isVisible());
  Dialogs_->QuestionAnswers = {true};
  Studio->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Window->Form5, nullptr);
  EXPECT_EQ(Studio, nullptr);

  Open();
  EXPECT_TRUE(FileNames().isEmpty());
  EXPECT_EQ(Nodes(), QStringList{"Label"});
}

TEST_F(StudioTest, EditingTheRootChangesOnlyTheLabel) {
  Open();
  ASSERT_TRUE(FolderModel()->setData(NodeAt(""), "MY GAME"));
  EXPECT_EQ(Studio->Etiqueta(), "MY GAME");
  EXPECT_EQ(Studio->Manager->Count(), 0);
  Studio->UpdateFolders();
  EXPECT_EQ(Nodes(), QStringList{"MY GAME"});
  EXPECT_TRUE(Dialogs_->Shown.empty());
  // A new tree takes the default label again.
  NewEmptyTree(*Studio);
  EXPECT_EQ(Nodes(), QStringList{"Label"});
}

// A drop from the desktop's file manager onto one of the studio's views.
void DropUrls(QWidget* view, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &drop);
}

class StudioDropTest : public StudioTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StudioDropTest, ADroppedFolderShowsInTheListAndTheTreeAtOnce) {
  Open();
  const std::string src = MakeSource();
  DropUrls(Studio->findChild<QTreeView*>(GetParam())->viewport(),
           {QUrl::fromLocalFile(QString::fromStdString(src)),
            QUrl::fromLocalFile(QString::fromStdString(Dir / "c.bin")), QUrl("https://example.org/remote.bin")});

  EXPECT_EQ(FileNames(), (QStringList{"c.bin", "src"}));
  EXPECT_EQ(Nodes(), (QStringList{"Label", "  src", "    sub"}));
  EXPECT_EQ(Layout(), (std::vector<std::string>{"/c.bin", "/src/", "/src/a.bin", "/src/sub/", "/src/sub/b.bin"}));
  EXPECT_EQ(FileCell(0, TStudioListModel::ColSize), "2048");
  EXPECT_EQ(FileCell(0, TStudioListModel::ColAttribs), "F");
  EXPECT_EQ(FileCell(1, TStudioListModel::ColAttribs), "D");
  EXPECT_EQ(Files()->model()->index(0, TStudioListModel::ColSize).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
            Qt::AlignRight);
  EXPECT_TRUE(Dialogs_->Shown.empty());
}

INSTANTIATE_TEST_SUITE_P(OntoEitherView, StudioDropTest, ::testing::Values("TreeViewDirectorios", "ListviewFicheros"));

TEST_F(StudioTest, ADroppedMountRootAddsItsTopLevelContents) {
  if (!HaveRamDisk()) GTEST_SKIP() << kNoRamDisk;
  TTempDir mounted(kRamDisk);
  WriteHost(mounted / "inside.bin", {1, 2, 3});
  Open();
  Studio->WMDropFiles({kRamDisk});
  const QString name = QString::fromStdString(mounted.Path.filename().string());
  EXPECT_TRUE(FileNames().contains(name));
  EXPECT_FALSE(FileNames().contains("shm"));
  EXPECT_TRUE(Nodes().contains("  " + name));
}

TEST_F(StudioTest, DeletingSelectedItemsRemovesTheirEntriesAndLeavesTheHostFiles) {
  Open();
  Studio->WMDropFiles({QString::fromStdString(MakeSource()), QString::fromStdString(Dir / "c.bin")});
  WriteHost(Dir / "kept.txt", {7});
  Studio->WMDropFiles({QString::fromStdString(Dir / "kept.txt")});
  SelectFiles({"src", "c.bin"});
  StudioAction("Eliminar1")->trigger();  // not confirmed
  EXPECT_EQ(FileNames(), (QStringList{"c.bin", "kept.txt", "src"}));
  Dialogs_->QuestionAnswers = {true};
  StudioAction("Eliminar1")->trigger();
  EXPECT_EQ(Dialogs_->Questions,
            QStringList(2, "Zarn|Remove these 2 entries from the image being composed? The files on the disk stay."));
  EXPECT_EQ(FileNames(), QStringList{"kept.txt"});
  EXPECT_EQ(Nodes(), QStringList{"Label"});
  EXPECT_EQ(Studio->Manager->Count(), 1);
  for (const char* host : {"src/a.bin", "src/sub/b.bin", "c.bin"}) EXPECT_TRUE(fs::exists(Dir / host)) << host;
}

TEST_F(StudioTest, AddingAndDeletingAreOnTheToolbarAndInTheFileMenu) {
  Open();
  for (const char* container : {"ToolBar1", "File1"}) {
    QStringList names;
    for (const QAction* action : Studio->findChild<QWidget*>(container)->actions()) names << action->objectName();
    for (const char* command : {"Aadirficheros1", "Aadircarpeta1", "Eliminar1"})
      EXPECT_TRUE(names.contains(command)) << container << " " << command;
  }
  EXPECT_TRUE(Studio->findChild<QWidget*>("ToolBar1")->isVisible());
}

TEST_F(StudioTest, FilesAreRenamedInPlaceAndARefusedNameSaysWhy) {
  Open();
  Studio->WMDropFiles({QString::fromStdString(MakeSource()), QString::fromStdString(Dir / "c.bin")});
  auto* list = Studio->findChild<QTreeView*>("ListviewFicheros");
  QAbstractItemModel* model = list->model();
  const QModelIndex file = model->index(int(FileNames().indexOf("c.bin")), 0);
  ASSERT_TRUE(model->flags(file) & Qt::ItemIsEditable);
  EXPECT_TRUE(list->editTriggers() & QAbstractItemView::EditKeyPressed);
  EXPECT_TRUE(model->setData(file, "zeta.bin"));
  QCoreApplication::processEvents();
  EXPECT_EQ(FileNames(), (QStringList{"src", "zeta.bin"}));
  EXPECT_FALSE(model->setData(model->index(1, 0), "bad:name"));
  EXPECT_FALSE(model->setData(model->index(1, 0), "SRC"));  // the folder's name, letter case aside
  QCoreApplication::processEvents();
  EXPECT_EQ(FileNames(), (QStringList{"src", "zeta.bin"}));
  ASSERT_EQ(MessageTexts().size(), 2);
  EXPECT_TRUE(MessageTexts()[0].startsWith("The name \"bad:name\" cannot be used")) << MessageTexts()[0].toStdString();
  // A folder renamed in the list is renamed in the tree too.
  EXPECT_TRUE(model->setData(model->index(0, 0), "source"));
  QCoreApplication::processEvents();
  EXPECT_EQ(Nodes(), (QStringList{"Label", "  source", "    sub"}));
}

TEST_F(StudioTest, TheStatusBarShowsTheTotalAndTheSmallestDiscItFits) {
  Open();
  auto* total = Studio->findChild<QLabel*>("StatusTotal");
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->text(), "0 files, 0 bytes: fits a CD (700 MB)");
  Studio->WMDropFiles({QString::fromStdString(MakeSource())});
  EXPECT_EQ(total->text(),
            "2 files, " +
                QLocale().formattedDataSize(fs::file_size(Dir / "src/a.bin") + fs::file_size(Dir / "src/sub/b.bin"), 1,
                                            QLocale::DataSizeTraditionalFormat) +
                ": fits a CD (700 MB)");
  // Sizes alone decide; the files need not be there.
  struct TCase {
    int64_t Size;
    const char* Fits;
  };
  for (const TCase c : {TCase{737280000 - 4 * 1048576, "fits a CD (700 MB)"}, TCase{737280000, "fits a DVD (4.7 GB)"},
                        TCase{4700372992, "fits a dual-layer DVD (8.5 GB)"},
                        TCase{8543666176, "larger than a dual-layer DVD (8.5 GB)"}}) {
    NewEmptyTree(*Studio);
    Studio->Manager->AddNewFolder("big");
    Studio->Manager->CurrentList->GetEntry(0)->Attributes = faArchive;
    Studio->Manager->CurrentList->GetEntry(0)->Size = c.Size;
    Studio->UpdateList();
    EXPECT_TRUE(total->text().endsWith(QString(": ") + c.Fits)) << c.Size << " " << total->text().toStdString();
  }
}

TEST_F(StudioTest, AFolderWithTheArchiveAttributeListsAsAFile) {
  Open();
  Studio->Manager->AddNewFolder("Plain");
  Studio->Manager->AddNewFolder("Archived");
  Studio->Manager->CurrentList->GetEntry(1)->Attributes |= faArchive | faHidden;
  Studio->UpdateList();
  ASSERT_EQ(FileNames(), (QStringList{"Archived", "Plain"}));
  EXPECT_EQ(FileCell(0, TStudioListModel::ColAttribs), "FH");
  EXPECT_EQ(FileCell(1, TStudioListModel::ColAttribs), "D");
  auto picture = [&](int row) {
    return qvariant_cast<QIcon>(Files()->model()->index(row, 0).data(Qt::DecorationRole)).pixmap(16).toImage();
  };
  EXPECT_EQ(picture(0), StudioImageList(sp_File).pixmap(16).toImage());
  EXPECT_EQ(picture(1), StudioImageList(sp_Folder).pixmap(16).toImage());
  // Still a folder: the tree shows it and a double click enters it.
  EXPECT_EQ(Nodes(), (QStringList{"Label"}));
  Studio->UpdateFolders();
  EXPECT_EQ(Nodes(), (QStringList{"Label", "  Archived", "  Plain"}));
}

TEST_F(StudioTest, BrowsingWithTheTreeDoubleClicksAndUp) {
  Open();
  Studio->WMDropFiles({QString::fromStdString(MakeSource())});
  Files()->setCurrentIndex(Files()->model()->index(0, 0));
  Studio->ListviewFicherosDblClick();
  EXPECT_EQ(FileNames(), (QStringList{"a.bin", "sub"}));
  EXPECT_EQ(Folders()->currentIndex(), NodeAt("src"));
  Folders()->setCurrentIndex(NodeAt("src/sub"));
  EXPECT_EQ(FileNames(), QStringList{"b.bin"});
  StudioAction("ToolButton1Action")->trigger();
  EXPECT_EQ(FileNames(), (QStringList{"a.bin", "sub"}));
  EXPECT_EQ(Folders()->currentIndex(), NodeAt("src"));
  StudioAction("ToolButton1Action")->trigger();
  EXPECT_EQ(FileNames(), QStringList{"src"});
  EXPECT_EQ(Folders()->currentIndex(), NodeAt(""));
  // A double click on a file changes nothing.
  Folders()->setCurrentIndex(NodeAt("src"));
  Files()->setCurrentIndex(Files()->model()->index(0, 0));
  Studio->ListviewFicherosDblClick();
  EXPECT_EQ(FileNames(), (QStringList{"a.bin", "sub"}));
}

// --- Dragging inside the window ---

struct TDragCase {
  const char* Name;
  bool FromList;        // else the tree's selected node
  const char* Shown;    // the folder the list shows (tree path)
  QStringList Dragged;  // list rows, or the one tree node path
  const char* Onto;     // tree path
  std::vector<std::string> Layout;
};

class StudioDragTest : public StudioTest, public ::testing::WithParamInterface<TDragCase> {};

// Root: A { B { }, x.txt }, C { x.txt }, f1, f2.
TEST_P(StudioDragTest, MovesOrLeavesTheTree) {
  const TDragCase& c = GetParam();
  Open();
  WriteHost(Dir / "t/A/B/.keep", {});
  WriteHost(Dir / "t/A/x.txt", {1});
  WriteHost(Dir / "t/C/x.txt", {2});
  WriteHost(Dir / "t/f1", {3});
  WriteHost(Dir / "t/f2", {4});
  for (const char* name : {"A", "C", "f1", "f2"}) Studio->WMDropFiles({QString::fromStdString(Dir / "t/" + name)});
  Folders()->setCurrentIndex(NodeAt(c.Shown));
  if (c.FromList)
    SelectFiles(c.Dragged);
  else
    Folders()->setCurrentIndex(NodeAt(c.Dragged.front()));
  ASSERT_TRUE(Studio->TreeViewDirectoriosDragOver(c.FromList ? Files() : Folders()));
  Studio->TreeViewDirectoriosDragDrop(c.FromList ? static_cast<QObject*>(Files()) : Folders(), NodeAt(c.Onto));
  EXPECT_EQ(Layout(), c.Layout);
  // The tree shows what the source tree holds.
  QStringList folders;
  for (const std::string& path : c.Layout)
    if (path.back() == '/') folders << QString::fromStdString(path);
  EXPECT_EQ(Nodes().size(), folders.size() + 1);
}

const std::vector<std::string> kUnmoved = {"/A/", "/A/B/", "/A/x.txt", "/C/", "/C/x.txt", "/f1", "/f2"};

INSTANTIATE_TEST_SUITE_P(Cases, StudioDragTest,
                         ::testing::Values(TDragCase{"FolderOntoItsOwnSubFolder", false, "", {"A"}, "A/B", kUnmoved},
                                           TDragCase{"FolderOntoItself", false, "", {"A"}, "A", kUnmoved},
                                           TDragCase{"SubFolderOntoTheRootNode",
                                                     false,
                                                     "",
                                                     {"A/B"},
                                                     "",
                                                     {"/A/", "/A/x.txt", "/B/", "/C/", "/C/x.txt", "/f1", "/f2"}},
                                           TDragCase{"OneRowIntoAFolder",
                                                     true,
                                                     "",
                                                     {"f1"},
                                                     "A/B",
                                                     {"/A/", "/A/B/", "/A/B/f1", "/A/x.txt", "/C/", "/C/x.txt", "/f2"}},
                                           TDragCase{"RowsIntoAFolderSkippingATakenName",
                                                     true,
                                                     "A",
                                                     {"B", "x.txt"},
                                                     "C",
                                                     {"/A/", "/A/x.txt", "/C/", "/C/B/", "/C/x.txt", "/f1", "/f2"}},
                                           TDragCase{"OneRowOntoATakenName", true, "A", {"x.txt"}, "C", kUnmoved},
                                           TDragCase{"RowOntoTheRootNode",
                                                     true,
                                                     "A",
                                                     {"x.txt"},
                                                     "",
                                                     {"/A/", "/A/B/", "/C/", "/C/x.txt", "/f1", "/f2", "/x.txt"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(StudioTest, OnlyTheWindowsOwnViewsMayDropOnTheTree) {
  Open();
  EXPECT_FALSE(Studio->TreeViewDirectoriosDragOver(nullptr));
  EXPECT_FALSE(Studio->TreeViewDirectoriosDragOver(Window->findChild<QTreeView*>("ListView1")));
  EXPECT_TRUE(Studio->TreeViewDirectoriosDragOver(Files()));
  EXPECT_TRUE(Studio->TreeViewDirectoriosDragOver(Folders()));
}

// --- Names ---

struct TNameCase {
  const char* Typed;
  bool Accepted;
};

class NewFolderNameTest : public StudioTest, public ::testing::WithParamInterface<TNameCase> {};

TEST_P(NewFolderNameTest, ForbiddenCharactersAreRefusedSilently) {
  Open();
  Dialogs_->TextAnswers = {QString::fromUtf8(GetParam().Typed)};
  StudioAction("Nuevacarpeta1")->trigger();
  EXPECT_EQ(Dialogs_->TextRequests, QStringList{"New Folder|Dir Name|"});
  EXPECT_EQ(FileNames(), GetParam().Accepted ? QStringList{QString::fromUtf8(GetParam().Typed)} : QStringList{});
  EXPECT_TRUE(Dialogs_->Shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, NewFolderNameTest,
                         ::testing::Values(TNameCase{"Media", true}, TNameCase{"say \"hi\"", true},
                                           TNameCase{"a:b", false}, TNameCase{"why?", false}, TNameCase{"*", false},
                                           TNameCase{"a|b", false}, TNameCase{"<x>", false},
                                           TNameCase{"back\\slash", false}));

TEST_F(StudioTest, ANewFolderAppearsInTheTreeAndACancelledOneNowhere) {
  Open();
  Dialogs_->TextAnswers = {"Media"};
  StudioAction("Nuevacarpeta1")->trigger();
  StudioAction("Nuevacarpeta1")->trigger();  // cancelled
  EXPECT_EQ(Nodes(), (QStringList{"Label", "  Media"}));
  EXPECT_EQ(Studio->Manager->Count(), 1);
}

class RenameNodeTest : public StudioTest, public ::testing::WithParamInterface<TNameCase> {};

// Root: Docs, Other (folders) and file.txt; "Docs" is renamed in place.
TEST_P(RenameNodeTest, RefusedNamesKeepTheOldOneAndSayWhy) {
  Open();
  Studio->Manager->AddNewFolder("Docs");
  Studio->Manager->AddNewFolder("Other");
  WriteHost(Dir / "file.txt", {1});
  Studio->WMDropFiles({QString::fromStdString(Dir / "file.txt")});
  const QString typed = QString::fromUtf8(GetParam().Typed);
  const bool taken = FolderModel()->setData(NodeAt("Docs"), typed);
  EXPECT_EQ(taken, GetParam().Accepted);
  const QString now = GetParam().Accepted ? typed : QStringLiteral("Docs");
  EXPECT_EQ(FolderModel()->index(0, 0, NodeAt("")).data().toString(), now);
  EXPECT_TRUE(FileNames().contains(now));
  EXPECT_EQ(Layout().size(), 3u);
  if (GetParam().Accepted) {
    EXPECT_TRUE(Dialogs_->Shown.empty());
  } else {
    ASSERT_EQ(Dialogs_->Shown.size(), 1u);
    EXPECT_TRUE(Dialogs_->Shown[0].Text.startsWith("The name \"" + typed + "\" cannot be used: "))
        << Dialogs_->Shown[0].Text.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenameNodeTest,
    ::testing::Values(TNameCase{"Papers", true}, TNameCase{"DOCS", true},
                      TNameCase{"\xE2\x82\xAC"
                                "uro",
                                true},  // the euro sign is in Windows-1252
                      TNameCase{"Other", false}, TNameCase{"OTHER", false}, TNameCase{"FILE.TXT", false},
                      TNameCase{"", false}, TNameCase{".", false}, TNameCase{"..", false}, TNameCase{"a/b", false},
                      TNameCase{"a:b", false}, TNameCase{"\xE6\x97\xA5\xE6\x9C\xAC", false},  // no Windows-1252
                      TNameCase{"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
                                "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
                                "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
                                "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
                                false}));

// --- Adding host files ---

TEST_F(StudioTest, AddFilesAndAddFolderTakeWhatTheDialogsChose) {
  Open();
  const std::string src = MakeSource();
  Dialogs_->OpenManyAnswers = {{QString::fromStdString(Dir / "c.bin"), QString::fromStdString(src + "/a.bin")}};
  StudioAction("Aadirficheros1")->trigger();
  EXPECT_EQ(FileNames(), (QStringList{"a.bin", "c.bin"}));
  Dialogs_->FolderAnswers = {QString::fromStdString(src + "/sub")};
  StudioAction("Aadircarpeta1")->trigger();
  EXPECT_EQ(FileNames(), (QStringList{"a.bin", "c.bin", "sub"}));
  EXPECT_EQ(Nodes(), (QStringList{"Label", "  sub"}));
  EXPECT_EQ(Dialogs_->FolderRequests, QStringList{"Select the folder to add"});
}

// Lowers the limit of open files to what is open, so that the next open fails.
class TNoMoreFiles {
 public:
  TNoMoreFiles() {
    ::getrlimit(RLIMIT_NOFILE, &Saved);
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(lowest);
    rlimit lowered = Saved;
    lowered.rlim_cur = rlim_t(lowest);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~TNoMoreFiles() { ::setrlimit(RLIMIT_NOFILE, &Saved); }

 private:
  rlimit Saved{};
};

TEST_F(StudioTest, AFileThatCannotBeOpenedEndsTheBatchWithItsPathAndReason) {
  Open();
  WriteHost(Dir / "first.bin", {1});
  WriteHost(Dir / "second.bin", {2});
  WriteHost(Dir / "third.bin", {3});
  Studio->WMDropFiles({QString::fromStdString(Dir / "first.bin")});
  {
    TNoMoreFiles limit;
    Studio->WMDropFiles({QString::fromStdString(Dir / "second.bin"), QString::fromStdString(Dir / "third.bin")});
  }
  EXPECT_EQ(FileNames(), QStringList{"first.bin"});
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Caption, "Error");
  EXPECT_EQ(Dialogs_->Shown[0].Icon, TMessageIcon::Error);
  EXPECT_EQ(Dialogs_->Shown[0].Text, QString::fromStdString(Dir / "second.bin") + ": " + strerror(EMFILE));
}

TEST_F(StudioTest, WhatAFolderReadLeftOutIsNamed) {
  Open();
  WriteHost(Dir / "src/ok.bin", {1});
  ASSERT_EQ(::mkfifo((Dir / "src/pipe").c_str(), 0600), 0);
  Studio->WMDropFiles({QString::fromStdString(Dir / "src")});
  EXPECT_EQ(Layout(), (std::vector<std::string>{"/src/", "/src/ok.bin"}));
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Icon, TMessageIcon::Warning);
  EXPECT_TRUE(Dialogs_->Shown[0].Text.contains(QString::fromStdString(Dir / "src/pipe")));
  EXPECT_TRUE(Studio->Manager->Skipped.empty());
}

// --- Saving ---

TEST_F(StudioTest, TheSaveDialogIsTitledAndProposesTheLabelAndCancellingItWritesAndSaysNothing) {
  Open();
  Studio->WMDropFiles({QString::fromStdString(MakeSource())});
  Save("");
  // Titled for what it saves, proposing the label's name.
  const QString label = LoadResString(SDefaultLabel);
  EXPECT_EQ(Dialogs_->SaveRequests,
            QStringList{LoadResString(SSaveNewImageTitle).arg(label) + "|XBOX ISO (*.zarn)|zarn"});
  EXPECT_EQ(Dialogs_->SaveFolders, QStringList{QDir(QDir::homePath()).filePath(label + ".zarn")});
  EXPECT_TRUE(Dialogs_->Shown.empty());
  EXPECT_TRUE(Usable());
  EXPECT_EQ(StudioBar()->value(), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path), {}), 2);  // src and c.bin only
}

TEST_F(StudioTest, AnImageSavedOverTheShownOneIsShownOnceTheStudioCloses) {
  const std::string shown = WriteTreeImage(Dir / "shown.iso", {File("old.bin", Pattern(10))});
  MakeWindow({"zarn", "-o", shown});
  ASSERT_EQ(ListNames(), QStringList{"old.bin"});
  Open();
  MakeSource();
  Studio->WMDropFiles({QString::fromStdString(Dir / "c.bin")});
  Save(shown);
  Studio->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Studio.isNull(); }, 5000));
  EXPECT_EQ(ListNames(), QStringList{"c.bin"});
}

TEST_F(StudioTest, SavingWritesTheTreeWhileTheBarCountsFiles) {
  Open();
  Studio->WMDropFiles({QString::fromStdString(MakeSource())});
  // 3 files in 2 folders: the root's c.bin, src/a.bin, src/sub/b.bin.
  Studio->WMDropFiles({QString::fromStdString(Dir / "c.bin")});
  bool disabledMeanwhile = false;
  QString status;
  Dialogs_->OnSave = [&] {
    disabledMeanwhile = !Studio->findChild<QWidget*>("Panel1")->isEnabled() &&
                        !StudioAction("MenuItemSave")->isEnabled() && !StudioAction("Eliminar1")->isEnabled();
  };
  QObject::connect(StudioBar(), &QProgressBar::valueChanged, [&](int value) {
    if (value > 0) status = Studio->findChild<QLabel*>("StatusPanel0")->text();
  });
  std::vector<int> values;
  Save(Dir / "out.zarn", &values);
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_EQ(StudioBar()->maximum(), 5);
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(*std::max_element(values.begin(), values.end()), 3);
  EXPECT_EQ(values.back(), 0);
  EXPECT_EQ(StudioBar()->value(), 0);
  EXPECT_EQ(status, QString::fromStdString("Saving " + Dir / "out.zarn" + " ... (close the window to stop)"));
  EXPECT_TRUE(Studio->findChild<QLabel*>("StatusPanel0")->text().isEmpty());
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Text, "End of image creation.");
  EXPECT_EQ(Dialogs_->Shown[0].Caption, "Zarn");
  EXPECT_EQ(Dialogs_->Shown[0].Icon, TMessageIcon::Information);
  EXPECT_TRUE(Usable());

  const auto files = ImageFiles(Dir / "out.zarn", Dir);
  const std::map<std::string, std::vector<uint8_t>> expected = {{"/c.bin", Pattern(2048, 3)},
                                                                {"/src/", {}},
                                                                {"/src/a.bin", Pattern(5000, 1)},
                                                                {"/src/sub/", {}},
                                                                {"/src/sub/b.bin", Pattern(70000, 2)}};
  EXPECT_EQ(files, expected);
}

TEST_F(StudioTest, ASourceFileTurnedIntoAFolderAfterItWasAddedAbortsWithItsPathAndReason) {
  Open();
  Studio->WMDropFiles({QString::fromStdString(MakeSource())});
  fs::remove(Dir / "src/sub/b.bin");
  fs::create_directory(Dir / "src/sub/b.bin");
  WriteHost(Dir / "out.zarn", {'o', 'l', 'd'});
  Save(Dir / "out.zarn");
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  const QString text = Dialogs_->Shown[0].Text;
  EXPECT_TRUE(text.startsWith("The process has been aborted.\n")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromStdString(Dir / "src/sub/b.bin") + ": " + strerror(EISDIR)))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith("No image was written; a file of that name that was there before is unchanged."));
  EXPECT_EQ(Dialogs_->Shown[0].Icon, TMessageIcon::Error);
  EXPECT_EQ(ReadWholeFile(Dir / "out.zarn"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_TRUE(Usable());
  EXPECT_EQ(StudioBar()->value(), 0);
}

TEST_F(StudioTest, AnImageThatCannotBeCreatedIsNamedWithTheReason) {
  Open();
  Studio->WMDropFiles({QString::fromStdString(MakeSource())});
  Save(Dir / "missing/out.zarn");
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Text, QString::fromStdString(Dir / "missing/out.zarn") + ": " + strerror(ENOENT));
  EXPECT_EQ(Dialogs_->Shown[0].Caption, "Error");
  EXPECT_TRUE(Usable());
  EXPECT_EQ(StudioBar()->value(), 0);
}

TEST_F(StudioTest, ATreeTheWriterRefusesIsNamedAndNothingIsWritten) {
  Open();
  Dialogs_->TextAnswers = {""};  // a folder without a name
  StudioAction("Nuevacarpeta1")->trigger();
  Save(Dir / "out.zarn");
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Text, "The image was not made because of /: the name is empty");
  EXPECT_FALSE(fs::exists(Dir / "out.zarn"));
  EXPECT_TRUE(Usable());
}

TEST_F(StudioTest, TheImageCannotBeOneOfItsOwnSourceFiles) {
  Open();
  Studio->WMDropFiles({QString::fromStdString(MakeSource())});
  const std::string source = Dir / "src/sub/b.bin";
  Save(source);
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_TRUE(Dialogs_->Shown[0].Text.contains(QString::fromStdString(source)))
      << Dialogs_->Shown[0].Text.toStdString();
  EXPECT_NE(Dialogs_->Shown[0].Text, "End of image creation.");
  EXPECT_EQ(ReadWholeFile(source), Pattern(70000, 2));
  EXPECT_TRUE(Usable());
}

TEST_F(StudioTest, ClosingWhileSavingAsksAndStopsTheWriter) {
  Open();
  Studio->WMDropFiles({QString::fromStdString(MakeSource())});
  WriteHost(Dir / "out.zarn", {'o', 'l', 'd'});
  // The user closes the window while the job runs and says yes.
  Dialogs_->QuestionAnswers = {true};
  Dialogs_->OnSave = [&] { Studio->close(); };
  Save(Dir / "out.zarn");
  EXPECT_EQ(Dialogs_->Questions, QStringList{"Zarn|The image is still being saved. Stop saving it?"});
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Text, "No image was written; a file of that name that was there before is unchanged.");
  EXPECT_EQ(ReadWholeFile(Dir / "out.zarn"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_TRUE(Usable());
  EXPECT_EQ(StudioBar()->value(), 0);
}

// "Stop" beside the bar stops a save at once; Escape asks first, as
// closing does.
TEST_F(StudioTest, TheStopButtonAndEscapeStopASave) {
  struct TCase {
    const char* Name;
    std::function<void(TForm5&)> Stop;
    QStringList Questions;
  };
  const TCase cases[] = {
      {"Stop", [](TForm5& f) { QTest::mouseClick(f.findChild<QPushButton*>("StopButton"), Qt::LeftButton); }, {}},
      {"Escape",
       [](TForm5& f) { QTest::keyClick(&f, Qt::Key_Escape); },
       {"Zarn|The image is still being saved. Stop saving it?"}},
  };
  Open();
  Studio->WMDropFiles({QString::fromStdString(MakeSource())});
  WriteHost(Dir / "out.zarn", {'o', 'l', 'd'});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Dialogs_->Shown.clear();
    Dialogs_->Questions.clear();
    Dialogs_->QuestionAnswers = {true};
    bool shown = false;
    Dialogs_->OnSave = [&] {
      auto* stop = Studio->findChild<QPushButton*>("StopButton");
      shown = stop && stop->isVisible() && stop->isEnabled() && stop->text() == "Stop";
      c.Stop(*Studio);
    };
    Save(Dir / "out.zarn");
    EXPECT_TRUE(shown);
    EXPECT_EQ(Dialogs_->Questions, c.Questions);
    ASSERT_EQ(Dialogs_->Shown.size(), 1u);
    EXPECT_EQ(Dialogs_->Shown[0].Text, "No image was written; a file of that name that was there before is unchanged.");
    EXPECT_EQ(ReadWholeFile(Dir / "out.zarn"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(Studio->findChild<QPushButton*>("StopButton")->isVisible());
    EXPECT_TRUE(Usable());
  }
}

TEST_F(StudioTest, ClosingWhileSavingAndSayingNoLetsTheImageFinish) {
  Open();
  Studio->WMDropFiles({QString::fromStdString(MakeSource())});
  Dialogs_->QuestionAnswers = {false};
  Dialogs_->OnSave = [&] { Studio->close(); };
  Save(Dir / "out.zarn");
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Text, "End of image creation.");
  EXPECT_TRUE(Studio->isVisible());
  EXPECT_EQ(ImageFiles(Dir / "out.zarn", Dir).size(), 4u);
}

// --- The list's texts and colours ---

struct TDateCase {
  QLocale::Language Language;
  QLocale::Country Country;
  double DateTime;
  const char* Text;
};

class StudioDateTest : public ::testing::TestWithParam<TDateCase> {};

TEST_P(StudioDateTest, ShortDateThenLongTimeUnlessMidnight) {
  const TDateCase& c = GetParam();
  EXPECT_EQ(StudioDateText(c.DateTime, QLocale(c.Language, c.Country)), QString::fromUtf8(c.Text));
}

// 46000 is 9 December 2025.
INSTANTIATE_TEST_SUITE_P(Cases, StudioDateTest,
                         ::testing::Values(TDateCase{QLocale::English, QLocale::UnitedStates, 46000.0, "12/9/25"},
                                           TDateCase{QLocale::German, QLocale::Germany, 46000.0, "09.12.25"},
                                           TDateCase{QLocale::German, QLocale::Germany, 46000.75, "09.12.25 18:00:00"},
                                           TDateCase{QLocale::Spanish, QLocale::Spain, 46000.5 + 1.0 / 86400,
                                                     "9/12/25 12:00:01"}));

TEST_F(StudioTest, TheNameCellsBackgroundStaysSubtleOnADarkTheme) {
  Open();
  Studio->Manager->AddNewFolder("Media");
  Studio->UpdateList();
  auto background = [&](int column) {
    return qvariant_cast<QColor>(Files()->model()->index(0, column).data(Qt::BackgroundRole));
  };
  EXPECT_EQ(background(0), QColor(247, 247, 247));
  EXPECT_EQ(background(1), QColor(Qt::white));
  QPalette dark = Files()->palette();
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  Files()->setPalette(dark);
  QEvent changed(QEvent::PaletteChange);
  QApplication::sendEvent(Studio.data(), &changed);
  EXPECT_EQ(background(1), QColor(30, 30, 30));
  EXPECT_LT(background(0).lightness(), 60);
  EXPECT_GT(background(0).lightness(), QColor(30, 30, 30).lightness());
}

}  // namespace
}  // namespace zarn

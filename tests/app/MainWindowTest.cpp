// Browsing in the main window: opening, the tree and the list, double
// clicks, the enabling of the commands, drops and "-o".
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/WindowIcons.h"
#include "app/WindowTestSupport.h"

namespace zarn {
namespace {

using namespace test;

// Nodes in the order a pre-order walk of the view's model meets them, with
// the number each carries.
std::vector<std::pair<QString, int>> PreOrder(const QAbstractItemModel& model) {
  std::vector<std::pair<QString, int>> nodes;
  std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
      const QModelIndex node = model.index(row, 0, parent);
      nodes.emplace_back(node.data().toString(), node.data(kNodeDataRole).toInt());
      walk(node);
    }
  };
  walk({});
  return nodes;
}

// Folder numbers: A 1, A1 2 (empty), A2 3, B 4, B1 5, E 6 (empty).
const std::vector<TTreeNode> kNestedTree = {
    File("a.txt", {'a'}),
    Folder("A", {Folder("A1"), Folder("A2", {File("x", {'x'})})}),
    Folder("B", {Folder("B1", {File("y", {'y'})})}),
    Folder("E"),
};

class BrowsingTest : public WindowTest {};

TEST_F(BrowsingTest, OpeningAnImageBuildsTheTreeWithEachFolderAtItsPreOrderPosition) {
  MakeWindow({"zarn", "-o", WriteTreeImage(Dir / "game.iso", kNestedTree)});

  const std::vector<std::pair<QString, int>> expected = {{"game", 0}, {"A", 1},  {"A1", -1}, {"A2", 3},
                                                         {"B", 4},    {"B1", 5}, {"E", -1}};
  EXPECT_EQ(PreOrder(*Tree()->model()), expected);
  for (int32_t position = 0; position < int32_t(expected.size()); ++position) {
    const QModelIndex node = TreeModel()->NodeAt(position);
    EXPECT_EQ(node.data().toString(), expected[size_t(position)].first);
    if (Tree()->model()->hasChildren(node)) {
      EXPECT_TRUE(Tree()->isExpanded(node)) << position;
    }
  }
  EXPECT_EQ(CurrentNodeText(), "game");
  EXPECT_EQ(ListNames(), (QStringList{"a.txt", "A", "B", "E"}));
  EXPECT_EQ(Window->LoadedImage.ImagePath, Dir / "game.iso");
  EXPECT_EQ(Window->LoadedImage.SourceKind, sk_ImageFile);
}

TEST_F(BrowsingTest, ClickingANodeShowsItsFolderAndAnEmptyFolderShowsAnEmptyList) {
  MakeWindow({"zarn", "-o", WriteTreeImage(Dir / "game.iso", kNestedTree)});
  const std::vector<std::pair<int32_t, QStringList>> cases = {
      {3, {"x"}}, {1, {"A1", "A2"}}, {2, {}}, {6, {}}, {5, {"y"}}, {0, {"a.txt", "A", "B", "E"}}};
  for (const auto& [position, names] : cases) {
    ClickNode(position);
    EXPECT_EQ(ListNames(), names) << position;
  }
}

TEST_F(BrowsingTest, TheStatusPanelsCountFilesFoldersAndKilobytes) {
  std::vector<uint8_t> data(5000, 7);
  MakeWindow({"zarn", "-o", WriteTreeImage(Dir / "game.iso", {File("a", data), File("b", {1}), Folder("c")})});
  EXPECT_EQ(Window->findChild<QLabel*>("StatusPanel0")->text(), "Files: 2");
  EXPECT_EQ(Window->findChild<QLabel*>("StatusPanel1")->text(), "Folders: 1");
  EXPECT_EQ(Window->findChild<QLabel*>("StatusPanel2")->text(), "ISO Size: 4 KB");  // 5001 / 1024
}

// Attribute bits read R O S D F N; the others have no letter.
TEST(AttributeLettersTest, NameTheSetBitsInTheirOrder) {
  const std::vector<std::pair<uint8_t, QString>> cases = {{0x21, "RF"}, {0xB7, "ROSDFN"}, {0x00, ""},
                                                          {0x10, "D"},  {0x48, ""},       {0x82, "ON"}};
  for (const auto& [attributes, letters] : cases) EXPECT_EQ(AttributeLetters(attributes), letters) << int(attributes);
}

TEST_F(BrowsingTest, TheListShowsItsColumnsAsPlainDecimalNumbers) {
  TImageFile image(Dir / "game.iso");
  image.WriteRootTable({{"ro.txt", 40, 10, 0x21, 0, 7},
                        {"all", 0, 0, 0xB7, 0, 0},
                        {"huge.bin", 41, 3000000000u, 0x20, 0, 65535},
                        {"plain", 2147483647u, 1, 0x00, 0, 12}});
  MakeWindow({"zarn", "-o", image.Path});

  QAbstractItemModel& model = *List()->model();
  QStringList titles;
  for (int column = 0; column < model.columnCount(); ++column)
    titles << model.headerData(column, Qt::Horizontal).toString();
  EXPECT_EQ(titles, (QStringList{"Name", "Sector", "Size", "Atribbs", "Nodo Derecho"}));
  const std::vector<std::vector<QString>> rows = {{"ro.txt", "40", "10", "RF", "7"},
                                                  {"all", "0", "0", "ROSDFN", "0"},
                                                  {"huge.bin", "41", "3000000000", "F", "65535"},
                                                  {"plain", "2147483647", "1", "", "12"}};
  ASSERT_EQ(model.rowCount(), int(rows.size()));
  for (int row = 0; row < model.rowCount(); ++row)
    for (int column = 0; column < 5; ++column) EXPECT_EQ(Cell(row, column), rows[size_t(row)][size_t(column)]);
  for (int column : {1, 2}) EXPECT_TRUE(model.index(0, column).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
  const int widths[] = {190, 75, 80, 55};
  for (int column = 0; column < 4; ++column) EXPECT_EQ(List()->header()->sectionSize(column), widths[column]);
  // Folder rows alone show the folder picture.
  const qint64 folderIcon = model.index(1, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey();
  for (int row : {0, 2, 3})
    EXPECT_NE(model.index(row, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey(), folderIcon);
}

TEST_F(BrowsingTest, DoubleClickingAFolderRowFindsTheNodeOfThatNameAndNumber) {
  MakeWindow({"zarn", "-o",
              WriteTreeImage(Dir / "game.iso", {Folder("A", {Folder("same", {File("inA")})}),
                                                Folder("B", {Folder("same", {File("inB")})})})});
  // Nodes: A 1, A/same 2, B 3, B/same 4.
  ClickNode(3);
  SelectRows({"same"});
  Window->ListView1DblClick();
  EXPECT_EQ(TreeModel()->PositionOf(Tree()->currentIndex()), 4);
  EXPECT_EQ(ListNames(), QStringList{"inB"});

  ClickNode(1);
  SelectRows({"same"});
  Window->ListView1DblClick();
  EXPECT_EQ(TreeModel()->PositionOf(Tree()->currentIndex()), 2);
  EXPECT_EQ(ListNames(), QStringList{"inA"});
}

TEST_F(BrowsingTest, DoubleClickingAnEmptyFolderRowShowsAnEmptyList) {
  MakeWindow({"zarn", "-o", WriteTreeImage(Dir / "game.iso", {Folder("A", {Folder("e")}), File("f")})});
  ClickNode(1);
  SelectRows({"e"});
  Window->ListView1DblClick();
  EXPECT_EQ(CurrentNodeText(), "e");
  EXPECT_TRUE(ListNames().isEmpty());
}

TEST_F(BrowsingTest, DoubleClickingWithNothingSelectedDoesNothing) {
  MakeWindow({"zarn", "-o", WriteTreeImage(Dir / "game.iso", kNestedTree)});
  Window->ListView1DblClick();
  EXPECT_EQ(CurrentNodeText(), "game");
  EXPECT_TRUE(Dialogs_->FolderRequests.isEmpty());
}

struct TEnablingCase {
  const char* Name;
  QStringList Selected;
  TSourceKind Source;
  bool ToolButton2, ToolButton9, ExtractItem, ViewItem, ReplaceItem;
};

class EnablingTest : public WindowTest, public ::testing::WithParamInterface<TEnablingCase> {};

TEST_P(EnablingTest, TheButtonsFollowTheSelectionAndThePopUpTheSelectedRow) {
  const TEnablingCase& c = GetParam();
  MakeWindow(
      {"zarn", "-o", WriteTreeImage(Dir / "game.iso", {Folder("dir", {File("in")}), File("b.txt"), File("c.txt")})});
  EXPECT_FALSE(Action("ToolButton2Action")->isEnabled());
  EXPECT_FALSE(Action("ToolButton9Action")->isEnabled());
  Window->LoadedImage.SourceKind = c.Source;
  SelectRows(c.Selected);
  Window->PopupMenu1Popup();
  EXPECT_EQ(Action("ToolButton2Action")->isEnabled(), c.ToolButton2);
  EXPECT_EQ(Action("ToolButton9Action")->isEnabled(), c.ToolButton9);
  EXPECT_EQ(Action("ExtraerFichero1")->isEnabled(), c.ExtractItem);
  EXPECT_EQ(Action("ExtraerFicheroyEjecutar1")->isEnabled(), c.ViewItem);
  EXPECT_EQ(Action("Introducirfichero1")->isEnabled(), c.ReplaceItem);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, EnablingTest,
    ::testing::Values(TEnablingCase{"NoRow", {}, sk_ImageFile, false, false, false, false, false},
                      TEnablingCase{"AFolderRow", {"dir"}, sk_ImageFile, true, true, true, false, false},
                      TEnablingCase{"OneFileOfAnImage", {"b.txt"}, sk_ImageFile, true, true, true, true, true},
                      TEnablingCase{"OneFileOfADisc", {"b.txt"}, sk_Disc, true, true, true, true, false},
                      TEnablingCase{"TwoFiles", {"b.txt", "c.txt"}, sk_ImageFile, true, false, true, false, false},
                      TEnablingCase{
                          "AFolderFirstAndAFile", {"dir", "c.txt"}, sk_ImageFile, true, false, true, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BrowsingTest, ShowingAnotherFolderClearsTheSelectionAndDisablesTheButtons) {
  MakeWindow({"zarn", "-o", WriteTreeImage(Dir / "game.iso", kNestedTree)});
  SelectRows({"a.txt"});
  ASSERT_TRUE(Action("ToolButton2Action")->isEnabled());
  ClickNode(1);
  EXPECT_FALSE(Action("ToolButton2Action")->isEnabled());
  EXPECT_FALSE(Action("ToolButton9Action")->isEnabled());
}

struct TDropCase {
  const char* Name;
  std::vector<const char*> Dropped;
  const char* Opened;  // nullptr: nothing, and the drop is refused
  Qt::DropActions Offered = Qt::CopyAction | Qt::MoveAction;
};

class DropTest : public WindowTest, public ::testing::WithParamInterface<TDropCase> {};

// Every file holds an image: only the name decides. An image is taken as a
// copy, whatever the source offers first; anything else is refused already
// while it is dragged over the window.
TEST_P(DropTest, OnlyTheFirstFileOpensOnlyByItsExtensionAndAsACopy) {
  for (const char* name : {"GAME.ISO", "b.zarn", "c.Bin", "notes.txt", "d.iso"})
    WriteTreeImage(Dir / name, {File(name)});
  MakeWindow();
  QList<QUrl> urls;
  for (const char* name : GetParam().Dropped) urls << QUrl::fromLocalFile(QString::fromStdString(Dir / name));
  QMimeData data;
  data.setUrls(urls);
  const bool accepted = GetParam().Opened != nullptr;
  QDragEnterEvent enter(QPoint(20, 20), GetParam().Offered, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Window.get(), &enter);
  EXPECT_EQ(enter.isAccepted(), accepted);
  QDragMoveEvent move(QPoint(30, 30), GetParam().Offered, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Window.get(), &move);
  EXPECT_EQ(move.isAccepted(), accepted);
  QDropEvent drop(QPointF(20, 20), GetParam().Offered, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Window.get(), &drop);
  EXPECT_EQ(drop.isAccepted(), accepted);
  if (accepted) {
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(Window->LoadedImage.ImagePath, Dir / GetParam().Opened);
    EXPECT_EQ(ListNames(), QStringList{GetParam().Opened});
  } else {
    EXPECT_FALSE(Window->LoadedImage.EntriesCreated);
    EXPECT_TRUE(RootText().isEmpty());
  }
  EXPECT_TRUE(Dialogs_->Shown.empty());
  for (const char* name : GetParam().Dropped) EXPECT_TRUE(std::filesystem::exists(Dir / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Drops, DropTest,
                         ::testing::Values(TDropCase{"CapitalExtension", {"GAME.ISO"}, "GAME.ISO"},
                                           TDropCase{"Zarn", {"b.zarn"}, "b.zarn"},
                                           TDropCase{"Bin", {"c.Bin"}, "c.Bin"},
                                           TDropCase{"TextFile", {"notes.txt"}, nullptr},
                                           TDropCase{"SeveralOpenTheFirst", {"d.iso", "b.zarn"}, "d.iso"},
                                           TDropCase{"ATextFileFirst", {"notes.txt", "d.iso"}, nullptr},
                                           TDropCase{"OfferedOnlyAsAMove", {"d.iso"}, nullptr, Qt::MoveAction}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TOpenOptionCase {
  const char* Name;
  std::vector<const char*> Args;  // "A" and "B" stand for the two images
  const char* Shown;              // nullptr: nothing
};

class OpenOptionTest : public WindowTest, public ::testing::WithParamInterface<TOpenOptionCase> {};

TEST_P(OpenOptionTest, OpensEachImageThatFollowsAnOAndShowsTheLast) {
  const std::string a = WriteTreeImage(Dir / "a.iso", {File("inA")});
  const std::string b = WriteTreeImage(Dir / "b.iso", {File("inB")});
  std::vector<std::string> args{"zarn"};
  for (const char* arg : GetParam().Args)
    args.push_back(arg == std::string("A") ? a : arg == std::string("B") ? b : arg);
  MakeWindow(args);
  EXPECT_EQ(RootText(), GetParam().Shown ? QString(GetParam().Shown) : QString());
}

INSTANTIATE_TEST_SUITE_P(CommandLines, OpenOptionTest,
                         ::testing::Values(TOpenOptionCase{"Twice", {"-o", "A", "-o", "B"}, "b"},
                                           TOpenOptionCase{"Once", {"-n", "-o", "A"}, "a"},
                                           TOpenOptionCase{"ByItsFirstTwoCharacters", {"-open", "B"}, "b"},
                                           TOpenOptionCase{"LastArgument", {"A", "-o"}, nullptr},
                                           TOpenOptionCase{"Alone", {"-o"}, nullptr},
                                           TOpenOptionCase{"UpperCase", {"-O", "A"}, nullptr}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BrowsingTest, AnImageWhoseTablesAreCutShortOpensWithOneWarningNamingTheFolders) {
  {
    TTable media;
    media.Add({"intro.vid", 36, 10});
    TImageFile image(Dir / "cut.iso");
    image.WriteRootTable({{"media", 34, media.Size(), kFolder}, {"a.txt", 35, 1}});
    image.SetLength(34 * kSector + 10);  // the media table lies past the end
  }
  MakeWindow({"zarn"});
  Window->OpenImage(QString::fromStdString(Dir / "cut.iso"));
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Text,
            "The contents of these folders could not be read whole; they are listed with what could be read of them:\n"
            "  /media");
  EXPECT_EQ(Dialogs_->Shown[0].Icon, TMessageIcon::Warning);
  EXPECT_EQ(ListNames(), (QStringList{"media", "a.txt"}));
}

// Its name is shown escaped, as on the terminal: a control character in it
// can fake no line of the box.
TEST_F(BrowsingTest, AFileThatIsNoImageLeavesWhatWasOpen) {
  const std::string good = WriteTreeImage(Dir / "good.iso", kNestedTree);
  {
    TImageFile other(Dir / "other\x1b[2J\nfake.iso");
    other.WriteAt(0, Pattern(40 * kSector));
  }
  MakeWindow({"zarn", "-o", good, "-o", Dir / "other\x1b[2J\nfake.iso"});
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Text,
            "The file does not correspond with an ZARN.\n" + QString::fromStdString(Dir / "other\\x1b[2J\\nfake.iso"));
  EXPECT_EQ(Dialogs_->Shown[0].Caption, "Message");
  EXPECT_EQ(Dialogs_->Shown[0].Icon, TMessageIcon::Warning);
  EXPECT_EQ(RootText(), "good");
  EXPECT_EQ(Window->LoadedImage.ImagePath, good);
  EXPECT_EQ(ListNames(), (QStringList{"a.txt", "A", "B", "E"}));
}

TEST_F(BrowsingTest, AFileThatCannotBeReadIsNamedWithTheReasonInAnErrorBox) {
  MakeWindow();
  Window->OpenImage(QString::fromStdString(Dir / "missing.iso"));
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Caption, "Error");
  EXPECT_TRUE(Dialogs_->Shown[0].Text.contains("missing.iso")) << Dialogs_->Shown[0].Text.toStdString();
  EXPECT_TRUE(Dialogs_->Shown[0].Text.contains("No such file or directory"));
}

TEST_F(BrowsingTest, OpenAsksForAnImageInTheHomeFolderAndOpensIt) {
  MakeWindow();
  OpenFromDialog(*Window);  // cancelled
  EXPECT_FALSE(Window->LoadedImage.EntriesCreated);
  Dialogs_->OpenAnswers = {QString::fromStdString(WriteTreeImage(Dir / "picked.zarn", kNestedTree))};
  Action("Open1")->trigger();
  ASSERT_EQ(Dialogs_->OpenRequests.size(), 2);
  EXPECT_EQ(Dialogs_->OpenRequests[1],
            "Open an Xbox image|ISO XBOX (*.iso *.zarn *.bin *.cso *.cci)|" + QDir::homePath());
  EXPECT_EQ(RootText(), "picked");
}

TEST_F(BrowsingTest, TheFolderPickerGivesTheChosenFolderWithOneTrailingSeparator) {
  MakeWindow();
  const std::vector<std::pair<QString, QString>> cases = {
      {"/", "/"}, {"/srv/out", "/srv/out/"}, {"/srv/out/", "/srv/out/"}};
  for (const auto& [chosen, returned] : cases) {
    Dialogs_->FolderAnswers = {chosen};
    QString path = "stale";
    EXPECT_TRUE(Window->BrowseForFolder("Title", path));
    EXPECT_EQ(path, returned);
  }
  QString path = "stale";
  EXPECT_FALSE(Window->BrowseForFolder("Title", path));
  EXPECT_TRUE(path.isEmpty());
  EXPECT_EQ(Dialogs_->FolderRequests, QStringList(4, "Title"));
}

TEST_F(BrowsingTest, TheWindowHasItsCaptionHintsAndCommandRows) {
  MakeWindow();
  EXPECT_EQ(Window->windowTitle(), "Zarn - Vorm Edition");
  const std::vector<std::pair<const char*, const char*>> hints = {{"ToolButton5", "Read ZARN"},
                                                                  {"ToolButton4", "Read XDVD"},
                                                                  {"ToolButton2", "File Extract"},
                                                                  {"ToolButton1", "Extract All"}};
  for (const auto& [button, hint] : hints) {
    const auto* tool = Window->findChild<QToolButton*>(button);
    ASSERT_NE(tool, nullptr) << button;
    EXPECT_EQ(tool->toolTip(), hint);
    EXPECT_FALSE(tool->icon().isNull()) << button;
  }
  EXPECT_NE(Window->findChild<QWidget*>("StatusBar1"), nullptr);
  EXPECT_EQ(Bar()->value(), 0);
}

// Sizes 9, 10 and 100 sort apart as numbers and as texts.
const std::vector<TTreeNode> kSortTree = {
    File("a.txt", Pattern(10)),    Folder("Zed"), File("b.TXT", Pattern(9)), File("C.bin", Pattern(100)),
    Folder("alpha", {File("in")}),
};

struct TSortCase {
  const char* Name;
  int Column;
  Qt::SortOrder Order;
  QStringList Names;
};

class SortTest : public WindowTest, public ::testing::WithParamInterface<TSortCase> {};

TEST_P(SortTest, TheListSortsByTheColumnWithFoldersFirst) {
  MakeWindow({"zarn", "-o", WriteTreeImage(Dir / "game.iso", kSortTree)});
  EXPECT_EQ(ListNames(), (QStringList{"a.txt", "Zed", "b.TXT", "C.bin", "alpha"}));  // stored order
  SelectRows({"C.bin"});
  List()->sortByColumn(GetParam().Column, GetParam().Order);
  EXPECT_EQ(ListNames(), GetParam().Names);
  // The selection stays on its entry, and the sort holds for the next folder shown.
  ASSERT_EQ(List()->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(List()->selectionModel()->selectedRows().front().data().toString(), "C.bin");
  ClickNode(2);
  ClickNode(0);
  EXPECT_EQ(ListNames(), GetParam().Names);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, SortTest,
    ::testing::Values(TSortCase{"NameIgnoringCase", 0, Qt::AscendingOrder, {"alpha", "Zed", "a.txt", "b.TXT", "C.bin"}},
                      TSortCase{"NameDescending", 0, Qt::DescendingOrder, {"Zed", "alpha", "C.bin", "b.TXT", "a.txt"}},
                      TSortCase{"SizeAsNumbers", 2, Qt::AscendingOrder, {"Zed", "alpha", "b.TXT", "a.txt", "C.bin"}},
                      TSortCase{"SizeDescending", 2, Qt::DescendingOrder, {"alpha", "Zed", "C.bin", "a.txt", "b.TXT"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BrowsingTest, NamesSortWithTheirNumbersAsNumbers) {
  const std::vector<TTreeNode> tree = {File("f10.dat"), File("f2.dat"),  File("F100.dat"),  File("f1.dat"),
                                       File("f3b.dat"), File("f3a.dat"), Folder("disc 10"), Folder("disc 9")};
  MakeWindow({"zarn", "-o", WriteTreeImage(Dir / "game.iso", tree)});
  List()->sortByColumn(0, Qt::AscendingOrder);
  EXPECT_EQ(ListNames(),
            (QStringList{"disc 9", "disc 10", "f1.dat", "f2.dat", "f3a.dat", "f3b.dat", "f10.dat", "F100.dat"}));
  List()->sortByColumn(0, Qt::DescendingOrder);
  EXPECT_EQ(ListNames(),
            (QStringList{"disc 10", "disc 9", "F100.dat", "f10.dat", "f3b.dat", "f3a.dat", "f2.dat", "f1.dat"}));
}

TEST_F(BrowsingTest, ClickingAHeaderSortsAndReturnActsAsADoubleClick) {
  MakeWindow({"zarn", "-o", WriteTreeImage(Dir / "game.iso", kSortTree)});
  QHeaderView* header = List()->header();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(2) + 5, 5));
  EXPECT_EQ(ListNames().mid(2), (QStringList{"b.TXT", "a.txt", "C.bin"}));

  SelectRows({"alpha"});
  List()->setFocus();
  QTest::keyClick(List(), Qt::Key_Return);
  EXPECT_EQ(CurrentNodeText(), "alpha");
  EXPECT_EQ(ListNames(), QStringList{"in"});
  SelectRows({"in"});
  QTest::keyClick(List(), Qt::Key_Enter);
  EXPECT_EQ(Dialogs_->FolderRequests, QStringList{"Select the folder where to extract the files."});
}

TEST_F(BrowsingTest, LongNamesShowWholeInATooltip) {
  const std::string name(200, 'n');
  MakeWindow({"zarn", "-o", WriteTreeImage(Dir / "game.iso", {Folder(name + "dir"), File(name)})});
  EXPECT_EQ(List()->model()->index(1, 0).data(Qt::ToolTipRole).toString().toStdString(), name);
  EXPECT_EQ(TreeModel()->NodeAt(1).data(Qt::ToolTipRole).toString().toStdString(), name + "dir");
}

TEST_F(BrowsingTest, CommandsThatNeedAnImageAreDisabledUntilOneIsOpen) {
  MakeWindow();
  const char* needImage[] = {"ToolButton1Action", "ExtraerTodo1", "Extraercarpeta1", "ToolButton10Action"};
  const char* needRows[] = {"ToolButton2Action", "ExtraerSeleccion1"};
  for (const char* name : needImage) EXPECT_FALSE(Action(name)->isEnabled()) << name;
  for (const char* name : needRows) EXPECT_FALSE(Action(name)->isEnabled()) << name;
  for (const char* name : {"Open1", "Crea1", "AadirsoporteISO96601", "XBEDevKitRetail1", "Salir1"})
    EXPECT_TRUE(Action(name)->isEnabled()) << name;
  Window->OpenImage(QString::fromStdString(WriteTreeImage(Dir / "game.iso", kNestedTree)));
  for (const char* name : needImage) EXPECT_TRUE(Action(name)->isEnabled()) << name;
  for (const char* name : needRows) EXPECT_FALSE(Action(name)->isEnabled()) << name;
  SelectRows({"a.txt"});
  for (const char* name : needRows) EXPECT_TRUE(Action(name)->isEnabled()) << name;
}

// At double scale a 16-pixel tool picture is drawn from its 32-pixel form:
// the picture under the badge fills it as at single scale.
TEST(ToolPictures, ThePictureUnderTheBadgeKeepsItsShareAtEverySize) {
  auto outsideBadge = [](const QImage& image) {
    // The badge covers the lower right 62 %.
    const int edge = int(image.width() * 0.38);
    int opaque = 0, all = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (x < edge || y < edge) {
          ++all;
          opaque += qAlpha(image.pixel(x, y)) > 0;
        }
    return double(opaque) / all;
  };
  for (const TToolPicture picture : {tp_ExtractAll, tp_ReadDisc, tp_MakeImage}) {
    const QIcon icon = ImageList2(picture);
    const double single = outsideBadge(icon.pixmap(QSize(16, 16)).toImage());
    for (const int size : {32, 48, 64}) {
      const QImage image = icon.pixmap(QSize(size, size)).toImage();
      EXPECT_EQ(image.width(), size) << picture;
      EXPECT_NEAR(outsideBadge(image), single, 0.2) << "picture " << picture << " at " << size;
    }
  }
}

TEST_F(BrowsingTest, OpenRecentListsTheLastImagesOpenedNewestFirst) {
  const QString first = QString::fromStdString(WriteTreeImage(Dir / "first.iso", kNestedTree));
  const QString second = QString::fromStdString(WriteTreeImage(Dir / "a&b.zarn", kNestedTree));
  MakeWindow();
  auto* recent = Window->findChild<QMenu*>("RecentMenu");
  ASSERT_NE(recent, nullptr);
  EXPECT_FALSE(recent->isEnabled());  // nothing opened yet
  Window->OpenImage(first);
  Window->OpenImage(second);
  Window->OpenImage(first);
  Window->OpenImage(QString::fromStdString(Dir / "missing.iso"));  // not an image: not remembered
  Dialogs_->Shown.clear();

  MakeWindow();  // the list outlives the window
  recent = Window->findChild<QMenu*>("RecentMenu");
  emit recent->aboutToShow();
  QStringList texts, tips;
  for (const QAction* action : recent->actions()) {
    texts << (action->isSeparator() ? "-" : action->text());
    tips << action->toolTip();
  }
  EXPECT_EQ(texts, (QStringList{"&1 first.iso", "&2 a&&b.zarn", "-", "&Clear List"}));
  EXPECT_EQ(tips.mid(0, 2), (QStringList{first, second}));
  recent->actions()[1]->trigger();
  EXPECT_EQ(RootText(), "a&b");
  Action("ClearRecent")->trigger();
  emit recent->aboutToShow();
  EXPECT_FALSE(recent->isEnabled());
}

TEST_F(BrowsingTest, TheFilterShowsOnlyTheNamesThatContainWhatIsTyped) {
  const std::vector<TTreeNode> tree = {File("Readme.TXT"), File("notes.txt"), File("game.xbe"), Folder("Text"),
                                       Folder("media", {File("intro.txt"), File("logo.png")})};
  MakeWindow({"zarn", "-o", WriteTreeImage(Dir / "game.iso", tree)});
  auto* filter = Window->findChild<QLineEdit*>("FilterEdit");
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(filter->isHidden());
  Window->show();
  QTest::keySequence(Window.get(), QKeySequence("Ctrl+F"));
  EXPECT_TRUE(filter->isVisible());
  QTest::keyClicks(filter, "xT");
  EXPECT_EQ(ListNames(), (QStringList{"Readme.TXT", "notes.txt", "Text"}));
  // It holds for the next folder shown.
  ClickNode(2);
  EXPECT_EQ(ListNames(), QStringList{"intro.txt"});
  // Escape empties and hides it.
  QTest::keyClick(filter, Qt::Key_Escape);
  EXPECT_TRUE(filter->isHidden());
  EXPECT_EQ(ListNames(), (QStringList{"intro.txt", "logo.png"}));
}

TEST_F(BrowsingTest, BackspaceGoesToTheParentFolderAndShiftF10OpensThePopUpMenu) {
  MakeWindow({"zarn", "-o", WriteTreeImage(Dir / "game.iso", kNestedTree)});
  Window->show();
  SelectRows({"A"});
  Window->ListView1DblClick();
  EXPECT_EQ(ListNames(), (QStringList{"A1", "A2"}));
  QTest::keyClick(List(), Qt::Key_Backspace);
  EXPECT_EQ(ListNames(), (QStringList{"a.txt", "A", "B", "E"}));
  // The folder left is the current row.
  EXPECT_EQ(List()->currentIndex().data().toString(), "A");
  QTest::keyClick(List(), Qt::Key_Backspace);  // the root has no parent
  EXPECT_EQ(ListNames(), (QStringList{"a.txt", "A", "B", "E"}));

  auto* popup = Window->findChild<QMenu*>("PopupMenu1");
  SelectRows({"a.txt"});
  QTimer::singleShot(0, [popup] { popup->close(); });
  bool shown = false;
  QObject::connect(popup, &QMenu::aboutToShow, [&] { shown = true; });
  QTest::keyClick(List(), Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_TRUE(shown);
}

TEST_F(BrowsingTest, TheHeadersMenuHidesColumnsAndShortensSizesAndTheWindowRemembersBoth) {
  MakeWindow({"zarn", "-o", WriteTreeImage(Dir / "game.iso", {File("big.bin", Pattern(5242880)), Folder("E")})});
  QHeaderView* header = List()->header();
  auto menuOf = [&] {
    emit header->customContextMenuRequested(QPoint(5, 5));
    return Window->findChild<QMenu*>("ColumnsMenu");
  };
  QMenu* menu = menuOf();
  ASSERT_NE(menu, nullptr);
  QStringList titles;
  for (const QAction* action : menu->actions()) titles << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(titles, (QStringList{"Sector", "Size", "Atribbs", "Nodo Derecho", "-", "Sizes in KB, MB and GB"}));
  menu->actions()[3]->trigger();  // hides the last column
  menu->actions()[5]->trigger();
  menu->close();
  const QModelIndex size = List()->model()->index(0, TFolderListModel::ColSize);
  EXPECT_EQ(size.data().toString(), "5.0 MB");
  EXPECT_EQ(size.data(Qt::ToolTipRole).toString(), QLocale().toString(5242880) + " bytes");
  Window->close();

  MakeWindow({"zarn", "-o", Dir / "game.iso"});
  EXPECT_TRUE(List()->header()->isSectionHidden(TFolderListModel::ColRightNode));
  EXPECT_FALSE(List()->header()->isSectionHidden(TFolderListModel::ColSize));
  EXPECT_EQ(List()->model()->index(0, TFolderListModel::ColSize).data().toString(), "5.0 MB");
  // Replacing still reads the row's exact size.
  {
    const auto bytes = Pattern(5242880, 3);
    std::ofstream(Dir / "same.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  SelectRows({"big.bin"});
  Dialogs_->OpenAnswers = {QString::fromStdString(Dir / "same.bin")};
  ReplaceFileInImage(*Window);
  EXPECT_EQ(MessageTexts(),
            QStringList{"The file was appended correctly.\n" + QString::fromStdString(Dir / "game.iso")});
}

TEST_F(BrowsingTest, TheFileMenuOffersExtractionWithShortcutsAndEveryToolAndHelpItemHasAMnemonic) {
  MakeWindow();
  auto* file = Window->findChild<QMenu*>("Archivo1");
  QStringList items;
  for (const QAction* action : file->actions()) items << (action->isSeparator() ? "-" : action->objectName());
  EXPECT_EQ(items, (QStringList{"Open1", "OpenRecent1", "FilterAction", "-", "ExtraerSeleccion1", "ExtraerTodo1",
                                "Properties1", "-", "Salir1"}));
  EXPECT_EQ(Action("FilterAction")->shortcut(), QKeySequence("Ctrl+F"));
  EXPECT_EQ(Action("ExtraerSeleccion1")->shortcut(), QKeySequence("Ctrl+E"));
  EXPECT_EQ(Action("ExtraerTodo1")->shortcut(), QKeySequence("Ctrl+Shift+E"));
  QList<QMenu*> menus = Window->findChild<QMenu*>("Herramientas1")->findChildren<QMenu*>();
  for (const char* name : {"Herramientas1", "Ayuda1"}) {
    ASSERT_NE(Window->findChild<QMenu*>(name), nullptr) << name;
    menus << Window->findChild<QMenu*>(name);
  }
  for (const QMenu* menu : menus) {
    EXPECT_TRUE(menu->title().contains('&')) << menu->title().toStdString();
    for (const QAction* action : menu->actions())
      if (!action->isSeparator()) {
        EXPECT_TRUE(action->text().contains('&')) << action->text().toStdString();
      }
  }
}

TEST_F(BrowsingTest, AnImageOfTheCommandLineOpensOnceTheWindowIsOnScreenAndAFailureNamesIt) {
  {
    TImageFile other(Dir / "other.iso");
    other.WriteAt(0, Pattern(40 * kSector));
  }
  Window = std::make_unique<Tfrm_Main>(std::vector<std::string>{"zarn", "-o", Dir / "other.iso"},
                                       std::make_unique<TCDROM>(std::vector<std::unique_ptr<TScsiTransport>>{}));
  EXPECT_TRUE(Dialogs_->Shown.empty());
  Window->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(MessageTexts(),
            QStringList{"The file does not correspond with an ZARN.\n" + QString::fromStdString(Dir / "other.iso")});
}

TEST_F(BrowsingTest, TheWindowRemembersItsLayoutAndEachDialogItsFolder) {
  MakeWindow();
  // The first start: wide enough for every column, within the screen.
  const QSize screen = Window->screen()->availableGeometry().size() * 0.95;
  EXPECT_EQ(Window->size(), QSize(900, 600).boundedTo(screen));
  Window->resize(900, 500);
  List()->header()->resizeSection(0, 300);
  Dialogs_->OpenAnswers = {QString::fromStdString(WriteTreeImage(Dir / "game.iso", kNestedTree))};
  OpenFromDialog(*Window);
  Dialogs_->FolderAnswers = {QString::fromStdString(Dir / "")};
  QString picked;
  Window->BrowseForFolder("Title", picked);
  Window->close();

  MakeWindow();
  EXPECT_EQ(Window->size(), QSize(900, 500));
  EXPECT_EQ(List()->header()->sectionSize(0), 300);
  OpenFromDialog(*Window);
  Window->BrowseForFolder("Title", picked);
  PatchXbeForRetail(*Window);
  const QString dir = QString::fromStdString(Dir.Path.string());
  const QString open = "Open an Xbox image|ISO XBOX (*.iso *.zarn *.bin *.cso *.cci)|";
  EXPECT_EQ(Dialogs_->OpenRequests,
            (QStringList{open + QDir::homePath(), open + dir,
                         "Choose the XBE to re-encode for retail consoles|XBE (*.xbe)|" + QDir::homePath()}));
  EXPECT_EQ(Dialogs_->PickFolderStarts, (QStringList{QDir::homePath(), dir}));
}

// The program itself: without an action it opens its window, also on the
// offscreen platform; with no display at all it shows its usage.
struct TStartCase {
  const char* Name;
  QStringList Args;
  bool Offscreen;
  bool KeepsRunning;
};

class StartTest : public ::testing::TestWithParam<TStartCase> {};

TEST_P(StartTest, StartsTheWindowOnlyWhereOneCanBeShown) {
  TTempDir dir;
  const std::string image = WriteTreeImage(dir / "game.iso", kNestedTree);
  QProcessEnvironment environment;
  environment.insert("PATH", "/usr/bin:/bin");
  environment.insert("LC_ALL", "C.UTF-8");
  environment.insert("ZARN_BUILTIN_TEXTS", "1");
  environment.insert("HOME", QString::fromStdString(dir.Path.string()));
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.Path.string()));
  if (GetParam().Offscreen) environment.insert("QT_QPA_PLATFORM", "offscreen");
  QStringList args = GetParam().Args;
  args.replaceInStrings("IMAGE", QString::fromStdString(image));
  QProcess zarn;
  zarn.setProcessEnvironment(environment);
  zarn.start(ZARN_BINARY, args);
  ASSERT_TRUE(zarn.waitForStarted());
  const bool ended = zarn.waitForFinished(1500);
  if (GetParam().KeepsRunning) {
    EXPECT_FALSE(ended) << zarn.readAllStandardError().toStdString();
    zarn.kill();
    zarn.waitForFinished();
  } else {
    ASSERT_TRUE(ended);
    EXPECT_EQ(zarn.exitCode(), 2);
    EXPECT_TRUE(zarn.readAllStandardError().contains("Usage: zarn"));
  }
}

INSTANTIATE_TEST_SUITE_P(Program, StartTest,
                         ::testing::Values(TStartCase{"OpenOffscreen", {"-o", "IMAGE"}, true, true},
                                           TStartCase{"QuietAloneOffscreen", {"-n"}, true, true},
                                           TStartCase{"NoDisplay", {"-o", "IMAGE"}, false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zarn

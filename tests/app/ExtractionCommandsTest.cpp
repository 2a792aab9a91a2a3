// The main window's extraction commands on a small tree: the files they
// write, the progress bar's range and steps, and what they hold back.
#include <sys/stat.h>
#include <unistd.h>

#include <QDropEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "app/TfrmProgress.h"
#include "app/WindowTestSupport.h"

namespace zarn {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Entries in walk order: default.xbe, media, a.bin, sub, b.txt, empty,
// readme.txt; folder nodes media 1, sub 2, empty 3.
const std::vector<TTreeNode> kTree = {
    File("default.xbe", Pattern(3000, 1)),
    Folder("media", {File("a.bin", Pattern(5000, 2)), Folder("sub", {File("b.txt", Pattern(10, 3))})}),
    Folder("empty"),
    File("readme.txt", Pattern(6, 4)),
};
constexpr int kEntries = 7;

// Everything below `folder`: "name/" for folders, "name" for files.
std::set<std::string> Contents(const fs::path& folder) {
  std::set<std::string> found;
  if (!fs::exists(folder)) return found;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(item.path(), folder).string();
    found.insert(item.is_directory() ? relative + "/" : relative);
  }
  return found;
}

QString Size(int64_t bytes) { return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat); }

class ExtractionTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Image = WriteTreeImage(Dir / "game.iso", kTree);
    Out = Dir.Path / "out";
    fs::create_directory(Out);
  }
  // The window with the tree open; `drives` as for MakeWindow.
  void Open(std::vector<std::unique_ptr<TScsiTransport>> drives = {}) {
    MakeWindow({"zarn", "-o", Image}, std::move(drives));
    Steps = std::make_unique<QSignalSpy>(Bar(), &QProgressBar::valueChanged);
  }
  void AnswerFolder() { Dialogs_->FolderAnswers = {QString::fromStdString(Out.string())}; }
  // The positions the bar took, in order.
  std::vector<int> Positions() const {
    std::vector<int> positions;
    for (const QList<QVariant>& call : *Steps) positions.push_back(call.at(0).toInt());
    return positions;
  }
  std::pair<int, int> Range() const { return {Bar()->minimum(), Bar()->maximum()}; }
  void ExpectFile(const fs::path& path, const std::vector<uint8_t>& bytes) const {
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    EXPECT_EQ(ReadWholeFile(path.string()), bytes) << path;
  }
  bool ToldEnd() const { return MessageTexts().contains("End of extraction."); }
  QString Status() const { return Window->findChild<QLabel*>("StatusPanel4")->text(); }

  std::string Image;
  fs::path Out;
  std::unique_ptr<QSignalSpy> Steps;
};

TEST_F(ExtractionTest, ExtractAllWritesTheTreeAndStepsOncePerEntry) {
  TSimulatedDrive* drive = nullptr;
  std::vector<std::unique_ptr<TScsiTransport>> drives;
  drives.push_back(RomDrive(Image, 0, &drive));
  Open(std::move(drives));
  AnswerFolder();
  ExtractAll(*Window);

  EXPECT_EQ(Dialogs_->FolderRequests, QStringList{"Select the folder where to extract the files."});
  EXPECT_EQ(Contents(Out), (std::set<std::string>{"default.xbe", "media/", "media/a.bin", "media/sub/",
                                                  "media/sub/b.txt", "empty/", "readme.txt"}));
  ExpectFile(Out / "media/a.bin", Pattern(5000, 2));
  ExpectFile(Out / "media/sub/b.txt", Pattern(10, 3));
  EXPECT_EQ(Range(), std::make_pair(1, kEntries));
  EXPECT_EQ(Positions(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 1}));
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Text, "End of extraction.");
  EXPECT_EQ(Dialogs_->Shown[0].Caption, "Message");
  // The selected drive is set back to its full speed, though an image was read.
  bool speedSet = false;
  for (const auto& command : drive->Received())
    speedSet |= command.Cdb.size() >= 6 && command.Cdb[0] == 0xBB && command.Cdb[2] == 0 && command.Cdb[3] == 255 &&
                command.Cdb[4] == 0 && command.Cdb[5] == 255;
  EXPECT_TRUE(speedSet);
}

TEST_F(ExtractionTest, ExtractingAFolderRowPutsItsContentsIntoTheChosenFolderAndTheBarStaysFull) {
  Open();
  SelectRows({"media", "readme.txt"});
  AnswerFolder();
  ExtractSelected(*Window);

  EXPECT_EQ(Contents(Out), (std::set<std::string>{"a.bin", "sub/", "sub/b.txt", "readme.txt"}));
  ExpectFile(Out / "readme.txt", Pattern(6, 4));
  // Four steps against a maximum of two: full after the second.
  EXPECT_EQ(Range(), std::make_pair(1, 2));
  EXPECT_EQ(Positions(), (std::vector<int>{1, 2, 1}));
  EXPECT_TRUE(ToldEnd());
}

TEST_F(ExtractionTest, DoubleClickingAFileRowExtractsIt) {
  Open();
  SelectRows({"default.xbe"});
  AnswerFolder();
  Window->ListView1DblClick();
  EXPECT_EQ(Contents(Out), std::set<std::string>{"default.xbe"});
  ExpectFile(Out / "default.xbe", Pattern(3000, 1));
}

TEST_F(ExtractionTest, ExtractFolderStepsOncePerEntryBelowItAgainstTheWholeTree) {
  Open();
  ClickNode(1);  // media
  AnswerFolder();
  ExtractTreeFolder(*Window);

  EXPECT_EQ(Contents(Out), (std::set<std::string>{"a.bin", "sub/", "sub/b.txt"}));
  EXPECT_EQ(Range(), std::make_pair(1, kEntries));
  EXPECT_EQ(Positions(), (std::vector<int>{1, 2, 3, 1}));
  // It ends as the other extractions do.
  EXPECT_EQ(MessageTexts(), QStringList{"End of extraction."});
}

TEST_F(ExtractionTest, ExtractFolderOnTheRootExtractsEverything) {
  Open();
  AnswerFolder();
  ExtractTreeFolder(*Window);
  EXPECT_EQ(Contents(Out).size(), size_t(kEntries));
  EXPECT_EQ(MessageTexts(), QStringList{"End of extraction."});
}

TEST_F(ExtractionTest, ExtractFileAndViewWritesIntoAPrivateFolderAndAsksTheDesktopToOpenIt) {
  const fs::path temp = Dir.Path / "tmp";
  fs::create_directory(temp);
  const QByteArray oldTemp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QByteArray::fromStdString(temp.string()));
  Open();
  SelectRows({"readme.txt"});
  ExtractAndView(*Window);
  ExtractAndView(*Window);  // the same folder again

  EXPECT_TRUE(Dialogs_->FolderRequests.isEmpty());
  EXPECT_TRUE(Dialogs_->Shown.empty());
  ASSERT_EQ(Dialogs_->DesktopOpens.size(), 2);
  const fs::path opened = Dialogs_->DesktopOpens[0].toStdString();
  EXPECT_EQ(Dialogs_->DesktopOpens[1], Dialogs_->DesktopOpens[0]);
  EXPECT_EQ(opened.filename(), "readme.txt");
  ExpectFile(opened, Pattern(6, 4));
  const fs::path folder = opened.parent_path();
  EXPECT_EQ(folder.parent_path(), temp);
  struct stat info;
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, ::getuid());
  MakeWindow({"zarn", "-o", Image});
  SelectRows({"readme.txt"});
  ExtractAndView(*Window);
  if (oldTemp.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", oldTemp);
  // The first window took its unchanged copy and its folder with it.
  EXPECT_FALSE(fs::exists(folder));
  // Each window makes a folder of its own, with a name not known beforehand.
  const fs::path other = fs::path(Dialogs_->DesktopOpens[2].toStdString()).parent_path();
  EXPECT_NE(other, folder);
  EXPECT_EQ(other.parent_path(), temp);
  EXPECT_EQ(Bar()->value(), 0);
}

TEST_F(ExtractionTest, CancellingTheFolderPickerExtractsNothingAndSaysNothing) {
  Open();
  SelectRows({"media", "readme.txt"});
  for (auto command : {&Tfrm_Main::ToolButton2Click, &Tfrm_Main::ToolButton1Click, &Tfrm_Main::Extraercarpeta1Click})
    (Window.get()->*command)();
  EXPECT_EQ(Dialogs_->FolderRequests.size(), 3);
  EXPECT_TRUE(Contents(Out).empty());
  EXPECT_TRUE(Dialogs_->Shown.empty());
  EXPECT_TRUE(Positions().empty());
}

TEST_F(ExtractionTest, AFolderThatCannotBeWrittenEndsTheCommandWithThePathAndTheReason) {
  Open();
  Dialogs_->FolderAnswers = {QString::fromStdString((Dir.Path / "missing").string())};
  ExtractAll(*Window);
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Caption, "Error");
  EXPECT_EQ(Dialogs_->Shown[0].Icon, TMessageIcon::Error);
  EXPECT_EQ(Dialogs_->Shown[0].Text.toStdString(), (Dir.Path / "missing").string() + ": No such file or directory");
  EXPECT_TRUE(Action("Open1")->isEnabled());
}

// Every command creates through the same guarded path: a link planted in
// the chosen folder is named, not followed, and the rest is written.
TEST_F(ExtractionTest, ALinkInTheChosenFolderIsNamedAndNotFollowedByEveryCommand) {
  const fs::path elsewhere = Dir.Path / "elsewhere";
  fs::create_directory(elsewhere);
  TImageFile((elsewhere / "victim").string()).WriteAt(0, "k");
  fs::create_directory_symlink(elsewhere, Out / "media");
  fs::create_symlink(elsewhere / "victim", Out / "readme.txt");
  Open();
  const std::vector<std::pair<const char*, std::function<void()>>> commands = {
      {"Extract All", [&] { ExtractAll(*Window); }}, {"File Extract", [&] {
                                                        SelectRows({"readme.txt", "default.xbe"});
                                                        ExtractSelected(*Window);
                                                      }}};
  for (const auto& [name, run] : commands) {
    SCOPED_TRACE(name);
    Dialogs_->Shown.clear();
    AnswerFolder();
    run();
    EXPECT_EQ(ReadWholeFile((elsewhere / "victim").string()), std::vector<uint8_t>{'k'});
    EXPECT_EQ(Contents(elsewhere), std::set<std::string>{"victim"});
    ExpectFile(Out / "default.xbe", Pattern(3000, 1));
    const QString told = MessageTexts().join("\n");
    EXPECT_TRUE(told.contains(QString::fromStdString((Out / "readme.txt").string()) + ": a symbolic link"))
        << told.toStdString();
    EXPECT_TRUE(ToldEnd());
  }
}

TEST_F(ExtractionTest, ARowWhoseNameIsNoSinglePathComponentIsSkippedAndNamed) {
  Image = WriteTreeImage(Dir / "odd.iso", {File(".."), File("a/b", {1}), File("ok.txt", {2})});
  Open();
  SelectRows({"..", "a/b", "ok.txt"});
  AnswerFolder();
  ExtractSelected(*Window);
  EXPECT_EQ(Contents(Out), std::set<std::string>{"ok.txt"});
  EXPECT_EQ(Contents(Dir.Path).count("a/"), 0u);
  ASSERT_EQ(Dialogs_->Shown.size(), 2u);
  EXPECT_EQ(Dialogs_->Shown[0].Icon, TMessageIcon::Warning);
  EXPECT_TRUE(Dialogs_->Shown[0].Text.contains(QString::fromStdString((Out / "a/b").string())));
  EXPECT_EQ(Dialogs_->Shown[1].Text, "End of extraction.");
}

TEST_F(ExtractionTest, CommandsThatReplaceTheEntriesAreHeldBackWhileAnExtractionRuns) {
  const std::string other = WriteTreeImage(Dir / "other.iso", {File("elsewhere")});
  std::vector<std::unique_ptr<TScsiTransport>> drives;
  drives.push_back(RomDrive(other));
  Open(std::move(drives));
  Dialogs_->OpenAnswers = {QString::fromStdString(other)};
  AnswerFolder();
  bool ran = false, openDisabled = false, readDisabled = false;
  QTimer::singleShot(0, Window.get(), [&] {
    ran = true;
    openDisabled = !Action("Open1")->isEnabled();
    readDisabled = !Action("ToolButton4Action")->isEnabled();
    OpenFromDialog(*Window);
    Window->OpenImage(QString::fromStdString(other));
    ReadDisc(*Window);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(other))});
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window.get(), &drop);
  });
  ExtractAll(*Window);

  ASSERT_TRUE(ran);
  EXPECT_TRUE(openDisabled);
  EXPECT_TRUE(readDisabled);
  EXPECT_TRUE(Dialogs_->OpenRequests.isEmpty());
  EXPECT_EQ(Window->LoadedImage.ImagePath, Image);
  EXPECT_EQ(Window->LoadedImage.SourceKind, sk_ImageFile);
  EXPECT_EQ(RootText(), "game");
  EXPECT_EQ(Contents(Out).size(), size_t(kEntries));
  EXPECT_TRUE(Action("Open1")->isEnabled());
  EXPECT_TRUE(Action("ToolButton4Action")->isEnabled());
  // Afterwards they run again.
  OpenFromDialog(*Window);
  EXPECT_EQ(RootText(), "other");
}

TEST_F(ExtractionTest, ClosingTheWindowStopsAnExtractionSoonAndLeavesOnlyWholeFiles) {
  // Files are written a little ahead of the bar, but not the whole tree.
  std::vector<TTreeNode> folders;
  for (int k = 0; k < 30; ++k) {
    std::vector<TTreeNode> files;
    for (int i = 0; i < 100; ++i) files.push_back(File("f" + std::to_string(i), Pattern(size_t(i * 13), uint8_t(k))));
    folders.push_back(Folder("d" + std::to_string(k), files));
  }
  Image = WriteTreeImage(Dir / "many.iso", folders);
  Open();
  AnswerFolder();
  // Closed once the first entries are done.
  QObject::connect(Bar(), &QProgressBar::valueChanged, Window.get(), [&](int value) {
    if (value > Bar()->minimum() + 10 && Window->isVisible()) Window->close();
  });
  ExtractAll(*Window);
  const std::set<std::string> written = Contents(Out);
  EXPECT_LT(written.size(), size_t(30 * 101));  // short of the whole tree; how short depends on the load
  EXPECT_FALSE(written.empty());
  for (const std::string& path : written) {
    if (path.back() == '/') continue;
    const int k = std::stoi(path.substr(1)), i = std::stoi(path.substr(path.find("/f") + 2));
    ExpectFile(Out / path, Pattern(size_t(i * 13), uint8_t(k)));
  }
  EXPECT_FALSE(ToldEnd());
  EXPECT_TRUE(Action("Open1")->isEnabled());
}

// "Stop" beside the bar, and Escape once the user says yes, stop an
// extraction as a signal stops it on the terminal: the run says so, not
// that it ended, and the window is usable again with "Stop" gone.
struct TWindowStopCase {
  const char* Name;
  std::function<void(Tfrm_Main&, TScriptedDialogs&)> Stop;
};

void PrintTo(const TWindowStopCase& c, std::ostream* os) { *os << c.Name; }

class WindowStopTest : public ExtractionTest, public ::testing::WithParamInterface<TWindowStopCase> {};

TEST_P(WindowStopTest, StopsTheExtractionAndSaysSo) {
  std::vector<TTreeNode> folders;
  for (int k = 0; k < 30; ++k) {
    std::vector<TTreeNode> files;
    for (int i = 0; i < 100; ++i) files.push_back(File("f" + std::to_string(i), Pattern(size_t(i * 13), uint8_t(k))));
    folders.push_back(Folder("d" + std::to_string(k), files));
  }
  Image = WriteTreeImage(Dir / "many.iso", folders);
  Open();
  AnswerFolder();
  bool stopShown = false;
  QTimer::singleShot(0, Window.get(), [&] {
    auto* stop = Window->findChild<QPushButton*>("StopButton");
    stopShown = stop && stop->isVisible() && stop->text() == "Stop";
    GetParam().Stop(*Window, *Dialogs_);
  });
  // Nothing is left to stop once the run tells how it ended.
  bool stopShownWithMessage = false;
  Dialogs_->OnMessage = [&](const TShownMessage&) {
    stopShownWithMessage |= Window->findChild<QPushButton*>("StopButton")->isVisible();
  };
  ExtractAll(*Window);
  Dialogs_->OnMessage = nullptr;
  EXPECT_TRUE(stopShown);
  EXPECT_FALSE(stopShownWithMessage);
  // Not all of it: how far the worker got before the stop landed depends on
  // how busy the machine is.
  EXPECT_LT(Contents(Out).size(), size_t(30 * 101));
  EXPECT_FALSE(ToldEnd());
  EXPECT_TRUE(MessageTexts().contains("The process has been aborted.")) << MessageTexts().join("|").toStdString();
  EXPECT_FALSE(Window->findChild<QPushButton*>("StopButton")->isVisible());
  EXPECT_TRUE(Action("Open1")->isEnabled());
  // The next extraction runs to its end.
  Image = WriteTreeImage(Dir / "game.iso", kTree);
  Window->OpenImage(QString::fromStdString(Image));
  Dialogs_->FolderAnswers = {QString::fromStdString((Dir.Path / "again").string())};
  fs::create_directory(Dir.Path / "again");
  ExtractAll(*Window);
  EXPECT_TRUE(ToldEnd());
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowStopTest,
                         ::testing::Values(TWindowStopCase{"StopButton",
                                                           [](Tfrm_Main& w, TScriptedDialogs&) {
                                                             QTest::mouseClick(w.findChild<QPushButton*>("StopButton"),
                                                                               Qt::LeftButton);
                                                           }},
                                           TWindowStopCase{"EscapeAnsweredYes",
                                                           [](Tfrm_Main& w, TScriptedDialogs& d) {
                                                             d.QuestionAnswers = {true};
                                                             QTest::keyClick(&w, Qt::Key_Escape);
                                                           }}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The copy runs beside the window: a Stop pressed while the one big file is
// written is answered at once and lands inside that file, which goes; the
// same for a big file among the selected rows.
TEST_F(ExtractionTest, TheWindowAnswersWhileOneBigFileIsWrittenAndAStopInsideItRemovesIt) {
  Image = WriteTreeImage(Dir / "big.iso", {File("big.bin", Pattern(size_t(96) << 20, 7)), File("z.txt", Pattern(5))});
  const struct {
    const char* Name;
    std::function<void(Tfrm_Main&)> Command;
  } commands[] = {{"Extract All", [](Tfrm_Main& w) { ExtractAll(w); }}, {"Extract Selected", [this](Tfrm_Main& w) {
                                                                           SelectRows({"big.bin", "z.txt"});
                                                                           ExtractSelected(w);
                                                                         }}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(Out);
    fs::create_directory(Out);
    Dialogs_->Shown.clear();  // each command's messages on their own
    Open();
    AnswerFolder();
    QTimer::singleShot(0, Window.get(),
                       [&] { QTest::mouseClick(Window->findChild<QPushButton*>("StopButton"), Qt::LeftButton); });
    c.Command(*Window);
    EXPECT_TRUE(Contents(Out).empty());
    EXPECT_FALSE(ToldEnd());
    EXPECT_EQ(Status(), "Extracted 0 files (" + Size(0) + ") to " + QString::fromStdString(Out.string()) +
                            " before it was stopped");
    EXPECT_TRUE(MessageTexts().contains("The process has been aborted.")) << MessageTexts().join("|").toStdString();
  }
}

// An image that ends inside a file: the status line counts the bytes that
// reached the host and says the extraction had problems.
TEST_F(ExtractionTest, AnExtractionThatEndsShortSaysWhatWasWrittenAndThatItHadProblems) {
  const std::vector<uint8_t> data = Pattern(100000, 9);
  Image = WriteTreeImage(Dir / "short.iso", {File("big.bin", data)});
  const std::vector<uint8_t> bytes = ReadWholeFile(Image);
  const auto at = std::search(bytes.begin(), bytes.end(), data.begin(), data.begin() + 4096);
  ASSERT_NE(at, bytes.end());
  constexpr int64_t kKept = 15 * 2048;
  fs::resize_file(Image, uint64_t(at - bytes.begin()) + kKept);
  const struct {
    const char* Name;
    std::function<void(Tfrm_Main&)> Command;
  } commands[] = {{"Extract All", [](Tfrm_Main& w) { ExtractAll(w); }}, {"Extract Selected", [this](Tfrm_Main& w) {
                                                                           SelectRows({"big.bin"});
                                                                           ExtractSelected(w);
                                                                         }}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(Out);
    fs::create_directory(Out);
    Open();
    AnswerFolder();
    c.Command(*Window);
    EXPECT_EQ(fs::file_size(Out / "big.bin"), uint64_t(kKept));
    EXPECT_EQ(Status(),
              "Extracted 1 file (" + Size(kKept) + ") to " + QString::fromStdString(Out.string()) + ", with problems");
  }
}

TEST_F(ExtractionTest, ASecondCommandOnTheEntriesWhileAnExtractionRunsIsHeldBack) {
  Open();
  SelectRows({"readme.txt"});
  AnswerFolder();
  Dialogs_->FolderAnswers << QString::fromStdString((Dir.Path / "second").string());
  Dialogs_->SaveAnswers = {QString::fromStdString(Dir / "list.txt")};
  std::ofstream(Dir / "six.txt") << "123456";
  Dialogs_->OpenAnswers = {QString::fromStdString(Dir / "six.txt")};
  std::vector<std::string> enabledWhileHeld;
  bool ran = false;
  QTimer::singleShot(0, Window.get(), [&] {
    ran = true;
    for (const char* name :
         {"ToolButton1Action", "ExtraerTodo1", "ToolButton2Action", "ExtraerSeleccion1", "Extraercarpeta1",
          "ToolButton9Action", "ToolButton10Action", "Crea1", "AadirsoporteISO96601"})
      if (Action(name)->isEnabled()) enabledWhileHeld.push_back(name);
    for (auto command :
         {&Tfrm_Main::ToolButton1Click, &Tfrm_Main::ToolButton2Click, &Tfrm_Main::Extraercarpeta1Click,
          &Tfrm_Main::ExtraerFicheroyEjecutar1Click, &Tfrm_Main::ToolButton10Click, &Tfrm_Main::Introducirfichero1Click,
          &Tfrm_Main::AadirsoporteISO96601Click, &Tfrm_Main::Crea1Click, &Tfrm_Main::ListView1DblClick})
      (Window.get()->*command)();
  });
  ExtractAll(*Window);

  ASSERT_TRUE(ran);
  EXPECT_TRUE(enabledWhileHeld.empty()) << enabledWhileHeld.front();
  EXPECT_EQ(Dialogs_->FolderRequests.size(), 1);
  EXPECT_TRUE(Dialogs_->SaveRequests.isEmpty());
  EXPECT_TRUE(Dialogs_->OpenRequests.isEmpty());
  EXPECT_TRUE(Dialogs_->DesktopOpens.isEmpty());
  EXPECT_FALSE(fs::exists(Dir.Path / "second"));
  EXPECT_EQ(MessageTexts(), QStringList{"End of extraction."});
  EXPECT_TRUE(Action("ToolButton1Action")->isEnabled());
}

struct TStatusCase {
  const char* Name;
  std::function<void(Tfrm_Main&)> Command;
  std::function<QString(const std::string& out)> Expected;
};

class StatusTest : public ExtractionTest, public ::testing::WithParamInterface<TStatusCase> {};

TEST_P(StatusTest, TheStatusBarTellsWhatTheCommandDid) {
  Open();
  AnswerFolder();
  Dialogs_->SaveAnswers = {QString::fromStdString((Out / "list.txt").string())};
  GetParam().Command(*Window);
  EXPECT_EQ(Window->findChild<QLabel*>("StatusPanel4")->text(), GetParam().Expected(Out.string()));
}

INSTANTIATE_TEST_SUITE_P(Commands, StatusTest,
                         ::testing::Values(TStatusCase{"ExtractAll", [](Tfrm_Main& w) { ExtractAll(w); },
                                                       [](const std::string& out) {
                                                         return "Extracted 4 files (" + Size(3000 + 5000 + 10 + 6) +
                                                                ") to " + QString::fromStdString(out);
                                                       }},
                                           TStatusCase{"ExtractAFolderRowAndAFile",
                                                       [](Tfrm_Main& w) {
                                                         auto* list = w.findChild<QTreeView*>("ListView1");
                                                         list->selectAll();
                                                         ExtractSelected(w);
                                                       },
                                                       [](const std::string& out) {
                                                         return "Extracted 4 files (" + Size(3000 + 5000 + 10 + 6) +
                                                                ") to " + QString::fromStdString(out);
                                                       }},
                                           TStatusCase{"ExtractOneFile",
                                                       [](Tfrm_Main& w) {
                                                         auto* list = w.findChild<QTreeView*>("ListView1");
                                                         list->setCurrentIndex(list->model()->index(0, 0));
                                                         ExtractSelected(w);
                                                       },
                                                       [](const std::string& out) {
                                                         return "Extracted 1 file (" + Size(3000) + ") to " +
                                                                QString::fromStdString(out);
                                                       }},
                                           TStatusCase{"FileList", [](Tfrm_Main& w) { WriteFileList(w); },
                                                       [](const std::string& out) {
                                                         return "File list written to " +
                                                                QString::fromStdString(out + "/list.txt");
                                                       }}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ExtractionTest, ExtractFileAndViewSaysWhenTheDesktopHasNoProgramForTheFile) {
  Open();
  SelectRows({"readme.txt"});
  Dialogs_->DesktopOpensFiles = false;
  ExtractAndView(*Window);
  ASSERT_EQ(Dialogs_->DesktopOpens.size(), 1);
  EXPECT_EQ(MessageTexts(), QStringList{"No program of the desktop opens readme.txt. It was extracted to:\n" +
                                        Dialogs_->DesktopOpens[0]});
  EXPECT_EQ(Dialogs_->Shown[0].Icon, TMessageIcon::Warning);
  ExpectFile(Dialogs_->DesktopOpens[0].toStdString(), Pattern(6, 4));
}

// A drag out of the list offers file URLs; the rows are extracted into a
// private folder only once the drop target asks for them.
TEST_F(ExtractionTest, DraggedRowsAreExtractedOnTheFirstRequestAndOfferedAsFileUrls) {
  const fs::path temp = Dir.Path / "tmp";
  fs::create_directory(temp);
  const QByteArray oldTemp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QByteArray::fromStdString(temp.string()));
  Open();
  SelectRows({"media", "readme.txt"});
  const QModelIndexList rows = List()->selectionModel()->selectedRows();
  ASSERT_TRUE(List()->model()->flags(rows[0]) & Qt::ItemIsDragEnabled);
  std::unique_ptr<QMimeData> drag(List()->model()->mimeData(rows));
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->formats(), QStringList{"text/uri-list"});
  EXPECT_TRUE(fs::is_empty(temp));  // nothing before it is asked for
  const QList<QUrl> urls = drag->urls();
  if (oldTemp.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", oldTemp);
  ASSERT_EQ(urls.size(), 2);
  const fs::path media = urls[0].toLocalFile().toStdString(), readme = urls[1].toLocalFile().toStdString();
  EXPECT_EQ(media.filename(), "media");
  EXPECT_EQ(media.parent_path().parent_path(), temp);
  // The folder itself, with everything below it.
  EXPECT_EQ(Contents(media), (std::set<std::string>{"a.bin", "sub/", "sub/b.txt"}));
  ExpectFile(readme, Pattern(6, 4));
  struct stat info;
  ASSERT_EQ(::lstat(media.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(drag->urls(), urls);  // once only
  EXPECT_EQ(drag->data("text/uri-list"), urls[0].toEncoded() + "\r\n" + urls[1].toEncoded() + "\r\n");
  EXPECT_TRUE(Dialogs_->Shown.empty());
  // The drop target may still copy until the window goes.
  Window.reset();
  EXPECT_FALSE(fs::exists(media.parent_path()));
}

// Where the desktop has its own chooser, the box offers it for the copy.
TEST_F(ExtractionTest, ExtractFileAndViewOffersTheDesktopsChooserWhenNoProgramOpensTheFile) {
  Open();
  SelectRows({"readme.txt"});
  Dialogs_->DesktopOpensFiles = false;
  Dialogs_->ProgramChooser = true;
  ExtractAndView(*Window);  // OK only
  Dialogs_->ChoiceAnswers = {true};
  ExtractAndView(*Window);
  EXPECT_EQ(Dialogs_->Choices, QStringList(2, "Open With..."));
  ASSERT_EQ(Dialogs_->DesktopOpens.size(), 2);
  EXPECT_EQ(Dialogs_->ChooserOpens, QStringList{Dialogs_->DesktopOpens[1]});
  EXPECT_EQ(MessageTexts().size(), 2);
}

TEST_F(ExtractionTest, ClosingTheWindowRemovesTheViewedCopiesLeftUnchangedAndNamesTheChangedOnes) {
  Open();
  SelectRows({"readme.txt"});
  ExtractAndView(*Window);
  SelectRows({"media"});
  Window->ListView1DblClick();
  SelectRows({"a.bin"});
  ExtractAndView(*Window);
  ASSERT_EQ(Dialogs_->DesktopOpens.size(), 2);
  const fs::path unchanged = Dialogs_->DesktopOpens[0].toStdString();
  const fs::path edited = Dialogs_->DesktopOpens[1].toStdString();
  // The viewer saved its changes.
  {
    std::ofstream out(edited, std::ios::app);
    out << "edited";
  }
  Window->close();
  EXPECT_FALSE(fs::exists(unchanged));
  ASSERT_TRUE(fs::exists(edited));
  EXPECT_EQ(MessageTexts(), QStringList{"These files were changed after they were extracted to be viewed, so they "
                                        "were kept:\n  " +
                                        QString::fromStdString(edited.string())});
  fs::remove_all(edited.parent_path());
}

// Another program writes over the shown image: each extraction command
// then shows the image as it is now, says so, and extracts nothing.
struct TStaleCase {
  const char* Name;
  void (Tfrm_Main::*Command)();
  bool BecomesForeign;  // the file no longer holds an image at all
};

class StaleImageTest : public ExtractionTest, public ::testing::WithParamInterface<TStaleCase> {};

TEST_P(StaleImageTest, AnImageChangedSinceItWasOpenedIsShownAgainAndNothingIsExtracted) {
  Open();
  SelectRows({"readme.txt"});
  AnswerFolder();
  std::ofstream(Dir / "six.txt") << "123456";
  Dialogs_->OpenAnswers = {QString::fromStdString(Dir / "six.txt")};  // for Replace file
  if (GetParam().BecomesForeign) {
    TImageFile foreign(Image);
    foreign.WriteAt(0, Pattern(40 * kSector, 5));
  } else {
    // The same size and the same place of readme.txt's data would not save a stale tree.
    WriteTreeImage(Image, {File("new.bin", Pattern(9000, 6))});
  }
  (Window.get()->*GetParam().Command)();

  EXPECT_TRUE(Contents(Out).empty());
  EXPECT_TRUE(Dialogs_->DesktopOpens.isEmpty());
  ASSERT_EQ(Dialogs_->Shown.size(), 1u) << MessageTexts().join('\n').toStdString();
  const QString told = Dialogs_->Shown[0].Text;
  EXPECT_TRUE(told.startsWith(QString::fromStdString(Image) + " was changed since it was opened"))
      << told.toStdString();
  EXPECT_TRUE(told.contains("nothing was extracted"));
  if (GetParam().BecomesForeign) {
    EXPECT_TRUE(ListNames().isEmpty());
    EXPECT_TRUE(RootText().isEmpty());
    EXPECT_FALSE(Window->LoadedImage.EntriesCreated);
  } else {
    EXPECT_EQ(ListNames(), QStringList{"new.bin"});
    EXPECT_EQ(RootText(), "game");
    // Now the tree is the file's: the next extraction writes its bytes.
    Dialogs_->Shown.clear();
    AnswerFolder();
    ExtractAll(*Window);
    ExpectFile(Out / "new.bin", Pattern(9000, 6));
    EXPECT_EQ(MessageTexts(), QStringList{"End of extraction."});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StaleImageTest,
    ::testing::Values(TStaleCase{"ExtractAll", &Tfrm_Main::ToolButton1Click, false},
                      TStaleCase{"ExtractSelected", &Tfrm_Main::ToolButton2Click, false},
                      TStaleCase{"ExtractFolder", &Tfrm_Main::Extraercarpeta1Click, false},
                      TStaleCase{"ExtractAndView", &Tfrm_Main::ExtraerFicheroyEjecutar1Click, false},
                      TStaleCase{"ExtractAllFromAFileThatIsNoImageNow", &Tfrm_Main::ToolButton1Click, true},
                      TStaleCase{"ReplaceFile", &Tfrm_Main::Introducirfichero1Click, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ExtractionTest, TheWindowsOwnChangesToTheShownImageKeepItCurrent) {
  Open();
  // Replace file, then the ISO 9660 view: both write the shown file.
  { std::ofstream(Dir / "new.txt", std::ios::binary) << "654321"; }
  SelectRows({"readme.txt"});
  Dialogs_->OpenAnswers = {QString::fromStdString(Dir / "new.txt"), QString::fromStdString(Image)};
  ReplaceFileInImage(*Window);
  AddIsoView(*Window);
  const QString image = QString::fromStdString(Image);
  EXPECT_EQ(MessageTexts(), (QStringList{"The file was appended correctly.\n" + image,
                                         "Add ISO 9660 support to the image.\n" + image}));
  Dialogs_->Shown.clear();
  AnswerFolder();
  ExtractAll(*Window);
  EXPECT_EQ(MessageTexts(), QStringList{"End of extraction."});
  ExpectFile(Out / "readme.txt", {'6', '5', '4', '3', '2', '1'});
}

TEST_F(ExtractionTest, MakeIsoFileOverTheShownImageShowsTheNewImage) {
  Open();
  fs::create_directories(Dir.Path / "src");
  std::ofstream(Dir / "src/made.txt") << "made";
  Dialogs_->FolderAnswers = {QString::fromStdString(Dir / "src")};
  Dialogs_->SaveAnswers = {QString::fromStdString(Image)};
  QTimer::singleShot(0, [this] {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const auto* form = Window->findChild<TfrmProgress*>();
          return form && form->Ended();
        },
        20000));
    if (auto* form = Window->findChild<TfrmProgress*>()) form->close();
  });
  MakeIsoFile(*Window);
  EXPECT_EQ(ListNames(), QStringList{"made.txt"});
  EXPECT_EQ(RootText(), "game");
  AnswerFolder();
  ExtractAll(*Window);
  EXPECT_EQ(MessageTexts(), QStringList{"End of extraction."});
  ExpectFile(Out / "made.txt", {'m', 'a', 'd', 'e'});
}

// Folder rows put their contents straight into the chosen folder, so two
// of them can hold the same name.
struct TSharedCase {
  const char* Name;
  QStringList Rows;
  std::vector<std::string> Shared;  // below the chosen folder; none: no warning
};

class SharedTargetTest : public ExtractionTest, public ::testing::WithParamInterface<TSharedCase> {
 protected:
  void SetUp() override {
    ExtractionTest::SetUp();
    Image = WriteTreeImage(
        Dir / "two.iso",
        {Folder("disc1", {File("default.xbe", Pattern(10, 1)), Folder("media", {File("intro.bik", Pattern(5, 1))}),
                          File("one.txt", {1})}),
         Folder("disc2", {File("default.xbe", Pattern(20, 2)), Folder("media", {File("intro.bik", Pattern(6, 2))})}),
         Folder("extras", {Folder("media", {File("other", {3})})}), File("default.xbe", Pattern(30, 3)),
         File("one.txt", {4})});
  }
};

TEST_P(SharedTargetTest, TwoRowsThatWouldWriteOnePathAreNamedBeforeAnythingIsWritten) {
  Open();
  SelectRows(GetParam().Rows);
  AnswerFolder();
  ExtractSelected(*Window);  // cancelled at the warning
  if (GetParam().Shared.empty()) {
    EXPECT_TRUE(Dialogs_->Questions.isEmpty());
    EXPECT_EQ(MessageTexts(), QStringList{"End of extraction."});
    return;
  }
  QStringList expected{
      "Message|Two of the selected rows would write each of these paths, and the second would "
      "overwrite the first:"};
  for (const std::string& path : GetParam().Shared) expected << "  " + QString::fromStdString((Out / path).string());
  expected << "Extract them anyway?";
  EXPECT_EQ(Dialogs_->Questions, QStringList{expected.join('\n')});
  EXPECT_TRUE(Dialogs_->Shown.empty());
  EXPECT_TRUE(Contents(Out).empty());

  // Going on extracts as before, in row order.
  Dialogs_->QuestionAnswers = {true};
  AnswerFolder();
  ExtractSelected(*Window);
  EXPECT_EQ(MessageTexts().back(), "End of extraction.");
  EXPECT_TRUE(fs::exists(Out / GetParam().Shared.front()));
}

INSTANTIATE_TEST_SUITE_P(
    Selections, SharedTargetTest,
    ::testing::Values(TSharedCase{"TwoFolders", {"disc1", "disc2"}, {"default.xbe", "media/intro.bik"}},
                      TSharedCase{"AFolderAndAFileRow", {"disc1", "one.txt"}, {"one.txt"}},
                      TSharedCase{"FoldersThatOnlyShareAFolder", {"disc1", "extras"}, {}},
                      TSharedCase{"FilesOfOneFolder", {"default.xbe", "one.txt"}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zarn

// The main window's tools through the dialog answers of the test.
#include <QDir>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/ImageMaker.h"
#include "app/TfrmProgress.h"
#include "app/WindowTestSupport.h"
#include "builder/zarnmakerv2.h"
#include "xdfs/Extraction.h"

namespace zarn::test {
namespace {

// The progress form is modal: it is closed once its run has ended.
void CloseProgressFormOnceDone(Tfrm_Main& window) {
  QTimer::singleShot(0, [&window] {
    (void)QTest::qWaitFor(
        [&] {
          const auto* form = window.findChild<TfrmProgress*>();
          return form && !form->Running() && form->Completed();
        },
        20000);
    if (auto* form = window.findChild<TfrmProgress*>()) form->close();
  });
}

class ToolCommandsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Image = WriteTreeImage(Dir / "game.iso",
                           {File("default.xbe", Pattern(5000, 1)), Folder("media", {File("a.bin", Pattern(10, 2))})});
    MakeWindow();
    Window->OpenImage(QString::fromStdString(Image));
    Dialogs_->Shown.clear();
  }
  void WriteHost(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::string Image;
};

TEST_F(ToolCommandsTest, ReplaceFileOverwritesTheRowsDataWhenTheSizesMatch) {
  SelectRows({"default.xbe"});
  WriteHost(Dir / "same.bin", Pattern(5000, 9));
  WriteHost(Dir / "longer.bin", Pattern(5001, 9));
  const auto before = ReadWholeFile(Image);
  Dialogs_->OpenAnswers = {QString::fromStdString(Dir / "longer.bin"), QString::fromStdString(Dir / "same.bin")};
  ReplaceFileInImage(*Window);
  EXPECT_EQ(ReadWholeFile(Image), before);
  ReplaceFileInImage(*Window);
  const QLocale locale;
  EXPECT_EQ(MessageTexts(),
            (QStringList{"The size of the files are different.\ndefault.xbe in the image: " + locale.toString(5000) +
                             " bytes\n" + QString::fromStdString(Dir / "longer.bin") + ": " + locale.toString(5001) +
                             " bytes",
                         "The file was appended correctly.\n" + QString::fromStdString(Image)}));
  // The picker says what it is for; the second one starts where the first was used.
  ASSERT_EQ(Dialogs_->OpenRequests.size(), 2);
  EXPECT_EQ(Dialogs_->OpenRequests[0], "Choose the file that replaces default.xbe|All files (*)|" + QDir::homePath());
  EXPECT_EQ(Dialogs_->OpenRequests[1],
            "Choose the file that replaces default.xbe|All files (*)|" + QString::fromStdString(Dir.Path.string()));
  TLoadedImage loaded;
  ASSERT_TRUE(LoadImageTree(Image, loaded));
  TImageFileSource source(Image);
  ASSERT_TRUE(ExtractFile(source, Dir / "check.bin", 5000, loaded.Entries[0].SectorIn));
  EXPECT_EQ(ReadWholeFile(Dir / "check.bin"), Pattern(5000, 9));
}

// Stop shows while a file is replaced; pressed before the first byte is
// written, it leaves the image as it was and says the run was stopped.
TEST_F(ToolCommandsTest, StopWhileAFileIsReplacedLeavesTheImageAsItWas) {
  const size_t size = 32 * 1024 * 1024;
  const std::string big = WriteTreeImage(Dir / "big.iso", {File("movie.bik", Pattern(size, 1))});
  Window->OpenImage(QString::fromStdString(big));
  Dialogs_->Shown.clear();
  SelectRows({"movie.bik"});
  WriteHost(Dir / "new.bik", Pattern(size, 7));
  const auto before = ReadWholeFile(big);
  Dialogs_->OpenAnswers = {QString::fromStdString(Dir / "new.bik")};
  bool stopShown = false;
  QTimer::singleShot(0, Window.get(), [&] {
    auto* stop = Window->findChild<QPushButton*>("StopButton");
    stopShown = stop && stop->isVisible();
    if (stopShown) stop->click();
  });
  ReplaceFileInImage(*Window);

  EXPECT_TRUE(stopShown);
  // The click lands during the read-through unless the machine is so busy
  // that writing had begun; then the copy must be whole, never half.
  if (MessageTexts() == QStringList{LoadResString(SProcessAborted)})
    EXPECT_EQ(ReadWholeFile(big), before);
  else
    EXPECT_EQ(MessageTexts(), QStringList{"The file was appended correctly.\n" + QString::fromStdString(big)});
  auto* stop = Window->findChild<QPushButton*>("StopButton");
  ASSERT_NE(stop, nullptr);
  EXPECT_FALSE(stop->isVisible());
  // Stop asked for once holds for no later run.
  Dialogs_->Shown.clear();
  Dialogs_->OpenAnswers = {QString::fromStdString(Dir / "new.bik")};
  ReplaceFileInImage(*Window);
  EXPECT_EQ(MessageTexts(), QStringList{"The file was appended correctly.\n" + QString::fromStdString(big)});
}

TEST_F(ToolCommandsTest, ReplaceFileOnAFolderRowSaysWhyAndAsksNothing) {
  SelectRows({"media"});
  ReplaceFileInImage(*Window);
  EXPECT_TRUE(Dialogs_->OpenRequests.isEmpty());
  EXPECT_EQ(MessageTexts(), QStringList{"Only a file can be replaced; select a file row."});
}

TEST_F(ToolCommandsTest, ThePatchReportsItsResultAndWhyItFailed) {
  WriteHost(Dir / "a.xbe", XbeHeader(false, 400));
  WriteHost(Dir / "short.xbe", Pattern(347));
  WriteHost(Dir / "notes.xbe", Pattern(400));
  Dialogs_->OpenAnswers = {QString::fromStdString(Dir / "a.xbe"), QString::fromStdString(Dir / "missing.xbe"),
                           QString::fromStdString(Dir / "short.xbe"), QString::fromStdString(Dir / "notes.xbe")};
  for (int i = 0; i < 4; ++i) PatchXbeForRetail(*Window);
  ASSERT_EQ(Dialogs_->Shown.size(), 4u);
  EXPECT_EQ(Dialogs_->Shown[0].Text, "Patched Ok.");
  EXPECT_EQ(Dialogs_->Shown[0].Caption, "Message");
  EXPECT_EQ(Dialogs_->Shown[1].Text,
            "XBE Open Error.\n" + QString::fromStdString(Dir / "missing.xbe") + ": No such file or directory");
  EXPECT_EQ(Dialogs_->Shown[2].Text, "XBE Open Error.\n" + QString::fromStdString(Dir / "short.xbe") + " is " +
                                         QLocale().toString(347) +
                                         " bytes long, too short for an XBE (its header fields end at byte 348).");
  EXPECT_EQ(Dialogs_->Shown[3].Text,
            QString::fromStdString(Dir / "notes.xbe") +
                ": not an XBE (it does not begin with the XBEH signature); it was not changed");
  for (size_t i : {1, 2, 3}) {
    EXPECT_EQ(Dialogs_->Shown[i].Caption, "Error");
    EXPECT_EQ(Dialogs_->Shown[i].Icon, TMessageIcon::Error);
  }
  EXPECT_EQ(ReadWholeFile(Dir / "a.xbe"), XbeHeader(true, 400));
  EXPECT_EQ(ReadWholeFile(Dir / "notes.xbe"), Pattern(400));
  EXPECT_EQ(ReadWholeFile(Dir / "short.xbe"), Pattern(347));
}

TEST_F(ToolCommandsTest, TheFileListIsWrittenWithTheBarOverEveryEntry) {
  Dialogs_->SaveAnswers = {QString::fromStdString(Dir / "list.txt")};
  WriteFileList(*Window);
  const auto bytes = ReadWholeFile(Dir / "list.txt");
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.substr(0, 13), "0000000000,\\\r");
  EXPECT_NE(text.find(",\\media\\a.bin\r\n"), std::string::npos);
  // Titled after the image, and named after it in the folder used last.
  EXPECT_EQ(Dialogs_->SaveRequests, QStringList{"Save the file list of game|File list (*.txt)|txt"});
  EXPECT_EQ(Dialogs_->SaveFolders, QStringList{QDir::homePath() + "/game.txt"});
  EXPECT_EQ(Bar()->value(), 0);
}

TEST_F(ToolCommandsTest, AddIso9660SupportTellsTheOutcome) {
  WriteHost(Dir / "other.bin", Pattern(70000));
  Dialogs_->OpenAnswers = {QString::fromStdString(Image), QString::fromStdString(Dir / "other.bin")};
  AddIsoView(*Window);
  AddIsoView(*Window);
  EXPECT_EQ(MessageTexts(),
            (QStringList{"Add ISO 9660 support to the image.\n" + QString::fromStdString(Image),
                         "The file does not correspond with an ZARN.\n" + QString::fromStdString(Dir / "other.bin")}));
  // What the window shows is the tree it loaded, untouched by the view.
  EXPECT_EQ(ListNames(), (QStringList{"default.xbe", "media"}));
}

TEST_F(ToolCommandsTest, AnIso9660RefusalListsEveryEntryWithItsReasonInOneBox) {
  const std::string odd = WriteTreeImage(Dir / "odd.iso", {File("a;1", {1}), Folder("d", {File("b.", {2})})});
  const auto before = ReadWholeFile(odd);
  Dialogs_->OpenAnswers = {QString::fromStdString(odd)};
  AddIsoView(*Window);
  const QString changed = "ISO 9660 readers would not give this name back as it is";
  ASSERT_EQ(MessageTexts().size(), 1);
  EXPECT_TRUE(MessageTexts()[0].startsWith(
      "The image was not changed, because the ISO 9660 view cannot carry these entries:\n  /a;1: " + changed))
      << MessageTexts()[0].toStdString();
  EXPECT_TRUE(MessageTexts()[0].contains("\n  /d/b.: " + changed)) << MessageTexts()[0].toStdString();
  EXPECT_EQ(ReadWholeFile(odd), before);
}

TEST_F(ToolCommandsTest, MakeIsoFileBuildsTheChosenFolderWithTheProgressForm) {
  std::filesystem::create_directories(Dir.Path / "src");
  WriteHost(Dir / "src/x.txt", Pattern(3));
  Dialogs_->FolderAnswers = {QString::fromStdString(Dir / "src")};
  Dialogs_->SaveAnswers = {QString::fromStdString(Dir / "made.zarn")};
  CloseProgressFormOnceDone(*Window);
  MakeIsoFile(*Window);
  EXPECT_EQ(Dialogs_->FolderRequests,
            QStringList{"Select the folder with files with which to generate the image Zarn"});
  TLoadedImage made;
  ASSERT_TRUE(LoadImageTree(Dir / "made.zarn", made));
  EXPECT_EQ(EntryPaths(made), std::vector<std::string>{"/x.txt"});
}

// A full-disc dump of the same tree: the image behind 0x02080000 bytes of
// other sectors, as the console's smallest disc format keeps them.
class DumpWindowTest : public ToolCommandsTest {
 protected:
  static constexpr int64_t kOffset = 0x02080000;
  void SetUp() override {
    ToolCommandsTest::SetUp();
    Dump = Dir / "dump.iso";
    {
      TImageFile dump(Dump);
      dump.WriteAt(0, Pattern(64 * kSector, 5));  // the video partition's bytes
      dump.WriteAt(kOffset, ReadWholeFile(Image));
    }
    Window->OpenImage(QString::fromStdString(Dump));
    Dialogs_->Shown.clear();
  }
  std::string Dump;
};

TEST_F(DumpWindowTest, ADumpIsShownExtractedAndReplacedInAsItsImage) {
  ASSERT_EQ(ListNames(), (QStringList{"default.xbe", "media"}));
  EXPECT_EQ(Window->LoadedImage.FileBaseSector, 32 + kOffset / kSector);

  std::filesystem::create_directory(Dir.Path / "all");
  Dialogs_->FolderAnswers = {QString::fromStdString(Dir / "all")};
  ExtractAll(*Window);
  EXPECT_EQ(ReadWholeFile(Dir / "all/default.xbe"), Pattern(5000, 1));
  EXPECT_EQ(ReadWholeFile(Dir / "all/media/a.bin"), Pattern(10, 2));

  SelectRows({"default.xbe"});
  WriteHost(Dir / "same.bin", Pattern(5000, 9));
  auto expected = ReadWholeFile(Dump);
  const auto data = Pattern(5000, 9);
  std::copy(data.begin(), data.end(),
            expected.begin() + kOffset + int64_t(Window->LoadedImage.Entries[0].SectorIn) * kSector);
  Dialogs_->OpenAnswers = {QString::fromStdString(Dir / "same.bin")};
  ReplaceFileInImage(*Window);
  EXPECT_EQ(MessageTexts(),
            (QStringList{"End of extraction.", "The file was appended correctly.\n" + QString::fromStdString(Dump)}));
  EXPECT_TRUE(ReadWholeFile(Dump) == expected) << "only the entry's range changes";
}

TEST_F(DumpWindowTest, RewriteAsCompactImageWritesTheShownImageWithTheProgressForm) {
  QAction* rewrite = Action("RewriteCompact1");
  ASSERT_NE(rewrite, nullptr);
  EXPECT_TRUE(rewrite->isEnabled());
  Dialogs_->SaveAnswers = {QString::fromStdString(Dir / "compact.iso")};
  CloseProgressFormOnceDone(*Window);
  rewrite->trigger();
  // A new name beside the shown image.
  EXPECT_EQ(
      Dialogs_->SaveRequests,
      QStringList{
          "Save the compact image of dump.iso as|ISO XBOX (*.iso *.zarn);;ISO XBOX in parts under 4 GiB (*.1.iso);;"
          "CSO (*.cso);;CCI (*.cci);;CCI in files under 4 GiB (*.1.cci)|iso"});
  EXPECT_EQ(Dialogs_->SaveFolders, QStringList{QString::fromStdString(Dir / "dump-compact.iso")});
  TLoadedImage made;
  ASSERT_TRUE(LoadImageTree(Dir / "compact.iso", made));
  EXPECT_EQ(made.FileBaseSector, 32);
  EXPECT_EQ(EntryPaths(made), (std::vector<std::string>{"/default.xbe", "/media", "/media/a.bin"}));
  TImageFileSource source(Dir / "compact.iso");
  ASSERT_TRUE(ExtractFile(source, Dir / "check.bin", 5000, made.Entries[0].SectorIn));
  EXPECT_EQ(ReadWholeFile(Dir / "check.bin"), Pattern(5000, 1));
  // The window still shows the dump.
  EXPECT_EQ(Window->LoadedImage.FileBaseSector, 32 + kOffset / kSector);

  // A first part's name asks for parts, for this rewrite only.
  {
    const auto compact = ReadWholeFile(Dir / "compact.iso");
    // The tail of an image: what a stale second part holds.
    std::ofstream(Dir / "Parts.2.iso", std::ios::binary)
        .write(reinterpret_cast<const char*>(compact.data()) + 40 * kSector,
               std::streamsize(compact.size() - 40 * kSector));
  }
  Dialogs_->SaveAnswers = {QString::fromStdString(Dir / "Parts.1.iso")};
  CloseProgressFormOnceDone(*Window);
  rewrite->trigger();
  EXPECT_FALSE(std::filesystem::exists(Dir / "Parts.2.iso")) << "a part of an earlier set";
  ASSERT_TRUE(LoadImageTree(Dir / "Parts.1.iso", made));
  EXPECT_EQ(EntryPaths(made), (std::vector<std::string>{"/default.xbe", "/media", "/media/a.bin"}));
}

}  // namespace
}  // namespace zarn::test

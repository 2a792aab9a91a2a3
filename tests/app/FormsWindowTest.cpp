// The main window on split and compressed images.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <cstring>
#include <filesystem>

#include "WindowTestSupport.h"
#include "support/FormEncoder.h"

namespace zarn::test {
namespace {

// Every test here starts from one image stored in four forms: plain, CSO in two parts, CCI in one
// file, and split ISO. As the contents are the same, a test can open one form and hold the result
// against another, or against the bytes kept in Plain.
class FormsWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Plain = MakePlainImage(Dir / "plain.iso");
    const auto cso = EncodeCso(Plain, 6000);
    WriteBytes(Dir / "Game.1.cso", cso[0]);
    WriteBytes(Dir / "Game.2.cso", cso[1]);
    WriteBytes(Dir / "Game.cci", EncodeCci(Plain, 1 << 20)[0]);
    // The cut falls at byte 40 * 2048 = 81920, and the two parts joined in order give Plain again.
    // Plain must be longer than that, or these iterators would run past its end.
    WriteBytes(Dir / "Split.1.iso", std::vector<uint8_t>(Plain.begin(), Plain.begin() + 40 * 2048));
    WriteBytes(Dir / "Split.2.iso", std::vector<uint8_t>(Plain.begin() + 40 * 2048, Plain.end()));
    MakeWindow();
  }
  std::vector<uint8_t> Plain;
};

TEST_F(FormsWindowTest, AnyPartOpensOrIsDroppedAsTheImageItHolds) {
  Window->OpenImage(QString::fromStdString(Dir / "plain.iso"));
  const QStringList names = ListNames();
  // An empty list here would let the later comparisons pass with nothing shown.
  ASSERT_FALSE(names.isEmpty());
  Window->OpenImage(QString::fromStdString(Dir / "Game.2.cso"));
  EXPECT_EQ(ListNames(), names);
  EXPECT_EQ(Window->LoadedImage.ImagePath, Dir / "Game.2.cso");
  for (const char* name : {"Game.cci", "Split.2.iso"}) {
    // The events keep only a pointer to this data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Dir / name))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the accepted flag and the loaded image can be checked without
    // running an event loop.
    QCoreApplication::sendEvent(Window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted()) << name;
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window.get(), &drop);
    EXPECT_TRUE(drop.isAccepted()) << name;
    EXPECT_EQ(Window->LoadedImage.ImagePath, Dir / name);
    EXPECT_EQ(ListNames(), names) << name;
  }
  EXPECT_TRUE(Dialogs_->Shown.empty());
}

// Another program writes a part that is not the one named: the shown tree
// is no longer the image's, and nothing is extracted from it.
TEST_F(FormsWindowTest, AChangedOtherPartIsAChangeOfTheShownImage) {
  Window->OpenImage(QString::fromStdString(Dir / "Split.2.iso"));
  ASSERT_FALSE(ListNames().isEmpty());
  {
    // The inner block ends the life of the image object before its file is read back below.
    TImageFile other(Dir / "other.iso");
    TTreeWriter(other).Write({File("new.bin", Pattern(3000, 6))});
  }
  auto first = ReadWholeFile(Dir / "other.iso");
  // The new first part is padded or cut to the old 81920 bytes. The second part thus keeps its
  // offset in the joined image, and the length of the parts gives no hint of the change.
  first.resize(40 * 2048, 0);
  WriteBytes(Dir / "Split.1.iso", first);
  const std::filesystem::path out = Dir.Path / "out";
  std::filesystem::create_directories(out);
  Dialogs_->FolderAnswers = {QString::fromStdString(out.string())};
  ExtractAll(*Window);
  EXPECT_TRUE(std::filesystem::is_empty(out));
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_TRUE(Dialogs_->Shown[0].Text.contains("was changed since it was opened"))
      << Dialogs_->Shown[0].Text.toStdString();
  // After the refusal the window shows the tree now on disk, though the image was opened by the
  // name of the untouched part.
  EXPECT_EQ(ListNames(), QStringList{"new.bin"});
}

TEST_F(FormsWindowTest, ReplaceFileAndTheIso9660ViewSayToConvertFirstAndChangeNothing) {
  Window->OpenImage(QString::fromStdString(Dir / "Game.1.cso"));
  SelectRows({"zeros.bin"});
  WriteBytes(Dir / "new.bin", std::vector<uint8_t>(9000, 7));
  const auto cso = ReadWholeFile(Dir / "Game.1.cso");
  const auto split = ReadWholeFile(Dir / "Split.1.iso");
  // The answers are used in order: the first is the replacement file, the second the image for the
  // ISO 9660 view. That is why the second message names Split.1.iso and not the open image.
  Dialogs_->OpenAnswers = {QString::fromStdString(Dir / "new.bin"), QString::fromStdString(Dir / "Split.1.iso")};
  ReplaceFileInImage(*Window);
  AddIsoView(*Window);
  // Comparing the whole list also proves that each action gave one message and no more.
  EXPECT_EQ(MessageTexts(),
            (QStringList{QString::fromStdString(Dir / "Game.1.cso") +
                             " is a compressed image (CSO or CCI): files can be replaced only in a plain or split "
                             "image. Convert it first (zarn --convert).",
                         QString::fromStdString(Dir / "Split.1.iso") +
                             " is a split or compressed image: an ISO 9660 view can be added only to an image kept "
                             "in one plain file. Convert it first (zarn --convert)."}));
  EXPECT_EQ(ReadWholeFile(Dir / "Game.1.cso"), cso);
  EXPECT_EQ(ReadWholeFile(Dir / "Split.1.iso"), split);
}

// No images are prepared here; the test writes its own before it makes the window.
class TitleWindowTest : public WindowTest {};

TEST_F(TitleWindowTest, TheStatusBarShowsTheTitleAndPropertiesTheRest) {
  // The ID 0x4D530040 reads as the letters 0x4D 'M' and 0x53 'S', then the number 0x0040 = 64,
  // which gives MS-064.
  WriteTreeImage(Dir / "game.iso", {File("default.xbe", TitledXbe(u"Señor", 0x4D530040, 0x2))});
  MakeWindow();
  Window->OpenImage(QString::fromStdString(Dir / "game.iso"));
  // The label is looked up once and read again after the second image opens, so the window must
  // keep the same object and only change its text.
  const QLabel* title = Window->findChild<QLabel*>("StatusTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QString::fromUtf8("Señor (MS-064)"));
  Action("Properties1")->trigger();
  const QStringList shown = MessageTexts();
  ASSERT_EQ(shown.size(), 1);
  for (const char* line : {"Title: Señor", "Title ID: 4D530040 (MS-064)", "Regions: Japan", "Form: compact"})
    EXPECT_TRUE(shown[0].contains(QString::fromUtf8(line))) << line << shown[0].toStdString();
  // An image without one shows no title.
  WriteTreeImage(Dir / "other.iso", {File("readme.txt", {'x'})});
  Window->OpenImage(QString::fromStdString(Dir / "other.iso"));
  EXPECT_TRUE(title->text().isEmpty());
}

TEST_F(FormsWindowTest, ConvertWritesTheShownImageInTheFormOfTheNameChosen) {
  Window->OpenImage(QString::fromStdString(Dir / "Game.2.cso"));
  QAction* convert = Action("Convert1");
  ASSERT_NE(convert, nullptr);
  EXPECT_TRUE(convert->isEnabled());
  // The name's ending picks the form: .cci gives CCI although the dialog is offered iso.
  Dialogs_->SaveAnswers = {QString::fromStdString(Dir / "new.cci")};
  convert->trigger();
  EXPECT_EQ(Dialogs_->SaveRequests,
            QStringList{"Convert the image|ISO XBOX (*.iso *.zarn);;ISO XBOX in parts under 4 GiB (*.1.iso);;"
                        "CSO (*.cso);;CCI (*.cci);;CCI in files under 4 GiB (*.1.cci)|iso"});
  EXPECT_EQ(DetectImageForm(Dir / "new.cci"), TImageForm::Cci);
  TStopToken stop;
  const auto sums = ImageChecksums(Dir / "new.cci", stop);
  ASSERT_TRUE(sums);
  // The sums match although one file is CCI and the other plain, so they cover the image held and
  // not the bytes of the file.
  EXPECT_EQ(sums->Md5, ImageChecksums(Dir / "plain.iso", stop)->Md5);
  EXPECT_TRUE(Dialogs_->Shown.empty());

  // A first part's name asks for parts: those of an earlier, longer set go.
  WriteBytes(Dir / "Parts.2.iso", std::vector<uint8_t>(Plain.begin() + 40 * 2048, Plain.end()));
  Dialogs_->SaveAnswers = {QString::fromStdString(Dir / "Parts.1.iso")};
  convert->trigger();
  // The image fits in one part, so the first file is the whole of Plain. A stale Parts.2.iso left
  // beside it would look like its continuation.
  EXPECT_EQ(ReadWholeFile(Dir / "Parts.1.iso"), Plain);
  EXPECT_FALSE(std::filesystem::exists(Dir / "Parts.2.iso"));
  EXPECT_TRUE(Dialogs_->Shown.empty());
}

}  // namespace
}  // namespace zarn::test

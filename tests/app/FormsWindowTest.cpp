// The main window on split and compressed images.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "WindowTestSupport.h"
#include "support/FormEncoder.h"

namespace zarn::test {
namespace {

class FormsWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Plain = MakePlainImage(Dir / "plain.iso");
    const auto cso = EncodeCso(Plain, 6000);
    WriteBytes(Dir / "Game.1.cso", cso[0]);
    WriteBytes(Dir / "Game.2.cso", cso[1]);
    WriteBytes(Dir / "Game.cci", EncodeCci(Plain, 1 << 20)[0]);
    WriteBytes(Dir / "Split.1.iso", std::vector<uint8_t>(Plain.begin(), Plain.begin() + 40 * 2048));
    WriteBytes(Dir / "Split.2.iso", std::vector<uint8_t>(Plain.begin() + 40 * 2048, Plain.end()));
    MakeWindow();
  }
  std::vector<uint8_t> Plain;
};

TEST_F(FormsWindowTest, AnyPartOpensOrIsDroppedAsTheImageItHolds) {
  Window->OpenImage(QString::fromStdString(Dir / "plain.iso"));
  const QStringList names = ListNames();
  ASSERT_FALSE(names.isEmpty());
  Window->OpenImage(QString::fromStdString(Dir / "Game.2.cso"));
  EXPECT_EQ(ListNames(), names);
  EXPECT_EQ(LoadedImage.ImagePath, Dir / "Game.2.cso");
  for (const char* name : {"Game.cci", "Split.2.iso"}) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Dir / name))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted()) << name;
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window.get(), &drop);
    EXPECT_TRUE(drop.isAccepted()) << name;
    EXPECT_EQ(LoadedImage.ImagePath, Dir / name);
    EXPECT_EQ(ListNames(), names) << name;
  }
  EXPECT_TRUE(Dialogs_->Shown.empty());
}

TEST_F(FormsWindowTest, ReplaceFileAndTheIso9660ViewSayToConvertFirstAndChangeNothing) {
  Window->OpenImage(QString::fromStdString(Dir / "Game.1.cso"));
  SelectRows({"zeros.bin"});
  WriteBytes(Dir / "new.bin", std::vector<uint8_t>(9000, 7));
  const auto cso = ReadWholeFile(Dir / "Game.1.cso");
  const auto split = ReadWholeFile(Dir / "Split.1.iso");
  Dialogs_->OpenAnswers = {QString::fromStdString(Dir / "new.bin"), QString::fromStdString(Dir / "Split.1.iso")};
  Window->Introducirfichero1Click();
  Window->AadirsoporteISO96601Click();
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

}  // namespace
}  // namespace zarn::test

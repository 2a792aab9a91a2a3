// The progress form, on Qt's offscreen platform with scripted dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <functional>

#include "app/ImageMaker.h"
#include "app/ScriptedDialogs.h"
#include "app/TfrmProgress.h"
#include "support/Fixtures.h"
#include "xdfs/ImageReader.h"

namespace zarn {
namespace {

using test::TScriptedDialogs;
using test::TTempDir;

class ProgressFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dialogs = std::make_unique<TScriptedDialogs>();
    Dialogs_ = dialogs.get();
    SetDialogs(std::move(dialogs));
    std::filesystem::create_directories(Dir.Path / "src" / "sub");
    for (const char* name : {"a.txt", "b.bin", "sub/c.txt"}) std::ofstream(Dir.Path / "src" / name) << name;
  }
  void TearDown() override { SetDialogs(std::make_unique<TTerminalDialogs>()); }

  // Shows the form and waits until its run has ended.
  static void RunToEnd(TfrmProgress& form) {
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Ended(); }, 20000));
  }
  static QString Memo(TfrmProgress& form) { return form.findChild<QPlainTextEdit*>("Memo1")->toPlainText(); }

  void WriteEarlier() { std::ofstream(Dir.Path / "out.zarn") << "earlier"; }
  std::string ReadEarlier() {
    std::ifstream in(Dir.Path / "out.zarn");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TTempDir Dir;
  TScriptedDialogs* Dialogs_ = nullptr;
};

TEST_F(ProgressFormTest, BuildsThePresetImageAndShowsMessagesProgressInPercentAndTime) {
  TfrmProgress form;
  form.ImageSourceFolder = QString::fromStdString(Dir / "src");
  EXPECT_EQ(form.windowTitle(), "Make Zarn");
  EXPECT_EQ(form.size(), QSize(474, 224));
  EXPECT_EQ(form.findChild<QGroupBox*>("GroupBox1")->title(), "Zarn Image");
  EXPECT_FALSE(form.findChild<QLabel*>("Label2")->isVisibleTo(&form));
  form.SaveDialogFileName = QString::fromStdString(Dir / "out.zarn");
  RunToEnd(form);

  EXPECT_TRUE(form.Completed());
  EXPECT_TRUE(Dialogs_->SaveRequests.isEmpty());
  // One line per folder read becomes one line with a count; the last names
  // the image and its size.
  const QString made = QString::fromStdString(Dir / "out.zarn");
  EXPECT_EQ(Memo(form).split('\n'),
            (QStringList{"PVD Writed", "XDFS PVD Writed", "Beginning image creation...",
                         "Generating files tree... (2 times)", "End of image creation.",
                         made + " was written: " + QLocale().toString(QFileInfo(made).size()) + " bytes."}));
  EXPECT_EQ(form.findChild<QPushButton*>("Button1")->text(), "Close");
  const auto* bar = form.findChild<QProgressBar*>("ProgressBar1");
  EXPECT_EQ(bar->maximum(), 3);
  EXPECT_EQ(bar->value(), 3);
  EXPECT_TRUE(bar->isTextVisible());
  EXPECT_EQ(bar->text(), "100%");
  EXPECT_TRUE(form.findChild<QLabel*>("Label2")->isVisibleTo(&form));
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(form.findChild<QLabel*>("Label3")->text()).hasMatch());
  // It stays open until the user closes it.
  EXPECT_TRUE(form.isVisible());

  TLoadedImage image;
  ASSERT_TRUE(LoadImageTree(Dir / "out.zarn", image));
  EXPECT_EQ(EntryPaths(image), (std::vector<std::string>{"/a.txt", "/b.bin", "/sub", "/sub/c.txt"}));
}

TEST_F(ProgressFormTest, AsksForTheImageNameWhenNoneIsPreset) {
  Dialogs_->SaveAnswers = {QString::fromStdString(Dir / "asked.iso")};
  TfrmProgress form;
  form.ImageSourceFolder = QString::fromStdString(Dir / "src");
  RunToEnd(form);
  ASSERT_EQ(Dialogs_->SaveRequests.size(), 1);
  EXPECT_EQ(Dialogs_->SaveRequests.front(), "Make Zarn|ISO XBOX (*.iso *.zarn)|iso");
  EXPECT_TRUE(form.Completed());
  EXPECT_TRUE(std::filesystem::exists(Dir / "asked.iso"));
}

TEST_F(ProgressFormTest, CancellingTheNameClosesWithoutWriting) {
  TfrmProgress form;
  form.ImageSourceFolder = QString::fromStdString(Dir / "src");
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));
  EXPECT_FALSE(form.Completed());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path), {}), 1);  // only src
}

// "Stop", and Escape or the window's close button once the user says yes,
// stop the run: the form stays to tell how the run ended, and then offers
// "Close".
struct TStopCase {
  const char* Name;
  std::function<void(TfrmProgress&, TScriptedDialogs&)> Stop;
};

class StopTest : public ProgressFormTest, public ::testing::WithParamInterface<TStopCase> {};

TEST_P(StopTest, StopsTheRunAndStaysUntilTheUserClosesIt) {
  TfrmProgress form;
  form.ImageSourceFolder = QString::fromStdString(Dir / "src");
  form.SaveDialogFileName = QString::fromStdString(Dir / "stopped.zarn");
  form.show();
  GetParam().Stop(form, *Dialogs_);
  EXPECT_TRUE(form.isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Ended(); }, 20000));
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.Completed());
  EXPECT_TRUE(Memo(form).endsWith("The process has been aborted.\nNo image was written; " +
                                  QString::fromStdString(Dir / "stopped.zarn") + " was not made."))
      << Memo(form).toStdString();
  auto* button = form.findChild<QPushButton*>("Button1");
  EXPECT_EQ(button->text(), "Close");
  EXPECT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Ways, StopTest,
                         ::testing::Values(TStopCase{"StopButton",
                                                     [](TfrmProgress& form, TScriptedDialogs&) {
                                                       QTest::mouseClick(form.findChild<QPushButton*>("Button1"),
                                                                         Qt::LeftButton);
                                                     }},
                                           TStopCase{"EscapeAnsweredYes",
                                                     [](TfrmProgress& form, TScriptedDialogs& dialogs) {
                                                       dialogs.QuestionAnswers = {true};
                                                       QTest::keyClick(&form, Qt::Key_Escape);
                                                     }},
                                           TStopCase{"CloseButtonAnsweredYes",
                                                     [](TfrmProgress& form, TScriptedDialogs& dialogs) {
                                                       dialogs.QuestionAnswers = {true};
                                                       form.close();
                                                     }}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ProgressFormTest, EscapeAnsweredNoLetsTheRunGoOn) {
  TfrmProgress form;
  form.ImageSourceFolder = QString::fromStdString(Dir / "src");
  form.SaveDialogFileName = QString::fromStdString(Dir / "kept.zarn");
  form.show();
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_EQ(Dialogs_->Questions, QStringList{"Zarn|The image is still being saved. Stop saving it?"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Ended(); }, 20000));
  EXPECT_TRUE(form.Completed());
  EXPECT_TRUE(form.isVisible());
}

// With the real boxes: a run that ends while its stop question is open
// answers it "no", so no question about a finished run stays on screen.
TEST_F(ProgressFormTest, TheStopQuestionGoesWhenTheRunEndsFirst) {
  SetDialogs(std::make_unique<TQtDialogs>());
  std::ofstream(Dir / "src/big.bin", std::ios::binary) << std::string(size_t(256) << 20, 'b');
  TfrmProgress form;
  form.ImageSourceFolder = QString::fromStdString(Dir / "src");
  form.SaveDialogFileName = QString::fromStdString(Dir / "asked.zarn");
  form.show();
  bool asked = false;
  QTimer::singleShot(0, &form, [&] {
    // Seen from inside the question's own loop.
    QTimer::singleShot(0, &form, [&] { asked = !form.findChildren<QMessageBox*>().isEmpty(); });
    QTest::keyClick(&form, Qt::Key_Escape);
  });
  // Were it left open, the test would wait for ever.
  bool leftOpen = false;
  QTimer::singleShot(30000, &form, [&] {
    for (QMessageBox* box : form.findChildren<QMessageBox*>()) {
      leftOpen = true;
      box->done(QMessageBox::No);
    }
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Ended(); }, 60000));
  EXPECT_TRUE(asked);
  EXPECT_FALSE(leftOpen);
  EXPECT_TRUE(form.Completed());
  EXPECT_TRUE(QTest::qWaitFor([&] {
    for (QMessageBox* box : form.findChildren<QMessageBox*>())
      if (box->isVisible()) return false;
    return true;
  }));
}

TEST_F(ProgressFormTest, WhenToldItClosesByItselfAtTheEnd) {
  TfrmProgress form;
  form.ImageSourceFolder = QString::fromStdString(Dir / "src");
  form.SaveDialogFileName = QString::fromStdString(Dir / "quiet.zarn");
  form.CloseWhenDone = true;
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Ended() && !form.isVisible(); }, 20000));
  EXPECT_TRUE(form.Completed());
}

TEST_F(ProgressFormTest, NamesDifferingOnlyInCaseAreRefusedNamingBoth) {
  std::ofstream(Dir.Path / "src" / "A.TXT") << "other";
  WriteEarlier();
  TfrmProgress form;
  form.ImageSourceFolder = QString::fromStdString(Dir / "src");
  form.SaveDialogFileName = QString::fromStdString(Dir / "out.zarn");
  RunToEnd(form);
  EXPECT_FALSE(form.Completed());
  const QString memo = Memo(form);
  EXPECT_TRUE(memo.contains(QString::fromStdString(Dir / "src/A.TXT"))) << memo.toStdString();
  EXPECT_TRUE(memo.contains(QString::fromStdString(Dir / "src/a.txt"))) << memo.toStdString();
  EXPECT_EQ(ReadEarlier(), "earlier");
}

TEST_F(ProgressFormTest, AStoppedRunLeavesTheEarlierFile) {
  WriteEarlier();
  TfrmProgress form;
  form.ImageSourceFolder = QString::fromStdString(Dir / "src");
  form.SaveDialogFileName = QString::fromStdString(Dir / "out.zarn");
  form.show();
  QTest::mouseClick(form.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Ended(); }, 20000));
  EXPECT_FALSE(form.Completed());
  EXPECT_EQ(ReadEarlier(), "earlier");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path), {}), 2);  // src and out.zarn
}

}  // namespace
}  // namespace zarn

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

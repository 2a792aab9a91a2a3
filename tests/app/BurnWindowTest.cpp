// The disc writing window on Qt's offscreen platform: its layout, the drive
// list, the clock, and burns onto the simulated burner through "Save".
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>

#include "WindowTestSupport.h"
#include "app/Grabacion.h"
#include "app/TextConsts.h"
#include "drive/DiscWriting.h"

namespace zarn::test {
namespace {

// A burner whose writes a test can hold: the first WRITE(10) reaching each
// block of HoldAt waits, before the drive takes it, until the test lets it
// go (or, should nothing let it go, for a bound).
class THeldBurner : public TScsiTransport {
 public:
  explicit THeldBurner(std::unique_ptr<TSimulatedDrive> drive) : Drive(std::move(drive)) {}

  const std::vector<TTransportDevice>& Devices() const override { return Drive->Devices(); }
  TScsiResult Execute(const TScsiRequest& request) override {
    if (request.Cdb && request.CdbLength >= 9 && request.Cdb[0] == 0x2A) {
      const uint32_t lba = uint32_t(request.Cdb[2]) << 24 | request.Cdb[3] << 16 | request.Cdb[4] << 8 | request.Cdb[5];
      const uint32_t count = uint32_t(request.Cdb[7]) << 8 | request.Cdb[8];
      std::unique_lock lock(Mutex);
      if (!HoldAt.empty() && HoldAt.front() < uint64_t(lba) + count) {
        HoldAt.pop_front();
        Held = true;
        Changed.notify_all();
        Changed.wait_for(lock, std::chrono::seconds(20), [this] { return !Held; });
        Held = false;
      }
    }
    return Drive->Execute(request);
  }
  bool Abort(const TDeviceAddress& address) override { return Drive->Abort(address); }
  int Claim(const TDeviceAddress& address) override { return Drive->Claim(address); }
  void Release(const TDeviceAddress& address) override { Drive->Release(address); }

  void Hold(std::deque<uint32_t> blocks) {
    std::lock_guard lock(Mutex);
    HoldAt = std::move(blocks);
  }
  bool IsHeld() {
    std::lock_guard lock(Mutex);
    return Held;
  }
  // True once a write is held, within a bound.
  bool WaitHeld() {
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, std::chrono::seconds(20), [this] { return Held; });
  }
  void LetGo() {
    std::lock_guard lock(Mutex);
    Held = false;
    Changed.notify_all();
  }

  std::unique_ptr<TSimulatedDrive> Drive;

 private:
  std::mutex Mutex;
  std::condition_variable Changed;
  std::deque<uint32_t> HoldAt;
  bool Held = false;
};

bool OnUiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

class BurnWindowTest : public WindowTest {
 protected:
  // A burner at 7:`target`:0 burning into `file`.
  std::unique_ptr<TScsiTransport> Burner(const std::string& file, uint8_t target = 0,
                                         TSimulatedDrive** drive = nullptr) {
    auto burner = std::make_unique<TSimulatedDrive>(TSimulatedDriveKind::Burner, Dir / file,
                                                    TDeviceAddress{TSimulatedDrive::kAdapter, target, 0});
    if (drive) *drive = burner.get();
    return burner;
  }
  // A shown window over exactly these drives, with a short wait for the
  // session close.
  TForm4& MakeForm(std::vector<std::unique_ptr<TScsiTransport>> drives) {
    Form = std::make_unique<TForm4>(std::make_unique<TCDROM>(std::move(drives)));
    Form->Timing.PollPauseMs = 1;
    Form->show();
    return *Form;
  }
  // The burner can be held (Held) at the blocks a test names.
  TForm4& MakeFormWithBurner(TSimulatedDrive** drive = nullptr) {
    std::vector<std::unique_ptr<TScsiTransport>> drives;
    auto burner = std::make_unique<TSimulatedDrive>(TSimulatedDriveKind::Burner, Dir / "burned.iso",
                                                    TDeviceAddress{TSimulatedDrive::kAdapter, 0, 0});
    if (drive) *drive = burner.get();
    auto held = std::make_unique<THeldBurner>(std::move(burner));
    Held = held.get();
    drives.push_back(std::move(held));
    return MakeForm(std::move(drives));
  }
  // Runs `action` from the window's own event handling while the burn is
  // held at block `block` (the bar showing the steps before it), then lets
  // the burn go on.
  void WhileHeldAt(uint32_t block, std::function<void()> action) {
    Held->Hold({block});
    auto* poll = new QTimer(Form.get());
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, Form.get(), [this, poll, action = std::move(action)] {
      if (!Held->IsHeld()) return;
      poll->stop();
      QCoreApplication::sendPostedEvents(Form.get());
      action();
      Held->LetGo();
    });
    poll->start();
  }
  template <class T>
  T* Part(const char* name) const {
    T* part = Form->findChild<T*>(name);
    EXPECT_NE(part, nullptr) << name;
    return part;
  }
  QPushButton* Save() const { return Part<QPushButton>("BotonGrabar"); }
  QComboBox* Writers() const { return Part<QComboBox>("cGrabadoras"); }
  QString Clock() const { return Part<QLabel>("lContador")->text(); }
  // The user picks item `index` of the drive list.
  void Pick(int index) const {
    Writers()->setCurrentIndex(index);
    emit Writers()->activated(index);
  }
  std::string Image(int64_t blocks) const {
    TImageFile image(Dir / "image.iso");
    image.WriteAt(0, Pattern(size_t(blocks * kSector), 3));
    return image.Path;
  }
  void TearDown() override {
    Form.reset();
    WindowTest::TearDown();
  }

  std::unique_ptr<TForm4> Form;
  THeldBurner* Held = nullptr;
};

TEST_F(BurnWindowTest, IsLaidOutAsItsDescriptionSays) {
  MakeForm({});
  EXPECT_EQ(Form->windowTitle(), "Grabar ISO");
  EXPECT_EQ(Form->size(), QSize(426, 269));
  EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
  EXPECT_FALSE(Form->windowFlags() & Qt::WindowMaximizeButtonHint);

  struct {
    const char* Name;
    int X, Y, Width;
    const char* Text;  // nullptr: no text to compare
  } const parts[] = {
      {"Label5", 8, 16, -1, "Parametros"},
      {"Bevel2", 69, 13, 342, nullptr},
      {"Label1", 32, 37, -1, "CD/DVD Drive"},
      {"cGrabadoras", 112, 32, 297, nullptr},
      {"Label4", 128, 68, -1, "Speed"},
      {"cVelocidad", 168, 64, 58, nullptr},
      {"Label6", 280, 68, -1, "Write Method"},
      {"ComboBox1", 352, 64, 58, nullptr},
      {"Label3", 8, 96, -1, "ISO"},
      {"Bevel3", 32, 93, 381, nullptr},
      {"Label7", 8, 116, -1, "File"},
      {"eImagenISO", 64, 112, 313, nullptr},
      {"SpeedButton1", 384, 112, 23, nullptr},
      {"Label8", 8, 152, -1, "Progress"},
      {"Bevel4", 56, 149, 357, nullptr},
      {"Label2", 25, 177, -1, "Status"},
      {"ProgressBar1", 64, 176, 297, nullptr},
      {"lContador", 368, 177, -1, "00:00:00"},
      {"Bevel1", 0, 197, 424, nullptr},
      {"BotonGrabar", 249, 213, 70, nullptr},
      {"Button2", 335, 213, 70, nullptr},
  };
  for (const auto& p : parts) {
    SCOPED_TRACE(p.Name);
    auto* widget = Part<QWidget>(p.Name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->mapTo(Form.get(), QPoint(0, 0)), QPoint(p.X, p.Y));
    if (p.Width >= 0) {
      EXPECT_EQ(widget->width(), p.Width);
    }
    if (auto* label = qobject_cast<QLabel*>(widget); label && p.Text) {
      EXPECT_EQ(label->text(), p.Text);
    }
  }
  EXPECT_EQ(Part<QProgressBar>("ProgressBar1")->size(), QSize(297, 17));
  EXPECT_EQ(Part<QToolButton>("SpeedButton1")->size(), QSize(23, 22));
  EXPECT_TRUE(Part<QToolButton>("SpeedButton1")->autoRaise());
  EXPECT_FALSE(Part<QToolButton>("SpeedButton1")->icon().isNull());
  EXPECT_EQ(Save()->text(), "Save");
  EXPECT_EQ(Save()->size(), QSize(70, 25));
  EXPECT_FALSE(Save()->isEnabled());
  EXPECT_EQ(Part<QPushButton>("Button2")->text(), "Close");
  EXPECT_TRUE(Part<QLineEdit>("eImagenISO")->text().isEmpty());

  QStringList speeds;
  for (const auto& item : BurnSpeedItems()) speeds << QString::fromStdString(item);
  auto* speed = Part<QComboBox>("cVelocidad");
  QStringList items;
  for (int i = 0; i < speed->count(); ++i) items << speed->itemText(i);
  EXPECT_EQ(items, speeds);
  EXPECT_EQ(speed->currentIndex(), 0);
  auto* method = Part<QComboBox>("ComboBox1");
  ASSERT_EQ(method->count(), 1);
  EXPECT_EQ(method->currentText(), "TAO");

  auto* clock = Part<QTimer>("tContadorGrabacion");
  EXPECT_EQ(clock->interval(), 1000);
  EXPECT_FALSE(clock->isActive());
}

TEST_F(BurnWindowTest, ListsEveryDriveWithItsTextsAndShowsTheOnlyWriterChosen) {
  std::vector<std::unique_ptr<TScsiTransport>> drives;
  drives.push_back(Burner("burned.iso", 0));
  drives.push_back(std::make_unique<TSimulatedDrive>(TSimulatedDriveKind::Rom, WriteTreeImage(Dir / "disc.iso", {}),
                                                     TDeviceAddress{1, 0, 0}));
  MakeForm(std::move(drives));

  // In address order, texts exactly as the drives gave them.
  ASSERT_EQ(Writers()->count(), 2);
  EXPECT_EQ(Writers()->itemText(0), "1:0:0 ZARN     SIMULATED DVD    1.0 ");
  EXPECT_EQ(Writers()->itemText(1), "7:0:0 ZARN     SIMULATED DVD-RW 1.0 ");
  EXPECT_EQ(Writers()->currentIndex(), 1) << "the only writer is shown, ahead of the reader";
  EXPECT_TRUE(Save()->isEnabled()) << "the only writer shown is the choice";
  ASSERT_TRUE(Form->SelectedBurnDrive());
  EXPECT_EQ(*Form->SelectedBurnDrive(), (TDeviceAddress{TSimulatedDrive::kAdapter, 0, 0}));

  struct {
    int Item;
    bool Enabled;
  } const picks[] = {{0, false}, {1, true}, {1, true}, {0, false}};
  for (const auto& p : picks) {
    Pick(p.Item);
    EXPECT_EQ(Save()->isEnabled(), p.Enabled) << p.Item;
  }
  ASSERT_TRUE(Form->SelectedBurnDrive());
  EXPECT_EQ(*Form->SelectedBurnDrive(), (TDeviceAddress{1, 0, 0}));
}

TEST_F(BurnWindowTest, AmongSeveralWritersTheFirstShownWaitsForThePick) {
  std::vector<std::unique_ptr<TScsiTransport>> drives;
  drives.push_back(Burner("first.iso", 0));
  drives.push_back(Burner("second.iso", 1));
  MakeForm(std::move(drives));
  ASSERT_EQ(Writers()->count(), 2);
  EXPECT_EQ(Writers()->currentIndex(), 0);
  EXPECT_FALSE(Save()->isEnabled()) << "item 0 is shown, not picked";
  Pick(0);
  EXPECT_TRUE(Save()->isEnabled());
}

TEST_F(BurnWindowTest, WithoutAWriterTheListSaysNoneWasFoundAndSaveStaysOff) {
  struct {
    const char* Case;
    bool Reader;
  } const cases[] = {{"no drive at all", false}, {"a reader only", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    std::vector<std::unique_ptr<TScsiTransport>> drives;
    if (c.Reader)
      drives.push_back(std::make_unique<TSimulatedDrive>(TSimulatedDriveKind::Rom, WriteTreeImage(Dir / "disc.iso", {}),
                                                         TDeviceAddress{1, 0, 0}));
    MakeForm(std::move(drives));
    EXPECT_EQ(Writers()->count(), c.Reader ? 1 : 0);
    EXPECT_EQ(Writers()->currentIndex(), -1);
    EXPECT_EQ(Writers()->placeholderText(), LoadResString(SBurnNoWriter));
    EXPECT_FALSE(Save()->isEnabled());
    EXPECT_FALSE(Form->SelectedBurnDrive());
    Form->BotonGrabarClick();
    EXPECT_TRUE(Dialogs_->Shown.empty());
    Form.reset();
  }
}

TEST_F(BurnWindowTest, AnEmptyFileNameIsRefusedWithAMessageAndNothingIsBurned) {
  TSimulatedDrive* burner = nullptr;
  MakeFormWithBurner(&burner);
  ASSERT_TRUE(Save()->isEnabled());
  ASSERT_TRUE(Part<QLineEdit>("eImagenISO")->text().isEmpty());
  Form->BotonGrabarClick();
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Text, LoadResString(SBurnNoImageName));
  EXPECT_EQ(Dialogs_->Shown[0].Icon, TMessageIcon::Warning);
  EXPECT_EQ(Dialogs_->Shown[0].Owner, Form.get());
  for (uint8_t opcode : burner->Opcodes())
    EXPECT_TRUE(opcode == 0x12 || opcode == 0x5A || opcode == 0x46 || opcode == 0xAC) << int(opcode);
  EXPECT_TRUE(Save()->isEnabled());
}

TEST_F(BurnWindowTest, TheClockCarriesSecondsIntoMinutesAndMinutesIntoHours) {
  MakeForm({});
  struct {
    int Ticks;  // from 00:00:00
    const char* Shown;
  } const cases[] = {{1, "00:00:01"},    {59, "00:00:59"},   {60, "00:01:00"},
                     {3599, "00:59:59"}, {3600, "01:00:00"}, {3661, "01:01:01"}};
  int ticks = 0;
  for (const auto& c : cases) {
    while (ticks < c.Ticks) {
      Form->tContadorGrabacionTimer();
      ++ticks;
    }
    EXPECT_EQ(Clock(), c.Shown) << c.Ticks;
  }
}

TEST_F(BurnWindowTest, TheFileButtonPutsTheChosenPathInTheField) {
  MakeForm({});
  Dialogs_->OpenAnswers = {"/somewhere/game.iso"};
  PickImageFile(*Form);
  EXPECT_EQ(Part<QLineEdit>("eImagenISO")->text(), "/somewhere/game.iso");
  ASSERT_EQ(Dialogs_->OpenRequests.size(), 1);
  const QStringList request = Dialogs_->OpenRequests.front().split('|');
  EXPECT_EQ(request.value(1), "ISO (*.iso *.zarn *.cso *.cci)");
  EXPECT_EQ(request.value(3), "iso");
  PickImageFile(*Form);  // cancelled
  EXPECT_EQ(Part<QLineEdit>("eImagenISO")->text(), "/somewhere/game.iso");
}

TEST_F(BurnWindowTest, SaveBurnsTheImageWithTheBarAndClockMovingAndEndsIdle) {
  TSimulatedDrive* burner = nullptr;
  MakeFormWithBurner(&burner);
  const std::string image = Image(300);
  Part<QLineEdit>("eImagenISO")->setText(QString::fromStdString(image));
  Pick(0);
  // The writer's own speeds for its CD-R; 8x asked.
  auto* speeds = Part<QComboBox>("cVelocidad");
  QStringList offered;
  for (int i = 0; i < speeds->count(); ++i) offered << speeds->itemText(i);
  EXPECT_EQ(offered, (QStringList{"MAX", "48x", "40x", "32x", "24x", "16x", "8x", "4x"}));
  speeds->setCurrentIndex(speeds->findText("8x"));

  struct {
    bool SaveEnabled = true;
    int Bar = -1;
    int Maximum = -1;
    bool ClockRunning = false;
  } during, atEnd;
  // The window answers while the drive is in the middle of a write.
  WhileHeldAt(100, [&] {
    during = {Save()->isEnabled(), Part<QProgressBar>("ProgressBar1")->value(),
              Part<QProgressBar>("ProgressBar1")->maximum(), Part<QTimer>("tContadorGrabacion")->isActive()};
  });
  bool boxesOnUiThread = true;
  Dialogs_->OnMessage = [&](const TShownMessage&) {
    boxesOnUiThread &= OnUiThread();
    atEnd = {Save()->isEnabled(), Part<QProgressBar>("ProgressBar1")->value(), 0,
             Part<QTimer>("tContadorGrabacion")->isActive()};
  };
  Save()->click();

  EXPECT_TRUE(boxesOnUiThread);

  EXPECT_FALSE(during.SaveEnabled);
  EXPECT_EQ(during.Maximum, 300);
  EXPECT_GT(during.Bar, 0);
  EXPECT_LT(during.Bar, 300);
  EXPECT_TRUE(during.ClockRunning);
  // The speed the drive took, then the completion box: the clock stopped and the bar back at 0,
  // "Burn" still off until it is closed.
  ASSERT_EQ(Dialogs_->Shown.size(), 2u);
  EXPECT_EQ(Dialogs_->Shown[0].Text, LoadResString(SBurnSpeedSet).arg("8.0", "1411"));
  EXPECT_EQ(Dialogs_->Shown[1].Text, LoadResString(SBurnDone));
  EXPECT_EQ(Dialogs_->Shown[1].Icon, TMessageIcon::Information);
  EXPECT_EQ(Dialogs_->Shown[1].Owner, Form.get());
  EXPECT_FALSE(atEnd.SaveEnabled);
  EXPECT_EQ(atEnd.Bar, 0);
  EXPECT_FALSE(atEnd.ClockRunning);

  EXPECT_TRUE(Save()->isEnabled());
  EXPECT_EQ(Clock(), "00:00:00");
  EXPECT_EQ(ReadWholeFile(Dir / "burned.iso"), ReadWholeFile(image));
  for (const auto& command : burner->Received()) {
    if (command.Cdb.front() == 0xBB) {
      EXPECT_EQ(command.Cdb[4] << 8 | command.Cdb[5], 1411);  // 8 x 176.4 kB/s
    }
  }
  EXPECT_TRUE(Form->isVisible());
}

// Closing during a burn stops it at the next block; the disc is closed
// first and the window closes once the burn has ended.
TEST_F(BurnWindowTest, CloseDuringABurnStopsItAndTheWindowClosesOnceItEnded) {
  TSimulatedDrive* burner = nullptr;
  MakeFormWithBurner(&burner);
  const std::string image = Image(200);
  Part<QLineEdit>("eImagenISO")->setText(QString::fromStdString(image));
  Pick(0);
  bool visibleAfterClose = false;
  WhileHeldAt(100, [&] {
    Pick(0);  // the list stays usable, "Save" stays off
    Part<QPushButton>("Button2")->click();
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    Form->BotonGrabarClick();
    visibleAfterClose = Form->isVisible() && Form->Burning() && !Save()->isEnabled();
  });
  Save()->click();

  EXPECT_TRUE(visibleAfterClose);
  EXPECT_FALSE(Form->isVisible()) << "closed once the burn ended";
  EXPECT_TRUE(burner->DiscComplete());
  const auto burned = ReadWholeFile(Dir / "burned.iso");
  const auto whole = ReadWholeFile(image);
  ASSERT_GT(burned.size(), 0u);
  ASSERT_LT(burned.size(), whole.size());
  EXPECT_TRUE(std::equal(burned.begin(), burned.end(), whole.begin()));
  bool stopped = false;
  for (const auto& shown : Dialogs_->Shown)
    stopped |= shown.Text.startsWith(LoadResString(SBurnStopped).section('%', 0, 0));
  EXPECT_TRUE(stopped);
  int discInformation = 0;
  for (uint8_t opcode : burner->Opcodes()) discInformation += opcode == 0x51;
  EXPECT_EQ(discInformation, 1) << "a second burn started inside the first";
}

// "Stop" shows beside the bar only while a burn runs and makes the stop
// request Close makes, the window staying: a CD is closed holding what was
// written, a DVD-R's reserved track asks whether to write the rest.
TEST_F(BurnWindowTest, StopBesideTheBarStopsTheBurnAndTheWindowStays) {
  struct {
    const char* Name;
    uint16_t Profile;
    int Questions;  // the pad question of a disc-at-once track
    bool Complete;  // what the disc is left as: closed
    bool WholeImage;
  } const cases[] = {{"CdR", 0x0009, 0, true, false}, {"DvdRPadded", 0x0011, 1, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSimulatedDrive* burner = nullptr;
    MakeFormWithBurner(&burner);
    burner->SetCurrentProfile(c.Profile);
    Dialogs_->Shown.clear();
    Dialogs_->Questions.clear();
    Dialogs_->QuestionAnswers = {true};
    auto* stop = Part<QPushButton>("BotonDetener");
    auto* bar = Part<QProgressBar>("ProgressBar1");
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->isVisible()) << "no burn runs";
    EXPECT_EQ(stop->text(), "Stop");
    const QRect idleBar = bar->geometry();
    const std::string image = Image(400);
    Part<QLineEdit>("eImagenISO")->setText(QString::fromStdString(image));
    Pick(0);
    bool shownBesideTheBar = false;
    WhileHeldAt(100, [&] {
      // In the bar's row, within its width when idle, the bar shortened to make room.
      shownBesideTheBar = stop->isVisible() && bar->pos() == idleBar.topLeft() && bar->geometry().right() < stop->x() &&
                          stop->geometry().right() <= idleBar.right() && stop->y() <= bar->y() &&
                          stop->geometry().bottom() >= bar->geometry().bottom();
      stop->click();
    });
    Save()->click();

    EXPECT_TRUE(shownBesideTheBar);
    EXPECT_TRUE(Form->isVisible()) << "Stop is no Close";
    EXPECT_FALSE(stop->isVisible());
    EXPECT_EQ(bar->geometry(), idleBar);
    EXPECT_EQ(Dialogs_->Questions.size(), size_t(c.Questions));
    EXPECT_EQ(burner->DiscComplete(), c.Complete);
    bool stopped = false;
    for (const auto& shown : Dialogs_->Shown)
      stopped |= shown.Text.startsWith(LoadResString(SBurnStopped).section('%', 0, 0));
    EXPECT_TRUE(stopped);
    const auto burned = ReadWholeFile(Dir / "burned.iso");
    const auto whole = ReadWholeFile(image);
    ASSERT_GT(burned.size(), 0u);
    ASSERT_LE(burned.size(), whole.size());
    EXPECT_EQ(burned.size() == whole.size(), c.WholeImage) << "the reserved track written in full";
    // The image up to the stop, then (on the reserved track) zeros.
    const auto differs = std::mismatch(burned.begin(), burned.end(), whole.begin()).first;
    EXPECT_GT(differs - burned.begin(), 0);
    EXPECT_LT(differs - burned.begin(), std::ptrdiff_t(whole.size()));
    EXPECT_EQ((differs - burned.begin()) % 2048, 0);
    EXPECT_TRUE(std::all_of(differs, burned.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(Save()->isEnabled());
    Form.reset();
    std::filesystem::remove(Dir / "burned.iso");
  }
}

// Escape during a burn asks first, as the other windows' Stop does: "no"
// lets the burn run on, "yes" stops it; the window stays either way.
TEST_F(BurnWindowTest, EscapeDuringABurnAsksBeforeStoppingIt) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    TSimulatedDrive* burner = nullptr;
    MakeFormWithBurner(&burner);
    Dialogs_->Shown.clear();
    Dialogs_->Questions.clear();
    Dialogs_->QuestionAnswers = {yes};
    const std::string image = Image(400);
    Part<QLineEdit>("eImagenISO")->setText(QString::fromStdString(image));
    Pick(0);
    // While the question is open the burn goes on writing: from block
    // 100, where Escape is pressed, to block 200, which it reaches
    // before the answer.
    bool wroteWhileAsking = false;
    Dialogs_->OnQuestion = [&] {
      Held->Hold({200});
      Held->LetGo();
      wroteWhileAsking = Held->WaitHeld() && burner->NextWritableAddress() > 100;
    };
    WhileHeldAt(100, [&] { QTest::keyClick(Form.get(), Qt::Key_Escape); });
    Save()->click();

    EXPECT_TRUE(wroteWhileAsking);
    ASSERT_EQ(Dialogs_->Questions.size(), 1u);
    EXPECT_EQ(Dialogs_->Questions[0], "Grabar ISO|" + LoadResString(SBurnStopQuestion));
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(burner->DiscComplete());
    ASSERT_FALSE(Dialogs_->Shown.empty());
    const auto burned = ReadWholeFile(Dir / "burned.iso");
    if (yes) {
      EXPECT_LT(burned.size(), ReadWholeFile(image).size());
      EXPECT_TRUE(Dialogs_->Shown.back().Text.startsWith(LoadResString(SBurnClosedShort).section('%', 0, 0)))
          << Dialogs_->Shown.back().Text.toStdString();
    } else {
      EXPECT_EQ(burned, ReadWholeFile(image));
      EXPECT_EQ(Dialogs_->Shown.back().Text, LoadResString(SBurnDone));
    }
    // Idle again, Escape closes the window as before.
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Dialogs_->Questions.size(), 1u);
    Form.reset();
    std::filesystem::remove(Dir / "burned.iso");
  }
}

// A DVD-R's disc-at-once track stopped by Close: the window asks whether to
// write the rest with zeros; yes leaves the disc closed, no loses it.
TEST_F(BurnWindowTest, CloseDuringADvdRBurnAsksWhetherToPadTheReservedTrack) {
  for (const bool pad : {true, false}) {
    SCOPED_TRACE(pad);
    TSimulatedDrive* burner = nullptr;
    MakeFormWithBurner(&burner);
    burner->SetCurrentProfile(0x0011);
    Dialogs_->Shown.clear();
    Dialogs_->Questions.clear();
    Dialogs_->QuestionAnswers = {pad};
    Part<QLineEdit>("eImagenISO")->setText(QString::fromStdString(Image(400)));
    Pick(0);
    // Asked on the window's thread while the burn waits for the answer.
    bool askedOnUiThread = false;
    Dialogs_->OnQuestion = [&] { askedOnUiThread = OnUiThread() && Form->Burning(); };
    WhileHeldAt(100, [&] { Part<QPushButton>("Button2")->click(); });
    Save()->click();

    EXPECT_TRUE(askedOnUiThread);
    ASSERT_EQ(Dialogs_->Questions.size(), 1u);
    EXPECT_TRUE(Dialogs_->Questions[0].contains(LoadResString(SBurnAskPad).section('%', 0, 0).trimmed()));
    EXPECT_EQ(burner->DiscComplete(), pad);
    ASSERT_FALSE(Dialogs_->Shown.empty());
    const QString last = Dialogs_->Shown.back().Text;
    if (pad)
      EXPECT_TRUE(last.startsWith(LoadResString(SBurnClosedShort).section('%', 0, 0))) << last.toStdString();
    else
      EXPECT_EQ(last, LoadResString(SBurnDiscLost));
    EXPECT_FALSE(Form->isVisible()) << "closed once the burn ended";
    Form.reset();
    std::filesystem::remove(Dir / "burned.iso");
  }
}

// The test-write box sets the drive's test-write bit: nothing is recorded.
TEST_F(BurnWindowTest, TheTestWriteBoxMakesTheDriveGoThroughTheBurnWithoutRecording) {
  TSimulatedDrive* burner = nullptr;
  MakeFormWithBurner(&burner);
  Part<QLineEdit>("eImagenISO")->setText(QString::fromStdString(Image(300)));
  Pick(0);
  Part<QCheckBox>("cPruebaEscritura")->setChecked(true);
  Save()->click();
  EXPECT_EQ(burner->WriteParameters()[2] & 0x10, 0x10);
  EXPECT_FALSE(burner->DiscComplete());
  EXPECT_FALSE(std::filesystem::exists(Dir / "burned.iso"));
  ASSERT_FALSE(Dialogs_->Shown.empty());
  EXPECT_EQ(Dialogs_->Shown.back().Text, LoadResString(SBurnTestDone));
}

// However it ends, the window can burn again.
TEST_F(BurnWindowTest, AFailureIsShownAndLeavesTheWindowUsable) {
  TSimulatedDrive* burner = nullptr;
  MakeFormWithBurner(&burner);
  burner->FailNext(0x35, {3, 0x0C, 0});
  Part<QLineEdit>("eImagenISO")->setText(QString::fromStdString(Image(20)));
  Pick(0);
  Form->BotonGrabarClick();

  ASSERT_FALSE(Dialogs_->Shown.empty());
  EXPECT_TRUE(Dialogs_->Shown.back().Text.endsWith(LoadResString(SBurnFlushFailed)))
      << Dialogs_->Shown.back().Text.toStdString();
  EXPECT_EQ(Dialogs_->Shown.back().Icon, TMessageIcon::Error);
  EXPECT_TRUE(Save()->isEnabled());
  EXPECT_EQ(Part<QProgressBar>("ProgressBar1")->value(), 0);
  EXPECT_FALSE(Part<QTimer>("tContadorGrabacion")->isActive());
  EXPECT_EQ(Clock(), "00:00:00");
}

TEST_F(BurnWindowTest, AnImageOfPartSectorsIsRefusedWithTheWindowAsOwner) {
  TSimulatedDrive* burner = nullptr;
  MakeFormWithBurner(&burner);
  TImageFile odd(Dir / "odd.iso");
  odd.WriteAt(0, Pattern(2049));
  Part<QLineEdit>("eImagenISO")->setText(QString::fromStdString(odd.Path));
  Pick(0);
  Form->BotonGrabarClick();
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Text, LoadResString(SImageSizeNotSectors));
  EXPECT_EQ(Dialogs_->Shown[0].Icon, TMessageIcon::Warning);
  EXPECT_EQ(Dialogs_->Shown[0].Owner, Form.get());
  // Only the listing and the writer's speed list: nothing of a burn.
  for (uint8_t opcode : burner->Opcodes())
    EXPECT_TRUE(opcode == 0x12 || opcode == 0x5A || opcode == 0x46 || opcode == 0xAC) << int(opcode);
  EXPECT_TRUE(Save()->isEnabled());
}

// "Save ISO" in the main window: a new window, drive component and drive
// list for every opening.
TEST_F(BurnWindowTest, SaveIsoOpensAFreshWindowEachTime) {
  Tfrm_Main& window = MakeWindow();
  auto* action = Action("GrabarISO1");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), "&Save ISO");
  auto* button = window.findChild<QToolButton*>("ToolButton7");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->toolTip(), "Save ISO");
  EXPECT_FALSE(button->icon().isNull());
  auto* tools = window.findChild<QMenu*>("Herramientas1");
  ASSERT_NE(tools, nullptr);
  EXPECT_TRUE(tools->actions().contains(action));

  int made = 0;
  window.MakeBurnDriveComponent = [&] {
    ++made;
    std::vector<std::unique_ptr<TScsiTransport>> drives;
    for (int target = 0; target < made; ++target)
      drives.push_back(Burner("burned" + std::to_string(target) + ".iso", uint8_t(target)));
    return std::make_unique<TCDROM>(std::move(drives));
  };
  std::vector<QStringList> listed;
  for (int opening = 0; opening < 2; ++opening) {
    QTimer::singleShot(0, &window, [&] {
      auto* form = qobject_cast<TForm4*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      auto* combo = form->findChild<QComboBox*>("cGrabadoras");
      QStringList items;
      for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i).left(5);
      listed.push_back(items);
      EXPECT_EQ(form->parentWidget(), nullptr);
      form->findChild<QPushButton*>("Button2")->click();
    });
    action->trigger();
  }
  EXPECT_EQ(made, 2);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], QStringList({"7:0:0"}));
  EXPECT_EQ(listed[1], QStringList({"7:0:0", "7:1:0"}));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace zarn::test

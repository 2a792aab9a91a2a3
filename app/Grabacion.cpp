#include "app/Grabacion.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <thread>

#include "app/TextConsts.h"
#include "app/UserDialogs.h"
#include "app/WindowIcons.h"
#include "ui_TForm4.h"
#include "xdfs/HostFile.h"

namespace zarn {

// The window's parts as the disc writing procedure drives them.
class TForm4::TWindowParts : public TBurnView {
 public:
  explicit TWindowParts(TForm4& form) : Form(form) {}

  void SetSaveEnabled(bool enabled) override { Form.ui->BotonGrabar->setEnabled(enabled); }
  void ProgressStart(int64_t total) override {
    Form.ui->ProgressBar1->setRange(0, int(std::min<int64_t>(total, std::numeric_limits<int>::max())));
    Form.ui->ProgressBar1->setValue(0);
  }
  void ProgressStep(int64_t count) override {
    QProgressBar* bar = Form.ui->ProgressBar1;
    bar->setValue(int(std::min<int64_t>(int64_t(bar->value()) + count, bar->maximum())));
  }
  void ProgressReset() override { Form.ui->ProgressBar1->setValue(0); }
  void ClockStart() override { Form.tContadorGrabacion->start(); }
  void ClockStop() override { Form.tContadorGrabacion->stop(); }
  void ClockReset() override {
    Form.FHours = Form.FMinutes = Form.FSeconds = 0;
    Form.ShowClock();
  }
  void Message(const TBurnMessage& message) override {
    Dialogs().Message(BurnMessageText(message), Form.windowTitle(), MessageIconOf(message.Icon), &Form);
  }
  void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
  bool PadReservation(const TBurnMessage& question) override {
    return Dialogs().Ask(&Form, BurnMessageText(question), Form.windowTitle());
  }
  void Pause(int ms) override {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }

 private:
  TForm4& Form;
};

// The window's parts as the burn drives them from its worker thread: what
// changes the window is carried to the UI thread in order; a box and the
// pad question are shown there, the burn waiting for the answer.
class TForm4::TWorkerParts : public TBurnView {
 public:
  explicit TWorkerParts(TForm4& form) : Form(form), Parts(form) {}

  void SetSaveEnabled(bool enabled) override {
    Post([this, enabled] { Parts.SetSaveEnabled(enabled); });
  }
  void ProgressStart(int64_t total) override {
    Post([this, total] { Parts.ProgressStart(total); });
  }
  void ProgressStep(int64_t count) override {
    Post([this, count] { Parts.ProgressStep(count); });
  }
  void ProgressReset() override {
    Post([this] { Parts.ProgressReset(); });
  }
  void ClockStart() override {
    Post([this] { Parts.ClockStart(); });
  }
  void ClockStop() override {
    Post([this] { Parts.ClockStop(); });
  }
  void ClockReset() override {
    Post([this] { Parts.ClockReset(); });
  }
  void Message(const TBurnMessage& message) override {
    Wait([&] { Parts.Message(message); });
  }
  // The UI thread handles its events itself.
  void ProcessPendingEvents() override {}
  bool PadReservation(const TBurnMessage& question) override {
    bool pad = false;
    Wait([&] { pad = Parts.PadReservation(question); });
    return pad;
  }
  void Pause(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  void Post(std::function<void()> work) { QMetaObject::invokeMethod(&Form, std::move(work), Qt::QueuedConnection); }
  void Wait(const std::function<void()>& work) { QMetaObject::invokeMethod(&Form, work, Qt::BlockingQueuedConnection); }

  TForm4& Form;
  TWindowParts Parts;
};

TForm4::TForm4(std::unique_ptr<TCDROM> cdrom, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm4>()) {
  ui->setupUi(this);
  setFixedSize(426, 269);
  // The Test Write bit: the drive goes through the burn without recording.
  FTestWrite = new QCheckBox(this);
  FTestWrite->setObjectName(QStringLiteral("cPruebaEscritura"));
  FTestWrite->setGeometry(16, 216, 220, 20);
  FTestWrite->setText(QCoreApplication::translate("TForm4", "Test write (nothing is recorded)"));
  // Beside the bar while a burn runs; the bar makes room for it.
  FStopButton = new QPushButton(LoadResString(SStopButton), this);
  FStopButton->setObjectName(QStringLiteral("BotonDetener"));
  FStopButton->setAutoDefault(false);
  FStopButton->setGeometry(300, 174, 61, 21);
  FStopButton->hide();
  connect(FStopButton, &QPushButton::clicked, this, [this] { FStop.Request(); });
  ui->SpeedButton1->setIcon(ImageList2(tp_Open));
  tContadorGrabacion = new QTimer(this);
  tContadorGrabacion->setObjectName("tContadorGrabacion");
  tContadorGrabacion->setInterval(1000);
  connect(tContadorGrabacion, &QTimer::timeout, this, &TForm4::tContadorGrabacionTimer);
  // "activated": choosing the item already shown is a choice too.
  connect(ui->cGrabadoras, &QComboBox::activated, this, &TForm4::cGrabadorasChange);
  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TForm4::SpeedButton1Click);
  connect(ui->BotonGrabar, &QPushButton::clicked, this, &TForm4::BotonGrabarClick);
  connect(ui->Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
  FormCreate(std::move(cdrom));
}

TForm4::~TForm4() = default;

void TForm4::FormCreate(std::unique_ptr<TCDROM> cdrom) {
  InstallDriveMessageHook();
  try {
    FCDROM = cdrom ? std::move(cdrom) : std::make_unique<TCDROM>();
  } catch (...) {
    // Without a drive component the window opens with an empty list.
    Dialogs().Message(ExceptionText(std::current_exception()), LoadResString(SErrorCaption), TMessageIcon::Error, this);
  }
  if (FCDROM && FCDROM->ASPISupport())
    UseProgramTimeOuts(*FCDROM, 5000);
  else
    Dialogs().Message(LoadResString(SNoPassThrough), windowTitle(), TMessageIcon::Warning, this);
  FHours = FMinutes = FSeconds = 0;
}

void TForm4::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (FShown) return;
  FShown = true;
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  FormShow();
}

void TForm4::FormShow() {
  try {
    ListBurnDrives();
  } catch (...) {
    Dialogs().Message(ExceptionText(std::current_exception()), LoadResString(SErrorCaption), TMessageIcon::Error, this);
  }
  FillBurnDriveCombo();
}

void TForm4::ListBurnDrives() {
  FBurnDevices.clear();
  if (FCDROM) FBurnDevices = ListDrives(*FCDROM, true);
}

void TForm4::FillBurnDriveCombo() {
  for (const TDevice& device : FBurnDevices) ui->cGrabadoras->addItem(QString::fromStdString(device.Name));
  const auto writers =
      std::count_if(FBurnDevices.begin(), FBurnDevices.end(), [](const TDevice& d) { return d.IsWriter; });
  if (writers == 0) {
    // Nothing listed can burn: the list says so rather than showing a drive.
    ui->cGrabadoras->setCurrentIndex(-1);
    ShowNoWriter();
    return;
  }
  if (writers == 1) {
    // The only writer is the user's choice already.
    const auto writer =
        std::find_if(FBurnDevices.begin(), FBurnDevices.end(), [](const TDevice& d) { return d.IsWriter; });
    const int index = int(writer - FBurnDevices.begin());
    ui->cGrabadoras->setCurrentIndex(index);
    cGrabadorasChange(index);
    return;
  }
  // Among several writers the first shown is not a choice: the button waits for one.
  ui->cGrabadoras->setCurrentIndex(0);
}

void TForm4::ShowNoWriter() {
  if (FShown && std::none_of(FBurnDevices.begin(), FBurnDevices.end(), [](const TDevice& d) { return d.IsWriter; }))
    ui->cGrabadoras->setPlaceholderText(LoadResString(SBurnNoWriter));
}

std::optional<TDeviceAddress> TForm4::SelectedBurnDrive() const {
  const int item = ui->cGrabadoras->currentIndex();
  if (item < 0 || size_t(item) >= FBurnDevices.size()) return std::nullopt;
  const TDevice& device = FBurnDevices[size_t(item)];
  return TDeviceAddress{device.HA, device.SCSI, device.LUN};
}

void TForm4::cGrabadorasChange(int index) {
  // While a burn runs "Save" stays off: a second burn cannot start inside it.
  if (FBurning) return;
  const bool writer = index >= 0 && size_t(index) < FBurnDevices.size() && FBurnDevices[size_t(index)].IsWriter;
  ui->BotonGrabar->setEnabled(writer);
  // The speeds the writer offers for the disc in it; the fixed list when it tells none.
  std::vector<std::string> items;
  if (writer && FCDROM) {
    const TDevice& device = FBurnDevices[size_t(index)];
    items = DriveSpeedItems(*FCDROM, {device.HA, device.SCSI, device.LUN});
  }
  if (items.empty()) items = BurnSpeedItems();
  const QString current = ui->cVelocidad->currentText();
  ui->cVelocidad->clear();
  for (const auto& item : items) ui->cVelocidad->addItem(QString::fromStdString(item));
  ui->cVelocidad->setCurrentIndex(std::max(ui->cVelocidad->findText(current), 0));
}

void TForm4::SpeedButton1Click() {
  const QString path = Dialogs().OpenFileName(this, QString(), QStringLiteral("ISO (*.iso *.zarn *.cso *.cci)"),
                                              QDir::homePath(), QStringLiteral("iso"));
  if (!path.isEmpty()) ui->eImagenISO->setText(path);
}

void TForm4::BotonGrabarClick() {
  const std::optional<TDeviceAddress> drive = SelectedBurnDrive();
  if (FBurning || !FCDROM || !drive) return;
  if (ui->eImagenISO->text().isEmpty()) {
    Dialogs().Message(LoadResString(SBurnNoImageName), windowTitle(), TMessageIcon::Warning, this);
    ui->eImagenISO->setFocus();
    return;
  }
  const QString speed = ui->cVelocidad->currentIndex() >= 0 ? ui->cVelocidad->currentText() : QStringLiteral("MAX");
  FStop.Reset();
  const TBurnRequest request{QFile::encodeName(ui->eImagenISO->text()).toStdString(), *drive, speed.toStdString(),
                             FTestWrite->isChecked(), &FStop};
  FBurning = true;
  const QRect bar = ui->ProgressBar1->geometry();
  ui->ProgressBar1->resize(FStopButton->x() - 5 - bar.x(), bar.height());
  FStopButton->show();
  // The burn runs on a thread of its own, so that the window keeps painting
  // and a question it asks (Escape's) does not hold the writing up.
  TWorkerParts parts(*this);
  try {
    RunOnWorkerThread(this, [&] { WriteImage(*FCDROM, request, parts, Timing); });
  } catch (...) {
    Dialogs().Message(ExceptionText(std::current_exception()), LoadResString(SErrorCaption), TMessageIcon::Error, this);
  }
  FStopButton->hide();
  ui->ProgressBar1->setGeometry(bar);
  FBurning = false;
  if (FCloseRequested) close();
}

// While a burn runs, "Close" stops it at the next block (the disc is
// closed first) and the window closes once it has ended.
void TForm4::Button2Click() { close(); }

// Escape during a burn asks before it stops it, as "Stop" would; the window stays.
void TForm4::reject() {
  if (FBurning) {
    if (!FStop.Requested() && Dialogs().Ask(this, LoadResString(SBurnStopQuestion), windowTitle())) FStop.Request();
    return;
  }
  QDialog::reject();
}

void TForm4::closeEvent(QCloseEvent* event) {
  if (FBurning) {
    FCloseRequested = true;
    FStop.Request();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TForm4::tContadorGrabacionTimer() {
  if (++FSeconds == 60) {
    FSeconds = 0;
    if (++FMinutes == 60) {
      FMinutes = 0;
      ++FHours;
    }
  }
  ShowClock();
}

void TForm4::ShowClock() { ui->lContador->setText(ClockText(int64_t(FHours) * 3600 + FMinutes * 60 + FSeconds)); }

void TForm4::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    ui->retranslateUi(this);
    FTestWrite->setText(QCoreApplication::translate("TForm4", "Test write (nothing is recorded)"));
    FStopButton->setText(LoadResString(SStopButton));
    ShowNoWriter();
    ShowClock();
  }
  QDialog::changeEvent(event);
}

}  // namespace zarn

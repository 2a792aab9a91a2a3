// The disc writing window "Grabar ISO": a writer from the drive list, an
// image file, a speed, a test-write box, and "Burn", which writes the image onto the disc
// with the bar and the elapsed clock moving. Made anew, with its own drive
// component and drive list, for every opening.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "drive/DiscSource.h"
#include "drive/DiscWriting.h"

class QCheckBox;
class QPushButton;
class QTimer;

namespace Ui {
class TForm4;
}

namespace zarn {

// A message of the disc writing procedure in the active language.
QString BurnMessageText(const TBurnMessage& message);

class TForm4 : public QDialog {
  Q_OBJECT

 public:
  // `cdrom`: the drive component; the machine's drives when none is given.
  explicit TForm4(std::unique_ptr<TCDROM> cdrom = {}, QWidget* parent = nullptr);
  ~TForm4() override;

  const std::vector<TDevice>& BurnDevices() const { return FBurnDevices; }
  // The drive of the list's selected item; none when the list is empty.
  std::optional<TDeviceAddress> SelectedBurnDrive() const;
  bool Burning() const { return FBurning; }
  // The wait for the drive after the session close (tests shorten it).
  TBurnTiming Timing;

  // The handlers, named after the components that raise them.
  void cGrabadorasChange(int index);
  void SpeedButton1Click();
  void BotonGrabarClick();
  void Button2Click();
  void tContadorGrabacionTimer();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Escape: while a burn runs, asks whether to stop it (as "Stop").
  void reject() override;

 private:
  class TWindowParts;
  class TWorkerParts;

  void FormCreate(std::unique_ptr<TCDROM> cdrom);
  void FormShow();
  void ListBurnDrives();
  void FillBurnDriveCombo();
  // The list's hint when no drive listed can write.
  void ShowNoWriter();
  void ShowClock();

  std::unique_ptr<Ui::TForm4> ui;
  std::unique_ptr<TCDROM> FCDROM;
  std::vector<TDevice> FBurnDevices;
  QTimer* tContadorGrabacion = nullptr;
  uint8_t FHours = 0;
  uint8_t FMinutes = 0;
  uint8_t FSeconds = 0;
  bool FShown = false;
  bool FBurning = false;
  bool FCloseRequested = false;
  QCheckBox* FTestWrite = nullptr;
  // "Stop": the same stop request as closing, without closing.
  QPushButton* FStopButton = nullptr;
  TStopToken FStop;
};

}  // namespace zarn

// The language dialog "Options": "Spanish" and "English". A choice is
// stored and takes effect as soon as the checked button changes.
#pragma once

#include <QDialog>
#include <memory>

class QDialogButtonBox;

namespace Ui {
class TfrmLanguage;
}

namespace zarn {

class TfrmLanguage : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmLanguage(QWidget* owner = nullptr);
  ~TfrmLanguage() override;

  void RadioButton1Click();  // "Spanish"
  void RadioButton2Click();  // "English"

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FormCreate();
  // Checks the button of the active language, without choosing it again.
  void ShowActiveLanguage();
  void FitTexts();

  std::unique_ptr<Ui::TfrmLanguage> ui;
  QDialogButtonBox* FButtons = nullptr;
};

}  // namespace zarn

#include "app/ufrm_Language.h"

#include <QEvent>
#include <QScreen>
#include <QSignalBlocker>

#include "app/reinit.h"
#include "ui_TfrmLanguage.h"

namespace zarn {

TfrmLanguage::TfrmLanguage(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmLanguage>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setModal(true);
  FormCreate();
}

TfrmLanguage::~TfrmLanguage() = default;

void TfrmLanguage::FormCreate() {
  connect(ui->RadioButton1, &QRadioButton::toggled, this, [this](bool checked) {
    if (checked) RadioButton1Click();
  });
  connect(ui->RadioButton2, &QRadioButton::toggled, this, [this](bool checked) {
    if (checked) RadioButton2Click();
  });
  ShowActiveLanguage();
  FitTexts();
}

void TfrmLanguage::RadioButton1Click() {
  SaveLanguageChoice(ProgramPath(), QString::fromLatin1(kChoiceSpanish));
  if (LoadLanguageModule(kLocaleSpanish)) ReloadAllForms();
}

void TfrmLanguage::RadioButton2Click() {
  SaveLanguageChoice(ProgramPath(), QString::fromLatin1(kChoiceEnglish));
  if (LoadLanguageModule(kLocaleEnglish)) ReloadAllForms();
}

void TfrmLanguage::ShowActiveLanguage() {
  const QSignalBlocker spanish(ui->RadioButton1), english(ui->RadioButton2);
  // The built-in texts are English.
  (ActiveLanguage() == "es" ? ui->RadioButton1 : ui->RadioButton2)->setChecked(true);
}

// 142 x 68 as designed, wider or taller only where a language's texts need it.
void TfrmLanguage::FitTexts() { setFixedSize(QSize(142, 68).expandedTo(minimumSizeHint())); }

void TfrmLanguage::showEvent(QShowEvent* event) {
  ShowActiveLanguage();
  QDialog::showEvent(event);
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

void TfrmLanguage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    ui->retranslateUi(this);
    FitTexts();
  }
  QDialog::changeEvent(event);
}

}  // namespace zarn

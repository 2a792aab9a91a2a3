#include "app/ufrm_Language.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <algorithm>

#include "app/TextConsts.h"
#include "app/reinit.h"
#include "ui_TfrmLanguage.h"

namespace zarn {

namespace {
// Room for a window manager's icon and close, maximise and minimise buttons.
constexpr int kTitleBarButtons = 150;
}  // namespace

TfrmLanguage::TfrmLanguage(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmLanguage>()) {
  ui->setupUi(this);
  // Escape and the title bar are not all users think of.
  FButtons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  FButtons->setObjectName("CloseButtons");
  ui->ClientLayout->addWidget(FButtons);
  connect(FButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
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

// 142 x 68 as designed, wider or taller where a language's texts, the
// Close button or the title with the title bar's buttons need it.
void TfrmLanguage::FitTexts() {
  FButtons->button(QDialogButtonBox::Close)->setText(LoadResString(SClose));
  const int title = fontMetrics().horizontalAdvance(windowTitle()) + kTitleBarButtons;
  setFixedSize(QSize(std::max(142, title), 68).expandedTo(minimumSizeHint()));
}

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

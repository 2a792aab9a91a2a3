// Language modules: which one the program starts with, switching from the
// "Options" dialog while windows are open, the stored choice, and the
// modules that the build makes.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <fstream>
#include <map>
#include <optional>

#include "app/Grabacion.h"
#include "app/TextConsts.h"
#include "app/WindowTestSupport.h"
#include "app/reinit.h"
#include "app/ufrm_Language.h"
#include "drive/DriveMessages.h"

namespace zarn {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The tests here cover how a language module is chosen, loaded and shown, with small modules made
// on the spot. WriteModule turns a table of texts into XML and has lrelease compile it, adding a
// marker text that later tells which file is active. The fixture points the program path and the
// settings into a temporary folder and clears the locale variables, so this must happen before a
// module is written or a choice stored. The start-up cases then call the chooser directly, while
// the others load a module or click the dialog's buttons and read the windows' texts. The last
// group uses the modules of the build folder instead.
struct TText {
  const char* Context;
  const char* Source;
  const char* Translation;
};

// The texts of the test modules. Each module also translates "Files" as
// "Files@<its file name>", so a test can tell which file was loaded.
const std::vector<TText> kSpanishTexts = {
    {"Tfrm_Main", "&File", "&Archivo"},      {"Tfrm_Main", "Open", "Abrir"},
    {"Tfrm_Main", "Read ZARN", "Leer ZARN"}, {"Tfrm_Main", "Name", "Nombre"},
    {"Tfrm_Main", "Atribbs", "Atributos"},   {"Tfrm_Main", "Zarn - Vorm Edition", "Zarn - Edición Vorm"},
    {"TfrmLanguage", "Options", "Opciones"}, {"TfrmLanguage", "Spanish", "Español"},
    {"TextConsts", "Folders", "Carpetas"},
};
const std::vector<TText> kEnglishTexts = {
    {"Tfrm_Main", "Atribbs", "Attributes"},        {"Tfrm_Main", "Nodo Derecho", "Right Node"},
    {"TfrmLanguage", "Options", "Options"},        {"TfrmLanguage", "Spanish", "Spanish"},
    {"Drive", "Error de lectura.", "Read error."},
};
// English texts for the dialog only: the main window has none.
const std::vector<TText> kEnglishWithoutMainWindow = {
    {"TfrmLanguage", "Options", "Options (en)"},
};

// The folder must already exist, as the stream creates only the file; an older file of that name
// is replaced.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Returns void because the ASSERT_ macros need that. A failed one leaves only this function: the
// calling test runs on, already marked as failed.
void WriteModule(const fs::path& path, const char* language, const std::vector<TText>& texts) {
  fs::create_directories(path.parent_path());
  QString ts = QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"%1\">\n")
                   .arg(language);
  std::vector<TText> all = texts;
  const std::string marker = "Files@" + path.filename().string();
  all.push_back({"TextConsts", "Files", marker.c_str()});
  // Escaping turns "&File" into "&amp;File"; a bare "&" would make the XML malformed.
  for (const TText& t : all)
    ts += QStringLiteral(
              "<context><name>%1</name><message><source>%2</source><translation>%3</translation></message></context>\n")
              .arg(t.Context, QString(t.Source).toHtmlEscaped(), QString::fromUtf8(t.Translation).toHtmlEscaped());
  ts += "</TS>\n";
  // The suffix is added to the whole name, so zarn.es and zarn.esp get separate sources,
  // zarn.es.ts and zarn.esp.ts.
  const fs::path source = path.string() + ".ts";
  WriteText(source, ts.toStdString());
  QProcess lrelease;
  // The output is named with -qm, since lrelease would otherwise derive a name ending in .qm from
  // the source.
  lrelease.start(ZARN_LRELEASE,
                 {"-silent", QString::fromStdString(source.string()), "-qm", QString::fromStdString(path.string())});
  // False both after 30 seconds and when the tool could not be started, so it is checked before
  // the exit code means anything.
  ASSERT_TRUE(lrelease.waitForFinished(30000));
  ASSERT_EQ(lrelease.exitCode(), 0) << lrelease.readAllStandardError().toStdString();
  fs::remove(source);
}

class LanguageTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Bin = Dir / "bin";
    fs::create_directories(Bin);
    SetProgramPath(QString::fromStdString((Bin / "zarn").string()));
    SetUserSettingsFolder(QString::fromStdString(Dir / "config"));
    for (const char* name : kVariables) {
      Saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
      qunsetenv(name);
    }
  }
  void TearDown() override {
    if (Window && Window->frmLanguage) delete Window->frmLanguage;
    WindowTest::TearDown();
    ActivateResourceModule(nullptr);
    SetProgramPath({});
    for (const auto& [name, value] : Saved) value ? qputenv(name, *value) : qunsetenv(name);
  }

  void Spanish(const std::string& file = "zarn.esp") { WriteModule(Bin / file, "es_ES", kSpanishTexts); }
  void English(const std::string& file = "zarn.enu") { WriteModule(Bin / file, "en_US", kEnglishTexts); }
  static QString Marker() { return LoadResString(SFiles); }

  TfrmLanguage& Dialog() {
    if (!Window->frmLanguage) Window->frmLanguage = new TfrmLanguage(Window.get());
    return *Window->frmLanguage;
  }
  QRadioButton* Button(const char* name) { return Dialog().findChild<QRadioButton*>(name); }
  QString Header(int column) const {
    return List()->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  }
  QString MenuTitle(int index) const { return Window->menuBar()->actions().at(index)->text(); }
  QString Panel(int i) const { return Window->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))->text(); }

  static constexpr const char* kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG", "ZARN_BUILTIN_TEXTS"};
  fs::path Bin;
  std::vector<std::pair<const char*, std::optional<QByteArray>>> Saved;
};

// Start-up: which module's file ends up active.
struct TStartCase {
  const char* Name;
  std::vector<std::string> Modules;  // files in the program's folder: zarn.esp, zarn.es, zarn.enu, ...
  // Set on top of the cleared variables; a name not listed here stays unset.
  std::vector<std::pair<const char*, const char*>> Environment;
  const char* Stored;    // the stored choice, or null
  const char* Expected;  // the module file loaded, or null for the built-in texts
};

const TStartCase kStartCases[] = {
    {"SpanishDesktop", {"zarn.esp", "zarn.enu"}, {{"LANG", "es_ES.UTF-8"}}, nullptr, "zarn.esp"},
    {"SpanishDesktopInMexico", {"zarn.esp", "zarn.enu"}, {{"LANG", "es_MX.UTF-8"}}, nullptr, "zarn.esp"},
    {"SpanishWithoutTerritory", {"zarn.esp", "zarn.enu"}, {{"LANG", "es"}}, nullptr, "zarn.esp"},
    {"LatinAmericanSpanish", {"zarn.esp", "zarn.enu"}, {{"LANG", "es_419.UTF-8"}}, nullptr, "zarn.esp"},
    {"EstonianIsNotSpanish", {"zarn.esp", "zarn.enu"}, {{"LANG", "et_EE.UTF-8"}}, nullptr, "zarn.enu"},
    {"CroatianDesktop", {"zarn.esp", "zarn.enu"}, {{"LANG", "hr_HR.UTF-8"}}, nullptr, "zarn.enu"},
    {"CLocale", {"zarn.esp", "zarn.enu"}, {{"LC_ALL", "C.UTF-8"}}, nullptr, "zarn.enu"},
    {"LcAllBeforeLang",
     {"zarn.esp", "zarn.enu"},
     {{"LC_ALL", "es_ES.UTF-8"}, {"LANG", "en_US.UTF-8"}},
     nullptr,
     "zarn.esp"},
    {"LcMessagesBeforeLang",
     {"zarn.esp", "zarn.enu"},
     {{"LC_MESSAGES", "es_AR.UTF-8"}, {"LANG", "de_DE.UTF-8"}},
     nullptr,
     "zarn.esp"},
    {"OnlyTheTwoLetterName", {"zarn.es"}, {{"LANG", "es_ES.UTF-8"}}, nullptr, "zarn.es"},
    {"ThreeLettersBeforeTwo", {"zarn.es", "zarn.esp"}, {{"LANG", "es_ES.UTF-8"}}, nullptr, "zarn.esp"},
    {"InstalledUnderShare", {"../share/zarn/zarn.esp"}, {{"LANG", "es_ES.UTF-8"}}, nullptr, "zarn.esp"},
    {"BesideTheProgramBeforeShare",
     {"../share/zarn/zarn.esp", "zarn.es"},
     {{"LANG", "es_ES.UTF-8"}},
     nullptr,
     "zarn.es"},
    {"NoSpanishModuleTriesNoEnglish", {"zarn.enu"}, {{"LANG", "es_ES.UTF-8"}}, nullptr, nullptr},
    {"NoModules", {}, {{"LANG", "es_ES.UTF-8"}}, nullptr, nullptr},
    {"StoredEnglishOverSpanishDesktop", {"zarn.esp", "zarn.enu"}, {{"LANG", "es_ES.UTF-8"}}, "enu", "zarn.enu"},
    {"StoredSpanishOverEnglishDesktop", {"zarn.esp", "zarn.enu"}, {{"LANG", "en_GB.UTF-8"}}, "esp", "zarn.esp"},
    {"StoredChoiceWithoutItsModule", {"zarn.esp"}, {{"LANG", "es_ES.UTF-8"}}, "enu", "zarn.esp"},
    {"StoredChoiceNotAnExtension", {"zarn.esp", "zarn.enu"}, {{"LANG", "es_ES.UTF-8"}}, "../x", "zarn.esp"},
    {"BuiltInTextsAskedFor",
     {"zarn.esp", "zarn.enu"},
     {{"LANG", "es_ES.UTF-8"}, {"ZARN_BUILTIN_TEXTS", "1"}},
     nullptr,
     nullptr},
};

// GoogleTest finds this by its argument's namespace and prints the name in place of the struct's
// bytes.
void PrintTo(const TStartCase& c, std::ostream* out) { *out << c.Name; }

class StartLanguageTest : public LanguageTest, public ::testing::WithParamInterface<TStartCase> {};

// Modules, environment and stored choice must all be in place before ChooseStartupLanguage, which
// is called once and decides from them.
TEST_P(StartLanguageTest, LoadsTheModuleOfTheStoredChoiceElseOfTheDesktopsLanguage) {
  const TStartCase& c = GetParam();
  // Searching for ".es" matches both zarn.es and zarn.esp. All modules get the same texts, as only
  // the marker is compared.
  for (const std::string& file : c.Modules)
    WriteModule(Bin / file, file.find(".es") != std::string::npos ? "es_ES" : "en_US", kEnglishTexts);
  for (const auto& [name, value] : c.Environment) qputenv(name, value);
  if (c.Stored) SaveLanguageChoice(ProgramPath(), c.Stored);

  ChooseStartupLanguage();

  EXPECT_EQ(Marker(), c.Expected ? QString("Files@") + c.Expected : QString("Files"));
}

INSTANTIATE_TEST_SUITE_P(Cases, StartLanguageTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The three-letter name comes first in the search, so this passes only if a file that exists but
// cannot be loaded does not end the search.
TEST_F(LanguageTest, AFileThatIsNoModuleIsPassedOverForTheNextName) {
  WriteText(Bin / "zarn.esp", "not a translation file");
  Spanish("zarn.es");
  ASSERT_NE(LoadLanguageModule(kLocaleSpanish), nullptr);
  EXPECT_EQ(Marker(), "Files@zarn.es");
}

TEST_F(LanguageTest, SwitchingWhileAnImageIsShownChangesTheMainWindowsTexts) {
  Spanish();
  English();
  MakeWindow({"zarn", "-o", WriteTreeImage(Dir / "game.iso", {File("a.txt", {'a'}), Folder("A")})});
  // Both modules lie beside the program, yet the window begins with the built-in texts: nothing
  // has been loaded before the first click.
  ASSERT_EQ(Header(3), "Atribbs");

  Button("RadioButton1")->click();  // "Spanish"
  EXPECT_EQ(Window->windowTitle(), "Zarn - Edición Vorm");
  EXPECT_EQ(MenuTitle(0), "&Archivo");
  EXPECT_EQ(Action("Open1")->text(), "Abrir");
  EXPECT_EQ(Action("Open1")->toolTip(), "Leer ZARN");
  EXPECT_EQ(Header(0), "Nombre");
  EXPECT_EQ(Header(3), "Atributos");
  EXPECT_EQ(Panel(1), "Carpetas: 1");
  EXPECT_EQ(Dialog().windowTitle(), "Opciones");
  // The image stays shown.
  EXPECT_EQ(ListNames(), (QStringList{"a.txt", "A"}));

  Button("RadioButton2")->click();  // "English"
  // The English module has no entry for the caption, so the source text returns and not the
  // Spanish one. "Folders" below falls back in the same way, while "Atribbs" has an entry and
  // becomes "Attributes".
  EXPECT_EQ(Window->windowTitle(), "Zarn - Vorm Edition");
  EXPECT_EQ(MenuTitle(0), "&File");
  EXPECT_EQ(Header(3), "Attributes");
  EXPECT_EQ(Header(4), "Right Node");
  EXPECT_EQ(Panel(1), "Folders: 1");
  EXPECT_EQ(Dialog().windowTitle(), "Options");
  EXPECT_EQ(ListNames(), (QStringList{"a.txt", "A"}));
}

// Storing the choice and loading its module are separate: with no zarn.enu the Spanish texts stay,
// but "enu" is kept for a later start.
TEST_F(LanguageTest, WithOnlyASpanishModuleEnglishKeepsSpanishAndIsStored) {
  Spanish();
  MakeWindow();
  Button("RadioButton1")->click();
  EXPECT_EQ(StoredLanguageChoice(), "esp");
  Button("RadioButton2")->click();
  EXPECT_EQ(StoredLanguageChoice(), "enu");
  EXPECT_EQ(Action("Open1")->text(), "Abrir");
  EXPECT_EQ(Marker(), "Files@zarn.esp");
}

TEST_F(LanguageTest, AChoiceIsStoredAlsoWithoutAnyModule) {
  MakeWindow();
  Button("RadioButton1")->click();
  EXPECT_EQ(StoredLanguageChoice(), "esp");
  EXPECT_EQ(Action("Open1")->text(), "Open");
  // Stored under the program's own path, for the next start.
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "zarn", "zarn");
  // Read through a separate QSettings object, which fixes the key: "Locales/" followed by the
  // program path. Programs at different paths therefore keep separate choices.
  EXPECT_EQ(settings.value("Locales/" + ProgramPath()).toString(), "esp");
}

// The choice is read back without QSettings, from the file QSettings wrote:
// its escapes for the program's path have to come out the same.
TEST_F(LanguageTest, TheChoiceStoredForAnAwkwardProgramPathIsReadBackForThatPathOnly) {
  const char* const paths[] = {"/opt/my games/zarn", "/tmp/niño/zarn", "/tmp/a%41b/zarn", "/tmp/a=b;c,d/zarn",
                               "/tmp/[x]/zarn",      "/tmp/日本/zarn", "/tmp/a\\b/zarn",  "/tmp/\"q\"/zarn"};
  const char* const choices[] = {"esp", "enu"};
  for (size_t i = 0; i < std::size(paths); ++i)
    SaveLanguageChoice(QString::fromUtf8(paths[i]), QString::fromLatin1(choices[i % 2]));
  for (size_t i = 0; i < std::size(paths); ++i) {
    SetProgramPath(QString::fromUtf8(paths[i]));
    EXPECT_EQ(StoredLanguageChoice(), choices[i % 2]) << paths[i];
  }
  SetProgramPath("/tmp/another/zarn");
  EXPECT_EQ(StoredLanguageChoice(), "");
}

// Unlike a module that lacks single texts, one without any text of the main window does not bring
// back the source texts there: "Abrir" stays from the Spanish module, while the dialog changes.
TEST_F(LanguageTest, AModuleWithoutAWindowsTextsLeavesThatWindowAsItIs) {
  Spanish();
  WriteModule(Bin / "zarn.enu", "en_US", kEnglishWithoutMainWindow);
  MakeWindow();
  Button("RadioButton1")->click();
  ASSERT_EQ(Action("Open1")->text(), "Abrir");

  Button("RadioButton2")->click();
  EXPECT_EQ(Dialog().windowTitle(), "Options (en)");
  EXPECT_EQ(Action("Open1")->text(), "Abrir");
  EXPECT_EQ(MenuTitle(0), "&Archivo");
}

TEST_F(LanguageTest, TheDialogShowsTheActiveLanguageWhenItOpens) {
  Spanish();
  English();
  MakeWindow();
  Dialog();
  ASSERT_TRUE(Button("RadioButton2")->isChecked());  // the built-in texts are English

  // Loaded without the dialog's buttons, so the dialog can learn of the change only when it is
  // shown.
  ASSERT_NE(LoadLanguageModule(kLocaleSpanish), nullptr);
  Dialog().show();
  EXPECT_TRUE(Button("RadioButton1")->isChecked());
  Dialog().hide();
  // Checking the button of the active language chose nothing.
  EXPECT_EQ(StoredLanguageChoice(), "");

  ASSERT_NE(LoadLanguageModule(kLocaleEnglish), nullptr);
  Dialog().show();
  EXPECT_TRUE(Button("RadioButton2")->isChecked());
}

TEST_F(LanguageTest, TheDialogIsSmallAndFixedAndFitsItsTexts) {
  MakeWindow();
  EXPECT_GE(Dialog().width(), 142);
  EXPECT_GE(Dialog().height(), 68);
  EXPECT_EQ(Dialog().minimumSize(), Dialog().maximumSize());
  EXPECT_EQ(Dialog().findChild<QGroupBox*>("GroupBox1")->title(), "Language");
  EXPECT_EQ(Action("Opciones1")->text(), "&Language");
  // Its title fits beside the title bar's buttons, and a button closes it.
  EXPECT_GE(Dialog().width(), Dialog().fontMetrics().horizontalAdvance(Dialog().windowTitle()) + 100);
  auto* close = Dialog().findChild<QDialogButtonBox*>("CloseButtons");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->button(QDialogButtonBox::Close)->text(), "Close");
  Dialog().show();
  close->button(QDialogButtonBox::Close)->click();
  EXPECT_FALSE(Dialog().isVisible());
}

// The modules the build makes, beside the program.
class BuiltModuleTest : public LanguageTest {
 protected:
  // Has to come after the base's SetUp, which sets the temporary path; the inherited TearDown
  // resets this one too.
  void SetUp() override {
    LanguageTest::SetUp();
    SetProgramPath(ZARN_BUILD_DIR "/zarn");
  }
};

TEST_F(BuiltModuleTest, SpanishTranslatesTheWindowsTheStringTableAndTheDriveTexts) {
  MakeWindow({"zarn", "-o", WriteTreeImage(Dir / "game.iso", {File("a.txt", {'a'})})});
  ASSERT_NE(LoadLanguageModule(kLocaleSpanish), nullptr);
  // The module was loaded without the dialog, so the open windows have to be refreshed by hand
  // before their texts are read.
  ReloadAllForms();
  EXPECT_EQ(MenuTitle(0), "&Archivo");
  EXPECT_EQ(Action("ToolButton1Action")->text(), "Extraer todo");
  EXPECT_EQ(Action("Opciones1")->text(), "&Idioma");
  EXPECT_EQ(Header(2), "Tamaño");
  EXPECT_EQ(Header(3), "Atributos");
  EXPECT_EQ(Panel(0), "Archivos: 1");
  EXPECT_EQ(LoadResString(SEndOfExtraction), "Fin de la extracción.");
  // The key is itself Spanish but without accents, so this fails if the built-in text is returned.
  EXPECT_EQ(DriveText("No hay informacion adicional"), "No hay información adicional");
  // The dialog is first created here, after the load, so this covers a window built under an
  // active module.
  EXPECT_EQ(Dialog().windowTitle(), "Opciones");
  // No longer title is cut off ("Atributos" is wider than the designed 55 pixels).
  QHeaderView* header = List()->header();
  for (int column = 0; column + 1 < header->count(); ++column)
    EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
}

TEST_F(BuiltModuleTest, EnglishTranslatesTheBuiltInSpanishTexts) {
  MakeWindow();
  ASSERT_NE(LoadLanguageModule(kLocaleEnglish), nullptr);
  ReloadAllForms();
  EXPECT_EQ(Header(3), "Attributes");
  EXPECT_EQ(Header(4), "Right Node");
  EXPECT_EQ(MenuTitle(0), "&File");
  EXPECT_EQ(LoadResString(SEndOfExtraction), "End of extraction.");

  // The drive layer's boxes go through the same translation.
  InstallDriveMessageHook();
  ShowDriveMessage(ZARN_TEXT("Drive", "Error de lectura."), ZARN_TEXT("Drive", "Error"), TDriveMessageIcon::Error);
  ASSERT_FALSE(Dialogs_->Shown.empty());
  EXPECT_EQ(Dialogs_->Shown.back().Text, "Read error.");
}

// Burning is called so in English, and its refusals say what is wrong.
TEST_F(BuiltModuleTest, EnglishCallsBurningBurnAndSaysWhatStopsIt) {
  MakeWindow();
  ASSERT_NE(LoadLanguageModule(kLocaleEnglish), nullptr);
  ReloadAllForms();
  EXPECT_EQ(Action("GrabarISO1")->text(), "&Burn ISO...");
  TForm4 burn(std::make_unique<TCDROM>(std::vector<std::unique_ptr<TScsiTransport>>{}));
  EXPECT_EQ(burn.findChild<QPushButton*>("BotonGrabar")->text(), "Burn");
  const struct {
    TTextId Id;
    const char* English;
  } texts[] = {
      {SNoDiskOrDiskFull, "The writer holds no blank disc: there is none, or the one in it is already written."},
      {SImageSizeNotSectors, "The image's size is not a whole number of 2,048-byte sectors; nothing was written."},
      {SBurnNoWriter, "No CD or DVD writer was found"},
  };
  for (const auto& t : texts) EXPECT_EQ(LoadResString(t.Id), t.English) << int(t.Id);
}

// The disc writing window keeps its fixed layout, so in both languages each
// label's or check box's text must end before the field or button to its
// right begins.
TEST_F(BuiltModuleTest, TheBurnWindowsTextsEndBeforeTheirNeighboursInBothLanguages) {
  MakeWindow();
  for (const uint32_t locale : {kLocaleSpanish, kLocaleEnglish}) {
    ASSERT_NE(LoadLanguageModule(locale), nullptr);
    ReloadAllForms();
    TForm4 burn(std::make_unique<TCDROM>(std::vector<std::unique_ptr<TScsiTransport>>{}));
    auto placeOf = [&](const QWidget* w) { return QRect(w->mapTo(&burn, QPoint(0, 0)), w->size()); };
    for (const QWidget* owner : burn.findChildren<QWidget*>()) {
      int needs = 0;
      QString text;
      if (const auto* label = qobject_cast<const QLabel*>(owner)) {
        text = label->text();
        needs = label->fontMetrics().horizontalAdvance(text);
      } else if (const auto* box = qobject_cast<const QCheckBox*>(owner)) {
        text = box->text();
        needs = box->fontMetrics().horizontalAdvance(text) + box->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
      } else {
        continue;
      }
      const QRect at = placeOf(owner);
      int room = -1;
      for (const QWidget* other : burn.findChildren<QWidget*>()) {
        if (!qobject_cast<const QComboBox*>(other) && !qobject_cast<const QLineEdit*>(other) &&
            !qobject_cast<const QPushButton*>(other))
          continue;
        const QRect there = placeOf(other);
        if (there.x() <= at.x() || there.bottom() < at.top() || there.top() > at.bottom()) continue;
        if (room < 0 || there.x() - at.x() < room) room = there.x() - at.x();
      }
      if (room < 0) continue;
      EXPECT_LE(needs, room) << locale << ": " << owner->objectName().toStdString() << " \"" << text.toStdString()
                             << "\"";
    }
  }
}

// No two items of one menu share their access key in either language.
TEST_F(BuiltModuleTest, EachMenusAccessKeysStayDistinctInBothLanguages) {
  MakeWindow();
  for (const uint32_t locale : {kLocaleSpanish, kLocaleEnglish}) {
    ASSERT_NE(LoadLanguageModule(locale), nullptr);
    ReloadAllForms();
    // The bar's own titles form one group and each menu another, so a letter may occur again in a
    // different menu.
    std::vector<QList<QAction*>> menus = {Window->menuBar()->actions()};
    for (const QMenu* menu : Window->findChildren<QMenu*>()) menus.push_back(menu->actions());
    for (const QList<QAction*>& actions : menus) {
      std::map<QChar, QString> keys;
      for (const QAction* action : actions) {
        // "&&" stands for a plain ampersand; left in, it would be taken for an access key.
        const QString text = QString(action->text()).replace("&&", "");
        const qsizetype at = text.indexOf(u'&');
        if (action->isSeparator() || at < 0 || at + 1 >= text.size()) continue;
        // A second emplace of a key changes nothing and returns the first entry, whose text goes
        // into the failure message. "&File" gives the key "f"; lower case makes "&F" and "&f"
        // clash.
        const auto [previous, added] = keys.emplace(text[at + 1].toLower(), text);
        EXPECT_TRUE(added) << locale << ": " << text.toStdString() << " and " << previous->second.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace zarn

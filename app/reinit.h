// Language modules: Qt translation files beside the program (zarn.esp,
// zarn.enu, or the two-letter zarn.es, zarn.en), or in ../share/zarn/ of an
// installed program. One module is active at a time; switching re-reads
// the texts of every open window that the new module has texts for.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <cstdint>

class QHeaderView;
class QWidget;
struct QMetaObject;

namespace zarn {

class TLanguageModule;

// Language-only ids of the locales that have modules.
inline constexpr uint32_t kLocaleSpanish = 0x000A;
inline constexpr uint32_t kLocaleEnglish = 0x0009;

// The stored choice's texts, which are also the modules' file extensions.
inline constexpr const char* kChoiceSpanish = "esp";
inline constexpr const char* kChoiceEnglish = "enu";

// The program's full path; tests put theirs where their modules are.
QString ProgramPath();
void SetProgramPath(const QString& path);

// The files a module with this extension may be in, in the order tried.
QStringList ModuleCandidates(const QString& extension);

// Finds, loads and activates the module of `locale`: first under the
// three-letter abbreviation, then under its first two letters. Null when
// no module was loaded; then nothing has changed.
TLanguageModule* LoadLanguageModule(uint32_t locale);
// Makes `module` the active one; the module active before is released.
void ActivateResourceModule(TLanguageModule* module);
// The active module; null while the built-in texts are shown.
const TLanguageModule* ActiveResourceModule();
// The language of the active module ("es", "en"), or empty for the built-in texts.
QString ActiveLanguage();

// What the windows add to a switch of modules; set once they are loaded,
// so that a terminal action needs none of them.
struct TLanguageSwitching {
  void (*Begin)() = nullptr;  // before the translators change
  void (*End)() = nullptr;    // after
  void (*ReloadForms)() = nullptr;
};
TLanguageSwitching& LanguageSwitching();
// Whether `module` has texts of the window description `name`.
bool ModuleHasDescription(const TLanguageModule* module, const QString& name);
// The text `source` of `context` in the module with this extension
// ("esp", "enu"; the two-letter name too), whichever module is active;
// empty when that module is missing or has no translation of it.
QString ModuleText(const QString& extension, const char* context, const char* source);

// Re-reads every open window from the active module.
void ReloadAllForms();
// Re-reads one window from the descriptions of `type` and of its
// ancestors, ancestors first; true when one was found.
bool ReloadFormClass(QWidget* window, const QMetaObject* type);
// Re-reads `window` from `module` when the module has texts of the
// description `name`; false (window untouched) when it has none.
bool ReadFormResource(const QString& name, const TLanguageModule* module, QWidget* window);

// Widens the columns of `header` that are narrower than their titles (the
// Spanish ones are longer); the last column stretches and is left alone.
void FitColumnTitles(QHeaderView* header);

// Stores the language choice `extension` under the key `name`.
// The program's settings of this user (the language choice, what the
// windows remember).
QSettings Settings();
// Keeps this user's settings in `folder` instead of $XDG_CONFIG_HOME (or
// ~/.config), for Settings() and StoredLanguageChoice alike; for tests.
void SetUserSettingsFolder(const QString& folder);

void SaveLanguageChoice(const QString& name, const QString& extension);
// The stored choice for the running program; empty when none.
QString StoredLanguageChoice();

// The desktop's language as a Windows primary language id: LC_ALL, then
// LC_MESSAGES, then LANG; 0x0A for Spanish in any country.
uint32_t UserDefaultLangID();

// The two start-up steps, before any window exists. A stored choice whose
// module exists wins; otherwise the module of the desktop's language.
// ZARN_BUILTIN_TEXTS=1 in the environment keeps the built-in texts.
void ChooseStartupLanguage();

}  // namespace zarn

#include "app/reinit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSet>
#include <QSettings>
#include <QTranslator>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace zarn {

// A loaded module: the translator over the file's bytes (which it reads
// in place, so they live as long as it does), the descriptions (contexts)
// the file has texts for, and Qt's own texts for the same language.
class TLanguageModule {
 public:
  QByteArray Data;
  QTranslator Translator;
  QSet<QString> Descriptions;
  std::unique_ptr<QTranslator> QtTexts;

  bool HasDescription(const QString& name) const { return Descriptions.contains(name); }
};

namespace {

QString& ProgramPathOverride() {
  static QString path;
  return path;
}

std::unique_ptr<TLanguageModule>& Active() {
  static std::unique_ptr<TLanguageModule> module;
  return module;
}

quint32 Read32(const uchar* at) { return quint32(at[0]) << 24 | quint32(at[1]) << 16 | quint32(at[2]) << 8 | at[3]; }

// The contexts named by the messages of a compiled translation file. The
// file is read only as far as it is well formed.
QSet<QString> ContextsOf(const QByteArray& data) {
  static constexpr uchar kMagic[16] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                       0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
  QSet<QString> contexts;
  const auto* begin = reinterpret_cast<const uchar*>(data.constData());
  const size_t size = size_t(data.size());
  if (size < 16 || std::memcmp(begin, kMagic, 16) != 0) return contexts;
  size_t at = 16;
  while (at + 5 <= size) {
    const uchar tag = begin[at];
    const size_t length = Read32(begin + at + 1);
    at += 5;
    if (length > size - at) break;
    if (tag == 0x69) {  // the messages
      size_t m = at;
      const size_t end = at + length;
      while (m < end) {
        const uchar item = begin[m++];
        if (item == 1) continue;  // end of a message
        if (item == 5) {          // a 4-byte number
          m += 4;
          continue;
        }
        if (item < 2 || item > 9 || end - m < 4) break;
        const quint32 itemLength = Read32(begin + m);
        m += 4;
        if (item == 3 && itemLength == 0xFFFFFFFF) continue;  // a null translation
        if (itemLength > end - m) break;
        if (item == 7) contexts.insert(QString::fromUtf8(reinterpret_cast<const char*>(begin + m), int(itemLength)));
        m += itemLength;
      }
    }
    at += length;
  }
  return contexts;
}

// Loads one module file; null when it is missing or no translation file.
std::unique_ptr<TLanguageModule> LoadModuleFile(const QString& path) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return nullptr;
  auto module = std::make_unique<TLanguageModule>();
  module->Data = file.readAll();
  if (!module->Translator.load(reinterpret_cast<const uchar*>(module->Data.constData()), int(module->Data.size())))
    return nullptr;
  module->Descriptions = ContextsOf(module->Data);
  // The standard dialogs' own texts ("OK", "Cancel", the file dialog),
  // where Qt's translations are installed; only where there are windows.
  const QString language = module->Translator.language().section(u'_', 0, 0);
  if (!language.isEmpty() && LanguageSwitching().ReloadForms) {
    auto qt = std::make_unique<QTranslator>();
    if (qt->load("qtbase_" + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      module->QtTexts = std::move(qt);
  }
  return module;
}

QString AbbreviatedLanguageName(uint32_t locale) {
  switch (locale & 0x3FF) {
    case kLocaleSpanish:
      return QString::fromLatin1(kChoiceSpanish);
    case kLocaleEnglish:
      return QString::fromLatin1(kChoiceEnglish);
    default:
      return {};
  }
}

}  // namespace

QSettings Settings() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "zarn", "zarn"); }

QString ProgramPath() {
  if (!ProgramPathOverride().isEmpty()) return ProgramPathOverride();
  return QCoreApplication::applicationFilePath();
}

void SetProgramPath(const QString& path) { ProgramPathOverride() = path; }

QStringList ModuleCandidates(const QString& extension) {
  const QFileInfo program(ProgramPath());
  const QString shared = QDir::cleanPath(program.absolutePath() + "/../share/zarn/" + program.fileName());
  return {program.absoluteFilePath() + "." + extension, shared + "." + extension};
}

TLanguageModule* LoadLanguageModule(uint32_t locale) {
  const QString abbreviation = AbbreviatedLanguageName(locale);
  if (abbreviation.isEmpty()) return nullptr;
  QStringList candidates = ModuleCandidates(abbreviation);
  const QStringList twoLetter = ModuleCandidates(abbreviation.left(2));
  // Beside the program first, then the installed place.
  candidates = {candidates[0], twoLetter[0], candidates[1], twoLetter[1]};
  for (const QString& path : candidates) {
    if (std::unique_ptr<TLanguageModule> module = LoadModuleFile(path)) {
      TLanguageModule* loaded = module.release();
      ActivateResourceModule(loaded);
      return loaded;
    }
  }
  return nullptr;
}

TLanguageSwitching& LanguageSwitching() {
  static TLanguageSwitching hooks;
  return hooks;
}

bool ModuleHasDescription(const TLanguageModule* module, const QString& name) {
  return module && module->HasDescription(name);
}

QString ModuleText(const QString& extension, const char* context, const char* source) {
  // Read once per run; a module is small.
  static std::map<QString, std::unique_ptr<TLanguageModule>> loaded;
  auto found = loaded.find(extension);
  if (found == loaded.end()) {
    std::unique_ptr<TLanguageModule> module;
    const QStringList own = ModuleCandidates(extension), twoLetter = ModuleCandidates(extension.left(2));
    for (const QString& path : {own[0], twoLetter[0], own[1], twoLetter[1]})
      if ((module = LoadModuleFile(path))) break;
    found = loaded.emplace(extension, std::move(module)).first;
  }
  return found->second ? found->second->Translator.translate(context, source) : QString();
}

void ActivateResourceModule(TLanguageModule* module) {
  if (Active().get() == module) return;
  const TLanguageSwitching& windows = LanguageSwitching();
  if (windows.Begin) windows.Begin();
  if (const auto& previous = Active()) {
    QCoreApplication::removeTranslator(&previous->Translator);
    if (previous->QtTexts) QCoreApplication::removeTranslator(previous->QtTexts.get());
  }
  Active().reset(module);
  if (module) {
    // The last one installed is asked first.
    if (module->QtTexts) QCoreApplication::installTranslator(module->QtTexts.get());
    QCoreApplication::installTranslator(&module->Translator);
  }
  if (windows.End) windows.End();
}

const TLanguageModule* ActiveResourceModule() { return Active().get(); }

QString ActiveLanguage() { return Active() ? Active()->Translator.language().section(u'_', 0, 0) : QString(); }

void SaveLanguageChoice(const QString& name, const QString& extension) {
  QSettings settings = Settings();
  settings.beginGroup("Locales");
  settings.setValue(name, extension);
  settings.endGroup();
  settings.sync();
}

QString StoredLanguageChoice() {
  QSettings settings = Settings();
  settings.beginGroup("Locales");
  return settings.value(ProgramPath()).toString();
}

uint32_t UserDefaultLangID() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty()) continue;
    switch (QLocale(value).language()) {
      case QLocale::Spanish:
        return kLocaleSpanish;
      case QLocale::English:
        return kLocaleEnglish;
      default:
        return 0;
    }
  }
  return 0;
}

void ChooseStartupLanguage() {
  if (qEnvironmentVariableIntValue("ZARN_BUILTIN_TEXTS") == 1) return;
  // A stored choice whose module exists decides; the desktop's language
  // only where there is none (it used to replace the user's choice).
  const QString stored = StoredLanguageChoice();
  // Two or three lower-case letters: no path can be made of it.
  const bool extension = (stored.size() == 2 || stored.size() == 3) &&
                         std::all_of(stored.begin(), stored.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
  if (extension) {
    for (const QString& path : ModuleCandidates(stored)) {
      if (std::unique_ptr<TLanguageModule> module = LoadModuleFile(path)) {
        ActivateResourceModule(module.release());
        return;
      }
    }
  }
  if (LoadLanguageModule(UserDefaultLangID() == kLocaleSpanish ? kLocaleSpanish : kLocaleEnglish) &&
      LanguageSwitching().ReloadForms)
    LanguageSwitching().ReloadForms();
}

}  // namespace zarn

#include "app/reinit.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSet>
#include <QSettings>
#include <QTranslator>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zarn {

namespace {
QSet<QString> ContextsOf(QByteArrayView data);
}  // namespace

// A loaded module: the translator over the file's bytes (which it reads in
// place: mapped, so that a terminal action touches only the pages of the
// texts it looks up), the descriptions (contexts) the file has texts for,
// and Qt's own texts for the same language.
class TLanguageModule {
 public:
  // Declared first, so that it goes after the translators that read it.
  struct TMapping {
    TMapping() = default;
    TMapping(const TMapping&) = delete;
    TMapping& operator=(const TMapping&) = delete;
    ~TMapping() {
      if (Address != MAP_FAILED) ::munmap(Address, Size);
    }
    void* Address = MAP_FAILED;
    size_t Size = 0;
  } File;
  QByteArrayView Data;
  QTranslator Translator;
  std::unique_ptr<QTranslator> QtTexts;

  // Only the windows ask, so only they read the whole file for it.
  bool HasDescription(const QString& name) const {
    if (!Descriptions) Descriptions = ContextsOf(Data);
    return Descriptions->contains(name);
  }

 private:
  mutable std::optional<QSet<QString>> Descriptions;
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
QSet<QString> ContextsOf(QByteArrayView data) {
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
  // Plain system calls: Qt's file classes cost a terminal action a tenth
  // of a MiB more for the same.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto module = std::make_unique<TLanguageModule>();
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    module->File.Size = size_t(info.st_size);
    module->File.Address = ::mmap(nullptr, module->File.Size, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ::close(fd);
  if (module->File.Address == MAP_FAILED) return nullptr;
  module->Data = QByteArrayView(static_cast<const char*>(module->File.Address), qsizetype(module->File.Size));
  if (!module->Translator.load(reinterpret_cast<const uchar*>(module->Data.data()), int(module->Data.size())))
    return nullptr;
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

namespace {

// The module of `extension` (esp, enu), else of its two letters: beside the
// program first, then the installed place.
std::unique_ptr<TLanguageModule> FindModule(const QString& extension) {
  const QStringList own = ModuleCandidates(extension), twoLetter = ModuleCandidates(extension.left(2));
  for (const QString& path : {own[0], twoLetter[0], own[1], twoLetter[1]})
    if (std::unique_ptr<TLanguageModule> module = LoadModuleFile(path)) return module;
  return nullptr;
}

}  // namespace

TLanguageModule* LoadLanguageModule(uint32_t locale) {
  const QString abbreviation = AbbreviatedLanguageName(locale);
  if (abbreviation.isEmpty()) return nullptr;
  std::unique_ptr<TLanguageModule> module = FindModule(abbreviation);
  if (!module) return nullptr;
  TLanguageModule* loaded = module.release();
  ActivateResourceModule(loaded);
  return loaded;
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
  if (found == loaded.end()) found = loaded.emplace(extension, FindModule(extension)).first;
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

namespace {

// A key or section name as QSettings writes it to an INI file, read back
// as QSettings reads it: a backslash for '/', %XX and %UXXXX for the
// characters outside [A-Za-z0-9_.-].
QString IniUnescaped(QByteArrayView bytes) {
  const QString text = QString::fromUtf8(bytes);
  QString out;
  for (qsizetype i = 0; i < text.size();) {
    const QChar c = text[i++];
    if (c == u'\\') {
      out += u'/';
      continue;
    }
    // %XX, or %UXXXX; anything else is the character itself.
    const bool wide = c == u'%' && i < text.size() && text[i] == u'U';
    const qsizetype first = wide ? i + 1 : i, digits = wide ? 4 : 2;
    bool ok = false;
    const ushort code = c == u'%' && first + digits <= text.size() ? text.mid(first, digits).toUShort(&ok, 16) : 0;
    out += ok ? QChar(code) : c;
    if (ok) i = first + digits;
  }
  return out;
}

// The value of `key` in `section` of the INI file at `path`, if it is there.
std::optional<QString> IniValue(const std::string& path, const QString& section, const QString& key) {
  // Plain reads: iostreams cost as much as QSettings.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  QByteArray text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);)
    if (got > 0) text.append(buffer, got);
  ::close(fd);
  bool inSection = false;
  for (const QByteArray& raw : text.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
    if (line.startsWith('[') && line.endsWith(']')) {
      inSection = IniUnescaped(QByteArrayView(line).sliced(1, line.size() - 2)) == section;
      continue;
    }
    const qsizetype equals = line.indexOf('=');
    if (!inSection || equals < 0 || IniUnescaped(line.left(equals).trimmed()) != key) continue;
    QByteArray value = line.mid(equals + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.sliced(1, value.size() - 2);
    return QString::fromUtf8(value);
  }
  return std::nullopt;
}

std::string& UserSettingsFolder() {
  static std::string folder;
  return folder;
}

// Where QSettings keeps the user's files ($XDG_CONFIG_HOME, else
// ~/.config), found without QStandardPaths, which costs a quarter of a MiB.
std::string UserConfigFolder() {
  if (!UserSettingsFolder().empty()) return UserSettingsFolder();
  const char* set = std::getenv("XDG_CONFIG_HOME");
  if (set && *set == '/') return set;
  return QFile::encodeName(QDir::homePath()).toStdString() + "/.config";
}

}  // namespace

void SetUserSettingsFolder(const QString& folder) {
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
  UserSettingsFolder() = QFile::encodeName(folder).toStdString();
}

QString StoredLanguageChoice() {
  // Read by hand: QSettings costs a terminal action most of a MiB before its
  // work, and the choice is one plain value that QSettings wrote
  // (SaveLanguageChoice): the user's own files, in the order QSettings
  // reads them.
  QString key;
  for (const QString& part : ProgramPath().split(u'/', Qt::SkipEmptyParts)) key += (key.isEmpty() ? "" : "/") + part;
  const std::string folder = UserConfigFolder();
  for (const std::string& file : {folder + "/zarn/zarn.conf", folder + "/zarn.conf"})
    if (std::optional<QString> value = IniValue(file, "Locales", key)) return *value;
  return {};
}

uint32_t UserDefaultLangID() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty()) continue;
    // language[_territory][.codeset][@modifier]: only the language counts,
    // read without QLocale, whose tables cost a terminal action 0.4 MiB.
    qsizetype end = 0;
    while (end < value.size() && value[end].isLetter() && value[end].unicode() < 128) ++end;
    const QString language = value.left(end).toLower();
    if (language == u"es" || language == u"spa") return kLocaleSpanish;
    if (language == u"en" || language == u"eng") return kLocaleEnglish;
    return 0;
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

#include "app/ShellIntegration.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "app/TextConsts.h"
#include "app/reinit.h"

static void InitZarnResources() { Q_INIT_RESOURCE(zarn); }

namespace zarn {

void LoadProgramResources() {
  static std::once_flag once;
  std::call_once(once, InitZarnResources);
}

namespace {

constexpr const char* kZarnType = "application/x-zarn-image";
constexpr const char* kIsoType = "application/x-cd-image";
constexpr const char* kMainEntry = "zarn.desktop";
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QString Resource(const QString& name) {
  QFile file(":/" + name);
  file.open(QIODevice::ReadOnly);
  return QString::fromUtf8(file.readAll());
}

// A string value of a desktop entry, escaped as the format wants.
QString EntryValue(QString text) {
  text.replace('\\', "\\\\").replace('\n', "\\n").replace('\t', "\\t").replace('\r', "\\r");
  if (text.startsWith(' ')) text.replace(0, 1, "\\s");
  return text;
}

// One action of the file managers: a desktop entry and a service menu.
struct TAction {
  const char* File;
  TTextId Name;
  const char* Option;
  const char* MimeType;
};
constexpr TAction kActions[] = {
    {"zarn-extract.desktop", SExtractZarn, "--extract-beside", kZarnType},
    {"zarn-extract-iso.desktop", SExtractWithZarn, "--extract-beside", kIsoType},
    {"zarn-create.desktop", SCreateZarn, "--make-beside", "inode/directory"},
};

// `key` in English, and once per language of the modules, so that the
// file manager follows the desktop's language rather than the one active
// when the entries were written.
QString LocalizedKey(const QString& key, TTextId id) {
  const char* source = SourceText(id);
  QString english = ModuleText(kChoiceEnglish, "TextConsts", source);
  if (english.isEmpty()) english = QString::fromUtf8(source);
  QString lines = key + "=" + EntryValue(english) + "\n" + key + "[en]=" + EntryValue(english);
  const QString spanish = ModuleText(kChoiceSpanish, "TextConsts", source);
  if (!spanish.isEmpty()) lines += "\n" + key + "[es]=" + EntryValue(spanish);
  return lines;
}

QString Fill(QString text, const QString& exec, const TAction* action) {
  text.replace("@EXEC@", exec);
  text.replace("@COMMENT@", LocalizedKey("Comment", SAppComment));
  if (action) {
    text.replace("@NAME@", LocalizedKey("Name", action->Name));
    text.replace("@OPTION@", action->Option);
    text.replace("@MIMETYPE@", action->MimeType);
  }
  return text;
}

class TWriter {
 public:
  explicit TWriter(TShellFailure& failure) : Failure(failure) {}

  bool Write(const QString& path, const QByteArray& bytes, bool executable = false) {
    std::error_code ec;
    const auto folder = std::filesystem::path(path.toStdString()).parent_path();
    std::filesystem::create_directories(folder, ec);
    if (ec) return Fail(QString::fromStdString(folder.string()), QString::fromStdString(ec.message()));
    // Replaced whole or not at all.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
      return Fail(path, file.errorString());
    if (executable)
      QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return true;
  }

 private:
  bool Fail(const QString& path, const QString& reason) {
    Failure = {path, reason};
    return false;
  }
  TShellFailure& Failure;
};

// Sets `key` of `group` in a mimeapps.list text: to `entry` alone, or with
// `entry` added to the list it holds.
QString SetAssociation(const QString& text, const QString& group, const QString& key, const QString& entry,
                       bool alone) {
  QStringList lines = text.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  qsizetype start = lines.indexOf("[" + group + "]");
  if (start < 0) {
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
    lines << "[" + group + "]";
    start = lines.size() - 1;
  }
  qsizetype end = start + 1;
  while (end < lines.size() && !lines[end].startsWith('[')) ++end;
  for (qsizetype i = start + 1; i < end; ++i) {
    const qsizetype equals = lines[i].indexOf('=');
    if (equals < 0 || lines[i].left(equals).trimmed() != key) continue;
    QStringList entries = lines[i].mid(equals + 1).split(';', Qt::SkipEmptyParts);
    if (alone) entries.clear();
    if (!entries.contains(entry)) entries << entry;
    lines[i] = key + "=" + entries.join(';') + ";";
    return lines.join('\n') + "\n";
  }
  // After the group's last entry, before the blank lines that close it.
  qsizetype at = end;
  while (at > start + 1 && lines[at - 1].trimmed().isEmpty()) --at;
  lines.insert(at, key + "=" + entry + ";");
  return lines.join('\n') + "\n";
}

// The user's default application for a type, as the desktop answers.
QString DefaultApplication(const QString& type) {
  const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
  if (xdgMime.isEmpty()) return {};
  QProcess query;
  query.start(xdgMime, {"query", "default", type});
  if (!query.waitForFinished(10000)) return {};
  return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

void RunIfPresent(const QString& program, const QStringList& args) {
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) return;
  QProcess run;
  run.start(path, args);
  run.waitForFinished(30000);
}

}  // namespace

QString DesktopExecArgument(const QString& path) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  QString argument = path;
  argument.replace('%', "%%");
  bool quote = false;
  for (const QChar c : path) quote = quote || reserved.contains(c);
  if (quote) {
    QString inner;
    for (const QChar c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') inner += '\\';
      inner += c;
    }
    argument = "\"" + inner + "\"";
  }
  // The string escapes of the format apply before the quoting rules.
  return argument.replace('\\', "\\\\");
}

QStringList ShellExtensionDataFiles() {
  QStringList files = {"mime/packages/zarn.xml", "icons/hicolor/scalable/apps/zarn.svg"};
  for (const int size : kIconSizes) files << QString("icons/hicolor/%1x%1/apps/zarn.png").arg(size);
  files << QString("applications/") + kMainEntry;
  for (const TAction& action : kActions) files << QString("applications/") + action.File;
  for (const TAction& action : kActions) files << QString("kio/servicemenus/") + action.File;
  return files;
}

bool RegisterShellExtensions(const QString& programPath, TShellFailure& failure, TShellRegistration* done) {
  LoadProgramResources();
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString exec = DesktopExecArgument(programPath);
  // Asked before our own entry exists, which would answer for itself.
  const QString isoDefault = DefaultApplication(kIsoType);
  TWriter writer(failure);

  if (!writer.Write(data + "/mime/packages/zarn.xml", Resource("desktop/zarn.xml").toUtf8())) return false;
  QFile svg(":/icons/zarn.svg");
  svg.open(QIODevice::ReadOnly);
  if (!writer.Write(data + "/icons/hicolor/scalable/apps/zarn.svg", svg.readAll())) return false;
  for (const int size : kIconSizes) {
    QFile png(QString(":/icons/zarn-%1.png").arg(size));
    png.open(QIODevice::ReadOnly);
    if (!writer.Write(data + QString("/icons/hicolor/%1x%1/apps/zarn.png").arg(size), png.readAll())) return false;
  }
  if (!writer.Write(data + "/applications/" + kMainEntry,
                    Fill(Resource("desktop/zarn.desktop.in"), exec, nullptr).toUtf8()))
    return false;
  for (const TAction& action : kActions)
    if (!writer.Write(data + "/applications/" + action.File,
                      Fill(Resource("desktop/zarn-action.desktop.in"), exec, &action).toUtf8()))
      return false;
  // File managers run only service menus that may be executed.
  for (const TAction& action : kActions)
    if (!writer.Write(data + "/kio/servicemenus/" + action.File,
                      Fill(Resource("desktop/zarn-servicemenu.desktop.in"), exec, &action).toUtf8(), true))
      return false;

  const QString listPath = config + "/mimeapps.list";
  QFile list(listPath);
  QString associations = list.open(QIODevice::ReadOnly) ? QString::fromUtf8(list.readAll()) : QString();
  list.close();
  associations = SetAssociation(associations, "Default Applications", kZarnType, kMainEntry, true);
  // ".iso" files: Zarn becomes what opens them only where nothing else does.
  // Our own entries may answer for a program path the desktop's tools do
  // not follow (one with a space), and are no one else's default.
  bool ours = isoDefault.isEmpty() || isoDefault == kMainEntry;
  for (const TAction& action : kActions) ours = ours || isoDefault == action.File;
  if (done) {
    done->IsoOpensWithZarn = ours;
    done->DataFolder = data;
    done->AssociationsFile = listPath;
  }
  if (ours)
    associations = SetAssociation(associations, "Default Applications", kIsoType, kMainEntry, true);
  else
    associations = SetAssociation(associations, "Added Associations", kIsoType, kMainEntry, false);
  associations = SetAssociation(associations, "Added Associations", kZarnType, kMainEntry, false);
  if (!writer.Write(listPath, associations.toUtf8())) return false;

  RunIfPresent("update-mime-database", {data + "/mime"});
  RunIfPresent("update-desktop-database", {data + "/applications"});
  return true;
}

QString RegistrationText(const TShellRegistration& done) {
  QStringList types{LoadResString(SZarnImages)};
  if (done.IsoOpensWithZarn) types << LoadResString(SIsoImages);
  QStringList actions;
  for (const TAction& action : kActions) actions << LoadResString(action.Name);
  actions.removeDuplicates();
  // By folder, with patterns: the whole list of files is too long for a box.
  QStringList files;
  for (const char* pattern : {"applications/zarn*.desktop", "kio/servicemenus/zarn*.desktop", "mime/packages/zarn.xml",
                              "icons/hicolor/*/apps/zarn.png", "icons/hicolor/scalable/apps/zarn.svg"})
    files << "  " + done.DataFolder + "/" + pattern;
  files << "  " + done.AssociationsFile + " (zarn.desktop)";
  return LoadResString(SShellRegistered).arg(types.join(", "), actions.join(", "), files.join("\n"));
}

void UseProgramIcon() {
  LoadProgramResources();
  QIcon icon;
  for (const int size : kIconSizes) icon.addFile(QString(":/icons/zarn-%1.png").arg(size));
  QApplication::setWindowIcon(icon);
}

QString AboutText() {
  return "Zarn\n" + LoadResString(SVersion).arg(ZARN_VERSION) + "\n\n" + LoadResString(SDevelopmentBy) + " Kalvern.\n" +
         LoadResString(SAspiManagement) + " Kalvern\n" + LoadResString(SReadingXdfs) + " Kalvern\n" +
         LoadResString(SMakingXdfs) + " Kalvern";
}

}  // namespace zarn

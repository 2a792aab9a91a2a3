// "Shell Extensions", "Site" and "About Zarn", with the user's folders in a
// temporary place and the desktop's own tools reading what was written.
#include <sys/wait.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <map>

#include "WindowTestSupport.h"
#include "app/FormCreacionISO.h"
#include "app/ShellIntegration.h"
#include "app/TextConsts.h"
#include "app/reinit.h"

namespace zarn::test {
namespace {

QString ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("<missing>");
}

// The value of `key` in the first group of a desktop entry.
QString EntryKey(const QString& path, const QString& key) {
  for (const QString& line : ReadText(path).split('\n'))
    if (line.startsWith(key + "=")) return line.mid(key.size() + 1);
  return "<none>";
}

struct TProgram {
  int Status = -1;
  QString Output;
};

TProgram RunTool(const QString& program, const QStringList& args) {
  QProcess run;
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(program, args);
  if (!run.waitForFinished(30000)) return {};
  return {run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1, QString::fromUtf8(run.readAll())};
}

class ShellExtensionsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Data = QString::fromStdString(Dir.Path.string() + "/data");
    Config = QString::fromStdString(Dir.Path.string() + "/config");
    // No system-wide applications: only what a test writes counts.
    QDir().mkpath(Dir.Path.string().c_str() + QString("/system"));
    Saved = {{"XDG_DATA_HOME", qgetenv("XDG_DATA_HOME")},
             {"XDG_CONFIG_HOME", qgetenv("XDG_CONFIG_HOME")},
             {"XDG_DATA_DIRS", qgetenv("XDG_DATA_DIRS")},
             {"XDG_CONFIG_DIRS", qgetenv("XDG_CONFIG_DIRS")}};
    qputenv("XDG_DATA_HOME", Data.toUtf8());
    qputenv("XDG_CONFIG_HOME", Config.toUtf8());
    qputenv("XDG_DATA_DIRS", (Dir.Path.string() + "/system").c_str());
    qputenv("XDG_CONFIG_DIRS", (Dir.Path.string() + "/system").c_str());
  }
  void TearDown() override {
    for (const auto& [name, value] : Saved) {
      if (value.isEmpty())
        qunsetenv(name.c_str());
      else
        qputenv(name.c_str(), value);
    }
    WindowTest::TearDown();
  }

  // xdg-mime counts a default only when its program exists.
  bool Register(const QString& program = QCoreApplication::applicationFilePath()) {
    TShellFailure failure;
    const bool done = RegisterShellExtensions(program, failure);
    Failure = failure.Path + ": " + failure.Reason;
    return done;
  }
  std::map<QString, QString> AllFiles() const {
    std::map<QString, QString> files;
    for (const QString& name : ShellExtensionDataFiles()) files[name] = ReadText(Data + "/" + name);
    files["mimeapps.list"] = ReadText(Config + "/mimeapps.list");
    return files;
  }
  QString IsoDefault() const {
    return RunTool("xdg-mime", {"query", "default", "application/x-cd-image"}).Output.trimmed();
  }

  static inline const QString kProgram = "/opt/my games/zarn";
  TTempDir Dir;
  QString Data, Config, Failure;
  std::map<std::string, QByteArray> Saved;
};

TEST_F(ShellExtensionsTest, WritesEntriesThatRunThisProgramAndValidate) {
  ASSERT_TRUE(Register(kProgram)) << Failure.toStdString();
  for (const QString& name : ShellExtensionDataFiles())
    EXPECT_TRUE(QFile::exists(Data + "/" + name)) << name.toStdString();

  const QString quoted = "\"/opt/my games/zarn\"";
  struct TCase {
    const char* File;
    QString Name, Exec, MimeType;
  };
  const TCase cases[] = {
      {"applications/zarn.desktop", "Zarn", quoted + " -o %f",
       "application/x-zarn-image;application/x-cd-image;application/x-compressed-iso;"},
      {"applications/zarn-extract.desktop", "Extract Zarn", quoted + " --extract-beside %f",
       "application/x-zarn-image;"},
      {"applications/zarn-extract-iso.desktop", "Extract with Zarn", quoted + " --extract-beside %f",
       "application/x-cd-image;"},
      {"applications/zarn-create.desktop", "Create Zarn", quoted + " --make-beside %f", "inode/directory;"},
  };
  for (const auto& c : cases) {
    const QString path = Data + "/" + c.File;
    SCOPED_TRACE(c.File);
    EXPECT_EQ(EntryKey(path, "Name"), c.Name);
    EXPECT_EQ(EntryKey(path, "Exec"), c.Exec);
    EXPECT_EQ(EntryKey(path, "MimeType"), c.MimeType);
    EXPECT_EQ(EntryKey(path, "Icon"), "zarn");
    const TProgram check = RunTool("desktop-file-validate", {path});
    EXPECT_EQ(check.Status, 0) << check.Output.toStdString();
  }
  // The actions also as the service menus of file managers that read them,
  // which run only files that may be executed.
  for (const char* file : {"zarn-extract.desktop", "zarn-extract-iso.desktop", "zarn-create.desktop"}) {
    const QString path = Data + "/kio/servicemenus/" + file;
    EXPECT_TRUE(QFileInfo(path).isExecutable()) << file;
    EXPECT_TRUE(ReadText(path).contains("Exec=" + quoted)) << file;
  }
  // The desktop's MIME database now knows ".zarn" files.
  EXPECT_TRUE(ReadText(Data + "/mime/globs2").contains("application/x-zarn-image:*.zarn"));
  EXPECT_TRUE(ReadText(Data + "/mime/packages/zarn.xml").contains("<comment>Zarn File</comment>"));
  EXPECT_TRUE(ReadText(Data + "/applications/mimeinfo.cache").contains("application/x-zarn-image=zarn"));
}

// The file manager shows the names in the desktop's language, whichever
// language the window had when the entries were written.
TEST_F(ShellExtensionsTest, EntriesCarryTheNamesOfEveryLanguageAndTheBoxSaysWhatWasRegistered) {
  SetProgramPath(ZARN_BUILD_DIR "/zarn");
  ASSERT_NE(LoadLanguageModule(kLocaleSpanish), nullptr);
  ShellExtensions(MakeWindow());
  struct TCase {
    const char* File;
    QString Key, English, Spanish;
  };
  const TCase cases[] = {
      {"applications/zarn.desktop", "Comment", "Browse, extract and build Xbox disc images",
       "Explorar, extraer y crear imágenes de disco de Xbox"},
      {"applications/zarn-extract.desktop", "Name", "Extract Zarn", "Extraer Zarn"},
      {"applications/zarn-extract-iso.desktop", "Name", "Extract with Zarn", "Extraer con Zarn"},
      {"applications/zarn-create.desktop", "Name", "Create Zarn", "Crear Zarn"},
      {"kio/servicemenus/zarn-create.desktop", "Name", "Create Zarn", "Crear Zarn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const QString path = Data + "/" + c.File;
    EXPECT_EQ(EntryKey(path, c.Key), c.English);
    EXPECT_EQ(EntryKey(path, c.Key + "[en]"), c.English);
    EXPECT_EQ(EntryKey(path, c.Key + "[es]"), c.Spanish);
    if (QString(c.File).startsWith("applications/")) {
      const TProgram check = RunTool("desktop-file-validate", {path});
      EXPECT_EQ(check.Status, 0) << check.Output.toStdString();
    }
  }
  // The box, in the window's language, names the types, the actions and the files to remove.
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  const QString text = Dialogs_->Shown[0].Text;
  EXPECT_EQ(Dialogs_->Shown[0].Icon, TMessageIcon::Information);
  EXPECT_TRUE(text.startsWith("Zarn se ha añadido al escritorio")) << text.toStdString();
  EXPECT_TRUE(text.contains("imágenes Zarn (.zarn), imágenes de disco (.iso)")) << text.toStdString();
  EXPECT_TRUE(text.contains("Extraer Zarn, Extraer con Zarn, Crear Zarn")) << text.toStdString();
  EXPECT_TRUE(text.contains(Data + "/applications/zarn*.desktop\n")) << text.toStdString();
  EXPECT_TRUE(text.contains(Config + "/mimeapps.list")) << text.toStdString();
  ActivateResourceModule(nullptr);
  SetProgramPath({});
}

TEST_F(ShellExtensionsTest, ZarnOpensIsoImagesOnlyWhereNothingElseDoes) {
  struct TCase {
    const char* Name;
    bool OtherDefault;
  };
  for (const TCase c : {TCase{"no default", false}, TCase{"another default", true}}) {
    SCOPED_TRACE(c.Name);
    QDir(Data).removeRecursively();
    QDir(Config).removeRecursively();
    if (c.OtherDefault) {
      QDir().mkpath(Data + "/applications");
      QFile other(Data + "/applications/other.desktop");
      ASSERT_TRUE(other.open(QIODevice::WriteOnly));
      other.write("[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\nMimeType=application/x-cd-image;\n");
      other.close();
      QDir().mkpath(Config);
      QFile list(Config + "/mimeapps.list");
      ASSERT_TRUE(list.open(QIODevice::WriteOnly));
      list.write("[Default Applications]\napplication/x-cd-image=other.desktop;\n");
    }
    ASSERT_TRUE(Register()) << Failure.toStdString();
    const QString list = ReadText(Config + "/mimeapps.list");
    EXPECT_EQ(IsoDefault(), c.OtherDefault ? "other.desktop" : "zarn.desktop") << list.toStdString();
    EXPECT_EQ(RunTool("xdg-mime", {"query", "default", "application/x-zarn-image"}).Output.trimmed(), "zarn.desktop");
    if (c.OtherDefault) {
      EXPECT_TRUE(list.contains("[Added Associations]\n")) << list.toStdString();
    }
    EXPECT_EQ(list.count("application/x-cd-image="), c.OtherDefault ? 2 : 1) << list.toStdString();
  }
}

TEST_F(ShellExtensionsTest, ASecondRunLeavesTheSameFiles) {
  // Also for a program path that the desktop's tools cannot follow.
  for (const QString& program : QStringList{QCoreApplication::applicationFilePath(), kProgram}) {
    ASSERT_TRUE(Register(program));
    const auto first = AllFiles();
    ASSERT_TRUE(Register(program));
    EXPECT_EQ(AllFiles(), first);
    EXPECT_EQ(first.at("mimeapps.list").count("application/x-cd-image="), 1);
    EXPECT_TRUE(first.at("mimeapps.list")
                    .contains("[Default Applications]\napplication/x-zarn-image=zarn.desktop;\n"
                              "application/x-cd-image=zarn.desktop;\n"));
  }
}

TEST_F(ShellExtensionsTest, AFolderThatCannotBeWrittenIsToldWithItsPath) {
  // A file where the data folder should be stops even root.
  QFile blocker(Data);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ShellExtensions(MakeWindow());
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  const TShownMessage& shown = Dialogs_->Shown[0];
  EXPECT_EQ(shown.Caption, "Error");
  EXPECT_EQ(shown.Icon, TMessageIcon::Error);
  EXPECT_TRUE(shown.Text.startsWith(Data + "/mime/packages: ")) << shown.Text.toStdString();
}

TEST(DesktopExecArgumentTest, QuotesWhatTheDesktopEntryRulesReserve) {
  const std::pair<QString, QString> cases[] = {
      {"/usr/bin/zarn", "/usr/bin/zarn"},
      {"/opt/my games/zarn", "\"/opt/my games/zarn\""},
      {"/opt/a$b/zarn", "\"/opt/a\\\\$b/zarn\""},
      {"/opt/say \"hi\"/zarn", "\"/opt/say \\\\\"hi\\\\\"/zarn\""},
      {"/opt/back\\slash/zarn", "\"/opt/back\\\\\\\\slash/zarn\""},
      {"/opt/100%/zarn", "/opt/100%%/zarn"},
  };
  for (const auto& [path, argument] : cases) EXPECT_EQ(DesktopExecArgument(path), argument) << path.toStdString();
}

TEST_F(WindowTest, EveryWindowShowsTheProgramsIcon) {
  UseProgramIcon();
  Tfrm_Main& window = MakeWindow();
  const TForm5 studio(&window);
  for (const QWidget* shown : {static_cast<const QWidget*>(&window), static_cast<const QWidget*>(&studio)}) {
    const QIcon icon = shown->windowIcon();
    EXPECT_EQ(icon.cacheKey(), QApplication::windowIcon().cacheKey()) << shown->objectName().toStdString();
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
  }
}

TEST_F(WindowTest, AboutShowsTheCreditsAndSiteOpensTheWebSite) {
  Tfrm_Main& window = MakeWindow();
  ShowAbout(window);
  ASSERT_EQ(Dialogs_->Shown.size(), 1u);
  EXPECT_EQ(Dialogs_->Shown[0].Caption, "About Zarn");
  EXPECT_EQ(Dialogs_->Shown[0].Icon, TMessageIcon::Information);
  EXPECT_EQ(Dialogs_->Shown[0].Text,
            "Zarn\nVersion " ZARN_VERSION
            "\n\nDevelopment by Kalvern.\nASPI Managment: Kalvern\nReading XBOX DVD FS: Kalvern\n"
            "Making XBOX DVD FS: Kalvern");
  OpenSite(window);
  EXPECT_EQ(Dialogs_->WebOpens, QStringList{ZARN_WEB_SITE});
  EXPECT_EQ(Dialogs_->Shown.size(), 1u);  // nothing said of the site
  // Without a browser the address is shown to copy.
  Dialogs_->WebOpensAddresses = false;
  OpenSite(window);
  ASSERT_EQ(Dialogs_->Shown.size(), 2u);
  EXPECT_EQ(Dialogs_->Shown[1].Text, "No web browser could be started. The site's address is:\n" ZARN_WEB_SITE);
  EXPECT_EQ(Dialogs_->Shown[1].Icon, TMessageIcon::Warning);
}

}  // namespace
}  // namespace zarn::test

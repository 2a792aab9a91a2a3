// Each long action through the terminal and through its window, with the
// same faulty inputs: the same outcome, exit status and escaped message,
// and with -n the message still on standard error.
#include <sys/stat.h>

#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <functional>

#include "app/TfrmProgress.h"
#include "app/WindowTestSupport.h"
#include "xdfs/ActionOutcome.h"

namespace zarn {
namespace {

namespace fs = std::filesystem;
using namespace test;

struct TTerminalRun {
  int Status = -1;
  QString Out, Err;
};

// The program without a display, with its built-in English texts.
TTerminalRun RunOnTerminal(const QStringList& args, const fs::path& dir) {
  QProcessEnvironment environment;
  environment.insert("PATH", "/usr/bin:/bin");
  environment.insert("LC_ALL", "C.UTF-8");
  environment.insert("ZARN_BUILTIN_TEXTS", "1");
  QProcess zarn;
  zarn.setProcessEnvironment(environment);
  zarn.setWorkingDirectory(QString::fromStdString(dir.string()));
  zarn.start(ZARN_BINARY, args);
  TTerminalRun run;
  if (!zarn.waitForFinished(60000) || zarn.exitStatus() != QProcess::NormalExit) return run;
  run.Status = zarn.exitCode();
  run.Out = QString::fromUtf8(zarn.readAllStandardOutput());
  run.Err = QString::fromUtf8(zarn.readAllStandardError());
  return run;
}

struct TWindowRun {
  TOutcomeKind Kind = TOutcomeKind::Failed;
  QString Texts;  // everything the window showed
};

class FrontEndTest;

void WriteHost(const fs::path& path, const std::vector<uint8_t>& bytes);

struct TFrontEndCase {
  const char* Name;
  void (*Layout)(const fs::path& dir);
  QStringList Args;  // on the terminal, in the working folder
  TWindowRun (*Window)(FrontEndTest& test);
  TOutcomeKind Kind;
  // A part of the message that names what is wrong, as it is printed.
  QString Message;
};

void PrintTo(const TFrontEndCase& c, std::ostream* os) { *os << c.Name; }

class FrontEndTest : public WindowTest, public ::testing::WithParamInterface<TFrontEndCase> {
 public:
  std::string Path(const char* relative) const { return (Dir.Path / relative).string(); }

  // "Make Zarn" building `src` (or rewriting `rewrite`) into out.iso.
  TWindowRun RunForm(const char* rewrite) {
    TfrmProgress form;
    if (rewrite)
      form.RewriteSource = QString::fromStdString(Path(rewrite));
    else
      form.ImageSourceFolder = QString::fromStdString(Path("src"));
    form.SaveDialogFileName = QString::fromStdString(Path("out.iso"));
    form.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Ended(); }, 20000));
    TWindowRun run{form.Outcome().Kind, form.findChild<QPlainTextEdit*>("Memo1")->toPlainText()};
    for (const QString& text : MessageTexts()) run.Texts += "\n" + text;
    return run;
  }
  // "Extract All" of game.iso into out/.
  TWindowRun RunExtraction() {
    MakeWindow({"zarn", "-o", Path("game.iso")});
    Dialogs_->FolderAnswers = {QString::fromStdString(Path("out"))};
    ExtractAll(*Window);
    return {Window->LastExtraction().Kind, MessageTexts().join("\n")};
  }
  // A tool of the main window, its file dialog answered with `file`; how it
  // ended is read from its boxes: an error failed, a warning refused.
  TWindowRun RunTool(void (Tfrm_Main::*command)(), const char* file) {
    MakeWindow();
    Dialogs_->OpenAnswers = {QString::fromStdString(Path(file))};
    (Window.get()->*command)();
    TWindowRun run{TOutcomeKind::Done, MessageTexts().join("\n")};
    for (const auto& shown : Dialogs_->Shown) {
      if (shown.Icon == TMessageIcon::Error) run.Kind = TOutcomeKind::Failed;
      if (shown.Icon == TMessageIcon::Warning && run.Kind == TOutcomeKind::Done) run.Kind = TOutcomeKind::Refused;
    }
    return run;
  }
};

void WriteHost(const fs::path& path, const std::vector<uint8_t>& bytes) {
  TImageFile file(path.string());
  file.WriteAt(0, bytes);
}

void MakeSource(const fs::path& dir) {
  fs::create_directories(dir / "src");
  WriteHost(dir / "src/a.txt", Pattern(100, 1));
}

void WriteGame(const fs::path& dir) {
  WriteTreeImage(dir / "game.iso",
                 {File("default.xbe", Pattern(3000, 1)), Folder("media", {File("a.bin", Pattern(5000, 2))}),
                  File("readme.txt", Pattern(6, 4))});
  fs::create_directories(dir / "out");
}

const TFrontEndCase kCases[] = {
    {"BuildLeavesOutASpecialFileNamedWithControlCharacters",
     [](const fs::path& d) {
       MakeSource(d);
       ASSERT_EQ(::mkfifo((d / "src/f\033[2J\nx").c_str(), 0644), 0);
     },
     {"-m", "out.iso", "-f", "src"},
     [](FrontEndTest& t) { return t.RunForm(nullptr); },
     TOutcomeKind::DoneWithDifferences,
     "src/f\\x1b[2J\\nx"},
    {"BuildOfNamesThatDifferOnlyInCaseIsRefused",
     [](const fs::path& d) {
       MakeSource(d);
       WriteHost(d / "src/n\033x", {1});
       WriteHost(d / "src/N\033x", {2});
     },
     {"-m", "out.iso", "-f", "src"},
     [](FrontEndTest& t) { return t.RunForm(nullptr); },
     TOutcomeKind::Refused,
     "src/N\\x1bx"},
    {"RewriteLeavesOutANameThatCannotBeUsed",
     [](const fs::path& d) {
       WriteTreeImage(d / "odd.iso", {File("a:b\tc", {1}), File("kept", {2})});
     },
     {"--rewrite", "odd.iso", "out.iso"},
     [](FrontEndTest& t) { return t.RunForm("odd.iso"); },
     TOutcomeKind::DoneWithDifferences,
     "/a:b\\tc"},
    {"RewriteOfAFileThatIsNoImageIsRefused",
     [](const fs::path& d) { WriteHost(d / "other.bin", Pattern(40 * kSector, 9)); },
     {"--rewrite", "other.bin", "out.iso"},
     [](FrontEndTest& t) { return t.RunForm("other.bin"); },
     TOutcomeKind::Refused,
     "The file does not correspond with an ZARN."},
    {"ExtractionRefusedByALinkInTheDestination",
     [](const fs::path& d) {
       WriteGame(d);
       fs::create_symlink("/dev/null", d / "out/readme.txt");
     },
     {"-e", "game.iso", "-f", "out/"},
     [](FrontEndTest& t) { return t.RunExtraction(); },
     TOutcomeKind::Failed,
     "out/readme.txt"},
    {"IsoViewOfAFileThatIsNoImageIsRefused",
     [](const fs::path& d) { WriteHost(d / "other\033.bin", Pattern(40 * kSector, 9)); },
     {"--add-iso9660", "other\033.bin"},
     [](FrontEndTest& t) { return t.RunTool(&Tfrm_Main::AadirsoporteISO96601Click, "other\033.bin"); },
     TOutcomeKind::Refused,
     "The file does not correspond with an ZARN."},
    {"XbePatchOfAMissingFileFailsNamingIt",
     [](const fs::path&) {},
     {"--patch-xbe", "no\033.xbe"},
     [](FrontEndTest& t) { return t.RunTool(&Tfrm_Main::XBEDevKitRetail1Click, "no\033.xbe"); },
     TOutcomeKind::Failed,
     "no\\x1b.xbe: No such file or directory"},
};

TEST_P(FrontEndTest, TheTerminalAndTheWindowEndTheSameWay) {
  const TFrontEndCase& c = GetParam();
  c.Layout(Dir.Path);
  const TWindowRun window = c.Window(*this);
  EXPECT_EQ(int(window.Kind), int(c.Kind));
  EXPECT_TRUE(window.Texts.contains(c.Message)) << window.Texts.toStdString();
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "-n" : "with messages");
    fs::remove_all(Dir.Path / "out.iso");
    QStringList args = c.Args;
    if (quiet) args.prepend("-n");
    const TTerminalRun run = RunOnTerminal(args, Dir.Path);
    EXPECT_EQ(run.Status, ExitStatus(c.Kind)) << run.Err.toStdString();
    if (quiet) {
      EXPECT_TRUE(run.Err.contains(c.Message)) << run.Err.toStdString();
      EXPECT_EQ(run.Out, "");
    } else {
      EXPECT_TRUE((run.Out + run.Err).contains(c.Message)) << (run.Out + run.Err).toStdString();
    }
    // No control character of a name reaches the terminal.
    EXPECT_FALSE((run.Out + run.Err).contains(QChar(0x1b)));
  }
}

INSTANTIATE_TEST_SUITE_P(Actions, FrontEndTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zarn

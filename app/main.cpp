#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/TextConsts.h"
#include "app/UserDialogs.h"
#include "app/WindowsModule.h"
#include "app/reinit.h"

namespace {

// Set for the process started again when the window system could not be
// reached; it then runs on the terminal.
constexpr const char* kNoDisplay = "ZARN_NO_DISPLAY";

std::vector<char*> RestartArguments;
QtMessageHandler QtDefault = nullptr;

struct THeldMessage {
  QtMsgType Type;
  std::string Category;
  QString Text;
};
std::vector<THeldMessage> Held;

// While the platform starts, Qt's complaints are held back: a display that
// is named but cannot be reached (common over ssh and sudo) ends Qt with a
// fatal message, and then the program starts again on the terminal.
void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    Held.push_back({type, context.category ? context.category : "", text});
    return;
  }
  ::setenv(kNoDisplay, "1", 1);
  ::execv("/proc/self/exe", RestartArguments.data());
  std::fprintf(stderr, "zarn: %s\n", text.toLocal8Bit().constData());
  std::_Exit(1);
}

// The actions that print and read files only.
bool NeedsNoDisplay(const zarn::TCommandLine& line) {
  using zarn::TAction;
  return !line.Error.empty() || line.Action == TAction::Help || line.Action == TAction::Version ||
         line.Action == TAction::List || line.Action == TAction::Drives || line.Action == TAction::FileList;
}

// The windows live in a module of their own, loaded only when a window may
// be shown: a terminal action then maps and relocates QtCore alone, not the
// widget, graphics and font libraries.
const zarn::TWindowsModule* LoadWindows() {
  using namespace zarn;
  const QFileInfo program(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
  const QString name = QStringLiteral(ZARN_WINDOWS_MODULE);
  // Beside the program in the build, below the library folder when installed.
  const QStringList candidates = {program.absolutePath() + "/" + name,
                                  QDir::cleanPath(program.absolutePath() + "/" ZARN_WINDOWS_MODULE_DIR "/" + name)};
  QString error;
  for (const QString& path : candidates) {
    if (!QFileInfo::exists(path)) continue;
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
      error = QString::fromLocal8Bit(::dlerror());
      continue;
    }
    if (auto entry = reinterpret_cast<TWindowsEntry>(::dlsym(handle, kWindowsEntry))) return entry();
    error = QString::fromLocal8Bit(::dlerror());
  }
  if (error.isEmpty()) error = QString::fromLocal8Bit(std::strerror(ENOENT));
  // Before any language module: the built-in text.
  std::fprintf(stderr, "zarn: %s\n",
               LoadResString(SWindowsNotLoaded).arg(candidates.join(", "), error).toLocal8Bit().constData());
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zarn;
  // Read before Qt takes its own options out of argv.
  const std::vector<std::string> args(argv, argv + argc);
  const TCommandLine line = ParseCommandLine(args);
  // A mount forks into the background and serves from threads: no window
  // system, and nothing that may start a thread, before that.
  if (line.Error.empty() &&
      (line.Action == TAction::Mount || line.Action == TAction::MountDisc || line.Action == TAction::Unmount))
    return RunAction(line);
  const bool windowed = line.Action == TAction::None && line.Error.empty();
  if (std::getenv(kNoDisplay)) {
    ::unsetenv(kNoDisplay);
    ForgetDisplay();
  }
  // A platform named outright (offscreen for tests) can show the window;
  // without any display the actions run with no window system at all.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool showsWindows =
      !NeedsNoDisplay(line) && (IsGraphicalSession() || (windowed && platform && *platform && DisplayUsable()));

  std::unique_ptr<QCoreApplication> app;
  const zarn::TWindowsModule* windows = nullptr;
  if (showsWindows) {
    windows = LoadWindows();
    if (!windows) return 1;
    for (const auto& a : args) RestartArguments.push_back(const_cast<char*>(a.c_str()));
    RestartArguments.push_back(nullptr);
    QtDefault = qInstallMessageHandler(StartupMessages);
    app.reset(windows->StartApplication(argc, argv));
    qInstallMessageHandler(QtDefault);
    for (const auto& m : Held) QtDefault(m.Type, QMessageLogContext(nullptr, 0, nullptr, m.Category.c_str()), m.Text);
    Held.clear();
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName("zarn");
  QCoreApplication::setApplicationVersion(ZARN_VERSION);
  // Before anything is shown: the actions' messages follow the language too.
  ChooseStartupLanguage();

  if (!windowed || !showsWindows) return RunAction(line);
  return windows->RunMainWindow(args);
}

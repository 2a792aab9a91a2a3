#include <QApplication>
#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/UserDialogs.h"

int main(int argc, char** argv) {
  using namespace zarn;
  // Read before Qt takes its own options out of argv.
  const std::vector<std::string> args(argv, argv + argc);

  // Without a display the actions must run with no window system at all.
  std::unique_ptr<QCoreApplication> app;
  if (IsGraphicalSession()) {
    app = std::make_unique<QApplication>(argc, argv);
    SetDialogs(std::make_unique<TQtDialogs>());
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName("zarn");
  QCoreApplication::setApplicationVersion("1.1.5");

  return RunAction(ParseCommandLine(args));
}

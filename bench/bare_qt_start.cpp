// The floor that zarn's start-up is measured against: a program of QtCore
// alone that starts an application object, loads a language module the way
// zarn does and prints one translated text. bench/peer runs it alternately
// with `zarn --list` of a tiny image and `zarn --version`.
// Usage: bare_qt_start MODULE.qm
#include <QCoreApplication>
#include <QTranslator>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("bare_qt_start");
  QTranslator translator;
  if (argc < 2 || !translator.load(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "bare_qt_start: cannot load the module %s\n", argc < 2 ? "(none given)" : argv[1]);
    return 1;
  }
  QCoreApplication::installTranslator(&translator);
  // Any text: the look-up is part of what a terminal action does first.
  const QString text = QCoreApplication::translate("zarn", "Done");
  std::printf("%s\n", text.toLocal8Bit().constData());
  return 0;
}

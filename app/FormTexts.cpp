// Re-reading the open windows when the language module changes.
#include <QApplication>
#include <QHeaderView>
#include <QWidget>

#include "app/reinit.h"

namespace zarn {

namespace {

// The window being re-read, while ReloadAllForms runs; while a module is
// switched, Qt's own LanguageChange broadcast is held back, so that only
// the windows the new module has texts for are re-read.
QWidget* ReloadTarget = nullptr;
bool Switching = false;

class TLanguageChangeGate : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::LanguageChange) return false;
    if (Switching && watched == QCoreApplication::instance()) return true;
    // A window owned by the one being re-read has a description of its own.
    if (ReloadTarget && watched != ReloadTarget && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
      return true;
    return false;
  }
};

void InstallGate() {
  static TLanguageChangeGate* gate = nullptr;
  if (gate || !QCoreApplication::instance()) return;
  gate = new TLanguageChangeGate;
  gate->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(gate);
}

void BeginSwitch() {
  InstallGate();
  Switching = true;
}

void EndSwitch() { Switching = false; }

// Loaded with the windows: from then on a module switch re-reads them.
const bool kSwitchingHooked = [] {
  LanguageSwitching() = {&BeginSwitch, &EndSwitch, &ReloadAllForms};
  return true;
}();

}  // namespace

void ReloadAllForms() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->windowType() != Qt::Desktop) ReloadFormClass(window, window->metaObject());
}

bool ReloadFormClass(QWidget* window, const QMetaObject* type) {
  // Qt's own classes carry no descriptions of this program.
  if (!type || QByteArray(type->className()).startsWith('Q')) return false;
  const bool ancestors = ReloadFormClass(window, type->superClass());
  // The description is named after the class without its namespace.
  const QString name = QString::fromLatin1(type->className()).section("::", -1);
  const bool own = ReadFormResource(name, ActiveResourceModule(), window);
  return ancestors || own;
}

bool ReadFormResource(const QString& name, const TLanguageModule* module, QWidget* window) {
  // Without a module the built-in texts are the description.
  if (module && !ModuleHasDescription(module, name)) return false;
  InstallGate();
  QWidget* const previous = ReloadTarget;
  ReloadTarget = window;
  QEvent change(QEvent::LanguageChange);
  QCoreApplication::sendEvent(window, &change);
  ReloadTarget = previous;
  return true;
}

void FitColumnTitles(QHeaderView* header) {
  for (int column = 0; column + 1 < header->count(); ++column)
    header->resizeSection(column, std::max(header->sectionSize(column), header->sectionSizeHint(column)));
}

}  // namespace zarn

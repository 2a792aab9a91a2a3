#include "app/DesktopOpen.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace zarn {

namespace {
// An opener still running after this long has started a program: with no
// desktop of its own, xdg-open runs the program and waits for it.
constexpr int kFailureWindowMs = 2000;
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
}  // namespace

bool OpenWithDesktopProgram(const QUrl& url) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return QDesktopServices::openUrl(url);
  // Owned by the application, so that a viewer it waits for outlives this call.
  auto* process = new QProcess(QCoreApplication::instance());
  process->setProgram(opener);
  process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
  process->setStandardOutputFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  QEventLoop wait;
  bool ended = false, opened = true;
  QObject::connect(process, &QProcess::finished, &wait, [&](int code, QProcess::ExitStatus status) {
    ended = true;
    opened = status == QProcess::NormalExit && code == 0;
    wait.quit();
  });
  QObject::connect(process, &QProcess::errorOccurred, &wait, [&](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    ended = true;
    opened = false;
    wait.quit();
  });
  QTimer::singleShot(kFailureWindowMs, &wait, &QEventLoop::quit);
  process->start();
  if (!ended) wait.exec(QEventLoop::ExcludeUserInputEvents);
  if (ended && !opened && process->state() == QProcess::NotRunning) process->deleteLater();
  return opened;
}

bool DesktopHasProgramChooser() {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kPortal).value();
}

bool ChooseDesktopProgram(const QString& path) {
  // The portal takes the file as an open descriptor, so that a sandboxed
  // desktop need not see the folder it is in.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortal, QStringLiteral("/org/freedesktop/portal/desktop"),
                                     QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenFile"));
  call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(fd)) << QVariantMap{{QStringLiteral("ask"), true}};
  ::close(fd);  // the message holds its own copy
  return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

}  // namespace zarn

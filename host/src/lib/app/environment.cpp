/*
 * Prepares what the web engine reads at start: merged Chromium flags and the sandbox switch go out
 * as environment variables, the graphics choice as a Qt Quick call. prepare_web_engine_environment
 * applies what the other functions work out from their arguments and the device nodes.
 */
#include "app/environment.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace mirvest::host::app {

QByteArray chromium_flags_with_host_flags(const QByteArray& existing) {
  static const QList<QByteArray> kFlags{"--disable-background-timer-throttling",
                                        "--disable-renderer-backgrounding",
                                        "--disable-backgrounding-occluded-windows"};
  // Whole tokens are compared, so a flag the user already gave is not added twice; simplified()
  // first collapses runs of whitespace that would split into empty tokens.
  const QList<QByteArray> given = existing.simplified().split(' ');
  QByteArray flags = existing.trimmed();
  for (const auto& flag : kFlags) {
    if (given.contains(flag)) continue;
    if (!flags.isEmpty()) flags += ' ';
    flags += flag;
  }
  return flags;
}

bool gpu_device_present(const QString& dev_root) {
  const QDir dri(dev_root + QStringLiteral("/dri"));
  // Device nodes are not regular files, so QDir lists them only with QDir::System.
  if (!dri.entryList({QStringLiteral("renderD*"), QStringLiteral("card*")},
                     QDir::Files | QDir::System)
           .isEmpty()) {
    return true;
  }
  return QFileInfo::exists(dev_root + QStringLiteral("/nvidia0"));
}

GraphicsChoice choose_graphics(bool gpu_present, const QByteArray& quick_backend_setting) {
  // A value of only spaces counts as unset, so the device check still decides.
  if (!quick_backend_setting.trimmed().isEmpty()) return GraphicsChoice::kDefault;
  return gpu_present ? GraphicsChoice::kDefault : GraphicsChoice::kSoftware;
}

void prepare_web_engine_environment() {
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          chromium_flags_with_host_flags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  // Set through the API rather than the environment, so that programs the host starts (a link
  // opened in the user's browser) keep their own choice.
  if (choose_graphics(gpu_device_present(), qgetenv("QT_QUICK_BACKEND")) ==
      GraphicsChoice::kSoftware) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
}

}  // namespace mirvest::host::app

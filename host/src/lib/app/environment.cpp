#include "app/environment.h"

#include <unistd.h>

#include <QList>
#include <QtGlobal>

namespace mirvest::host::app {

QByteArray chromium_flags_with_host_flags(const QByteArray& existing) {
  static const QList<QByteArray> kFlags{"--disable-background-timer-throttling",
                                        "--disable-renderer-backgrounding",
                                        "--disable-backgrounding-occluded-windows"};
  const QList<QByteArray> given = existing.simplified().split(' ');
  QByteArray flags = existing.trimmed();
  for (const auto& flag : kFlags) {
    if (given.contains(flag)) continue;
    if (!flags.isEmpty()) flags += ' ';
    flags += flag;
  }
  return flags;
}

void prepare_web_engine_environment() {
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          chromium_flags_with_host_flags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
}

}  // namespace mirvest::host::app

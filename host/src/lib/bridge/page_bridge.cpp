/*
 * Prepares a page in two parts that depend on each other: the script supplies the client class,
 * and the channel supplies the transport it talks through.
 */
#include "bridge/page_bridge.h"

#include <QFile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace mirvest::host::bridge {

std::unique_ptr<QWebChannel> attach_bridge(QWebEnginePage& page, HostObject& host) {
  QFile script_file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!script_file.open(QIODevice::ReadOnly)) {
    qWarning("[host] qwebchannel.js is missing from Qt's resources; the page has no bridge");
  }
  QWebEngineScript script;
  script.setName(QStringLiteral("mirvest-qwebchannel"));
  script.setSourceCode(QString::fromUtf8(script_file.readAll()));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  // The script and the channel below must share the page's own world; in an isolated one the
  // page's scripts would see neither.
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  page.scripts().insert(script);

  auto channel = std::make_unique<QWebChannel>();
  channel->registerObject(QString::fromLatin1(kHostObjectName), &host);
  // The page does not take ownership of the channel, so the caller has to hold the returned
  // pointer.
  page.setWebChannel(channel.get(), QWebEngineScript::MainWorld);
  return channel;
}

}  // namespace mirvest::host::bridge

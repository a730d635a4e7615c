/*
 * Passes the links of a later start to the process already running, over a local socket. The
 * sending side blocks, with timeouts, while it connects, writes one JSON line and disconnects. The
 * receiving side works from the event loop and turns each connection into one signal. A process
 * should try the hand-off before it listens, because listening may remove an existing socket.
 */
#include "facilities/single_instance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStandardPaths>

#include "app/identity.h"

namespace mirvest::host::facilities {
namespace {

// A second start waits this long for the running instance before it starts a window of its own.
constexpr int kConnectTimeoutMs = 2000;
// Applies to the write and to the disconnect separately, so a hand-off can block for about 2 + 5 +
// 5 = 12 seconds.
constexpr int kWriteTimeoutMs = 5000;

}  // namespace

QString single_instance_socket_path() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u'/' +
         app::bundle_id() + QStringLiteral(".sock");
}

bool hand_off_to_running_instance(const QString& socket_path, const QStringList& urls, bool show) {
  QLocalSocket socket;
  socket.connectToServer(socket_path);
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  // One line of JSON.
  const QJsonObject message{{QStringLiteral("urls"), QJsonArray::fromStringList(urls)},
                            {QStringLiteral("show"), show}};
  // Compact JSON escapes line breaks inside strings, so the newline can only mean the end of the
  // message.
  socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
  // The wait also returns false when nothing is left to write, so an empty buffer counts as sent.
  const bool sent = socket.waitForBytesWritten(kWriteTimeoutMs) || socket.bytesToWrite() == 0;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWriteTimeoutMs);
  return sent;
}

SingleInstanceServer::SingleInstanceServer() : server_(std::make_unique<QLocalServer>()) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      // The server parents its sockets; each is deleted once its message has been read.
      auto read_message = [this, socket] {
        // A partial line waits for more data; once the peer has closed, whatever is buffered is
        // taken.
        if (!socket->canReadLine() && socket->state() == QLocalSocket::ConnectedState) return;
        const QByteArray line = socket->readLine().trimmed();
        // Drops both handlers, so a disconnect following the data does not emit the message twice.
        socket->disconnect(this);
        socket->deleteLater();
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        QStringList urls;
        for (const auto& value : message.value(QStringLiteral("urls")).toArray()) {
          if (value.isString()) urls << value.toString();
        }
        emit activated(urls, message.value(QStringLiteral("show")).toBool(true));
      };
      connect(socket, &QLocalSocket::readyRead, this, read_message);
      connect(socket, &QLocalSocket::disconnected, this, read_message);
      // Data that arrived before the connects above would not announce itself again.
      if (socket->bytesAvailable() > 0) read_message();
    }
  });
}

bool SingleInstanceServer::listen(const QString& socket_path) {
  if (server_->listen(socket_path)) return true;
  QLocalServer::removeServer(socket_path);
  return server_->listen(socket_path);
}

}  // namespace mirvest::host::facilities

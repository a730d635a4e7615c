/*
 * Runs a small HTTP server that takes one request per connection and keeps the posted body in
 * memory under a new id. Each connection gathers its bytes until the header and then the body are
 * complete, stores the body and answers with the id. The bytes leave the store when they are taken
 * or when their time runs out, whichever comes first. Call listen() before asking for the upload
 * address.
 */
#include "commands/file_staging.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

namespace mirvest::host::commands {
namespace {

// Staged bytes nobody took (the page went away between the two steps) are dropped.
constexpr int kUnclaimedLifetimeMs = 120000;

// 24 bytes give 32 characters, and the URL-safe alphabet lets them stand in a path unescaped.
QByteArray random_secret() {
  QByteArray bytes(24, Qt::Uninitialized);
  QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

}  // namespace

FileStaging::FileStaging(QString allowed_origin, QObject* parent)
    : QObject(parent), allowed_origin_(std::move(allowed_origin)), secret_(random_secret()) {
  // One signal can stand for several waiting connections, so the queue is emptied each time.
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
  });
}

// Port 0 lets the system choose; origin() reads the real one back.
bool FileStaging::listen() { return server_.listen(QHostAddress::LocalHost, 0); }

QString FileStaging::origin() const {
  if (!server_.isListening()) return {};
  return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

QString FileStaging::upload_url() const {
  return origin().isEmpty() ? QString()
                            : origin() + QStringLiteral("/stage/") + QString::fromLatin1(secret_);
}

// A second call with the same id finds nothing.
std::optional<QByteArray> FileStaging::take(const QString& id) {
  const auto found = staged_.find(id);
  if (found == staged_.end()) return std::nullopt;
  QByteArray bytes = std::move(*found);
  staged_.erase(found);
  return bytes;
}

void FileStaging::serve(QTcpSocket* socket) {
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  // A request may arrive over many readyRead signals, so its state lives in shared pointers that
  // last as long as the connected lambda. A body length of -1 means that the header is not
  // complete yet.
  auto buffer = std::make_shared<QByteArray>();
  auto body_length = std::make_shared<qint64>(-1);
  auto head_length = std::make_shared<qint64>(0);
  auto request_line = std::make_shared<QByteArray>();
  connect(socket, &QTcpSocket::readyRead, this, [=, this] {
    buffer->append(socket->readAll());
    const auto answer = [socket, this](int status, const QByteArray& reason,
                                       const QByteArray& body) {
      QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                        "\r\nConnection: close\r\nContent-Type: text/plain\r\n"
                        "Access-Control-Allow-Origin: " +
                        allowed_origin_.toUtf8() +
                        "\r\nAccess-Control-Allow-Methods: POST\r\n"
                        "Access-Control-Allow-Headers: content-type\r\n"
                        "Content-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n";
      socket->write(head + body);
      // Closes only after the pending bytes have been written, so the answer is not cut off.
      socket->disconnectFromHost();
    };
    if (*body_length < 0) {
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) {
        // Without an end of header in the first 64 KiB (65536 bytes), the request is refused
        // instead of gathered further.
        if (buffer->size() > 64 * 1024) answer(431, "Request Header Fields Too Large", {});
        return;
      }
      const QList<QByteArray> lines = buffer->left(end).split('\n');
      *request_line = lines.first().trimmed();
      *body_length = 0;
      for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        // Header names ignore letter case. Without this header the length stays 0 and the body
        // counts as empty.
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") {
          *body_length = line.mid(colon + 1).trimmed().toLongLong();
        }
      }
      *head_length = end + 4;
    }
    // With a 200-byte head and a length of 1000, this waits until 1200 bytes are there.
    if (buffer->size() - *head_length < *body_length) return;

    const QList<QByteArray> parts = request_line->split(' ');
    const QByteArray method = parts.value(0);
    const bool path_ok = parts.value(1) == "/stage/" + secret_;
    // A browser may send this preflight before a cross-origin POST; the permission is in the
    // headers that every answer carries.
    if (method == "OPTIONS" && path_ok) return answer(204, "No Content", {});
    if (method != "POST" || !path_ok) return answer(404, "Not Found", {});
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Stored before the answer goes out, so the id is valid as soon as the page reads it.
    staged_.insert(id, buffer->mid(*head_length, *body_length));
    // The store has its own copy by now, so the connection need not hold a second one.
    buffer->clear();
    // Does nothing if the bytes were already taken, and is dropped if this object is destroyed
    // first.
    QTimer::singleShot(kUnclaimedLifetimeMs, this, [this, id] { staged_.remove(id); });
    answer(200, "OK", id.toLatin1());
  });
}

}  // namespace mirvest::host::commands

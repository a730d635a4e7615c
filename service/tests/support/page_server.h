/*
 * Answers HTTP requests on a loopback port from a table of pages and records what was asked. Each
 * accepted socket gathers bytes in a shared buffer table until its header block is complete, then
 * gets one response and is closed. Everything runs from Qt signals, so the event loop of its
 * thread must run for an answer to go out.
 */
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <optional>

namespace mirvest::service::testing {

// A tiny web site on loopback: each path answers a fixed status, headers and body. With a TLS
// configuration it speaks HTTPS.
class PageServer {
 public:
  struct Page {
    int status = 200;
    // Raw lines, each ending in "\r\n", because they are pasted between the status line and
    // Content-Length.
    QByteArray headers;
    QByteArray body;
  };

  explicit PageServer(const std::optional<QSslConfiguration>& tls = std::nullopt) {
    if (tls) {
      auto ssl = std::make_unique<QSslServer>();
      ssl->setSslConfiguration(*tls);
      server_ = std::move(ssl);
      scheme_ = QStringLiteral("https");
    } else {
      server_ = std::make_unique<QTcpServer>();
    }
    // Port 0 lets the system pick a free port, which `url` and `port` then report.
    server_->listen(QHostAddress::LocalHost, 0);
    // A TLS connection is pending only once its handshake is done, later than newConnection.
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          buffers_[socket] += socket->readAll();
          const QByteArray& request = buffers_[socket];
          // A request may arrive in pieces; only the end of its headers is awaited, not a body.
          if (!request.contains("\r\n\r\n")) return;
          // "GET /a?b=1 HTTP/1.1" gives "/a?b=1": the query is part of the key and the method is
          // ignored.
          const QByteArray path = request.split(' ').value(1);
          ++hits_;
          for (const QByteArray& line : request.split('\n')) {
            // Trimming also removes the "\r" that splitting at "\n" leaves behind.
            if (line.toLower().startsWith("host:")) hosts_.append(line.mid(5).trimmed());
          }
          const Page page = pages_.value(path, Page{404, {}, "missing"});
          socket->write("HTTP/1.1 " + QByteArray::number(page.status) + " X\r\n" + page.headers +
                        "Content-Length: " + QByteArray::number(page.body.size()) +
                        "\r\nConnection: close\r\n\r\n" + page.body);
          socket->disconnectFromHost();
          // `request` refers into this table, so it must not be used after this.
          buffers_.remove(socket);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  void add(const QByteArray& path, Page page) { pages_.insert(path, std::move(page)); }
  QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const {
    // The path goes in last, so a "%1" inside it is not taken for a placeholder.
    return QStringLiteral("%1://%2:%3%4").arg(scheme_, host).arg(server_->serverPort()).arg(path);
  }
  quint16 port() const { return server_->serverPort(); }
  int hits() const { return hits_; }
  // The Host header of every request, in order.
  const QList<QByteArray>& hosts() const { return hosts_; }

 private:
  std::unique_ptr<QTcpServer> server_;
  QString scheme_ = QStringLiteral("http");
  QHash<QByteArray, Page> pages_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  QList<QByteArray> hosts_;
  int hits_ = 0;
};

}  // namespace mirvest::service::testing

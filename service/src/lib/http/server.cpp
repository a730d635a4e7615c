#include "http/server.h"

#include <QFutureWatcher>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <memory>

#include "http/request.h"

namespace mirvest::service::http {
namespace {

void write_response(QHttpServerResponder& responder, const Request& request,
                    const Response& response) {
  // The head and the body may leave as separate writes: with Nagle's rule the body's last
  // segment would wait for the peer's (delayed) acknowledgement of the head.
  if (QTcpSocket* socket = responder.socket()) {
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  }
  responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
  if (!response.content_type.isEmpty()) {
    responder.writeHeader("Content-Type", response.content_type);
  }
  for (const auto& [name, value] : response.headers) responder.writeHeader(name, value);
  if (response.status != 204 && response.status != 304) {
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
  }
  const bool close = request.header("connection").toLower() == "close";
  if (close) responder.writeHeader("Connection", "close");
  responder.writeBody(request.method == Method::head ? QByteArray() : response.body);
  if (close) {
    if (QTcpSocket* socket = responder.socket()) socket->disconnectFromHost();
  }
}

}  // namespace

Server::Server(const Router& router) : router_(router) {
  server_.setMissingHandler(
      [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        on_request(request, std::move(responder));
      });
}

common::Result<quint16, QString> Server::listen(const QHostAddress& address, quint16 port) {
  const quint16 bound = server_.listen(address, port);
  if (bound == 0) {
    return common::fail(QStringLiteral("cannot listen on %1:%2").arg(address.toString()).arg(port));
  }
  return bound;
}

void Server::on_request(const QHttpServerRequest& transport_request,
                        QHttpServerResponder&& responder) {
  Request request = request_from(transport_request);
  Outcome outcome = router_.handle(request);
  if (outcome.is_ready()) {
    deliver(responder, request, std::move(outcome.ready()));
    return;
  }

  // The watcher is a child of the connection: if the peer goes away first, the watcher goes
  // with it and nothing is written to a dead socket. A responder holds no resource of its own,
  // so dropping it unused is harmless.
  auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
  auto* watcher = new QFutureWatcher<Response>(held->socket());
  QObject::connect(
      watcher, &QFutureWatcherBase::finished, watcher,
      [this, watcher, held, request = std::move(request)] {
        const QFuture<Response> future = watcher->future();
        // A cancelled future (its work was abandoned) has no result.
        deliver(*held, request,
                future.resultCount() > 0 ? future.result() : Response::error(errors::internal()));
        watcher->deleteLater();
      });
  watcher->setFuture(outcome.pending());
}

void Server::deliver(QHttpServerResponder& responder, const Request& request,
                     Response response) const {
  router_.finish(request, response);
  if (response.status >= 500) {
    qWarning("[service] %s %s answered %d", method_name(request.method).constData(),
             qPrintable(request.path), response.status);
  }
  write_response(responder, request, response);
}

}  // namespace mirvest::service::http

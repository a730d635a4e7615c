// The transport: QHttpServer hands every request to the router (no QHttpServer routes are
// registered, so everything arrives through the missing-route handler) and the answer, ready
// or pending, is written back on the same connection.
#pragma once

#include <QHostAddress>
#include <QHttpServer>
#include <QString>

#include "common/result.h"
#include "http/router.h"

namespace mirvest::service::http {

class Server {
 public:
  explicit Server(const Router& router);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The port actually bound (useful with port 0), or a reason.
  common::Result<quint16, QString> listen(const QHostAddress& address, quint16 port);

  // The transport itself, for protocols that need its own routes (the WebSocket upgrade).
  QHttpServer& transport() { return server_; }

 private:
  void on_request(const QHttpServerRequest& request, QHttpServerResponder&& responder);
  // Finishes the answer (CORS), logs service failures and writes it.
  void deliver(QHttpServerResponder& responder, const Request& request, Response response) const;

  const Router& router_;
  QHttpServer server_;
};

}  // namespace mirvest::service::http

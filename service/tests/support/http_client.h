// A blocking HTTP client for tests: each call spins an event loop until its reply is complete,
// so a service running in the same thread answers meanwhile.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QString>

#include "support/qt_printers.h"

namespace mirvest::service::testing {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct HttpReply {
  int status = 0;  // 0: no HTTP answer at all
  QByteArray body;
  QHash<QByteArray, QByteArray> headers;  // names in lower case

  QJsonObject json() const;
  QString code() const { return json().value("code").toString(); }
  QByteArray header(const QByteArray& lower_name) const { return headers.value(lower_name); }
};

Headers bearer(const QString& access_token);

class HttpClient {
 public:
  explicit HttpClient(QString origin) : origin_(std::move(origin)) {}

  HttpReply send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                 const Headers& headers = {});
  // Starts a request without waiting; the reply belongs to the client's network manager.
  QNetworkReply* begin(const QByteArray& method, const QString& path, const QByteArray& body = {},
                       const Headers& headers = {});
  HttpReply get(const QString& path, const Headers& headers = {});
  HttpReply post(const QString& path, const QJsonObject& body, const Headers& headers = {});
  HttpReply patch(const QString& path, const QJsonObject& body, const Headers& headers = {});

 private:
  QString origin_;
  QNetworkAccessManager manager_;
};

}  // namespace mirvest::service::testing

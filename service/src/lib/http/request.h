// One HTTP request as the modules see it: a plain value, copied out of the transport so that
// asynchronous handlers can keep what they need after the transport has moved on.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

class QHttpServerRequest;

namespace mirvest::service::http {

enum class Method { get, head, post, put, patch, delete_, options, other };

QByteArray method_name(Method method);

struct Request {
  Method method = Method::other;
  QString path;                           // percent-decoded, always starting with "/"
  QStringList segments;                   // the path split at "/", each segment decoded on its own
  QUrlQuery query;                        // "+" already read as a space; read values FullyDecoded
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
  QHostAddress peer;

  // The value of a header given by its lower-case name; empty when absent.
  QByteArray header(const QByteArray& lower_name) const { return headers.value(lower_name); }
};

Request request_from(const QHttpServerRequest& request);

}  // namespace mirvest::service::http

#include "http/request.h"

#include <QHttpServerRequest>
#include <QUrl>

namespace mirvest::service::http {
namespace {

Method method_of(QHttpServerRequest::Method method) {
  using M = QHttpServerRequest::Method;
  switch (method) {
    case M::Get:
      return Method::get;
    case M::Head:
      return Method::head;
    case M::Post:
      return Method::post;
    case M::Put:
      return Method::put;
    case M::Patch:
      return Method::patch;
    case M::Delete:
      return Method::delete_;
    case M::Options:
      return Method::options;
    default:
      return Method::other;
  }
}

}  // namespace

QByteArray method_name(Method method) {
  switch (method) {
    case Method::get:
      return "GET";
    case Method::head:
      return "HEAD";
    case Method::post:
      return "POST";
    case Method::put:
      return "PUT";
    case Method::patch:
      return "PATCH";
    case Method::delete_:
      return "DELETE";
    case Method::options:
      return "OPTIONS";
    case Method::other:
      break;
  }
  return "OTHER";
}

Request request_from(const QHttpServerRequest& source) {
  Request request;
  request.method = method_of(source.method());
  const QUrl url = source.url();
  // Split before decoding, so that an encoded "/" stays inside its segment.
  const QString encoded = url.path(QUrl::FullyEncoded);
  for (const QString& part : encoded.split(u'/', Qt::SkipEmptyParts)) {
    request.segments.append(QUrl::fromPercentEncoding(part.toUtf8()));
  }
  request.path = u'/' + request.segments.join(u'/');
  // Form encoding writes a space as "+" (a plus sign itself then travels as "%2B"); QUrlQuery
  // alone would keep it as a plus, so a search for two words would look for one.
  QString query = url.query(QUrl::FullyEncoded);
  query.replace(u'+', QStringLiteral("%20"));
  request.query = QUrlQuery(query);
  for (const auto& [name, value] : source.headers()) {
    request.headers.insert(name.toLower(), value);
  }
  request.body = source.body();
  request.peer = source.remoteAddress();
  return request;
}

}  // namespace mirvest::service::http

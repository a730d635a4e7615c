/*
 * Sends HTTP requests to one origin and hands back each finished answer as plain values. The verb
 * helpers pass through `send`, which starts the request with `begin` and then runs a nested event
 * loop until the reply finishes. Calling `begin` directly leaves the request open while the caller
 * does something else.
 */
#include "support/http_client.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace mirvest::service::testing {

// A body that is not a JSON object, an array included, gives an empty object.
QJsonObject HttpReply::json() const { return QJsonDocument::fromJson(body).object(); }

Headers bearer(const QString& access_token) {
  return {{"Authorization", "Bearer " + access_token.toUtf8()}};
}

QNetworkReply* HttpClient::begin(const QByteArray& method, const QString& path,
                                 const QByteArray& body, const Headers& headers) {
  QNetworkRequest request(QUrl(origin_ + path));
  // Redirects are not followed, so a test sees the 3xx status and its Location header itself.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  // Set before the caller's headers, so that a Content-Type among them replaces it, as a multipart
  // body needs.
  if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  return manager_.sendCustomRequest(request, method, body);
}

HttpReply HttpClient::send(const QByteArray& method, const QString& path, const QByteArray& body,
                           const Headers& headers) {
  QNetworkReply* reply = begin(method, path, body, headers);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // A reply that has already finished will not signal again, and the loop would never quit.
  if (!reply->isFinished()) loop.exec();

  HttpReply result;
  // Without an HTTP answer the attribute is an invalid variant, which converts to 0.
  result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  result.body = reply->readAll();
  for (const auto& [name, value] : reply->rawHeaderPairs()) {
    result.headers.insert(name.toLower(), value);
  }
  reply->deleteLater();
  return result;
}

HttpReply HttpClient::get(const QString& path, const Headers& headers) {
  return send("GET", path, {}, headers);
}

HttpReply HttpClient::post(const QString& path, const QJsonObject& body, const Headers& headers) {
  return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

HttpReply HttpClient::patch(const QString& path, const QJsonObject& body, const Headers& headers) {
  return send("PATCH", path, QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

}  // namespace mirvest::service::testing

/*
 * Builds the answers that handlers return: JSON bodies are written compactly under one shared
 * content type, and an error supplies both its body and its status.
 */
#include "http/response.h"

#include <QJsonDocument>

namespace mirvest::service::http {
namespace {

const QByteArray kJsonType = "application/json; charset=utf-8";

}  // namespace

Response Response::json(const QJsonObject& object, int status) {
  return {status, kJsonType, QJsonDocument(object).toJson(QJsonDocument::Compact), {}};
}

Response Response::json(const QJsonArray& array, int status) {
  return {status, kJsonType, QJsonDocument(array).toJson(QJsonDocument::Compact), {}};
}

Response Response::json_text(QByteArray text, int status) {
  return {status, kJsonType, std::move(text), {}};
}

Response Response::error(const ApiError& error) { return json(error.to_json(), error.status); }

// The content type stays empty too, so the server writes no Content-Type header for it.
Response Response::empty(int status) { return {status, {}, {}, {}}; }

void Response::set_header(const QByteArray& name, const QByteArray& value) {
  for (auto& header : headers) {
    // The first match gets the new value in place and keeps its stored spelling.
    if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
      header.second = value;
      return;
    }
  }
  headers.append({name, value});
}

}  // namespace mirvest::service::http

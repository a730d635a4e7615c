// What a handler answers: status, headers and body, written to the socket by the server.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>

#include "http/api_error.h"

namespace mirvest::service::http {

struct Response {
  int status = 200;
  QByteArray content_type;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;

  static Response json(const QJsonObject& object, int status = 200);
  static Response json(const QJsonArray& array, int status = 200);
  // A body already written as JSON text.
  static Response json_text(QByteArray text, int status = 200);
  static Response error(const ApiError& error);
  static Response empty(int status = 204);

  // Replaces a header of the same name (case-insensitive) or adds it.
  void set_header(const QByteArray& name, const QByteArray& value);
};

}  // namespace mirvest::service::http

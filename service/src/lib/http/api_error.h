// A failed call as the client sees it: an HTTP status and the error body
// {code, message, metadata}. The message is the English text of the code.
#pragma once

#include <QJsonObject>
#include <QString>

namespace mirvest::service::http {

struct ApiError {
  int status = 400;
  QString code;
  QString message;
  QJsonObject metadata;

  // The message comes from the catalogue of codes (error_catalog.h).
  static ApiError of(int status, const QString& code, QJsonObject metadata = {});

  QJsonObject to_json() const;
};

// Generic request failures shared by every module.
namespace errors {

// Malformed JSON, a body that is not an object, or a field of the wrong type. `field` names
// the offending member when there is one.
ApiError invalid_request(const QString& reason, const QString& field = {});
ApiError body_too_large(qint64 limit_bytes);
ApiError not_found();
ApiError method_not_allowed();
// A failure of the service itself; `detail` goes to the log, never to the caller.
ApiError internal(const QString& detail = {});

}  // namespace errors

}  // namespace mirvest::service::http

/*
 * Builds the errors that handlers answer with. Each helper fixes a status and a code, and
 * ApiError::of looks up the matching English text, so a helper never words its own message.
 */
#include "http/api_error.h"

#include <QtGlobal>

#include "http/error_catalog.h"

namespace mirvest::service::http {

ApiError ApiError::of(int status, const QString& code, QJsonObject metadata) {
  return {status, code, english_text(code), std::move(metadata)};
}

QJsonObject ApiError::to_json() const {
  // The status is not part of the body, so a caller that needs it reads the field.
  return {{"code", code}, {"message", message}, {"metadata", metadata}};
}

namespace errors {

ApiError invalid_request(const QString& reason, const QString& field) {
  QJsonObject metadata{{"reason", reason}};
  // Without a field name the member is left out altogether rather than sent as an empty string.
  if (!field.isEmpty()) metadata.insert("field", field);
  return ApiError::of(400, "request.invalid", metadata);
}

ApiError body_too_large(qint64 limit_bytes) {
  return ApiError::of(413, "request.body_too_large", {{"limitBytes", limit_bytes}});
}

ApiError not_found() { return ApiError::of(404, "request.not_found"); }

ApiError method_not_allowed() { return ApiError::of(405, "request.method_not_allowed"); }

ApiError internal(const QString& detail) {
  // An empty detail logs nothing, and the answer is the same either way.
  if (!detail.isEmpty()) qWarning("[service] internal failure: %s", qPrintable(detail));
  return ApiError::of(500, "request.internal_error");
}

}  // namespace errors

}  // namespace mirvest::service::http

// Typed reading of a JSON request body. Absent and null members both read as "not given"; a
// member of another type is a request.invalid error naming the member.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "common/result.h"
#include "http/api_error.h"

namespace mirvest::service::http {

// The body as a JSON object: request.invalid for an empty body, malformed JSON or another
// JSON type.
common::Result<QJsonObject, ApiError> parse_json_object(const QByteArray& body);

class JsonFields {
 public:
  explicit JsonFields(QJsonObject object) : object_(std::move(object)) {}

  common::Result<std::optional<QString>, ApiError> optional_string(const QString& name) const;
  common::Result<std::optional<bool>, ApiError> optional_bool(const QString& name) const;
  common::Result<std::optional<QJsonArray>, ApiError> optional_array(const QString& name) const;

  // A string that must be given: `when_missing` for absent or null.
  common::Result<QString, ApiError> required_string(const QString& name,
                                                    const ApiError& when_missing) const;

 private:
  QJsonObject object_;
};

}  // namespace mirvest::service::http

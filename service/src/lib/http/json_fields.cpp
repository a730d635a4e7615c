/*
 * Reads a request body in two stages: the text becomes one JSON object, then members are read from
 * it by type. The optional readers answer two questions at once: the outer Result says whether the
 * member was acceptable, the inner optional whether it was given at all.
 */
#include "http/json_fields.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace mirvest::service::http {

using common::fail;

common::Result<QJsonObject, ApiError> parse_json_object(const QByteArray& body) {
  // A blank body would fail in the parser as well; testing it first gives it a reason of its own
  // instead of json_malformed.
  if (body.trimmed().isEmpty()) return fail(errors::invalid_request("body_required"));
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError) {
    return fail(errors::invalid_request("json_malformed"));
  }
  // A body such as [1, 2] is well-formed JSON and gets past the parser, but stops here.
  if (!document.isObject()) return fail(errors::invalid_request("json_object_required"));
  return document.object();
}

common::Result<std::optional<QString>, ApiError> JsonFields::optional_string(
    const QString& name) const {
  const QJsonValue value = object_.value(name);
  // An absent member reads as undefined, so {} and an explicit null give the same empty optional.
  // An empty string is not null and counts as given.
  if (value.isUndefined() || value.isNull()) return std::optional<QString>{};
  if (!value.isString()) return fail(errors::invalid_request("string_expected", name));
  return std::optional<QString>{value.toString()};
}

common::Result<std::optional<bool>, ApiError> JsonFields::optional_bool(const QString& name) const {
  const QJsonValue value = object_.value(name);
  if (value.isUndefined() || value.isNull()) return std::optional<bool>{};
  if (!value.isBool()) return fail(errors::invalid_request("boolean_expected", name));
  return std::optional<bool>{value.toBool()};
}

common::Result<std::optional<QJsonArray>, ApiError> JsonFields::optional_array(
    const QString& name) const {
  const QJsonValue value = object_.value(name);
  if (value.isUndefined() || value.isNull()) return std::optional<QJsonArray>{};
  if (!value.isArray()) return fail(errors::invalid_request("array_expected", name));
  return std::optional<QJsonArray>{value.toArray()};
}

common::Result<QString, ApiError> JsonFields::required_string(const QString& name,
                                                              const ApiError& when_missing) const {
  auto value = optional_string(name);
  // A wrong type is reported before absence: the number 5 gives string_expected, null gives
  // when_missing, and "" is returned as it is, so callers that need text must check for it.
  if (!value) return fail(value.error());
  if (!value->has_value()) return fail(when_missing);
  return **value;
}

}  // namespace mirvest::service::http

// The name of a server, as creating and renaming it take it.
#pragma once

#include <QJsonObject>
#include <QString>

#include "common/result.h"
#include "http/api_error.h"
#include "http/json_fields.h"

namespace mirvest::service::servers {

inline constexpr int kServerNameMaxLength = 100;

// The trimmed `name` of the body: required, at most kServerNameMaxLength characters.
inline common::Result<QString, http::ApiError> server_name_from(const QJsonObject& body) {
  auto name = http::JsonFields(body).optional_string("name");
  if (!name) return common::fail(name.error());
  const QString trimmed = name->value_or(QString()).trimmed();
  if (trimmed.isEmpty()) {
    return common::fail(http::ApiError::of(400, "moderation.server_name_required"));
  }
  if (trimmed.size() > kServerNameMaxLength) {
    http::ApiError error = http::errors::invalid_request("too_long", "name");
    error.metadata.insert("maxLength", kServerNameMaxLength);
    return common::fail(error);
  }
  return trimmed;
}

}  // namespace mirvest::service::servers

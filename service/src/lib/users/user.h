// An account as stored, and its wire form `CurrentUser`.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace mirvest::service::users {

struct User {
  QString id;
  QString username;
  QString email;
  QString display_name;
  QString password_hash;
  std::optional<QString> avatar_url;
  QString presence = QStringLiteral("online");  // "online", "idle", "dnd" or "offline"
  bool is_platform_admin = false;
  bool allow_dms_from_non_friends = true;
  bool platform_banned = false;
  qint64 created_at = 0;
};

QJsonObject current_user_json(const User& user);

bool is_presence_value(const QString& value);

}  // namespace mirvest::service::users

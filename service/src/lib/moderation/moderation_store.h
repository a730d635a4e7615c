// Moderation as stored: the members' mute, deafen and timeout columns, bans, and the lists a
// moderator reads (bans, the moderation log).
#pragma once

#include <QJsonArray>
#include <QString>
#include <optional>

#include "db/database.h"

namespace mirvest::service::moderation {

// The switches a moderator flips on a member.
enum class MemberFlag { muted, text_muted, deafened };

class ModerationStore {
 public:
  explicit ModerationStore(db::Database& database) : database_(database) {}

  common::Status<db::DbError> set_flag(const QString& server_id, const QString& user_id,
                                       MemberFlag flag, bool on);
  common::Status<db::DbError> set_timeout(const QString& server_id, const QString& user_id,
                                          qint64 until);
  // false: the member had no timeout.
  db::DbResult<bool> clear_timeout(const QString& server_id, const QString& user_id);

  // Whether the user has an active ban in the server.
  db::DbResult<bool> is_banned(const QString& server_id, const QString& user_id);
  // A new active ban, or a new reason for the active one.
  common::Status<db::DbError> ban(const QString& server_id, const QString& user_id,
                                  const QString& actor_id, const std::optional<QString>& reason,
                                  qint64 at);
  // false: there was no active ban.
  db::DbResult<bool> lift_ban(const QString& server_id, const QString& user_id,
                              const QString& actor_id, qint64 at);
  // Whether an account with the id exists (a ban may keep out someone who is not a member).
  db::DbResult<bool> account_exists(const QString& user_id);

  // A line of the moderation log.
  struct LogEntry {
    QString action;
    QString actor_id;
    QString target_id;
    std::optional<QString> reason;
  };
  common::Status<db::DbError> log_action(const QString& server_id, const LogEntry& entry,
                                         qint64 at);

  // `ServerBan`s, newest first.
  db::DbResult<QJsonArray> bans_json(const QString& server_id);
  // `ModerationLogEntry`s, newest first, at most `limit`.
  db::DbResult<QJsonArray> log_json(const QString& server_id, int limit);

 private:
  db::Database& database_;
};

// Whether the user has an active ban in the server (invites refuse them).
db::DbResult<bool> is_banned(db::Database& database, const QString& server_id,
                             const QString& user_id);

}  // namespace mirvest::service::moderation

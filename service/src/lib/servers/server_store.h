// Servers and their structure in the database: members, roles, categories, channels, the
// permission overrides of categories and channels, and per-user read states.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "common/clock.h"
#include "db/database.h"
#include "servers/permissions.h"

namespace mirvest::service::servers {

struct ServerRecord {
  QString id;
  QString name;
  QString owner_id;
  std::optional<QString> icon_url;
  std::optional<QString> background_url;
  qint64 created_at = 0;
  int member_count = 0;
};

// `Server` with the caller's server-wide permissions.
QJsonObject server_json(const ServerRecord& server, PermissionSet permissions);

struct ChannelRecord {
  QString id;
  QString server_id;
  std::optional<QString> category_id;
  QString name;
  QString type;  // "text" or "voice"
  std::optional<QString> topic;
  int position = 0;
};

struct NewRole {
  QString name;
  std::optional<QString> color_hex;
  PermissionSet permissions = 0;
  bool display_separately = false;
  bool mentionable = false;
};

// Where an override lives: exactly one of the two is set.
struct Surface {
  std::optional<QString> category_id;
  std::optional<QString> channel_id;
};

class ServerStore {
 public:
  ServerStore(db::Database& database, const common::Clock& clock)
      : database_(database), clock_(clock) {}

  // A new server with its default role, a text and a voice category holding a "general"
  // channel each, and the owner as its first member; one transaction.
  db::DbResult<ServerRecord> create_server(const QString& owner_id, const QString& name);
  // The same inside the caller's own transaction; answers the new server's id.
  db::DbResult<QString> add_server(const QString& owner_id, const QString& name);

  db::DbResult<std::optional<ServerRecord>> find(const QString& server_id);
  // The servers the user is a member of, in the order they were joined.
  db::DbResult<QList<ServerRecord>> servers_of(const QString& user_id);
  // nullopt when the user is not a member.
  db::DbResult<std::optional<MemberGrants>> grants(const ServerRecord& server,
                                                   const QString& user_id);

  // Building blocks, also for the seed. New categories, channels and roles go last.
  db::DbResult<QString> create_category(const QString& server_id, const QString& name);
  db::DbResult<QString> create_channel(const QString& server_id,
                                       const std::optional<QString>& category_id,
                                       const QString& name, const QString& type,
                                       const std::optional<QString>& topic = std::nullopt);
  db::DbResult<QString> create_role(const QString& server_id, const NewRole& role);
  db::DbResult<QString> default_role_id(const QString& server_id);
  common::Status<db::DbError> add_member(const QString& server_id, const QString& user_id);
  common::Status<db::DbError> assign_role(const QString& server_id, const QString& user_id,
                                          const QString& role_id);
  common::Status<db::DbError> add_override(const QString& server_id, const Surface& surface,
                                           const Override& rule);
  db::DbResult<bool> is_member(const QString& server_id, const QString& user_id);

  // The snapshot reads, already in their wire shapes.
  db::DbResult<QJsonArray> categories_json(const QString& server_id);
  // Only the channels the member may view, each with the member's permissions in it.
  db::DbResult<QJsonArray> channels_json(const QString& server_id, const MemberGrants& member);
  db::DbResult<QJsonArray> roles_json(const QString& server_id);
  // Ordered by label (nickname, else display name) without regard to case, then user id;
  // `limit` < 0 means all.
  db::DbResult<QJsonArray> members_json(const QString& server_id, int offset = 0, int limit = -1);
  db::DbResult<QJsonArray> read_states_json(const QString& server_id, const MemberGrants& member);

 private:
  struct VisibleChannel {
    ChannelRecord channel;
    PermissionSet permissions;
  };
  db::DbResult<QList<VisibleChannel>> visible_channels(const QString& server_id,
                                                       const MemberGrants& member);

  db::Database& database_;
  const common::Clock& clock_;
};

QString iso_time(qint64 seconds);

}  // namespace mirvest::service::servers

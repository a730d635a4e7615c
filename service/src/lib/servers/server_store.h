// Servers and their structure in the database: members, roles, categories, channels, the
// permission overrides of categories and channels, and per-user read states.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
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
  common::Status<db::DbError> rename(const QString& server_id, const QString& name);
  enum class Picture { icon, background };
  // nullopt takes the picture away.
  common::Status<db::DbError> set_picture(const QString& server_id, Picture picture,
                                          const std::optional<QString>& url);
  // The server with everything in it (members, roles, channels, their messages).
  common::Status<db::DbError> delete_server(const QString& server_id);
  db::DbResult<QStringList> member_ids(const QString& server_id);
  common::Status<db::DbError> set_mentions_enabled(const QString& server_id, const QString& user_id,
                                                   bool enabled);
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
  // The highest position among the member's roles other than the default role; 0 with none.
  db::DbResult<int> rank_of(const QString& server_id, const QString& user_id);
  // The membership with its roles and the overrides naming the user; inside the caller's
  // transaction.
  common::Status<db::DbError> remove_member(const QString& server_id, const QString& user_id);

  // The snapshot reads, already in their wire shapes. The channel and member lists grow with the
  // community and come as JSON text, written without a document in between.
  db::DbResult<QJsonArray> categories_json(const QString& server_id);
  // Only the channels the member may view, each with the member's permissions in it.
  db::DbResult<QByteArray> channels_json(const QString& server_id, const MemberGrants& member);
  db::DbResult<QJsonArray> roles_json(const QString& server_id);
  // Ordered by label (nickname, else display name) without regard to case, then user id;
  // `limit` < 0 means all. `more` tells whether members follow the page.
  struct MemberPage {
    QByteArray json;
    bool more = false;
  };
  db::DbResult<MemberPage> members_json(const QString& server_id, int offset = 0, int limit = -1);

  struct VisibleChannel {
    ChannelRecord channel;
    PermissionSet permissions;
  };
  // Every channel of the server with the member's permissions in it, in list order;
  // `only_visible` leaves out those without ViewChannel.
  db::DbResult<QList<VisibleChannel>> visible_channels(const QString& server_id,
                                                       const MemberGrants& member,
                                                       bool only_visible = true);
  db::DbResult<QByteArray> read_states_json(const QString& server_id, const MemberGrants& member);

  // Structure writes. Lookups answer nullopt (or false) for ids of another server.
  db::DbResult<std::optional<ChannelRecord>> find_channel(const QString& server_id,
                                                          const QString& channel_id);
  db::DbResult<bool> has_category(const QString& server_id, const QString& category_id);
  // The channel in its wire shape with the member's permissions in it, visible or not.
  db::DbResult<QJsonObject> channel_json(const QString& server_id, const QString& channel_id,
                                         const MemberGrants& member);
  db::DbResult<QJsonObject> category_json(const QString& server_id, const QString& category_id);
  common::Status<db::DbError> update_channel(const QString& channel_id, const QString& name,
                                             const std::optional<QString>& topic);
  common::Status<db::DbError> delete_channel(const QString& channel_id);
  common::Status<db::DbError> rename_category(const QString& category_id, const QString& name);
  // The category's channels move to the end of the top-level list, keeping their order.
  common::Status<db::DbError> delete_category(const QString& server_id, const QString& category_id);
  db::DbResult<QStringList> category_ids(const QString& server_id);
  db::DbResult<QStringList> channel_ids(const QString& server_id);
  struct LayoutItem {
    QString id;
    std::optional<QString> category_id;  // channels only
    qint64 position = 0;
  };
  // Every category and channel as it stands, with whether the member can see each channel.
  struct LayoutEntry {
    QString id;
    bool is_category = false;
    std::optional<QString> category_id;  // channels only
    qint64 position = 0;
    bool visible = true;  // categories always are
  };
  db::DbResult<QList<LayoutEntry>> current_layout(const QString& server_id,
                                                  const MemberGrants& member);
  // Writes every position at once; the caller has checked that the lists name exactly the
  // server's categories and channels.
  common::Status<db::DbError> write_layout(const QList<LayoutItem>& categories,
                                           const QList<LayoutItem>& channels);
  // `PermissionOverride` records of one surface, in their stored order.
  db::DbResult<QJsonArray> overrides_json(const Surface& surface);
  common::Status<db::DbError> replace_overrides(const QString& server_id, const Surface& surface,
                                                const QList<Override>& rules);
  db::DbResult<bool> is_plain_role(const QString& server_id, const QString& role_id);

  // The member's permissions in one channel of the server.
  db::DbResult<PermissionSet> permissions_in(const QString& server_id, const QString& channel_id,
                                             const MemberGrants& member);
  // Those of `user_ids` who are members and hold ViewChannel in the channel, read at once for
  // the whole group.
  db::DbResult<QSet<QString>> viewers(const ServerRecord& server, const QString& channel_id,
                                      const QSet<QString>& user_ids);
  // Members holding any of the roles (ids in lower case; the default role names nobody), in
  // the member list's order.
  db::DbResult<QStringList> role_holders(const QString& server_id, const QStringList& role_ids);
  // A member as a voice room shows them, with the moderation flags a join depends on.
  struct VoiceMember {
    QString display_name;
    std::optional<QString> avatar_url;
    bool is_muted = false;
    bool is_deafened = false;
    qint64 timed_out_until = 0;  // 0: never timed out
  };
  db::DbResult<std::optional<VoiceMember>> voice_member(const QString& server_id,
                                                        const QString& user_id);
  // Text-muted, or timed out until a time still ahead.
  db::DbResult<bool> send_restricted(const QString& server_id, const QString& user_id);
  db::DbResult<std::optional<QString>> server_of_channel(const QString& channel_id);
  // Moves the user's read mark forward (never back) to the message stored as `seq`.
  common::Status<db::DbError> mark_read(const QString& user_id, const QString& channel_id,
                                        const QString& message_id, qint64 seq);
  db::DbResult<QJsonObject> read_state_json(const QString& server_id, const QString& channel_id,
                                            const QString& user_id);

 private:
  common::Status<db::DbError> insert_override(const QString& server_id, const Surface& surface,
                                              const Override& rule);

  db::Database& database_;
  const common::Clock& clock_;
};

}  // namespace mirvest::service::servers

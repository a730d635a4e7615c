#include "servers/server_store.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>

#include "db/transaction.h"

namespace mirvest::service::servers {
namespace {

QString new_id() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QJsonValue nullable(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(value.toString());
}

QJsonValue nullable_time(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(iso_time(value.toLongLong()));
}

std::optional<QString> optional_text(const QVariant& value) {
  if (value.isNull()) return std::nullopt;
  return value.toString();
}

QVariant variant_of(const std::optional<QString>& value) {
  return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::QString));
}

const QString kServerColumns = QStringLiteral(
    "s.id, s.name, s.owner_id, s.icon_url, s.background_url, s.created_at, "
    "(SELECT COUNT(*) FROM server_members m WHERE m.server_id = s.id)");

ServerRecord server_from(const QSqlQuery& row) {
  ServerRecord server;
  server.id = row.value(0).toString();
  server.name = row.value(1).toString();
  server.owner_id = row.value(2).toString();
  server.icon_url = optional_text(row.value(3));
  server.background_url = optional_text(row.value(4));
  server.created_at = row.value(5).toLongLong();
  server.member_count = row.value(6).toInt();
  return server;
}

OverrideTarget target_of(const QString& text) {
  if (text == u"Role") return OverrideTarget::role;
  if (text == u"Member") return OverrideTarget::member;
  return OverrideTarget::everyone;
}

QString text_of(OverrideTarget target) {
  switch (target) {
    case OverrideTarget::role:
      return QStringLiteral("Role");
    case OverrideTarget::member:
      return QStringLiteral("Member");
    case OverrideTarget::everyone:
      break;
  }
  return QStringLiteral("Everyone");
}

}  // namespace

QString iso_time(qint64 seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

QJsonObject server_json(const ServerRecord& server, PermissionSet permissions) {
  return {
      {"id", server.id},
      {"name", server.name},
      {"ownerId", server.owner_id},
      {"iconUrl", server.icon_url ? QJsonValue(*server.icon_url) : QJsonValue()},
      {"backgroundUrl", server.background_url ? QJsonValue(*server.background_url) : QJsonValue()},
      {"memberCount", server.member_count},
      {"createdAt", iso_time(server.created_at)},
      {"currentUserPermissions", QJsonArray::fromStringList(names_of(permissions))},
  };
}

db::DbResult<ServerRecord> ServerStore::create_server(const QString& owner_id,
                                                      const QString& name) {
  db::Transaction transaction(database_);
  if (!transaction.started()) return common::fail(db::DbError{"cannot start a transaction"});
  auto id = add_server(owner_id, name);
  if (!id) return common::fail(id.error());
  if (auto committed = transaction.commit(); !committed) return common::fail(committed.error());
  auto server = find(*id);
  if (!server) return common::fail(server.error());
  if (!server->has_value()) return common::fail(db::DbError{"the new server is gone"});
  return **server;
}

db::DbResult<QString> ServerStore::add_server(const QString& owner_id, const QString& name) {
  const QString id = new_id();
  if (auto inserted =
          database_.exec("INSERT INTO servers (id, name, owner_id, created_at) VALUES (?, ?, ?, ?)",
                         {id, name, owner_id, clock_.now_seconds()});
      !inserted) {
    return common::fail(inserted.error());
  }
  if (auto inserted = database_.exec(
          "INSERT INTO roles (id, server_id, name, position, permissions, is_default, created_at) "
          "VALUES (?, ?, '@everyone', 0, ?, 1, ?)",
          {new_id(), id, default_role_permissions(), clock_.now_seconds()});
      !inserted) {
    return common::fail(inserted.error());
  }
  if (auto added = add_member(id, owner_id); !added) return common::fail(added.error());
  auto text = create_category(id, QStringLiteral("Text Channels"));
  if (!text) return common::fail(text.error());
  auto voice = create_category(id, QStringLiteral("Voice Channels"));
  if (!voice) return common::fail(voice.error());
  if (auto made = create_channel(id, *text, QStringLiteral("general"), QStringLiteral("text"));
      !made) {
    return common::fail(made.error());
  }
  if (auto made = create_channel(id, *voice, QStringLiteral("General"), QStringLiteral("voice"));
      !made) {
    return common::fail(made.error());
  }
  return id;
}

db::DbResult<std::optional<ServerRecord>> ServerStore::find(const QString& server_id) {
  auto query =
      database_.exec("SELECT " + kServerColumns + " FROM servers s WHERE s.id = ?", {server_id});
  if (!query) return common::fail(query.error());
  if (!query->next()) return std::optional<ServerRecord>();
  return std::optional<ServerRecord>(server_from(*query));
}

db::DbResult<QList<ServerRecord>> ServerStore::servers_of(const QString& user_id) {
  auto query = database_.exec("SELECT " + kServerColumns +
                                  " FROM servers s JOIN server_members j ON j.server_id = s.id "
                                  "WHERE j.user_id = ? ORDER BY j.joined_at, s.created_at, s.id",
                              {user_id});
  if (!query) return common::fail(query.error());
  QList<ServerRecord> servers;
  while (query->next()) servers.append(server_from(*query));
  return servers;
}

db::DbResult<std::optional<MemberGrants>> ServerStore::grants(const ServerRecord& server,
                                                              const QString& user_id) {
  auto member = is_member(server.id, user_id);
  if (!member) return common::fail(member.error());
  if (!*member) return std::optional<MemberGrants>();
  MemberGrants grants;
  grants.user_id = user_id;
  grants.is_owner = server.owner_id == user_id;
  auto query = database_.exec(
      "SELECT r.id, r.permissions, r.is_default FROM roles r WHERE r.server_id = ? AND "
      "(r.is_default = 1 OR r.id IN "
      "(SELECT role_id FROM member_roles WHERE server_id = ? AND user_id = ?))",
      {server.id, server.id, user_id});
  if (!query) return common::fail(query.error());
  while (query->next()) {
    grants.role_grants |= static_cast<PermissionSet>(query->value(1).toLongLong());
    if (query->value(2).toInt() == 0) grants.role_ids.insert(query->value(0).toString());
  }
  return std::optional<MemberGrants>(grants);
}

db::DbResult<bool> ServerStore::is_member(const QString& server_id, const QString& user_id) {
  auto query = database_.exec("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?",
                              {server_id, user_id});
  if (!query) return common::fail(query.error());
  return query->next();
}

db::DbResult<QString> ServerStore::create_category(const QString& server_id, const QString& name) {
  auto position = database_.exec(
      "SELECT COALESCE(MAX(position) + 1, 0) FROM channel_categories WHERE server_id = ?",
      {server_id});
  if (!position) return common::fail(position.error());
  position->next();
  const QString id = new_id();
  if (auto inserted = database_.exec(
          "INSERT INTO channel_categories (id, server_id, name, position) VALUES (?, ?, ?, ?)",
          {id, server_id, name, position->value(0).toInt()});
      !inserted) {
    return common::fail(inserted.error());
  }
  return id;
}

db::DbResult<QString> ServerStore::create_channel(const QString& server_id,
                                                  const std::optional<QString>& category_id,
                                                  const QString& name, const QString& type,
                                                  const std::optional<QString>& topic) {
  // Positions count within the category (or among the channels outside any).
  auto position = database_.exec(
      "SELECT COALESCE(MAX(position) + 1, 0) FROM channels WHERE server_id = ? AND "
      "category_id IS ?",
      {server_id, variant_of(category_id)});
  if (!position) return common::fail(position.error());
  position->next();
  const QString id = new_id();
  if (auto inserted = database_.exec(
          "INSERT INTO channels (id, server_id, category_id, name, type, topic, position, "
          "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
          {id, server_id, variant_of(category_id), name, type, variant_of(topic),
           position->value(0).toInt(), clock_.now_seconds()});
      !inserted) {
    return common::fail(inserted.error());
  }
  return id;
}

db::DbResult<QString> ServerStore::create_role(const QString& server_id, const NewRole& role) {
  auto position = database_.exec(
      "SELECT COALESCE(MAX(position) + 1, 1) FROM roles WHERE server_id = ?", {server_id});
  if (!position) return common::fail(position.error());
  position->next();
  const QString id = new_id();
  if (auto inserted = database_.exec(
          "INSERT INTO roles (id, server_id, name, color_hex, position, permissions, is_default, "
          "display_separately, mentionable, created_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?)",
          {id, server_id, role.name, variant_of(role.color_hex), position->value(0).toInt(),
           role.permissions, role.display_separately ? 1 : 0, role.mentionable ? 1 : 0,
           clock_.now_seconds()});
      !inserted) {
    return common::fail(inserted.error());
  }
  return id;
}

db::DbResult<QString> ServerStore::default_role_id(const QString& server_id) {
  auto query =
      database_.exec("SELECT id FROM roles WHERE server_id = ? AND is_default = 1", {server_id});
  if (!query) return common::fail(query.error());
  if (!query->next()) return common::fail(db::DbError{"the server has no default role"});
  return query->value(0).toString();
}

common::Status<db::DbError> ServerStore::add_member(const QString& server_id,
                                                    const QString& user_id) {
  auto inserted = database_.exec(
      "INSERT OR IGNORE INTO server_members (server_id, user_id, joined_at) VALUES (?, ?, ?)",
      {server_id, user_id, clock_.now_seconds()});
  if (!inserted) return common::fail(inserted.error());
  return common::done;
}

common::Status<db::DbError> ServerStore::assign_role(const QString& server_id,
                                                     const QString& user_id,
                                                     const QString& role_id) {
  auto inserted = database_.exec(
      "INSERT OR IGNORE INTO member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)",
      {server_id, user_id, role_id});
  if (!inserted) return common::fail(inserted.error());
  return common::done;
}

common::Status<db::DbError> ServerStore::add_override(const QString& server_id,
                                                      const Surface& surface,
                                                      const Override& rule) {
  auto inserted = database_.exec(
      "INSERT INTO permission_overrides (id, server_id, category_id, channel_id, target_type, "
      "target_role_id, target_user_id, allow_permissions, deny_permissions, position) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "(SELECT COUNT(*) FROM permission_overrides WHERE server_id = ?))",
      {new_id(), server_id, variant_of(surface.category_id), variant_of(surface.channel_id),
       text_of(rule.target),
       variant_of(rule.target == OverrideTarget::role ? std::optional(rule.role_id) : std::nullopt),
       variant_of(rule.target == OverrideTarget::member ? std::optional(rule.user_id)
                                                        : std::nullopt),
       rule.allow, rule.deny, server_id});
  if (!inserted) return common::fail(inserted.error());
  return common::done;
}

db::DbResult<QJsonArray> ServerStore::categories_json(const QString& server_id) {
  auto query = database_.exec(
      "SELECT id, name, position FROM channel_categories WHERE server_id = ? "
      "ORDER BY position, name, id",
      {server_id});
  if (!query) return common::fail(query.error());
  QJsonArray categories;
  while (query->next()) {
    categories.append(QJsonObject{{"id", query->value(0).toString()},
                                  {"serverId", server_id},
                                  {"name", query->value(1).toString()},
                                  {"position", query->value(2).toInt()}});
  }
  return categories;
}

db::DbResult<QList<ServerStore::VisibleChannel>> ServerStore::visible_channels(
    const QString& server_id, const MemberGrants& member) {
  QHash<QString, QList<Override>> overrides;  // by category or channel id
  auto rules = database_.exec(
      "SELECT COALESCE(category_id, channel_id), target_type, target_role_id, target_user_id, "
      "allow_permissions, deny_permissions FROM permission_overrides WHERE server_id = ? "
      "ORDER BY position",
      {server_id});
  if (!rules) return common::fail(rules.error());
  while (rules->next()) {
    Override rule;
    rule.target = target_of(rules->value(1).toString());
    rule.role_id = rules->value(2).toString();
    rule.user_id = rules->value(3).toString();
    rule.allow = static_cast<PermissionSet>(rules->value(4).toLongLong());
    rule.deny = static_cast<PermissionSet>(rules->value(5).toLongLong());
    overrides[rules->value(0).toString()].append(rule);
  }

  auto query = database_.exec(
      "SELECT c.id, c.category_id, c.name, c.type, c.topic, c.position FROM channels c "
      "LEFT JOIN channel_categories k ON k.id = c.category_id WHERE c.server_id = ? "
      "ORDER BY k.position IS NOT NULL, k.position, c.position, c.name, c.id",
      {server_id});
  if (!query) return common::fail(query.error());
  QList<VisibleChannel> visible;
  while (query->next()) {
    ChannelRecord channel;
    channel.id = query->value(0).toString();
    channel.server_id = server_id;
    channel.category_id = optional_text(query->value(1));
    channel.name = query->value(2).toString();
    channel.type = query->value(3).toString();
    channel.topic = optional_text(query->value(4));
    channel.position = query->value(5).toInt();
    const PermissionSet permissions = channel_permissions(
        member, channel.category_id ? overrides.value(*channel.category_id) : QList<Override>(),
        overrides.value(channel.id));
    if (!holds(permissions, Permission::ViewChannel)) continue;
    visible.append({channel, permissions});
  }
  return visible;
}

db::DbResult<QJsonArray> ServerStore::channels_json(const QString& server_id,
                                                    const MemberGrants& member) {
  auto visible = visible_channels(server_id, member);
  if (!visible) return common::fail(visible.error());
  QJsonArray channels;
  for (const VisibleChannel& entry : *visible) {
    const ChannelRecord& channel = entry.channel;
    const QJsonArray permissions = QJsonArray::fromStringList(names_of(entry.permissions));
    channels.append(QJsonObject{
        {"id", channel.id},
        {"serverId", channel.server_id},
        {"name", channel.name},
        {"type", channel.type},
        {"topic", channel.topic ? QJsonValue(*channel.topic) : QJsonValue()},
        {"categoryId", channel.category_id ? QJsonValue(*channel.category_id) : QJsonValue()},
        {"position", channel.position},
        {"currentUserPermissions", permissions},
        {"effectivePermissions", permissions},
    });
  }
  return channels;
}

db::DbResult<QJsonArray> ServerStore::roles_json(const QString& server_id) {
  auto query = database_.exec(
      "SELECT r.id, r.name, r.color_hex, r.position, r.is_default, r.mentionable, "
      "r.display_separately, r.permissions, CASE WHEN r.is_default = 1 THEN "
      "(SELECT COUNT(*) FROM server_members m WHERE m.server_id = r.server_id) ELSE "
      "(SELECT COUNT(*) FROM member_roles j WHERE j.role_id = r.id) END "
      "FROM roles r WHERE r.server_id = ? ORDER BY r.position DESC, r.name, r.id",
      {server_id});
  if (!query) return common::fail(query.error());
  QJsonArray roles;
  while (query->next()) {
    roles.append(QJsonObject{
        {"id", query->value(0).toString()},
        {"name", query->value(1).toString()},
        {"colorHex", nullable(query->value(2))},
        {"position", query->value(3).toInt()},
        {"isSystemDefault", query->value(4).toInt() != 0},
        {"mentionable", query->value(5).toInt() != 0},
        {"displaySeparately", query->value(6).toInt() != 0},
        {"permissions", QJsonArray::fromStringList(
                            names_of(static_cast<PermissionSet>(query->value(7).toLongLong())))},
        {"memberCount", query->value(8).toInt()},
    });
  }
  return roles;
}

db::DbResult<QJsonArray> ServerStore::members_json(const QString& server_id, int offset,
                                                   int limit) {
  auto query = database_.exec(
      "SELECT u.id, u.username, u.display_name, m.nickname, u.avatar_url, u.presence, "
      "m.is_muted, m.is_text_muted, m.timed_out_until, m.mentions_enabled, m.joined_at, "
      "(SELECT group_concat(j.role_id) FROM member_roles j "
      " WHERE j.server_id = m.server_id AND j.user_id = m.user_id) "
      "FROM server_members m JOIN users u ON u.id = m.user_id WHERE m.server_id = ? "
      "ORDER BY lower(COALESCE(m.nickname, u.display_name)), u.id LIMIT ? OFFSET ?",
      {server_id, limit, offset});
  if (!query) return common::fail(query.error());
  QJsonArray members;
  while (query->next()) {
    QStringList role_ids = query->value(11).toString().split(u',', Qt::SkipEmptyParts);
    role_ids.sort();
    const QVariant timed_out = query->value(8);
    const bool timed_out_now = !timed_out.isNull() && timed_out.toLongLong() > clock_.now_seconds();
    members.append(QJsonObject{
        {"userId", query->value(0).toString()},
        {"username", query->value(1).toString()},
        {"displayName", query->value(2).toString()},
        {"nickname", nullable(query->value(3))},
        {"avatarUrl", nullable(query->value(4))},
        {"status", query->value(5).toString()},
        {"roleIds", QJsonArray::fromStringList(role_ids)},
        {"isMuted", query->value(6).toInt() != 0},
        {"isTextMuted", query->value(7).toInt() != 0},
        {"timedOutUntil", timed_out_now ? nullable_time(timed_out) : QJsonValue()},
        {"mentionsEnabled", query->value(9).toInt() != 0},
        {"joinedAt", iso_time(query->value(10).toLongLong())},
        {"isBot", false},
    });
  }
  return members;
}

db::DbResult<QJsonArray> ServerStore::read_states_json(const QString& server_id,
                                                       const MemberGrants& member) {
  auto visible = visible_channels(server_id, member);
  if (!visible) return common::fail(visible.error());
  QHash<QString, std::pair<QVariant, QVariant>> stored;
  auto query = database_.exec(
      "SELECT r.channel_id, r.last_read_message_id, r.last_read_at FROM channel_read_states r "
      "JOIN channels c ON c.id = r.channel_id WHERE c.server_id = ? AND r.user_id = ?",
      {server_id, member.user_id});
  if (!query) return common::fail(query.error());
  while (query->next()) {
    stored.insert(query->value(0).toString(), {query->value(1), query->value(2)});
  }
  QJsonArray states;
  for (const VisibleChannel& entry : *visible) {
    if (entry.channel.type != u"text") continue;
    const auto state = stored.value(entry.channel.id);
    // Channel messages do not exist yet, so nothing is unread.
    states.append(QJsonObject{
        {"channelId", entry.channel.id},
        {"unreadCount", 0},
        {"firstUnreadAt", QJsonValue()},
        {"firstUnreadMessageId", QJsonValue()},
        {"lastReadAt", nullable_time(state.second)},
        {"lastReadMessageId", nullable(state.first)},
    });
  }
  return states;
}

}  // namespace mirvest::service::servers

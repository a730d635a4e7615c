/*
 * Keeps servers, members, roles, channels, categories, permission overrides and read marks in
 * SQLite, and gives them back as records or JSON. A database failure comes back as a DbError,
 * while a row that is not there is an empty optional or false. What a member may see is worked out
 * in visible_channels, on which the channel list, the read states, the single-channel answer and
 * the current layout are built. Whether the caller may make a change is not asked here, so callers
 * settle that first. Replacements made of several statements run in a transaction and take effect
 * at commit.
 */
#include "servers/server_store.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>

#include "db/rows.h"
#include "db/transaction.h"
#include "http/json_text.h"
#include "servers/permission_reads.h"

namespace mirvest::service::servers {
namespace {

using namespace Qt::Literals::StringLiterals;

// Lower-case text without braces. Callers lower the ids they receive, because the queries compare
// them exactly.
QString new_id() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Keeps SQL NULL apart from empty text: the first becomes JSON null, the second stays "".
QJsonValue nullable(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(value.toString());
}

// Times are stored as milliseconds; NULL has to be caught first, because toLongLong would turn it
// into 0 and so into a real date.
QJsonValue nullable_time(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(common::iso_time(value.toLongLong()));
}

// The same rule as nullable, for answers written as text instead of built from JSON values.
void write_nullable(http::JsonText& out, const QVariant& value) {
  if (value.isNull()) {
    out.null();
  } else {
    out.string(value.toString());
  }
}

void write_optional(http::JsonText& out, const std::optional<QString>& value) {
  if (value) {
    out.string(*value);
  } else {
    out.null();
  }
}

// Keeps "not set" distinct from an empty string, which toString alone would not.
std::optional<QString> optional_text(const QVariant& value) {
  if (value.isNull()) return std::nullopt;
  return value.toString();
}

// An empty optional becomes a null of text type, bound as SQL NULL. Together with `IS ?` in a
// query it also finds the rows where the column is NULL, which `= ?` never does.
QVariant variant_of(const std::optional<QString>& value) {
  return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::QString));
}

// server_from reads these columns by number, so the order here and there must change together. The
// text expects the servers table under the alias `s`.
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
  // Column 5 is a time in milliseconds and needs 64 bits.
  server.created_at = row.value(5).toLongLong();
  server.member_count = row.value(6).toInt();
  return server;
}

// Read by number in channel_from, under the alias `c`. The server id is not among them because
// callers already have it from their own WHERE clause.
const QString kChannelColumns =
    QStringLiteral("c.id, c.category_id, c.name, c.type, c.topic, c.position");

ChannelRecord channel_from(const QSqlQuery& row, const QString& server_id) {
  ChannelRecord channel;
  channel.id = row.value(0).toString();
  channel.server_id = server_id;
  channel.category_id = optional_text(row.value(1));
  channel.name = row.value(2).toString();
  channel.type = row.value(3).toString();
  channel.topic = optional_text(row.value(4));
  channel.position = row.value(5).toInt();
  return channel;
}

// Whether the query finds a row.
db::DbResult<bool> exists(db::Database& database, const QString& sql, const QVariantList& values) {
  // One step is enough: the first row decides, and the values it holds are not read.
  MIRVEST_TRY(query, database.exec(sql, values));
  return query->next();
}

// The first column of every row, as text.
db::DbResult<QStringList> texts(db::Database& database, const QString& sql,
                                const QVariantList& values) {
  // Rows keep the order the query gives them; a query without ORDER BY promises none.
  MIRVEST_TRY(query, database.exec(sql, values));
  QStringList list;
  while (query->next()) list.append(query->value(0).toString());
  return list;
}

// Reads the stored word back; text other than the two named here counts as everyone.
OverrideTarget target_of(const QString& text) {
  if (text == u"Role") return OverrideTarget::role;
  if (text == u"Member") return OverrideTarget::member;
  return OverrideTarget::everyone;
}

// The opposite of target_of, and the words stored here are also those the clients send, so
// changing one would orphan the rows already saved.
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

// A channel in its wire shape; `permissions` is the JSON text of the member's permission names.
void write_channel(http::JsonText& out, const ChannelRecord& channel,
                   const QByteArray& permissions) {
  // Keys are written by hand in alphabetical order, the order a QJsonObject would give, so the
  // text matches answers built that way.
  out.begin_object().key("categoryId"_L1);
  write_optional(out, channel.category_id);
  // Both permission keys carry the same bytes, which are put in as finished JSON and not escaped
  // again.
  out.key("currentUserPermissions"_L1).raw(permissions);
  out.key("effectivePermissions"_L1).raw(permissions);
  out.key("id"_L1).string(channel.id);
  out.key("name"_L1).string(channel.name);
  out.key("position"_L1).integer(channel.position);
  out.key("serverId"_L1).string(channel.server_id);
  out.key("topic"_L1);
  write_optional(out, channel.topic);
  out.key("type"_L1).string(channel.type).end_object();
}

// The permission names of a set as JSON text, written once per set however many channels share
// it.
class PermissionTexts {
 public:
  // The reference points into the hash, and a later insert may move the entries. Use it before the
  // next call, as write_channel does.
  const QByteArray& of(PermissionSet set) {
    auto found = texts_.find(set);
    // Many channels of a server end up with the same set, so the names are usually spelled out
    // just a few times per answer.
    if (found != texts_.end()) return *found;
    http::JsonText names;
    names.begin_array();
    for (const QString& name : names_of(set)) names.string(name);
    names.end_array();
    return *texts_.insert(set, names.take());
  }

 private:
  QHash<PermissionSet, QByteArray> texts_;
};

}  // namespace

// Permissions are passed in because they belong to the reader and not to the server: the same
// record gives different JSON for different members.
QJsonObject server_json(const ServerRecord& server, PermissionSet permissions) {
  return {
      {"id", server.id},
      {"name", server.name},
      {"ownerId", server.owner_id},
      {"iconUrl", server.icon_url ? QJsonValue(*server.icon_url) : QJsonValue()},
      {"backgroundUrl", server.background_url ? QJsonValue(*server.background_url) : QJsonValue()},
      {"memberCount", server.member_count},
      {"createdAt", common::iso_time(server.created_at)},
      {"currentUserPermissions", QJsonArray::fromStringList(names_of(permissions))},
  };
}

// Creates the server with everything it needs to be usable, or nothing: the rows written by
// add_server become lasting together at the commit.
db::DbResult<ServerRecord> ServerStore::create_server(const QString& owner_id,
                                                      const QString& name) {
  db::Transaction transaction(database_);
  if (!transaction.started()) return common::fail(db::DbError{"cannot start a transaction"});
  // If a step fails this returns before the commit, so no half-made server is committed.
  MIRVEST_TRY(id, add_server(owner_id, name));
  if (auto committed = transaction.commit(); !committed) return common::fail(committed.error());
  // Read back through find so that the record holds the counted members, which at this point is
  // the owner alone.
  MIRVEST_TRY(server, find(*id));
  if (!server->has_value()) return common::fail(db::DbError{"the new server is gone"});
  return **server;
}

// Opens no transaction, so that it can run inside the caller's, as it does in create_server. The
// server row goes in first because the others refer to its id.
db::DbResult<QString> ServerStore::add_server(const QString& owner_id, const QString& name) {
  const QString id = new_id();
  if (auto inserted =
          database_.exec("INSERT INTO servers (id, name, owner_id, created_at) VALUES (?, ?, ?, ?)",
                         {id, name, owner_id, clock_.now_millis()});
      !inserted) {
    return common::fail(inserted.error());
  }
  // The default role sits at position 0 and is marked by is_default. create_role places later
  // roles above it, and default_role_id counts on it being there.
  if (auto inserted = database_.exec(
          "INSERT INTO roles (id, server_id, name, position, permissions, is_default, created_at) "
          "VALUES (?, ?, '@everyone', 0, ?, 1, ?)",
          {new_id(), id, default_role_permissions(), clock_.now_millis()});
      !inserted) {
    return common::fail(inserted.error());
  }
  // Owning a server is not membership by itself: servers_of and is_member look for a row in
  // server_members, so the owner needs one too.
  if (auto added = add_member(id, owner_id); !added) return common::fail(added.error());
  // A new server has no categories yet, so these two get positions 0 and 1 and stay in this order.
  MIRVEST_TRY(text, create_category(id, QStringLiteral("Text Channels")));
  MIRVEST_TRY(voice, create_category(id, QStringLiteral("Voice Channels")));
  // Each channel is the first in its category and so gets position 0 there.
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
  // No such server is an ordinary answer, kept apart from a failed query.
  if (!query->next()) return std::optional<ServerRecord>();
  return std::optional<ServerRecord>(server_from(*query));
}

// An id that matches no row changes nothing and still reports success; the same holds for the
// other plain updates and deletes here.
common::Status<db::DbError> ServerStore::rename(const QString& server_id, const QString& name) {
  auto updated = database_.exec("UPDATE servers SET name = ? WHERE id = ?", {name, server_id});
  if (!updated) return common::fail(updated.error());
  return common::done;
}

common::Status<db::DbError> ServerStore::set_picture(const QString& server_id, Picture picture,
                                                     const std::optional<QString>& url) {
  // A column name cannot be bound as a parameter, so the choice is between two complete statements
  // and no text is spliced in. An empty `url` writes NULL and removes the picture.
  const QString sql = picture == Picture::icon
                          ? QStringLiteral("UPDATE servers SET icon_url = ? WHERE id = ?")
                          : QStringLiteral("UPDATE servers SET background_url = ? WHERE id = ?");
  auto updated = database_.exec(sql, {variant_of(url), server_id});
  if (!updated) return common::fail(updated.error());
  return common::done;
}

common::Status<db::DbError> ServerStore::delete_server(const QString& server_id) {
  auto deleted = database_.exec("DELETE FROM servers WHERE id = ?", {server_id});
  if (!deleted) return common::fail(deleted.error());
  return common::done;
}

// In no particular order; use members_json or role_holders where the order by name matters.
db::DbResult<QStringList> ServerStore::member_ids(const QString& server_id) {
  return texts(database_, "SELECT user_id FROM server_members WHERE server_id = ?", {server_id});
}

common::Status<db::DbError> ServerStore::set_mentions_enabled(const QString& server_id,
                                                              const QString& user_id,
                                                              bool enabled) {
  // SQLite has no boolean type, so flags are stored as 1 and 0 and read back with `!= 0`.
  auto updated = database_.exec(
      "UPDATE server_members SET mentions_enabled = ? WHERE server_id = ? AND user_id = ?",
      {enabled ? 1 : 0, server_id, user_id});
  if (!updated) return common::fail(updated.error());
  return common::done;
}

// Servers come in the order the user joined them. rowid settles the case of two joins within the
// same millisecond, so the list does not shuffle between calls.
db::DbResult<QList<ServerRecord>> ServerStore::servers_of(const QString& user_id) {
  auto query = database_.exec("SELECT " + kServerColumns +
                                  " FROM servers s JOIN server_members j ON j.server_id = s.id "
                                  "WHERE j.user_id = ? ORDER BY j.joined_at, j.rowid",
                              {user_id});
  if (!query) return common::fail(query.error());
  QList<ServerRecord> servers;
  while (query->next()) servers.append(server_from(*query));
  return servers;
}

db::DbResult<std::optional<MemberGrants>> ServerStore::grants(const ServerRecord& server,
                                                              const QString& user_id) {
  // Asks for a set of one user, and the answer is a map. The owner's id is passed along because
  // the grants depend on who owns the server.
  auto found = member_grants(database_, server.id, server.owner_id, {user_id});
  if (!found) return common::fail(found.error());
  // Not being in the map means not being a member, which is an empty optional and not an error.
  if (!found->contains(user_id)) return std::optional<MemberGrants>();
  return std::optional<MemberGrants>(found->value(user_id));
}

db::DbResult<bool> ServerStore::is_member(const QString& server_id, const QString& user_id) {
  return exists(database_, "SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?",
                {server_id, user_id});
}

// The highest position among the user's roles: roles at 2 and 5 give 5. With no role beyond the
// default the rank is 0. Ownership is not considered, so callers must treat the owner separately.
db::DbResult<int> ServerStore::rank_of(const QString& server_id, const QString& user_id) {
  auto query = database_.exec(
      "SELECT COALESCE(MAX(r.position), 0) FROM member_roles j JOIN roles r ON r.id = j.role_id "
      "WHERE j.server_id = ? AND j.user_id = ? AND r.is_default = 0",
      {server_id, user_id});
  if (!query) return common::fail(query.error());
  return query->next() ? query->value(0).toInt() : 0;
}

// Clears the member's rules on all categories and channels of the server at once, as the rows
// carry the server id, and then removes the membership itself.
common::Status<db::DbError> ServerStore::remove_member(const QString& server_id,
                                                       const QString& user_id) {
  // An override for someone who is gone would make the client's next save of that list fail.
  if (auto cleared = database_.exec(
          "DELETE FROM permission_overrides WHERE server_id = ? AND target_user_id = ?",
          {server_id, user_id});
      !cleared) {
    return common::fail(cleared.error());
  }
  if (auto removed = database_.exec(
          "DELETE FROM server_members WHERE server_id = ? AND user_id = ?", {server_id, user_id});
      !removed) {
    return common::fail(removed.error());
  }
  return common::done;
}

// The new category goes last: with positions 0, 1 and 4 it gets 5, and in a server without
// categories it gets 0. Gaps are not filled.
db::DbResult<QString> ServerStore::create_category(const QString& server_id, const QString& name) {
  auto position = database_.exec(
      "SELECT COALESCE(MAX(position) + 1, 0) FROM channel_categories WHERE server_id = ?",
      {server_id});
  if (!position) return common::fail(position.error());
  // A query of MAX without GROUP BY always yields exactly one row, so there is no need to ask
  // whether one was found.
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

// Appends the channel to its category. The position query uses `category_id IS ?`, because an
// empty category is bound as NULL and `=` would match no row, giving each channel outside a
// category position 0. The category is not checked against the server here; the caller does that.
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
  // One row is certain here as well; COALESCE makes it 0 when the category is still empty.
  position->next();
  const QString id = new_id();
  if (auto inserted = database_.exec(
          "INSERT INTO channels (id, server_id, category_id, name, type, topic, position, "
          "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
          {id, server_id, variant_of(category_id), name, type, variant_of(topic),
           position->value(0).toInt(), clock_.now_millis()});
      !inserted) {
    return common::fail(inserted.error());
  }
  return id;
}

// A new role goes to the top of the list: with only the default role at 0 it gets 1, and after
// roles up to 6 it gets 7. The fallback of 1 keeps 0 for the default role.
db::DbResult<QString> ServerStore::create_role(const QString& server_id, const NewRole& role) {
  auto position = database_.exec(
      "SELECT COALESCE(MAX(position) + 1, 1) FROM roles WHERE server_id = ?", {server_id});
  if (!position) return common::fail(position.error());
  position->next();
  const QString id = new_id();
  // is_default is a fixed 0 in the statement, so no second default role can arise from here.
  if (auto inserted = database_.exec(
          "INSERT INTO roles (id, server_id, name, color_hex, position, permissions, is_default, "
          "display_separately, mentionable, created_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?)",
          {id, server_id, role.name, variant_of(role.color_hex), position->value(0).toInt(),
           role.permissions, role.display_separately ? 1 : 0, role.mentionable ? 1 : 0,
           clock_.now_millis()});
      !inserted) {
    return common::fail(inserted.error());
  }
  return id;
}

// Here a missing row is an error and not an empty answer, since add_server gives each server its
// default role.
db::DbResult<QString> ServerStore::default_role_id(const QString& server_id) {
  auto query =
      database_.exec("SELECT id FROM roles WHERE server_id = ? AND is_default = 1", {server_id});
  if (!query) return common::fail(query.error());
  if (!query->next()) return common::fail(db::DbError{"the server has no default role"});
  return query->value(0).toString();
}

// OR IGNORE leaves an existing membership untouched. Its joined_at stays as it was, which matters
// because unread counts start from that time.
common::Status<db::DbError> ServerStore::add_member(const QString& server_id,
                                                    const QString& user_id) {
  auto inserted = database_.exec(
      "INSERT OR IGNORE INTO server_members (server_id, user_id, joined_at) VALUES (?, ?, ?)",
      {server_id, user_id, clock_.now_millis()});
  if (!inserted) return common::fail(inserted.error());
  return common::done;
}

common::Status<db::DbError> ServerStore::assign_role(const QString& server_id,
                                                     const QString& user_id,
                                                     const QString& role_id) {
  // Giving a role twice is no error; the second insert is ignored where the row already exists.
  auto inserted = database_.exec(
      "INSERT OR IGNORE INTO member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)",
      {server_id, user_id, role_id});
  if (!inserted) return common::fail(inserted.error());
  return common::done;
}

// Adds one rule to those already there. It does not look for an earlier rule with the same target,
// whereas the route that replaces a list checks for that.
common::Status<db::DbError> ServerStore::add_override(const QString& server_id,
                                                      const Surface& surface,
                                                      const Override& rule) {
  return insert_override(server_id, surface, rule);
}

// Opens no transaction, so replace_overrides can call it in a loop within its own. The position is
// the number of overrides the server has at that moment: with 4 stored the next gets 4, then 5, so
// rules inserted one after another keep their order.
common::Status<db::DbError> ServerStore::insert_override(const QString& server_id,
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

// Name and id settle equal positions, so the order stays the same from call to call.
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

// Works out the member's permissions in all channels with two queries, whatever the number of
// channels: first the server's overrides, grouped by what they belong to, then the channels. With
// `only_visible` false the hidden ones stay in the list, and the caller can tell them by their
// permissions.
db::DbResult<QList<ServerStore::VisibleChannel>> ServerStore::visible_channels(
    const QString& server_id, const MemberGrants& member, bool only_visible) {
  QHash<QString, QList<Override>> overrides;  // by category or channel id
  // A rule belongs to a category or to a channel, so COALESCE gives the one id that is set. Ids
  // are unique across both, and one map can hold them together.
  auto rules = database_.exec(
      "SELECT COALESCE(category_id, channel_id), target_type, target_role_id, target_user_id, "
      "allow_permissions, deny_permissions FROM permission_overrides WHERE server_id = ? "
      "ORDER BY position",
      {server_id});
  if (!rules) return common::fail(rules.error());
  while (rules->next()) {
    Override rule;
    rule.target = target_of(rules->value(1).toString());
    // The id columns are NULL where the target does not use them and then read as empty text.
    rule.role_id = rules->value(2).toString();
    rule.user_id = rules->value(3).toString();
    rule.allow = static_cast<PermissionSet>(rules->value(4).toLongLong());
    rule.deny = static_cast<PermissionSet>(rules->value(5).toLongLong());
    overrides[rules->value(0).toString()].append(rule);
  }

  // `k.position IS NOT NULL` is 0 for channels without a category, so those come first; the rest
  // follow by category position and then by their own.
  auto query = database_.exec(
      "SELECT " + kChannelColumns +
          " FROM channels c "
          "LEFT JOIN channel_categories k ON k.id = c.category_id WHERE c.server_id = ? "
          "ORDER BY k.position IS NOT NULL, k.position, c.position, c.name, c.id",
      {server_id});
  if (!query) return common::fail(query.error());
  QList<VisibleChannel> visible;
  while (query->next()) {
    const ChannelRecord channel = channel_from(*query, server_id);
    // Category rules and the channel's own rules are passed separately, since their order of
    // application matters. value() gives an empty list where there are none.
    const PermissionSet permissions = channel_permissions(
        member, channel.category_id ? overrides.value(*channel.category_id) : QList<Override>(),
        overrides.value(channel.id));
    // The one place where hidden channels drop out, so the channel list and the read states agree
    // on what a member can see.
    if (only_visible && !holds(permissions, Permission::ViewChannel)) continue;
    visible.append({channel, permissions});
  }
  return visible;
}

db::DbResult<QByteArray> ServerStore::channels_json(const QString& server_id,
                                                    const MemberGrants& member) {
  MIRVEST_TRY(visible, visible_channels(server_id, member));
  // Lives for this one answer, so texts are shared between the channels of the list and nothing
  // has to be kept up to date.
  PermissionTexts permissions;
  http::JsonText channels;
  channels.begin_array();
  for (const VisibleChannel& entry : *visible) {
    write_channel(channels, entry.channel, permissions.of(entry.permissions));
  }
  channels.end_array();
  return channels.take();
}

db::DbResult<QJsonArray> ServerStore::roles_json(const QString& server_id) {
  // The default role counts all members of the server; other roles count their rows in
  // member_roles. Roles come highest position first, so the default role at 0 ends up last.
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

// Gives one page of members by name, or all of them when `limit` is negative. It uses two queries,
// one for the roles and one for the members, and joins them in memory by user id.
db::DbResult<ServerStore::MemberPage> ServerStore::members_json(const QString& server_id,
                                                                int offset, int limit) {
  // The roles of every member of the page in one pass, rather than a look-up per member.
  QHash<QString, QStringList> roles_of;
  // For the whole list the roles are read without a sub-query. For a page the inner query repeats
  // the index, order, limit and offset of the member query below; if the two drifted apart,
  // members would appear without their roles.
  auto held =
      limit < 0 && offset == 0
          ? database_.exec("SELECT user_id, role_id FROM member_roles WHERE server_id = ?",
                           {server_id})
          : database_.exec(
                "SELECT user_id, role_id FROM member_roles WHERE server_id = ? AND user_id IN "
                "(SELECT user_id FROM server_members INDEXED BY server_members_by_name "
                "WHERE server_id = ? ORDER BY name_key, user_id LIMIT ? OFFSET ?)",
                {server_id, server_id, limit, offset});
  if (!held) return common::fail(held.error());
  while (held->next()) roles_of[held->value(0).toString()].append(held->value(1).toString());
  // The query gives the roles in no set order, so sorting keeps the answer the same between calls.
  for (QStringList& role_ids : roles_of) role_ids.sort();
  // One row more than asked tells whether another page follows. The rows are read straight
  // from SQLite: on a thousand members QtSql's variant per column cost more than the read.
  auto query = database_.rows(
      "SELECT u.id, u.username, u.display_name, m.nickname, u.avatar_url, u.presence, "
      "m.is_muted, m.is_text_muted, m.timed_out_until, m.mentions_enabled, m.joined_at "
      "FROM server_members m INDEXED BY server_members_by_name "
      "JOIN users u INDEXED BY users_shown ON u.id = m.user_id "
      "WHERE m.server_id = ? ORDER BY m.name_key, m.user_id LIMIT ? OFFSET ?",
      {server_id, limit < 0 ? -1 : limit + 1, offset});
  if (!query) return common::fail(query.error());
  // Taken once, so all members of the page are judged against the same moment.
  const qint64 now = clock_.now_millis();
  // Here `members` means the row being read; further down the same name is the JSON being written,
  // which is why the writer is a parameter.
  const auto text_or_null = [&members = std::as_const(*query)](http::JsonText& out, int column) {
    if (members.is_null(column)) {
      out.null();
    } else {
      out.string(members.text(column));
    }
  };
  MemberPage page;
  http::JsonText members;
  // An estimate to avoid repeated growth, not a limit: a page of 120 reserves 38,400 bytes, and
  // the full list is taken as 1000 members.
  members.reserve(320 * qsizetype(limit < 0 ? 1000 : limit));
  members.begin_array();
  for (int written = 0; query->next(); ++written) {
    // The query asked for one row more than the page. With a limit of 120, a 121st row has
    // `written` at 120: it sets `more` and is not written. A negative limit never equals the
    // counter, so all rows go out.
    if (written == limit) {
      page.more = true;
      break;
    }
    // A view into the current row and not a copy; it must not be used after the next
    // query->next().
    const QUtf8StringView user_id = query->text(0);
    // Keys in the order a JSON object keeps them.
    members.begin_object();
    members.key("avatarUrl"_L1);
    text_or_null(members, 4);
    members.key("displayName"_L1).string(query->text(2));
    members.key("isBot"_L1).boolean(false);
    members.key("isMuted"_L1).boolean(query->integer(6) != 0);
    members.key("isTextMuted"_L1).boolean(query->integer(7) != 0);
    members.key("joinedAt"_L1).string(common::iso_time(query->integer(10)));
    members.key("mentionsEnabled"_L1).boolean(query->integer(9) != 0);
    members.key("nickname"_L1);
    text_or_null(members, 3);
    members.key("roleIds"_L1).begin_array();
    // When nobody on the page has a role this spares turning each id into a QString for a search
    // that finds nothing.
    if (!roles_of.isEmpty()) {
      for (const QString& role_id : roles_of.value(user_id.toString())) members.string(role_id);
    }
    members.end_array();
    members.key("status"_L1).string(query->text(5));
    members.key("timedOutUntil"_L1);
    // A timeout that has run out is shown as null, although its time is still stored: with 1000
    // stored and now at 2000 the member is no longer timed out.
    if (!query->is_null(8) && query->integer(8) > now) {
      members.string(common::iso_time(query->integer(8)));
    } else {
      members.null();
    }
    members.key("userId"_L1).string(user_id);
    members.key("username"_L1).string(query->text(1));
    members.end_object();
  }
  // The loop also ends when a step fails, so the error has to be checked here; otherwise a list
  // cut short would pass as complete.
  if (query->error()) return common::fail(*query->error());
  members.end_array();
  page.json = members.take();
  return page;
}

// Gives the read mark and unread count for each text channel the member can view. To keep large
// servers fast it loads all marks at once, finds the channels with any message since the join in
// one statement, and counts in those alone.
db::DbResult<QByteArray> ServerStore::read_states_json(const QString& server_id,
                                                       const MemberGrants& member) {
  MIRVEST_TRY(visible, visible_channels(server_id, member));
  // The same answers as read_state_json channel by channel, with each statement prepared once.
  auto joined =
      database_.exec("SELECT joined_at FROM server_members WHERE server_id = ? AND user_id = ?",
                     {server_id, member.user_id});
  if (!joined) return common::fail(joined.error());
  // Not a member: no message counts, as the comparison with NULL would have it.
  const QVariant joined_at = joined->next() ? joined->value(0) : QVariant();
  // Where the member stopped reading in one channel. `seq` is the place of that message in the
  // order of messages; 0 means from the beginning.
  struct Mark {
    QVariant id;
    QVariant at;
    qint64 seq = 0;
  };
  QHash<QString, Mark> marks;
  // The LEFT JOIN keeps a mark whose message no longer exists; its seq becomes 0, so counting
  // starts again from the beginning, bounded by the time of joining.
  auto read = database_.exec(
      "SELECT r.channel_id, r.last_read_message_id, r.last_read_at, COALESCE(m.seq, 0) "
      "FROM channel_read_states r JOIN channels c ON c.id = r.channel_id "
      "LEFT JOIN messages m ON m.id = r.last_read_message_id "
      "WHERE r.user_id = ? AND c.server_id = ?",
      {member.user_id, server_id});
  if (!read) return common::fail(read.error());
  while (read->next()) {
    marks.insert(read->value(0).toString(),
                 {read->value(1), read->value(2), read->value(3).toLongLong()});
  }

  // Most channels of a large community hold nothing from the reader's join on (everything, for
  // a new member): one look-up each in a single statement spares those the count below.
  http::JsonText text_channels;
  // The ids are sent as one JSON array and unpacked by json_each, so the statement takes a single
  // parameter for any number of channels.
  text_channels.begin_array();
  for (const VisibleChannel& entry : *visible) {
    if (entry.channel.type == u"text") text_channels.string(entry.channel.id);
  }
  text_channels.end_array();
  // A first sieve only: it ignores the read mark and the author, so a channel that passes can
  // still have nothing unread. One that does not pass is certain to have a count of 0.
  auto since_join = database_.exec(
      "SELECT c.value FROM json_each(?) c WHERE EXISTS (SELECT 1 FROM messages m "
      "WHERE m.channel_id = c.value AND m.created_at >= ? AND m.deleted_at IS NULL)",
      {QString::fromUtf8(text_channels.take()), joined_at});
  if (!since_join) return common::fail(since_join.error());
  QSet<QString> counted;
  while (since_join->next()) counted.insert(since_join->value(0).toString());

  // Both statements are prepared once and run again for each channel with new values, which saves
  // parsing the same SQL over and over.
  QSqlQuery unread(database_.connection());
  // Rows are read once from front to back, so the driver need not keep earlier ones.
  unread.setForwardOnly(true);
  QSqlQuery first(database_.connection());
  first.setForwardOnly(true);
  // The count walks the messages after the mark; the time index would walk all since the join.
  if (!unread.prepare("SELECT COUNT(*), MIN(seq) FROM messages INDEXED BY messages_unread "
                      "WHERE channel_id = ? AND seq > ? AND deleted_at IS NULL AND author_id <> ? "
                      "AND created_at >= ?") ||
      !first.prepare("SELECT id, created_at FROM messages WHERE seq = ?")) {
    // Either statement may be the one that failed; joining both texts reports whichever has
    // something to say.
    return common::fail(db::DbError{unread.lastError().text() + first.lastError().text()});
  }
  http::JsonText states;
  states.reserve(160 * visible->size());
  states.begin_array();
  for (const VisibleChannel& entry : *visible) {
    // Voice channels were not looked up above and have no entry in the answer.
    if (entry.channel.type != u"text") continue;
    // A channel never opened has no mark: typed nulls are written as null, and seq 0 lets all
    // messages since the join count.
    const Mark mark = marks.value(entry.channel.id, {QVariant(QMetaType(QMetaType::QString)),
                                                     QVariant(QMetaType(QMetaType::LongLong)), 0});
    int count = 0;
    QVariant first_seq;
    if (counted.contains(entry.channel.id)) {
      unread.bindValue(0, entry.channel.id);
      // With the mark at 40, own message 41, then 42, a deleted 43 and 44 give a count of 2 and a
      // first unread seq of 42.
      unread.bindValue(1, mark.seq);
      unread.bindValue(2, member.user_id);
      unread.bindValue(3, joined_at);
      // COUNT always returns a row, so finding none is a failure as well.
      if (!unread.exec() || !unread.next()) {
        return common::fail(db::DbError{unread.lastError().text()});
      }
      count = unread.value(0).toInt();
      first_seq = unread.value(1);
      // Releases the finished result, so the statement can take new values for the next channel.
      unread.finish();
    }
    std::optional<QString> first_id;
    std::optional<QString> first_at;
    // MIN gives NULL when nothing is counted, so there is no first message to look up.
    if (count > 0) {
      first.bindValue(0, first_seq);
      if (!first.exec()) return common::fail(db::DbError{first.lastError().text()});
      // If the message is gone by now, both fields stay null and the count is still reported.
      if (first.next()) {
        first_id = first.value(0).toString();
        first_at = common::iso_time(first.value(1).toLongLong());
      }
      first.finish();
    }
    // Keys in the order a JSON object keeps them.
    states.begin_object();
    states.key("channelId"_L1).string(entry.channel.id);
    states.key("firstUnreadAt"_L1);
    write_optional(states, first_at);
    states.key("firstUnreadMessageId"_L1);
    write_optional(states, first_id);
    states.key("lastReadAt"_L1);
    if (mark.at.isNull()) {
      states.null();
    } else {
      states.string(common::iso_time(mark.at.toLongLong()));
    }
    states.key("lastReadMessageId"_L1);
    // The id is written as stored, even where its message no longer exists and the count started
    // from 0.
    write_nullable(states, mark.id);
    states.key("unreadCount"_L1).integer(count);
    states.end_object();
  }
  states.end_array();
  return states.take();
}

// One channel's state, by the same rules as the list above; a change to what counts as unread has
// to be made in both. Unlike the list it does not ask whether the user may view the channel.
db::DbResult<QJsonObject> ServerStore::read_state_json(const QString& server_id,
                                                       const QString& channel_id,
                                                       const QString& user_id) {
  auto mark = database_.exec(
      "SELECT r.last_read_message_id, r.last_read_at, COALESCE(m.seq, 0) "
      "FROM channel_read_states r LEFT JOIN messages m ON m.id = r.last_read_message_id "
      "WHERE r.user_id = ? AND r.channel_id = ?",
      {user_id, channel_id});
  if (!mark) return common::fail(mark.error());
  // These defaults stand when the user has never read the channel: two nulls and a seq that lies
  // before all messages.
  QVariant last_id(QMetaType(QMetaType::QString));
  QVariant last_at(QMetaType(QMetaType::LongLong));
  qint64 last_seq = 0;
  if (mark->next()) {
    last_id = mark->value(0);
    last_at = mark->value(1);
    last_seq = mark->value(2).toLongLong();
  }
  // Unread: other people's messages after the mark, and never from before the user joined.
  auto unread = database_.exec(
      "SELECT COUNT(*), MIN(seq) FROM messages INDEXED BY messages_unread WHERE channel_id = ? "
      "AND seq > ? AND deleted_at IS NULL AND author_id <> ? AND created_at >= "
      "(SELECT joined_at FROM server_members WHERE server_id = ? AND user_id = ?)",
      {channel_id, last_seq, user_id, server_id, user_id});
  if (!unread) return common::fail(unread.error());
  unread->next();
  // For someone who is not a member the sub-query for joined_at gives NULL, the comparison is
  // never true, and the count is 0.
  const int count = unread->value(0).toInt();
  // A default QJsonValue is null, so both keys are present in the answer even when nothing is
  // unread.
  QJsonValue first_id;
  QJsonValue first_at;
  if (count > 0) {
    auto first =
        database_.exec("SELECT id, created_at FROM messages WHERE seq = ?", {unread->value(1)});
    if (!first) return common::fail(first.error());
    if (first->next()) {
      first_id = first->value(0).toString();
      first_at = common::iso_time(first->value(1).toLongLong());
    }
  }
  return QJsonObject{
      {"channelId", channel_id},
      {"unreadCount", count},
      {"firstUnreadAt", first_at},
      {"firstUnreadMessageId", first_id},
      {"lastReadAt", nullable_time(last_at)},
      {"lastReadMessageId", nullable(last_id)},
  };
}

// Both ids must match, so a channel id from another server gives an empty answer.
db::DbResult<std::optional<ChannelRecord>> ServerStore::find_channel(const QString& server_id,
                                                                     const QString& channel_id) {
  auto query = database_.exec(
      "SELECT " + kChannelColumns + " FROM channels c WHERE c.server_id = ? AND c.id = ?",
      {server_id, channel_id});
  if (!query) return common::fail(query.error());
  if (!query->next()) return std::optional<ChannelRecord>();
  return std::optional<ChannelRecord>(channel_from(*query, server_id));
}

db::DbResult<bool> ServerStore::has_category(const QString& server_id, const QString& category_id) {
  return exists(database_, "SELECT 1 FROM channel_categories WHERE server_id = ? AND id = ?",
                {server_id, category_id});
}

// Goes through the full list so that the permissions are worked out just as they are for the list
// itself.
db::DbResult<QJsonObject> ServerStore::channel_json(const QString& server_id,
                                                    const QString& channel_id,
                                                    const MemberGrants& member) {
  // Hidden channels are included: someone may create a channel they cannot view, and the answer
  // should still describe it.
  MIRVEST_TRY(all, visible_channels(server_id, member, false));
  for (const VisibleChannel& entry : *all) {
    if (entry.channel.id != channel_id) continue;
    PermissionTexts permissions;
    http::JsonText text;
    write_channel(text, entry.channel, permissions.of(entry.permissions));
    // Writes the text with the shared function and parses it back, so the shape of a channel is
    // defined in one place.
    return QJsonDocument::fromJson(text.text()).object();
  }
  return common::fail(db::DbError{"the channel is gone"});
}

// Picks the category out of the server's list, so a single one has the same keys as in the list.
db::DbResult<QJsonObject> ServerStore::category_json(const QString& server_id,
                                                     const QString& category_id) {
  MIRVEST_TRY(all, categories_json(server_id));
  for (const QJsonValue& category : *all) {
    if (category["id"] == category_id) return category.toObject();
  }
  return common::fail(db::DbError{"the category is gone"});
}

common::Status<db::DbError> ServerStore::update_channel(const QString& channel_id,
                                                        const QString& name,
                                                        const std::optional<QString>& topic) {
  // Both columns are always written. A caller who wants to change one must pass the present value
  // of the other, and an empty topic clears what was there.
  auto updated = database_.exec("UPDATE channels SET name = ?, topic = ? WHERE id = ?",
                                {name, variant_of(topic), channel_id});
  if (!updated) return common::fail(updated.error());
  return common::done;
}

// Goes by channel id alone; the caller must already know that the channel belongs to the right
// server.
common::Status<db::DbError> ServerStore::delete_channel(const QString& channel_id) {
  auto deleted = database_.exec("DELETE FROM channels WHERE id = ?", {channel_id});
  if (!deleted) return common::fail(deleted.error());
  return common::done;
}

common::Status<db::DbError> ServerStore::rename_category(const QString& category_id,
                                                         const QString& name) {
  auto updated =
      database_.exec("UPDATE channel_categories SET name = ? WHERE id = ?", {name, category_id});
  if (!updated) return common::fail(updated.error());
  return common::done;
}

// Channels survive their category: they move to the top level, behind everything there, and keep
// their order. If top-level categories reach position 3 and loose channels position 1, the first
// moved channel gets 4 and the next 5. All of it happens in one transaction.
common::Status<db::DbError> ServerStore::delete_category(const QString& server_id,
                                                         const QString& category_id) {
  db::Transaction transaction(database_);
  if (!transaction.started()) return common::fail(db::DbError{"cannot start a transaction"});
  // Top-level positions are shared by categories and uncategorised channels.
  auto end = database_.exec(
      "SELECT MAX(COALESCE((SELECT MAX(position) FROM channel_categories WHERE server_id = ?), "
      "-1), COALESCE((SELECT MAX(position) FROM channels WHERE server_id = ? AND category_id IS "
      "NULL), -1)) + 1",
      {server_id, server_id});
  if (!end) return common::fail(end.error());
  end->next();
  // The -1 fallbacks in the query make this 0 if nothing has a position yet. The category being
  // deleted still counts, which at worst leaves a gap.
  const qint64 first = end->value(0).toLongLong();
  // Name and id settle equal positions, in the same way as in the channel list, so the channels do
  // not change places when they move.
  auto moved = database_.exec(
      "SELECT id FROM channels WHERE category_id = ? ORDER BY position, name, id", {category_id});
  if (!moved) return common::fail(moved.error());
  // All ids are collected before the first update, so the loop does not change rows that a query
  // is still reading.
  QStringList ids;
  while (moved->next()) ids.append(moved->value(0).toString());
  for (qsizetype i = 0; i < ids.size(); ++i) {
    if (auto updated =
            database_.exec("UPDATE channels SET category_id = NULL, position = ? WHERE id = ?",
                           {first + i, ids[i]});
        !updated) {
      return common::fail(updated.error());
    }
  }
  // Comes after the move, when no channel points at the category any more.
  if (auto deleted = database_.exec("DELETE FROM channel_categories WHERE id = ?", {category_id});
      !deleted) {
    return common::fail(deleted.error());
  }
  return transaction.commit();
}

db::DbResult<QStringList> ServerStore::category_ids(const QString& server_id) {
  return texts(database_, "SELECT id FROM channel_categories WHERE server_id = ?", {server_id});
}

// All channels of the server, including those a given member cannot view; not a list to hand to a
// client unfiltered.
db::DbResult<QStringList> ServerStore::channel_ids(const QString& server_id) {
  return texts(database_, "SELECT id FROM channels WHERE server_id = ?", {server_id});
}

// Unlike the lists for clients this includes hidden channels and marks them, because a new layout
// must leave room for them.
db::DbResult<QList<ServerStore::LayoutEntry>> ServerStore::current_layout(
    const QString& server_id, const MemberGrants& member) {
  QList<LayoutEntry> entries;
  auto query = database_.exec("SELECT id, position FROM channel_categories WHERE server_id = ?",
                              {server_id});
  if (!query) return common::fail(query.error());
  while (query->next()) {
    // Categories have no visibility of their own here and are always marked visible.
    entries.append(
        {query->value(0).toString(), true, std::nullopt, query->value(1).toLongLong(), true});
  }
  MIRVEST_TRY(channels, visible_channels(server_id, member, false));
  for (const VisibleChannel& entry : *channels) {
    entries.append({entry.channel.id, false, entry.channel.category_id, entry.channel.position,
                    holds(entry.permissions, Permission::ViewChannel)});
  }
  return entries;
}

// Updates exactly the rows it is given and leaves others alone. It checks neither the server nor
// completeness, so the lists must have been compared with current_layout first. The transaction
// keeps a failure from leaving half of the new order.
common::Status<db::DbError> ServerStore::write_layout(const QList<LayoutItem>& categories,
                                                      const QList<LayoutItem>& channels) {
  db::Transaction transaction(database_);
  if (!transaction.started()) return common::fail(db::DbError{"cannot start a transaction"});
  for (const LayoutItem& item : categories) {
    if (auto updated = database_.exec("UPDATE channel_categories SET position = ? WHERE id = ?",
                                      {item.position, item.id});
        !updated) {
      return common::fail(updated.error());
    }
  }
  for (const LayoutItem& item : channels) {
    // An empty category is bound as NULL and takes the channel out of its category.
    if (auto updated =
            database_.exec("UPDATE channels SET category_id = ?, position = ? WHERE id = ?",
                           {variant_of(item.category_id), item.position, item.id});
        !updated) {
      return common::fail(updated.error());
    }
  }
  return transaction.commit();
}

// A channel's surface has no category, so the query becomes `category_id IS NULL AND channel_id
// IS` the id. With `=` the NULL side would never match and the list would always be empty.
db::DbResult<QJsonArray> ServerStore::overrides_json(const Surface& surface) {
  auto query = database_.exec(
      "SELECT id, target_type, target_role_id, target_user_id, allow_permissions, "
      "deny_permissions FROM permission_overrides WHERE category_id IS ? AND channel_id IS ? "
      "ORDER BY position, id",
      {variant_of(surface.category_id), variant_of(surface.channel_id)});
  if (!query) return common::fail(query.error());
  QJsonArray rules;
  while (query->next()) {
    rules.append(QJsonObject{
        {"id", query->value(0).toString()},
        {"targetType", query->value(1).toString()},
        {"targetRoleId", nullable(query->value(2))},
        {"targetUserId", nullable(query->value(3))},
        {"allowPermissions", QJsonArray::fromStringList(names_of(
                                 static_cast<PermissionSet>(query->value(4).toLongLong())))},
        {"denyPermissions", QJsonArray::fromStringList(names_of(
                                static_cast<PermissionSet>(query->value(5).toLongLong())))},
    });
  }
  return rules;
}

// Deletes the old list and inserts the new one in a single transaction, so no reader sees the
// surface without its rules in between. An empty list just clears it. The rows get new ids each
// time.
common::Status<db::DbError> ServerStore::replace_overrides(const QString& server_id,
                                                           const Surface& surface,
                                                           const QList<Override>& rules) {
  db::Transaction transaction(database_);
  if (!transaction.started()) return common::fail(db::DbError{"cannot start a transaction"});
  if (auto deleted = database_.exec(
          "DELETE FROM permission_overrides WHERE category_id IS ? AND channel_id IS ?",
          {variant_of(surface.category_id), variant_of(surface.channel_id)});
      !deleted) {
    return common::fail(deleted.error());
  }
  for (const Override& rule : rules) {
    // Leaves before the commit, so the deletion above is not committed either.
    if (auto added = insert_override(server_id, surface, rule); !added) return added;
  }
  return transaction.commit();
}

// True for roles of this server other than the default one, which cannot be the target of a role
// override.
db::DbResult<bool> ServerStore::is_plain_role(const QString& server_id, const QString& role_id) {
  return exists(database_, "SELECT 1 FROM roles WHERE server_id = ? AND id = ? AND is_default = 0",
                {server_id, role_id});
}

db::DbResult<PermissionSet> ServerStore::permissions_in(const QString& server_id,
                                                        const QString& channel_id,
                                                        const MemberGrants& member) {
  MIRVEST_TRY(rules, channel_rules(database_, server_id, channel_id));
  // An unknown channel gives no permissions at all and not an error, so callers who test for a
  // permission refuse by themselves.
  if (!rules->has_value()) return PermissionSet{0};
  return channel_permissions(member, (*rules)->category, (*rules)->own);
}

// Narrows the given users to those who may view the channel; it does not look for others.
db::DbResult<QSet<QString>> ServerStore::viewers(const ServerRecord& server,
                                                 const QString& channel_id,
                                                 const QSet<QString>& user_ids) {
  auto permissions =
      permissions_in_channel(database_, server.id, server.owner_id, channel_id, user_ids);
  if (!permissions) return common::fail(permissions.error());
  QSet<QString> viewers;
  // Users without an entry in the map are left out, just like those who lack the permission.
  for (auto it = permissions->cbegin(); it != permissions->cend(); ++it) {
    if (holds(it.value(), Permission::ViewChannel)) viewers.insert(it.key());
  }
  return viewers;
}

db::DbResult<QStringList> ServerStore::role_holders(const QString& server_id,
                                                    const QStringList& role_ids) {
  // Spares a query whose answer is known: no roles, no holders.
  if (role_ids.isEmpty()) return QStringList();
  // EXISTS lists a member once, however many of the roles they hold, and the default role is left
  // out. The stored id is lowered in the query, so the ids passed in must be lower-case. They
  // travel as one JSON array, which allows any number of them.
  return texts(
      database_,
      "SELECT m.user_id FROM server_members m "
      "WHERE m.server_id = ? AND EXISTS (SELECT 1 FROM member_roles j "
      "JOIN roles r ON r.id = j.role_id AND r.is_default = 0 "
      "WHERE j.server_id = ? AND j.user_id = m.user_id "
      "AND lower(j.role_id) IN (SELECT value FROM json_each(?))) "
      "ORDER BY m.name_key, m.user_id",
      {server_id, server_id,
       QString::fromUtf8(
           QJsonDocument(QJsonArray::fromStringList(role_ids)).toJson(QJsonDocument::Compact))});
}

// True for a member who is muted in text or whose timeout is still running. Someone without a
// membership row gives false, so this does not replace a membership check.
db::DbResult<bool> ServerStore::send_restricted(const QString& server_id, const QString& user_id) {
  return exists(database_,
                "SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ? AND "
                "(is_text_muted = 1 OR COALESCE(timed_out_until, 0) > ?)",
                {server_id, user_id, clock_.now_millis()});
}

// Reads what a voice session needs to know about a member in one query, and gives an empty
// optional for someone who is not in the server.
db::DbResult<std::optional<ServerStore::VoiceMember>> ServerStore::voice_member(
    const QString& server_id, const QString& user_id) {
  auto query = database_.exec(
      "SELECT m.is_muted, m.is_deafened, COALESCE(m.timed_out_until, 0), u.display_name, "
      "u.avatar_url FROM server_members m JOIN users u ON u.id = m.user_id "
      "WHERE m.server_id = ? AND m.user_id = ?",
      {server_id, user_id});
  if (!query) return common::fail(query.error());
  if (!query->next()) return std::optional<VoiceMember>();
  VoiceMember member;
  member.is_muted = query->value(0).toInt() != 0;
  member.is_deafened = query->value(1).toInt() != 0;
  // 0 means no timeout was set. A time already past is passed on as it is, so the caller has to
  // compare it with the clock.
  member.timed_out_until = query->value(2).toLongLong();
  member.display_name = query->value(3).toString();
  member.avatar_url = optional_text(query->value(4));
  return std::optional<VoiceMember>(std::move(member));
}

// For callers who have a channel id and nothing else; an unknown channel gives an empty optional.
db::DbResult<std::optional<QString>> ServerStore::server_of_channel(const QString& channel_id) {
  auto query = database_.exec("SELECT server_id FROM channels WHERE id = ?", {channel_id});
  if (!query) return common::fail(query.error());
  if (!query->next()) return std::optional<QString>();
  return std::optional<QString>(query->value(0).toString());
}

// Inserts the first mark or moves an existing one, but not backwards. With the mark on seq 50, a
// call with 45 fails the test 50 <= 45 and changes nothing; 50 or more is taken. If the marked
// message is gone its seq counts as 0, so the new mark wins. `seq` must be that of `message_id`,
// as it is not looked up.
common::Status<db::DbError> ServerStore::mark_read(const QString& user_id,
                                                   const QString& channel_id,
                                                   const QString& message_id, qint64 seq) {
  auto updated = database_.exec(
      "INSERT INTO channel_read_states (user_id, channel_id, last_read_message_id, last_read_at) "
      "VALUES (?, ?, ?, ?) ON CONFLICT (user_id, channel_id) DO UPDATE SET "
      "last_read_message_id = excluded.last_read_message_id, "
      "last_read_at = excluded.last_read_at "
      "WHERE COALESCE((SELECT seq FROM messages WHERE id = "
      "channel_read_states.last_read_message_id), 0) <= ?",
      {user_id, channel_id, message_id, clock_.now_millis(), seq});
  // A mark that was not moved because it was older also counts as done; the caller is not told the
  // difference.
  if (!updated) return common::fail(updated.error());
  return common::done;
}

}  // namespace mirvest::service::servers

/*
 * Reads what is needed to work out many users' permissions in one channel with a fixed number of
 * queries, however many users are asked about. `channel_rules` fetches the overrides of the
 * channel and its category, `member_grants` the users' roles and ownership, and
 * `permissions_in_channel` combines the two for each member found. Nothing is cached between
 * calls.
 */
#include "servers/permission_reads.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace mirvest::service::servers {
namespace {

// Any text other than the two names counts as everyone, so a new kind of target must be added here
// or its rules would apply to the whole server.
OverrideTarget target_of(const QString& text) {
  if (text == u"Role") return OverrideTarget::role;
  if (text == u"Member") return OverrideTarget::member;
  return OverrideTarget::everyone;
}

// The ids travel as one JSON array: a statement with hundreds of placeholders costs more to
// parse than to run.
QString json_list(const QSet<QString>& ids) {
  QJsonArray list;
  for (const QString& id : ids) list.append(id);
  return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

}  // namespace

// Gives an empty optional when the channel does not exist in this server, and empty rule lists
// when it exists without overrides. A channel without a category matches no category rules, since
// a comparison with NULL is never true in SQL.
db::DbResult<std::optional<ChannelRules>> channel_rules(db::Database& database,
                                                        const QString& server_id,
                                                        const QString& channel_id) {
  // The channel's row comes first (`surface` 0) so that a channel without rules still answers.
  auto query = database.exec(
      "SELECT 0, NULL, NULL, NULL, 0, 0, 0 FROM channels WHERE id = ? AND server_id = ? "
      "UNION ALL "
      "SELECT CASE WHEN o.channel_id IS NULL THEN 1 ELSE 2 END, o.target_type, o.target_role_id, "
      "o.target_user_id, o.allow_permissions, o.deny_permissions, o.position "
      "FROM channels c JOIN permission_overrides o ON o.server_id = c.server_id "
      "AND (o.channel_id = c.id OR o.category_id = c.category_id) "
      "WHERE c.id = ? AND c.server_id = ? ORDER BY 1, 7",
      {channel_id, server_id, channel_id, server_id});
  if (!query) return common::fail(query.error());
  // Consumes the channel's own row, so the loop below starts at the first override.
  if (!query->next()) return std::optional<ChannelRules>();
  ChannelRules rules;
  // Rows arrive with the category's rules before the channel's, and by position within each group,
  // so appending keeps both lists in order.
  while (query->next()) {
    Override rule;
    rule.target = target_of(query->value(1).toString());
    rule.role_id = query->value(2).toString();
    rule.user_id = query->value(3).toString();
    rule.allow = static_cast<PermissionSet>(query->value(4).toLongLong());
    rule.deny = static_cast<PermissionSet>(query->value(5).toLongLong());
    (query->value(0).toInt() == 1 ? rules.category : rules.own).append(rule);
  }
  return std::optional<ChannelRules>(rules);
}

// Users who are not members are absent from the result, even if `owner_id` names them. The left
// join keeps a member for whom no role is found, with no permissions from roles.
db::DbResult<QHash<QString, MemberGrants>> member_grants(db::Database& database,
                                                         const QString& server_id,
                                                         const QString& owner_id,
                                                         const QSet<QString>& user_ids) {
  QHash<QString, MemberGrants> grants;
  if (user_ids.isEmpty()) return grants;
  // One row per member and default role, plus one per held role.
  auto query = database.exec(
      "SELECT m.user_id, r.id, COALESCE(r.permissions, 0), r.is_default FROM server_members m "
      "LEFT JOIN roles r ON r.server_id = m.server_id AND (r.is_default = 1 OR r.id IN "
      "(SELECT j.role_id FROM member_roles j WHERE j.server_id = m.server_id "
      "AND j.user_id = m.user_id)) "
      "WHERE m.server_id = ? AND m.user_id IN (SELECT value FROM json_each(?))",
      {server_id, json_list(user_ids)});
  if (!query) return common::fail(query.error());
  while (query->next()) {
    const QString user_id = query->value(0).toString();
    // Created at the user's first row and added to by the later ones: a member with the default
    // role and two held roles has three rows, whose permissions are joined with OR.
    MemberGrants& member = grants[user_id];
    member.user_id = user_id;
    member.is_owner = user_id == owner_id;
    member.role_grants |= static_cast<PermissionSet>(query->value(2).toLongLong());
    // The default role counts towards `role_grants` but is kept out of `role_ids`, which lists
    // held roles. The id is NULL when the join found no role.
    if (!query->value(1).isNull() && query->value(3).toInt() == 0)
      member.role_ids.insert(query->value(1).toString());
  }
  return grants;
}

// A user missing from the result is not a member, and an empty result can also mean that the
// channel is not in this server. Callers should treat a missing entry as no access.
db::DbResult<QHash<QString, PermissionSet>> permissions_in_channel(db::Database& database,
                                                                   const QString& server_id,
                                                                   const QString& owner_id,
                                                                   const QString& channel_id,
                                                                   const QSet<QString>& user_ids) {
  QHash<QString, PermissionSet> permissions;
  if (user_ids.isEmpty()) return permissions;
  MIRVEST_TRY(rules, channel_rules(database, server_id, channel_id));
  if (!rules->has_value()) return permissions;
  MIRVEST_TRY(grants, member_grants(database, server_id, owner_id, user_ids));
  // Goes through the members found, not through `user_ids`, so non-members get no entry. The
  // category's and the channel's rules are passed apart, in that order.
  for (const MemberGrants& member : std::as_const(*grants)) {
    permissions.insert(member.user_id,
                       channel_permissions(member, (*rules)->category, (*rules)->own));
  }
  return permissions;
}

}  // namespace mirvest::service::servers

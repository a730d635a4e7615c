/*
 * Works out which permission set applies to a structure write by trying the most specific place
 * first: an existing channel of the server, then an existing category, then the server as a whole.
 * Ids count only if they parse as UUIDs and the store finds them in this server; otherwise the
 * search falls through to the next wider place. For a category, the stored overrides come back as
 * JSON and are turned into rules again before the permissions are computed.
 */
#include "servers/structure_rights.h"

#include <QUuid>

namespace mirvest::service::servers {
namespace {

QList<Override> overrides_from(const QJsonArray& rules) {
  QList<Override> list;
  for (const QJsonValue& value : rules) {
    Override rule;
    const QString type = value["targetType"].toString();
    rule.target = type == u"Role"     ? OverrideTarget::role
                  : type == u"Member" ? OverrideTarget::member
                                      : OverrideTarget::everyone;
    rule.role_id = value["targetRoleId"].toString();
    rule.user_id = value["targetUserId"].toString();
    rule.allow = set_of(value["allowPermissions"].toVariant().toStringList()).value_or(0);
    rule.deny = set_of(value["denyPermissions"].toVariant().toStringList()).value_or(0);
    list.append(rule);
  }
  return list;
}

// Gives nullopt for text that is no UUID, so a bad id is treated like an absent one. Lower-casing
// makes differently cased spellings of an id equal.
std::optional<QString> uuid_param(const QString& text) {
  if (text.isEmpty() || QUuid::fromString(text).isNull()) return std::nullopt;
  return text.toLower();
}

}  // namespace

db::DbResult<PermissionSet> structure_permissions(ServerStore& servers, const QString& server_id,
                                                  const MemberGrants& member,
                                                  const http::RequestContext& context) {
  if (const auto channel_id = uuid_param(context.param("channelId"))) {
    MIRVEST_TRY(channel, servers.find_channel(server_id, *channel_id));
    if (channel->has_value()) return servers.permissions_in(server_id, *channel_id, member);
  }
  auto category_id = uuid_param(context.param("categoryId"));
  // A category in the route wins; the body is consulted only for a POST without one. If the body
  // is not a JSON object, category_id stays empty and the server-wide set applies.
  if (!category_id && context.request().method == http::Method::post) {
    // A channel created inside a category.
    const auto body = context.json_object();
    if (body) category_id = uuid_param(body->value("categoryId").toString());
  }
  if (category_id) {
    MIRVEST_TRY(known, servers.has_category(server_id, *category_id));
    if (*known) {
      auto rules = servers.overrides_json({*category_id, std::nullopt});
      if (!rules) return common::fail(rules.error());
      // The last argument is empty because no existing channel is involved, so only the category's
      // rules are applied.
      return channel_permissions(member, overrides_from(*rules), {});
    }
  }
  return server_permissions(member);
}

}  // namespace mirvest::service::servers

/*
 * Answers HTTP calls about servers, their channels, categories and permission overrides by turning
 * them into ServerStore calls and JSON responses. Tables pair paths with handlers, and the two
 * functions at the end register the rows on the router. A call with a server in its path goes
 * through membership() first, which yields the server record and the caller's grants; structure
 * calls must then also hold one of the permissions their row names. Handlers check ids and body
 * before they write, and a store failure becomes an internal error. After a successful change of
 * layout the hub is told and channel groups are pruned.
 */
#include "servers/server_routes.h"

#include <QSet>
#include <QUuid>
#include <cmath>

#include "http/json_fields.h"
#include "http/json_text.h"
#include "hub/hub.h"
#include "servers/group_access.h"
#include "servers/layout_merge.h"
#include "servers/server_name.h"
#include "servers/structure_rights.h"

namespace mirvest::service::servers {
namespace {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;

// Used when the query has no `limit` at all; a `limit` that is present but malformed is refused
// instead.
constexpr int kDirectoryDefaultLimit = 120;
// A larger `limit` is cut down to this rather than refused: 500 asks for 200 rows.
constexpr int kDirectoryMaxLimit = 200;

// What membership() has established about a request: the server exists and the caller belongs to
// it. Handlers that take one need not check either again.
struct Membership {
  ServerRecord server;
  MemberGrants grants;
};

// The server named by the path and the caller's standing in it.
common::Result<Membership, ApiError> membership(ServerStore& servers,
                                                const RequestContext& context) {
  // The steps below run in a fixed order: a malformed or unknown server is 404 before any
  // membership is looked at, and 403 is left for a server that exists.
  const QString id = context.param("serverId");
  // fromString gives a null id for text it cannot parse, so malformed ids end here with the same
  // answer as unknown ones and cost no query.
  if (QUuid::fromString(id).isNull()) {
    return common::fail(ApiError::of(404, "moderation.server_not_found"));
  }
  // Stored ids are lower-case text and SQL compares them exactly, so an upper-case id from a
  // client has to be lowered first.
  auto server = servers.find(id.toLower());
  if (!server) return common::fail(http::errors::internal(server.error().text));
  if (!server->has_value()) return common::fail(ApiError::of(404, "moderation.server_not_found"));
  // The outer result tells of a database failure, the optional inside it whether the caller is a
  // member. Mixing the two up would answer 403 for a broken database.
  auto grants = servers.grants(**server, context.principal().user_id);
  if (!grants) return common::fail(http::errors::internal(grants.error().text));
  if (!grants->has_value()) return common::fail(ApiError::of(403, "messages.operation_forbidden"));
  return Membership{**server, **grants};
}

// The common ending of reads whose store method gives a whole JSON array.
Outcome array_or_error(const db::DbResult<QJsonArray>& result) {
  if (!result) return http::errors::internal(result.error().text);
  return Response::json(*result);
}

// The directory cursor is the offset of the next page, opaque to the client.
QString cursor_for(int offset) {
  // The offset is written as decimal text and then encoded: 120 becomes "120" and then "MTIw". The
  // URL alphabet without padding lets it stand in a query string without escaping.
  return QString::fromLatin1(QByteArray::number(offset).toBase64(QByteArray::Base64UrlEncoding |
                                                                 QByteArray::OmitTrailingEquals));
}

// Reverses cursor_for and gives nothing for text that function could not have produced. The caller
// turns that into a 400 instead of starting again from the first page.
std::optional<int> offset_of(const QString& cursor) {
  // Without the abort flag Qt skips characters outside the alphabet, and a damaged cursor could
  // still decode to some number.
  const auto decoded = QByteArray::fromBase64Encoding(
      cursor.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
  bool ok = false;
  const int offset = decoded.decoded.toInt(&ok);
  // Writing the number out again and comparing refuses other spellings of it: "007" parses as 7,
  // but 7 is written "7", so the cursor is rejected. Negative offsets are refused too.
  if (!ok || offset < 0 || QByteArray::number(offset) != decoded.decoded) return std::nullopt;
  return offset;
}

// Lengths are QString sizes, that is UTF-16 units, so a character outside the basic plane counts
// as two.
constexpr int kChannelNameMaxLength = 100;
constexpr int kChannelTopicMaxLength = 120;

ApiError forbidden() { return ApiError::of(403, "messages.operation_forbidden"); }

// For writes that have nothing to return: success is an empty 204.
Outcome done_or_error(const common::Status<db::DbError>& status) {
  if (!status) return http::errors::internal(status.error().text);
  return Response::empty(204);
}

// A trimmed text field, empty when absent or blank.
common::Result<QString, ApiError> trimmed_field(const QJsonObject& body, const QString& field,
                                                int max_length) {
  // An absent field passes this step as an empty optional; value_or then makes it the same as a
  // blank one. Callers that care about the difference must look at the body themselves, as
  // edit_channel does.
  MIRVEST_TRY(text, http::JsonFields(body).optional_string(field));
  const QString trimmed = text->value_or(QString()).trimmed();
  // Measured after trimming, so surrounding spaces do not count towards the limit.
  if (trimmed.size() > max_length) {
    ApiError error = http::errors::invalid_request("too_long", field);
    // The limit travels with the error, so that a client can show it without knowing the constant.
    error.metadata.insert("maxLength", max_length);
    return common::fail(error);
  }
  return trimmed;
}

// A trimmed, required name of a channel or category.
common::Result<QString, ApiError> name_from(const QJsonObject& body) {
  auto name = trimmed_field(body, QStringLiteral("name"), kChannelNameMaxLength);
  // Tests `name` first because a failed result has no value to look at; a too-long error falls
  // through and is returned unchanged.
  if (name && name->isEmpty()) return common::fail(ApiError::of(400, "channels.name_required"));
  return name;
}

// A trimmed topic; blank means none.
common::Result<std::optional<QString>, ApiError> topic_from(const QJsonObject& body) {
  // Blank text becomes an empty optional, which the store writes as NULL, so an empty string is
  // not stored as a topic.
  MIRVEST_TRY(topic, trimmed_field(body, QStringLiteral("topic"), kChannelTopicMaxLength));
  if (topic->isEmpty()) return std::optional<QString>();
  return std::optional<QString>(*topic);
}

// The body of a create or rename: a JSON object with a valid `name`.
struct NamedBody {
  // Kept beside the name so that a handler can read its other fields, such as `topic` or `type`,
  // from the same parse.
  QJsonObject fields;
  QString name;
};
common::Result<NamedBody, ApiError> named_body(const RequestContext& context) {
  MIRVEST_TRY(body, context.json_object());
  MIRVEST_TRY(name, name_from(*body));
  return NamedBody{*body, *name};
}

// The channel named by the path, in the server of the path.
common::Result<ChannelRecord, ApiError> channel_of(ServerStore& servers, const Membership& member,
                                                   const RequestContext& context) {
  // Works like membership(), one level down: malformed and unknown ids both give 404.
  const QString id = context.param("channelId");
  if (QUuid::fromString(id).isNull()) return common::fail(ApiError::of(404, "channels.not_found"));
  // The search includes the server's id, so a channel of another server is not found even when its
  // id is right. The later writes go by channel id alone and rely on this.
  auto channel = servers.find_channel(member.server.id, id.toLower());
  if (!channel) return common::fail(http::errors::internal(channel.error().text));
  if (!channel->has_value()) return common::fail(ApiError::of(404, "channels.not_found"));
  return **channel;
}

// Gives back the lower-cased id rather than a record, because the callers need no more than proof
// that the category is in this server.
common::Result<QString, ApiError> category_of(ServerStore& servers, const Membership& member,
                                              const RequestContext& context) {
  const QString id = context.param("categoryId").toLower();
  if (QUuid::fromString(id).isNull()) {
    return common::fail(ApiError::of(404, "channels.category_not_found"));
  }
  // As with channels, the server is part of the question; rename_category() in the store asks for
  // the category id alone.
  auto found = servers.has_category(member.server.id, id);
  if (!found) return common::fail(http::errors::internal(found.error().text));
  if (!*found) return common::fail(ApiError::of(404, "channels.category_not_found"));
  return id;
}

// `reason` tells a client which rule was broken and `id` which entry broke it; `id` is left out
// when something is missing rather than wrong.
ApiError layout_invalid(const QString& reason, const QString& id = {}) {
  QJsonObject metadata{{"reason", reason}};
  if (!id.isEmpty()) metadata.insert("id", id);
  return ApiError::of(400, "channels.layout_invalid", metadata);
}

// One list of the layout body: objects with a string `id`, a whole `position` and, for
// channels, a `categoryId` that is a string or null.
common::Result<QList<ServerStore::LayoutItem>, ApiError> layout_items(const QJsonObject& body,
                                                                      const QString& field,
                                                                      bool with_category) {
  MIRVEST_TRY(list, http::JsonFields(body).optional_array(field));
  // A missing list is an error, but an empty one is accepted here. Whether it may be empty is
  // decided in write_layout by comparing with what is stored.
  if (!list->has_value()) return common::fail(http::errors::invalid_request("required", field));
  QList<ServerStore::LayoutItem> items;
  // Covers one list only. An id in the wrong list is caught later, when write_layout looks it up
  // among the known categories or channels.
  QSet<QString> seen;
  for (const QJsonValue& value : **list) {
    // toObject gives an empty object for other kinds of value, so the reads below do no harm
    // before the isObject test refuses the item.
    const QJsonObject item = value.toObject();
    const QJsonValue id = item.value("id");
    const QJsonValue position = item.value("position");
    const QJsonValue category = item.value("categoryId");
    // Below 2^53 a double holds whole numbers exactly, so the cast to qint64 further down loses
    // nothing. 3.0 passes, 3.5 fails the floor test, and negative positions are allowed.
    const bool whole = position.isDouble() &&
                       position.toDouble() == std::floor(position.toDouble()) &&
                       std::abs(position.toDouble()) < 9007199254740992.0;
    if (!value.isObject() || !id.isString() || !whole ||
        (with_category && !category.isString() && !category.isNull() && !category.isUndefined())) {
      return common::fail(http::errors::invalid_request("malformed_item", field));
    }
    ServerStore::LayoutItem entry;
    // Lowered before the duplicate test, so the same id in two spellings counts as one.
    entry.id = id.toString().toLower();
    entry.position = static_cast<qint64>(position.toDouble());
    // With null or no `categoryId` the field stays unset, which puts the channel outside any
    // category.
    if (with_category && category.isString()) entry.category_id = category.toString().toLower();
    if (seen.contains(entry.id)) return common::fail(layout_invalid("duplicate", entry.id));
    seen.insert(entry.id);
    items.append(entry);
  }
  return items;
}

// Matched exactly, including case. The store writes and reads these same three words, so a new
// target has to be added there as well.
const QSet<QString> kOverrideTargets{"Everyone", "Role", "Member"};

// `index` counts from zero in the list the client sent, so it can point at the row that failed.
ApiError override_invalid(const QString& reason, qsizetype index) {
  return ApiError::of(400, "channels.override_invalid",
                      {{"reason", reason}, {"index", static_cast<int>(index)}});
}

common::Result<PermissionSet, ApiError> permission_list(const QJsonObject& item,
                                                        const QString& field, qsizetype index) {
  const QJsonValue value = item.value(field);
  // A side that is missing or null grants or denies nothing, so a client may send just the side it
  // uses.
  if (value.isUndefined() || value.isNull()) return PermissionSet{0};
  if (!value.isArray()) return common::fail(override_invalid("permissions_malformed", index));
  QStringList names;
  for (const QJsonValue& name : value.toArray()) {
    if (!name.isString()) return common::fail(override_invalid("permissions_malformed", index));
    names.append(name.toString());
  }
  // One name that set_of does not accept fails the whole list; dropping it would store a rule
  // other than the one asked for.
  const auto set = set_of(names);
  if (!set) return common::fail(override_invalid("permission_unknown", index));
  return *set;
}

// The override list of a replace, checked against the server: known targets, each once, and
// permission names of the catalogue other than Administrator.
common::Result<QList<Override>, ApiError> overrides_from(ServerStore& servers,
                                                         const Membership& member,
                                                         const QJsonObject& body) {
  MIRVEST_TRY(list, http::JsonFields(body).optional_array("overrides"));
  // The key must be there, but its list may be empty: that removes all overrides of the surface.
  if (!list->has_value())
    return common::fail(http::errors::invalid_request("required", "overrides"));
  QList<Override> rules;
  // Holds one key per rule already read: "Everyone" by itself, or the type and id joined, as in
  // "Role:" plus the role id. So Everyone can occur once, and roles and members once per id.
  QSet<QString> targets;
  for (qsizetype i = 0; i < (*list)->size(); ++i) {
    const QJsonValue value = (**list)[i];
    if (!value.isObject()) return common::fail(override_invalid("malformed", i));
    const QJsonObject item = value.toObject();
    // A `targetType` that is missing or not text reads as an empty string and fails the check on
    // the next line.
    const QString type = item.value("targetType").toString();
    if (!kOverrideTargets.contains(type)) return common::fail(override_invalid("target_type", i));
    Override rule;
    QString key = type;
    if (type == u"Role") {
      rule.target = OverrideTarget::role;
      // Lowered for both the look-up and the key, so two spellings of one role are still a
      // duplicate.
      rule.role_id = item.value("targetRoleId").toString().toLower();
      // is_plain_role leaves out the default role; rules for everybody go through the Everyone
      // target instead.
      auto known = servers.is_plain_role(member.server.id, rule.role_id);
      if (!known) return common::fail(http::errors::internal(known.error().text));
      if (!*known) return common::fail(override_invalid("role_unknown", i));
      key += ":" + rule.role_id;
    } else if (type == u"Member") {
      rule.target = OverrideTarget::member;
      rule.user_id = item.value("targetUserId").toString().toLower();
      // Overrides can name current members only, which is why the store's remove_member clears the
      // rules of someone who leaves.
      auto known = servers.is_member(member.server.id, rule.user_id);
      if (!known) return common::fail(http::errors::internal(known.error().text));
      if (!*known) return common::fail(override_invalid("member_unknown", i));
      key += ":" + rule.user_id;
    }
    if (targets.contains(key)) return common::fail(override_invalid("duplicate_target", i));
    targets.insert(key);
    MIRVEST_TRY(allow, permission_list(item, "allowPermissions", i));
    MIRVEST_TRY(deny, permission_list(item, "denyPermissions", i));
    // Joining both sides first lets one test refuse Administrator whether it is allowed or denied.
    if ((*allow | *deny) & bit(Permission::Administrator)) {
      return common::fail(override_invalid("administrator", i));
    }
    // A permission on both sides would contradict itself. With allow 0110 and deny 0010 the shared
    // bit is 0010, not zero, so the rule is refused.
    if (*allow & *deny) return common::fail(override_invalid("allowed_and_denied", i));
    rule.allow = *allow;
    rule.deny = *deny;
    rules.append(rule);
  }
  return rules;
}

// The sidebar offers overrides with EditChannels, the role tools with ManageRoles: either will do.
constexpr PermissionSet kOverrideEditors =
    bit(Permission::EditChannels) | bit(Permission::ManageRoles);

// A structure write that needs membership and any one of `needed` where the write lands.
void add_member_write(
    http::Router& router, ServerStore& servers, http::Method method, const QString& path,
    PermissionSet needed,
    std::function<Outcome(ServerStore&, const Membership&, const RequestContext&)> write,
    hub::Hub* hub) {
  // The handler is moved into the route and lives as long as it, while `servers` and `hub` are
  // held by reference and pointer and must outlive the router's use of them.
  router.add(
      method, path, http::Access::user,
      [&servers, needed, write = std::move(write), hub](const RequestContext& context) -> Outcome {
        // Membership comes first, then rights, then the write, so an outsider is answered by
        // membership() and learns nothing from the later checks.
        MIRVEST_TRY(member, membership(servers, context));
        auto rights = structure_permissions(servers, member->server.id, member->grants, context);
        if (!rights) return http::errors::internal(rights.error().text);
        // Any shared bit is enough: with kOverrideEditors either EditChannels or ManageRoles
        // passes. A row whose `needed` were 0 would refuse every caller.
        if ((*rights & needed) == 0) return forbidden();
        Outcome outcome = write(servers, *member, context);
        // Refused or failed writes changed nothing that readers need to hear of. `hub` is null
        // when none was given and for rows that do not change the layout.
        if (hub && outcome.is_ready() && outcome.ready().status < 300) {
          // The event carries the server id alone, because members may see different channels and
          // the group gets one message for all.
          hub->send_to_group(hub::Hub::server_group(member->server.id), "ChannelLayoutChanged",
                             QJsonArray{QJsonObject{{"serverId", member->server.id}}});
          // Runs after the write, so it works from the permissions and channels as they are now
          // stored.
          prune_channel_groups(*hub, servers, member->server.id);
        }
        return outcome;
      });
}

// Replaces the whole arrangement. The body must name every category and every channel the caller
// can see, exactly once; moving one channel still means sending the full lists.
Outcome write_layout(ServerStore& store, const Membership& member, const RequestContext& context) {
  MIRVEST_TRY(body, context.json_object());
  MIRVEST_TRY(categories, layout_items(*body, "categories", false));
  MIRVEST_TRY(channels, layout_items(*body, "channels", true));
  // The caller lists what they can see; channels hidden from them are unknown to them.
  auto current = store.current_layout(member.server.id, member.grants);
  if (!current) return http::errors::internal(current.error().text);
  // Categories are known to every member, while hidden channels are kept out of the known set.
  // Naming a hidden one therefore gives the same "unknown_channel" as naming one that does not
  // exist.
  QSet<QString> known_categories;
  QSet<QString> known_channels;
  for (const auto& entry : *current) {
    if (entry.is_category) {
      known_categories.insert(entry.id);
    } else if (entry.visible) {
      known_channels.insert(entry.id);
    }
  }
  for (const auto& item : *categories) {
    if (!known_categories.contains(item.id)) return layout_invalid("unknown_category", item.id);
  }
  for (const auto& item : *channels) {
    if (!known_channels.contains(item.id)) return layout_invalid("unknown_channel", item.id);
    // A channel may move only into a category of this server.
    if (item.category_id && !known_categories.contains(*item.category_id)) {
      return layout_invalid("unknown_category", *item.category_id);
    }
  }
  // Comparing sizes is enough here: duplicates were refused by layout_items and each id was found
  // above, so equal sizes mean equal sets. Two known categories and one listed gives 1 against 2,
  // hence "missing_category".
  if (categories->size() != known_categories.size()) return layout_invalid("missing_category");
  if (channels->size() != known_channels.size()) return layout_invalid("missing_channel");
  // No channel is hidden if the known ones make up everything stored: 3 categories and 5 channels
  // out of 8 entries. With 9 entries one is hidden, and the lists go through the merge below
  // instead.
  if (known_channels.size() + known_categories.size() == current->size()) {
    return done_or_error(store.write_layout(*categories, *channels));
  }
  // Hidden channels cannot be reported to the caller, so their places are worked out here from the
  // stored layout together with the new lists.
  const MergedLayout merged = merge_hidden_channels(*current, *categories, *channels);
  return done_or_error(store.write_layout(merged.categories, merged.channels));
}

Outcome create_category(ServerStore& store, const Membership& member,
                        const RequestContext& context) {
  MIRVEST_TRY(body, named_body(context));
  auto id = store.create_category(member.server.id, body->name);
  if (!id) return http::errors::internal(id.error().text);
  // Read back because the store chose the id and position, and the answer has to show both.
  auto category = store.category_json(member.server.id, *id);
  if (!category) return http::errors::internal(category.error().text);
  return Response::json(*category, 201);
}

Outcome rename_category(ServerStore& store, const Membership& member,
                        const RequestContext& context) {
  // The category is looked up before the body is parsed, so an unknown category is 404 even when
  // the body is bad too.
  MIRVEST_TRY(category, category_of(store, member, context));
  MIRVEST_TRY(body, named_body(context));
  return done_or_error(store.rename_category(*category, body->name));
}

Outcome delete_category(ServerStore& store, const Membership& member,
                        const RequestContext& context) {
  // Besides the 404, this gives the lower-cased id that the store's exact comparison needs.
  MIRVEST_TRY(category, category_of(store, member, context));
  return done_or_error(store.delete_category(member.server.id, *category));
}

Outcome create_channel(ServerStore& store, const Membership& member,
                       const RequestContext& context) {
  MIRVEST_TRY(body, named_body(context));
  MIRVEST_TRY(topic, topic_from(body->fields));
  // A missing or non-text type reads as an empty string and is refused along with unknown ones;
  // there is no default type.
  const QString type = body->fields.value("type").toString();
  if (type != u"text" && type != u"voice") return ApiError::of(400, "channels.type_invalid");
  std::optional<QString> category;
  const QJsonValue category_value = body->fields.value("categoryId");
  if (category_value.isString()) {
    category = category_value.toString().toLower();
    // Text that is no id is treated as a category that was not found, without asking the database;
    // both end in the same 404.
    auto found = QUuid::fromString(*category).isNull()
                     ? db::DbResult<bool>(false)
                     : store.has_category(member.server.id, *category);
    if (!found) return http::errors::internal(found.error().text);
    if (!*found) return ApiError::of(404, "channels.category_not_found");
  } else if (!category_value.isNull() && !category_value.isUndefined()) {
    // A number or object here is refused, since taking it as null would quietly create the channel
    // outside any category.
    return http::errors::invalid_request("wrong_type", "categoryId");
  }
  auto id = store.create_channel(member.server.id, category, body->name, type, *topic);
  if (!id) return http::errors::internal(id.error().text);
  // The caller's grants are passed on because the channel's JSON includes the caller's permissions
  // in it.
  auto channel = store.channel_json(member.server.id, *id, member.grants);
  if (!channel) return http::errors::internal(channel.error().text);
  return Response::json(*channel, 201);
}

Outcome edit_channel(ServerStore& store, const Membership& member, const RequestContext& context) {
  MIRVEST_TRY(channel, channel_of(store, member, context));
  MIRVEST_TRY(body, named_body(context));
  // Starts from the stored topic because the store writes name and topic together. A body without
  // `topic` keeps the old one, while a blank `topic` clears it. The name is required either way.
  std::optional<QString> topic = channel->topic;
  if (body->fields.contains("topic")) {
    MIRVEST_TRY(given, topic_from(body->fields));
    topic = *given;
  }
  return done_or_error(store.update_channel(channel->id, body->name, topic));
}

Outcome delete_channel(ServerStore& store, const Membership& member,
                       const RequestContext& context) {
  MIRVEST_TRY(channel, channel_of(store, member, context));
  // Needs the id alone, since channel_of has already tied the channel to this server.
  return done_or_error(store.delete_channel(channel->id));
}

// Overrides of a channel and of a category: the same list, read and replaced whole.
common::Result<Surface, ApiError> channel_surface(ServerStore& store, const Membership& member,
                                                  const RequestContext& context) {
  // A Surface has one of its two ids set: category first, channel second. The store relies on the
  // other being empty when it matches rows.
  MIRVEST_TRY(channel, channel_of(store, member, context));
  return Surface{std::nullopt, channel->id};
}

common::Result<Surface, ApiError> category_surface(ServerStore& store, const Membership& member,
                                                   const RequestContext& context) {
  MIRVEST_TRY(category, category_of(store, member, context));
  return Surface{*category, std::nullopt};
}

using SurfaceOf = common::Result<Surface, ApiError> (*)(ServerStore&, const Membership&,
                                                        const RequestContext&);

// `surface_of` is what tells the two kinds apart: it resolves the path to a channel or a category,
// and the rest is shared.
Outcome read_overrides(SurfaceOf surface_of, ServerStore& store, const Membership& member,
                       const RequestContext& context) {
  MIRVEST_TRY(surface, surface_of(store, member, context));
  return array_or_error(store.overrides_json(*surface));
}

Outcome replace_overrides(SurfaceOf surface_of, ServerStore& store, const Membership& member,
                          const RequestContext& context) {
  MIRVEST_TRY(surface, surface_of(store, member, context));
  MIRVEST_TRY(body, context.json_object());
  // The full list is checked before the store is touched, so one bad rule leaves the old overrides
  // in place.
  MIRVEST_TRY(rules, overrides_from(store, member, *body));
  return done_or_error(store.replace_overrides(member.server.id, *surface, *rules));
}

// The route table holds plain function pointers with three parameters, so each pairing of action
// and surface needs a small function of its own to fix `surface_of`.
Outcome read_channel_overrides(ServerStore& store, const Membership& member,
                               const RequestContext& context) {
  return read_overrides(channel_surface, store, member, context);
}

Outcome replace_channel_overrides(ServerStore& store, const Membership& member,
                                  const RequestContext& context) {
  return replace_overrides(channel_surface, store, member, context);
}

Outcome read_category_overrides(ServerStore& store, const Membership& member,
                                const RequestContext& context) {
  return read_overrides(category_surface, store, member, context);
}

Outcome replace_category_overrides(ServerStore& store, const Membership& member,
                                   const RequestContext& context) {
  return replace_overrides(category_surface, store, member, context);
}

// One row of the channel table; add_channel_routes turns it into an add_member_write call.
struct ChannelRoute {
  http::Method method;
  const char* path;
  PermissionSet needed;  // any one of them, where the write lands
  Outcome (*handler)(ServerStore&, const Membership&, const RequestContext&);
  bool changes_layout;  // a success tells the server's readers and prunes channel groups
};

// Literal paths go before the `{channelId}` ones, which would otherwise take them.
const ChannelRoute kChannelRoutes[] = {
    {http::Method::put, "/api/servers/{serverId}/channels/layout",
     bit(Permission::ManageChannelOrder), write_layout, true},
    {http::Method::post, "/api/servers/{serverId}/channels/categories",
     bit(Permission::CreateChannels), create_category, true},
    {http::Method::patch, "/api/servers/{serverId}/channels/categories/{categoryId}",
     bit(Permission::EditChannels), rename_category, true},
    {http::Method::delete_, "/api/servers/{serverId}/channels/categories/{categoryId}",
     bit(Permission::DeleteChannels), delete_category, true},
    {http::Method::post, "/api/servers/{serverId}/channels", bit(Permission::CreateChannels),
     create_channel, true},
    {http::Method::patch, "/api/servers/{serverId}/channels/{channelId}",
     bit(Permission::EditChannels), edit_channel, true},
    {http::Method::delete_, "/api/servers/{serverId}/channels/{channelId}",
     bit(Permission::DeleteChannels), delete_channel, true},
    {http::Method::get, "/api/servers/{serverId}/channels/{channelId}/permissions",
     kOverrideEditors, read_channel_overrides, false},
    {http::Method::put, "/api/servers/{serverId}/channels/{channelId}/permissions",
     kOverrideEditors, replace_channel_overrides, true},
    {http::Method::get, "/api/servers/{serverId}/categories/{categoryId}/permissions",
     kOverrideEditors, read_category_overrides, false},
    {http::Method::put, "/api/servers/{serverId}/categories/{categoryId}/permissions",
     kOverrideEditors, replace_category_overrides, true},
};

Outcome list_servers(ServerStore& servers, const RequestContext& context) {
  const QString user_id = context.principal().user_id;
  auto list = servers.servers_of(user_id);
  if (!list) return http::errors::internal(list.error().text);
  QJsonArray answer;
  for (const ServerRecord& server : *list) {
    // Permissions differ from server to server, so the grants are read once for each server in the
    // list.
    auto grants = servers.grants(server, user_id);
    if (!grants) return http::errors::internal(grants.error().text);
    // Without grants the caller does not count as a member at this moment; the server is left out
    // and the rest of the list is still answered.
    if (!grants->has_value()) continue;
    answer.append(server_json(server, server_permissions(**grants)));
  }
  return Response::json(answer);
}

Outcome create_server(ServerStore& servers, const RequestContext& context) {
  MIRVEST_TRY(body, context.json_object());
  MIRVEST_TRY(name, server_name_from(*body));
  auto server = servers.create_server(context.principal().user_id, *name);
  if (!server) return http::errors::internal(server.error().text);
  // The creator owns the new server, so the full permission set is given directly without reading
  // grants back.
  return Response::json(server_json(*server, kAllPermissions), 201);
}

Outcome read_server(ServerStore&, const Membership& member, const RequestContext&) {
  // Needs no query of its own: membership() has already read both parts.
  return Response::json(server_json(member.server, server_permissions(member.grants)));
}

Outcome read_categories(ServerStore& store, const Membership& member, const RequestContext&) {
  return array_or_error(store.categories_json(member.server.id));
}

Outcome read_channels(ServerStore& store, const Membership& member, const RequestContext&) {
  auto channels = store.channels_json(member.server.id, member.grants);
  if (!channels) return http::errors::internal(channels.error().text);
  // The store hands over finished JSON text, which is moved into the response and not parsed or
  // copied again.
  return Response::json_text(std::move(*channels));
}

Outcome read_members(ServerStore& store, const Membership& member, const RequestContext&) {
  auto members = store.members_json(member.server.id);
  if (!members) return http::errors::internal(members.error().text);
  // Takes the text alone; the flag telling of a further page matters only to the directory below.
  return Response::json_text(std::move(members->json));
}

Outcome read_roles(ServerStore& store, const Membership& member, const RequestContext&) {
  return array_or_error(store.roles_json(member.server.id));
}

Outcome read_read_states(ServerStore& store, const Membership& member, const RequestContext&) {
  // The grants are needed because states are given just for channels this member can view.
  auto states = store.read_states_json(member.server.id, member.grants);
  if (!states) return http::errors::internal(states.error().text);
  return Response::json_text(std::move(*states));
}

// One page of the member list. A cursor is simply a row offset, so a client may change `limit`
// between pages.
Outcome read_member_directory(ServerStore& store, const Membership& member,
                              const RequestContext& context) {
  const QUrlQuery& query = context.request().query;
  int limit = kDirectoryDefaultLimit;
  if (query.hasQueryItem("limit")) {
    bool ok = false;
    limit = query.queryItemValue("limit").toInt(&ok);
    // Text that is not a number, zero and negative values are refused. This matters because the
    // store takes a negative limit to mean all members.
    if (!ok || limit < 1) return http::errors::invalid_request("not_positive", "limit");
    limit = std::min(limit, kDirectoryMaxLimit);
  }
  int offset = 0;
  if (query.hasQueryItem("cursor")) {
    const auto decoded = offset_of(query.queryItemValue("cursor"));
    if (!decoded) return ApiError::of(400, "moderation.member_list_cursor_invalid");
    offset = *decoded;
  }
  auto page = store.members_json(member.server.id, offset, limit);
  if (!page) return http::errors::internal(page.error().text);
  http::JsonText answer;
  // The page is already the text of a JSON array, so it is put in as it is.
  answer.begin_object().key(QLatin1StringView("members")).raw(page->json);
  answer.key(QLatin1StringView("nextCursor"));
  if (page->more) {
    // Uses the limit after it was cut down. Asking for 500 from offset 0 returns 200 rows, so the
    // next page starts at 200 and not at 500.
    answer.string(cursor_for(offset + limit));
  } else {
    answer.null();
  }
  answer.end_object();
  return Response::json_text(answer.take());
}

// Calls of the signed-in user that name no server.
struct UserRoute {
  // These rows have no server in their path, so membership() is not run and the handler works from
  // the signed-in user alone.
  http::Method method;
  const char* path;
  Outcome (*handler)(ServerStore&, const RequestContext&);
};

const UserRoute kUserRoutes[] = {
    {http::Method::get, "/api/servers", list_servers},
    {http::Method::post, "/api/servers", create_server},
};

// Reads that need nothing but membership of the path's server.
struct MemberRead {
  // There is no method field because add_server_routes registers all these rows as GET.
  const char* path;
  Outcome (*handler)(ServerStore&, const Membership&, const RequestContext&);
};

const MemberRead kMemberReads[] = {
    {"/api/servers/{serverId}", read_server},
    {"/api/servers/{serverId}/channels/categories", read_categories},
    {"/api/servers/{serverId}/channels", read_channels},
    {"/api/servers/{serverId}/members", read_members},
    {"/api/servers/{serverId}/roles", read_roles},
    {"/api/servers/{serverId}/read-states", read_read_states},
    {"/api/servers/{serverId}/members/directory", read_member_directory},
};

}  // namespace

void add_channel_routes(http::Router& router, ServerStore& servers, hub::Hub* hub) {
  for (const ChannelRoute& route : kChannelRoutes) {
    // Passing no hub is how a row that changes nothing stays silent: reading overrides must not
    // send an event or prune groups.
    add_member_write(router, servers, route.method, QString::fromLatin1(route.path), route.needed,
                     route.handler, route.changes_layout ? hub : nullptr);
  }
}

void add_server_routes(http::Router& router, ServerStore& servers, hub::Hub* hub) {
  for (const UserRoute& route : kUserRoutes) {
    // The handler pointer is copied into the lambda, but the store is held by reference and must
    // live as long as the routes do.
    router.add(route.method, QString::fromLatin1(route.path), http::Access::user,
               [&servers, handler = route.handler](const RequestContext& context) {
                 return handler(servers, context);
               });
  }
  for (const MemberRead& route : kMemberReads) {
    router.add(http::Method::get, QString::fromLatin1(route.path), http::Access::user,
               [&servers, handler = route.handler](const RequestContext& context) -> Outcome {
                 // Done here once for the whole table, so a row added to it cannot skip the
                 // membership check.
                 MIRVEST_TRY(member, membership(servers, context));
                 return handler(servers, *member, context);
               });
  }
  add_channel_routes(router, servers, hub);
}

}  // namespace mirvest::service::servers

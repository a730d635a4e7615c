/*
 * Binds the notification routes to a NotificationCenter and checks the body of a read marking
 * before it reaches the database. The account comes from the request's principal, not from the
 * body or the path, so a client reads and marks its own notifications. Failed database calls
 * become internal errors.
 */
#include "notifications/notification_routes.h"

#include "http/json_fields.h"
#include "http/route_table.h"
#include "users/user_cards.h"

namespace mirvest::service::notifications {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;

common::Result<ReadSelector, ApiError> read_selector(const QJsonObject& body) {
  // Counts the selectors present before reading any. A null counts as absent, so a channelId
  // beside a null markAll is one selector; markAll false counts as present and is refused at the
  // end.
  int given = 0;
  for (const char* name : {"notificationIds", "channelId", "conversationId", "markAll"}) {
    const QJsonValue value = body.value(QLatin1String(name));
    if (!value.isUndefined() && !value.isNull()) ++given;
  }
  if (given != 1) return common::fail(http::errors::invalid_request("exactly_one_selector"));

  const http::JsonFields fields(body);
  ReadSelector selector;
  MIRVEST_TRY(ids, fields.optional_array("notificationIds"));
  if (ids->has_value()) {
    // From 1 to 500 ids are taken. One bad id refuses the whole list, and as this runs before
    // mark_read, nothing has been marked by then.
    if ((*ids)->isEmpty() || (*ids)->size() > kReadIdsLimit) {
      return common::fail(http::errors::invalid_request("count_invalid", "notificationIds"));
    }
    selector.kind = ReadSelector::Kind::ids;
    for (const QJsonValue& value : **ids) {
      const auto id = users::uuid_of(value.toString());
      // toString gives an empty string for a value that is not a string, so the type is tested as
      // well.
      if (!value.isString() || !id) {
        return common::fail(http::errors::invalid_request("id_invalid", "notificationIds"));
      }
      selector.ids.append(*id);
    }
    return selector;
  }
  // The count above leaves at most one of the two present, so the order of the names does not
  // matter.
  for (const char* name : {"channelId", "conversationId"}) {
    MIRVEST_TRY(place, fields.optional_string(QLatin1String(name)));
    if (!place->has_value()) continue;
    const auto id = users::uuid_of(**place);
    if (!id) return common::fail(http::errors::invalid_request("id_invalid", QLatin1String(name)));
    selector.kind = QLatin1String(name) == u"channelId" ? ReadSelector::Kind::channel
                                                        : ReadSelector::Kind::conversation;
    selector.place = *id;
    return selector;
  }
  MIRVEST_TRY(all, fields.optional_bool("markAll"));
  if (all->value_or(false) != true) {
    return common::fail(http::errors::invalid_request("must_be_true", "markAll"));
  }
  selector.kind = ReadSelector::Kind::all;
  return selector;
}

namespace {

Outcome list(NotificationCenter& center, const RequestContext& context) {
  auto list = center.list_json(context.principal().user_id, kListLimit);
  if (!list) return http::errors::internal(list.error().text);
  return Response::json(*list);
}

Outcome channel_tag_counts(NotificationCenter& center, const RequestContext& context) {
  auto counts = center.channel_tag_counts_json(context.principal().user_id);
  if (!counts) return http::errors::internal(counts.error().text);
  return Response::json(*counts);
}

Outcome unread_count(NotificationCenter& center, const RequestContext& context) {
  auto count = center.unread_count(context.principal().user_id);
  if (!count) return http::errors::internal(count.error().text);
  return Response::json(QJsonObject{{"unreadCount", *count}});
}

Outcome mark_read(NotificationCenter& center, const RequestContext& context) {
  MIRVEST_TRY(body, context.json_object());
  MIRVEST_TRY(selector, read_selector(*body));
  const QString user = context.principal().user_id;
  auto changed = center.mark_read(user, *selector);
  if (!changed) return http::errors::internal(changed.error().text);
  // Counts go out only when something changed; repeating the request answers 204 again without
  // another push.
  if (*changed > 0) center.send_counts(user);
  return Response::empty(204);
}

using http::Access;
using http::Method;

// The handlers take the account from context.principal(), so a route added here needs an access
// level that provides one.
const http::RouteOf<NotificationCenter> kRoutes[] = {
    {Method::get, "/api/notifications", Access::user, list},
    {Method::get, "/api/notifications/channel-tag-counts", Access::user, channel_tag_counts},
    {Method::get, "/api/notifications/unread-count", Access::user, unread_count},
    {Method::post, "/api/notifications/read", Access::user, mark_read},
};

}  // namespace

void add_notification_routes(http::Router& router, NotificationCenter& center) {
  http::add_routes(router, center, kRoutes);
}

}  // namespace mirvest::service::notifications

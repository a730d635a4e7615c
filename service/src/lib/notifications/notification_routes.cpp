#include "notifications/notification_routes.h"

#include "http/json_fields.h"
#include "users/user_cards.h"

namespace mirvest::service::notifications {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;

common::Result<ReadSelector, ApiError> read_selector(const QJsonObject& body) {
  int given = 0;
  for (const char* name : {"notificationIds", "channelId", "conversationId", "markAll"}) {
    const QJsonValue value = body.value(QLatin1String(name));
    if (!value.isUndefined() && !value.isNull()) ++given;
  }
  if (given != 1) return common::fail(http::errors::invalid_request("exactly_one_selector"));

  const http::JsonFields fields(body);
  ReadSelector selector;
  auto ids = fields.optional_array("notificationIds");
  if (!ids) return common::fail(ids.error());
  if (ids->has_value()) {
    if ((*ids)->isEmpty() || (*ids)->size() > kReadIdsLimit) {
      return common::fail(http::errors::invalid_request("count_invalid", "notificationIds"));
    }
    selector.kind = ReadSelector::Kind::ids;
    for (const QJsonValue& value : **ids) {
      const auto id = users::uuid_of(value.toString());
      if (!value.isString() || !id) {
        return common::fail(http::errors::invalid_request("id_invalid", "notificationIds"));
      }
      selector.ids.append(*id);
    }
    return selector;
  }
  for (const char* name : {"channelId", "conversationId"}) {
    auto place = fields.optional_string(QLatin1String(name));
    if (!place) return common::fail(place.error());
    if (!place->has_value()) continue;
    const auto id = users::uuid_of(**place);
    if (!id) return common::fail(http::errors::invalid_request("id_invalid", QLatin1String(name)));
    selector.kind = QLatin1String(name) == u"channelId" ? ReadSelector::Kind::channel
                                                        : ReadSelector::Kind::conversation;
    selector.place = *id;
    return selector;
  }
  auto all = fields.optional_bool("markAll");
  if (!all) return common::fail(all.error());
  if (all->value_or(false) != true) {
    return common::fail(http::errors::invalid_request("must_be_true", "markAll"));
  }
  selector.kind = ReadSelector::Kind::all;
  return selector;
}

void add_notification_routes(http::Router& router, NotificationCenter& center) {
  router.add(http::Method::get, "/api/notifications", http::Access::user,
             [&center](const RequestContext& context) -> Outcome {
               auto list = center.list_json(context.principal().user_id, kListLimit);
               if (!list) return http::errors::internal(list.error().text);
               return Response::json(*list);
             });
  router.add(http::Method::get, "/api/notifications/channel-tag-counts", http::Access::user,
             [&center](const RequestContext& context) -> Outcome {
               auto counts = center.channel_tag_counts_json(context.principal().user_id);
               if (!counts) return http::errors::internal(counts.error().text);
               return Response::json(*counts);
             });
  router.add(http::Method::get, "/api/notifications/unread-count", http::Access::user,
             [&center](const RequestContext& context) -> Outcome {
               auto count = center.unread_count(context.principal().user_id);
               if (!count) return http::errors::internal(count.error().text);
               return Response::json(QJsonObject{{"unreadCount", *count}});
             });
  router.add(http::Method::post, "/api/notifications/read", http::Access::user,
             [&center](const RequestContext& context) -> Outcome {
               auto body = context.json_object();
               if (!body) return body.error();
               auto selector = read_selector(*body);
               if (!selector) return selector.error();
               const QString user = context.principal().user_id;
               auto changed = center.mark_read(user, *selector);
               if (!changed) return http::errors::internal(changed.error().text);
               if (*changed > 0) center.send_counts(user);
               return Response::empty(204);
             });
}

}  // namespace mirvest::service::notifications

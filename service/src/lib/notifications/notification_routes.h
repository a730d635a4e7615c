// GET /api/notifications, /api/notifications/channel-tag-counts,
// /api/notifications/unread-count and POST /api/notifications/read.
#pragma once

#include "http/router.h"
#include "notifications/notification_center.h"

namespace mirvest::service::notifications {

// The list answers the newest notifications, at most this many; the counts cover all of them.
inline constexpr int kListLimit = 200;
inline constexpr int kReadIdsLimit = 500;

void add_notification_routes(http::Router& router, NotificationCenter& center);

// The body of a read marking: exactly one of `notificationIds` (a list of ids), `channelId`,
// `conversationId` or `markAll` (true).
common::Result<ReadSelector, http::ApiError> read_selector(const QJsonObject& body);

}  // namespace mirvest::service::notifications

/*
 * Decides whether an event becomes a stored notification, writes it, and pushes it to the
 * recipient through the hub. Channel events enter through notify_channel, which applies the
 * member's mention setting and fills in a NewNotification; notify then checks for
 * self-notification and blocks before it inserts. The JSON for a push and for the list comes from
 * the same SELECT and row mapper, so both have one shape. Unread state is held in read_at: marking
 * sets it, and the counts are computed from it. mark_read leaves sending new counts to its caller,
 * while notify and settle_friendship send them.
 */
#include "notifications/notification_center.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include "servers/server_store.h"
#include "users/user_cards.h"

namespace mirvest::service::notifications {
namespace {

// The column order is a contract with notification_from, which reads by position: a column added
// in the middle shifts the later indexes there. The LEFT JOIN keeps notifications that have no
// actor, or whose actor has no user row; an inner join would drop them.
const QString kSelect = QStringLiteral(
    "SELECT n.id, n.type, n.friendship_id, n.server_id, n.server_name, n.channel_id, "
    "n.channel_name, n.message_id, n.conversation_id, n.conversation_name, "
    "n.conversation_message_id, n.title, n.body, n.created_at, n.read_at, "
    "a.id, a.display_name, a.avatar_url "
    "FROM notifications n LEFT JOIN users a ON a.id = n.actor_id ");

QJsonValue text_or_null(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(value.toString());
}

// An unset member is stored as SQL NULL, not as an empty string, so text_or_null later gives it
// back as JSON null.
QVariant bound(const std::optional<QString>& value) {
  return value ? QVariant(*value) : QVariant();
}

QJsonObject notification_from(const QSqlQuery& row) {
  QJsonValue actor;
  // Column 15 is the joined user's id, null when the join found no user; actor then stays JSON
  // null.
  if (!row.value(15).isNull()) {
    actor = QJsonObject{{"userId", row.value(15).toString()},
                        {"displayName", row.value(16).toString()},
                        {"avatarUrl", text_or_null(row.value(17))}};
  }
  const QVariant read_at = row.value(14);
  return {
      {"id", row.value(0).toString()},
      {"type", row.value(1).toString()},
      {"friendshipId", text_or_null(row.value(2))},
      {"serverId", text_or_null(row.value(3))},
      {"serverName", text_or_null(row.value(4))},
      {"channelId", text_or_null(row.value(5))},
      {"channelName", text_or_null(row.value(6))},
      {"messageId", text_or_null(row.value(7))},
      {"conversationId", text_or_null(row.value(8))},
      {"conversationName", text_or_null(row.value(9))},
      {"conversationMessageId", text_or_null(row.value(10))},
      {"actor", actor},
      {"title", text_or_null(row.value(11))},
      {"body", text_or_null(row.value(12))},
      {"isRead", !read_at.isNull()},
      {"createdAt", common::iso_time(row.value(13).toLongLong())},
      {"readAt",
       read_at.isNull() ? QJsonValue() : QJsonValue(common::iso_time(read_at.toLongLong()))},
  };
}

const char* type_of(ChannelEvent event) {
  switch (event) {
    case ChannelEvent::user_tagged:
      return types::user_tagged;
    case ChannelEvent::role_tagged:
      return types::role_tagged;
    case ChannelEvent::reply_received:
      return types::reply_received;
    case ChannelEvent::message_reacted:
      return types::message_reacted;
  }
  return types::user_tagged;
}

}  // namespace

// Runs of white space, line breaks included, become one space before the length is measured. A
// flat text of 200 characters is cut to 179 plus the ellipsis, 180 in all; if the cut ends in a
// space, that is trimmed too and the result is shorter. Exactly 180 stays whole.
QString NotificationCenter::preview_of(const QString& text) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  QString flat = QString(text).replace(spaces, QStringLiteral(" ")).trimmed();
  if (flat.size() > kPreviewLength) flat = flat.left(kPreviewLength - 1).trimmed() + u'…';
  return flat;
}

// nullopt is a decision not to notify, not a failure; failed queries come back as errors. The row
// is inserted before anything is sent, so a pushed notification can already be listed and marked
// read.
db::DbResult<std::optional<QString>> NotificationCenter::notify(const NewNotification& made) {
  // A notification without an actor skips both the self check and the block check.
  if (made.actor_id) {
    if (*made.actor_id == made.user_id) return std::optional<QString>();
    auto blocked = database_.exec(
        "SELECT 1 FROM user_blocks WHERE (blocker_id = ? AND blocked_id = ?) "
        "OR (blocker_id = ? AND blocked_id = ?)",
        {made.user_id, *made.actor_id, *made.actor_id, made.user_id});
    if (!blocked) return common::fail(blocked.error());
    if (blocked->next()) return std::optional<QString>();
  }
  const QString id = users::new_uuid();
  auto inserted = database_.exec(
      "INSERT INTO notifications (id, user_id, type, actor_id, friendship_id, server_id, "
      "server_name, channel_id, channel_name, message_id, conversation_id, conversation_name, "
      "conversation_message_id, title, body, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {id, made.user_id, made.type, bound(made.actor_id), bound(made.friendship_id),
       bound(made.server_id), bound(made.server_name), bound(made.channel_id),
       bound(made.channel_name), bound(made.message_id), bound(made.conversation_id),
       bound(made.conversation_name), bound(made.conversation_message_id), bound(made.title),
       bound(made.body), clock_.now_millis()});
  if (!inserted) return common::fail(inserted.error());
  // The row is read back through the join because the pushed JSON needs the actor's name and
  // avatar, which NewNotification does not hold.
  MIRVEST_TRY(json, notification_json(id));
  hub_.send_to_user(made.user_id, QStringLiteral("NotificationCreated"), {*json});
  // The client takes its mention counts from the service, so a new tag raises them right away.
  send_counts(made.user_id);
  return std::optional<QString>(id);
}

db::DbResult<std::optional<QString>> NotificationCenter::notify_channel(ChannelEvent event,
                                                                        const QString& recipient_id,
                                                                        const QString& actor_id,
                                                                        const ChannelPlace& place,
                                                                        const QString& preview) {
  // Replies and reactions pass without this check; the setting covers mentions only.
  if (event == ChannelEvent::user_tagged || event == ChannelEvent::role_tagged) {
    auto enabled = database_.exec(
        "SELECT mentions_enabled FROM server_members WHERE server_id = ? AND user_id = ?",
        {place.server_id, recipient_id});
    if (!enabled) return common::fail(enabled.error());
    // No member row counts as turned off, so a mention of someone outside the server is dropped.
    if (!enabled->next() || enabled->value(0).toInt() == 0) return std::optional<QString>();
  }
  NewNotification made;
  made.user_id = recipient_id;
  made.type = QString::fromLatin1(type_of(event));
  made.actor_id = actor_id;
  made.server_id = place.server_id;
  made.server_name = place.server_name;
  made.channel_id = place.channel_id;
  made.channel_name = place.channel_name;
  made.message_id = place.message_id;
  made.body = preview_of(preview);
  return notify(made);
}

db::DbResult<int> NotificationCenter::mark_read(const QString& user_id,
                                                const ReadSelector& selector) {
  const qint64 now = clock_.now_millis();
  // The read_at IS NULL condition keeps the time of the first reading and makes the result count
  // only rows that were unread. Because of the user_id condition, an id of someone else's
  // notification changes nothing and adds 0.
  const QString head =
      QStringLiteral("UPDATE notifications SET read_at = ? WHERE user_id = ? AND read_at IS NULL");
  switch (selector.kind) {
    case ReadSelector::Kind::all: {
      auto changed = database_.change(head, {now, user_id});
      if (!changed) return common::fail(changed.error());
      return *changed;
    }
    case ReadSelector::Kind::channel: {
      auto changed = database_.change(head + " AND channel_id = ?", {now, user_id, selector.place});
      if (!changed) return common::fail(changed.error());
      return *changed;
    }
    case ReadSelector::Kind::conversation: {
      auto changed =
          database_.change(head + " AND conversation_id = ?", {now, user_id, selector.place});
      if (!changed) return common::fail(changed.error());
      return *changed;
    }
    // An id listed twice counts once, as its row is no longer unread the second time: three ids
    // with one repeated give at most 2.
    case ReadSelector::Kind::ids: {
      int total = 0;
      for (const QString& id : selector.ids) {
        auto changed = database_.change(head + " AND id = ?", {now, user_id, id});
        if (!changed) return common::fail(changed.error());
        total += *changed;
      }
      return total;
    }
  }
  return 0;
}

// Matches any type that carries the friendship id, and only this user's rows; the other person's
// notifications stay as they are.
common::Status<db::DbError> NotificationCenter::settle_friendship(const QString& user_id,
                                                                  const QString& friendship_id) {
  auto changed = database_.change(
      "UPDATE notifications SET read_at = ? WHERE user_id = ? AND friendship_id = ? "
      "AND read_at IS NULL",
      {clock_.now_millis(), user_id, friendship_id});
  if (!changed) return common::fail(changed.error());
  if (*changed > 0) send_counts(user_id);
  return common::done;
}

db::DbResult<QJsonObject> NotificationCenter::notification_json(const QString& id) {
  auto query = database_.exec(kSelect + "WHERE n.id = ?", {id});
  if (!query) return common::fail(query.error());
  if (!query->next()) return common::fail(db::DbError{"the notification is gone"});
  return notification_from(*query);
}

// Sorted by seq rather than created_at, since two notifications can share a millisecond.
db::DbResult<QJsonArray> NotificationCenter::list_json(const QString& user_id, int limit) {
  auto query =
      database_.exec(kSelect + "WHERE n.user_id = ? ORDER BY n.seq DESC LIMIT ?", {user_id, limit});
  if (!query) return common::fail(query.error());
  QJsonArray list;
  while (query->next()) list.append(notification_from(*query));
  return list;
}

db::DbResult<int> NotificationCenter::unread_count(const QString& user_id) {
  auto query = database_.exec(
      "SELECT COUNT(*) FROM notifications WHERE user_id = ? AND read_at IS NULL", {user_id});
  if (!query) return common::fail(query.error());
  return query->next() ? query->value(0).toInt() : 0;
}

// Replies and reactions also carry a channel_id, so the type filter is what keeps them out. Two
// user mentions, one role mention and one reply unread in a channel give a count of 3 here, while
// unread_count includes all 4. A channel without unread mentions has no entry.
db::DbResult<QJsonArray> NotificationCenter::channel_tag_counts_json(const QString& user_id) {
  auto query = database_.exec(
      "SELECT channel_id, COUNT(*) FROM notifications WHERE user_id = ? AND read_at IS NULL "
      "AND channel_id IS NOT NULL AND type IN (?, ?) GROUP BY channel_id ORDER BY channel_id",
      {user_id, QString::fromLatin1(types::user_tagged), QString::fromLatin1(types::role_tagged)});
  if (!query) return common::fail(query.error());
  QJsonArray counts;
  while (query->next()) {
    counts.append(
        QJsonObject{{"channelId", query->value(0).toString()}, {"count", query->value(1).toInt()}});
  }
  return counts;
}

void NotificationCenter::send_counts(const QString& user_id) {
  // Checking for a connection first spares two queries for a user who is offline.
  if (!hub_.is_online(user_id)) return;
  auto unread = unread_count(user_id);
  auto tags = channel_tag_counts_json(user_id);
  // Counts that cannot be read are not sent: the client keeps its own until the next change.
  if (!unread || !tags) return;
  hub_.send_to_user(user_id, QStringLiteral("NotificationCountsUpdated"),
                    {QJsonObject{{"unreadCount", *unread}, {"channelTagCounts", *tags}}});
}

}  // namespace mirvest::service::notifications

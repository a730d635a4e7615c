// Notifications of one account: what is stored, the counts the client shows, read marking, and
// the public calls other modules use to notify someone. Every stored notification is sent at
// once to the recipient's hub connections as "NotificationCreated"; read marking sends
// "NotificationCountsUpdated" to them, so the user's other sessions follow.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "common/clock.h"
#include "db/database.h"
#include "hub/hub.h"

namespace mirvest::service::notifications {

// Raw notification types (the client maps them to its kinds).
namespace types {
inline constexpr const char* user_tagged = "user_tagged";
inline constexpr const char* role_tagged = "role_tagged";
inline constexpr const char* reply_received = "reply_received";
inline constexpr const char* message_reacted = "message_reacted";
inline constexpr const char* conversation_message_reacted = "conversation_message_reacted";
inline constexpr const char* friend_request_received = "friend_request_received";
inline constexpr const char* friend_request_accepted = "friend_request_accepted";
inline constexpr const char* conversation_message_received = "conversation_message_received";
inline constexpr const char* conversation_member_added = "conversation_member_added";
inline constexpr const char* conversation_voice_ping = "conversation_voice_ping";
}  // namespace types

// Everything a notification may carry; unset members are sent as null.
struct NewNotification {
  QString user_id;  // the recipient
  QString type;     // one of `types`
  std::optional<QString> actor_id;
  std::optional<QString> friendship_id;
  std::optional<QString> server_id;
  std::optional<QString> server_name;
  std::optional<QString> channel_id;
  std::optional<QString> channel_name;
  std::optional<QString> message_id;
  std::optional<QString> conversation_id;
  std::optional<QString> conversation_name;
  std::optional<QString> conversation_message_id;
  std::optional<QString> title;
  std::optional<QString> body;
};

// A channel message a notification points at, with the names to show.
struct ChannelPlace {
  QString server_id;
  QString server_name;
  QString channel_id;
  QString channel_name;
  QString message_id;
};

enum class ChannelEvent { user_tagged, role_tagged, reply_received, message_reacted };

// Which notifications a read marking covers.
struct ReadSelector {
  enum class Kind { ids, channel, conversation, all } kind = Kind::all;
  QStringList ids;  // for Kind::ids
  QString place;    // the channel or conversation id
};

class NotificationCenter {
 public:
  // Previews longer than this are cut (with "…").
  static constexpr int kPreviewLength = 180;

  NotificationCenter(db::Database& database, const common::Clock& clock, hub::Hub& hub)
      : database_(database), clock_(clock), hub_(hub) {}

  // Stores the notification and sends it to the recipient. Nothing happens (nullopt) when the
  // recipient is the actor or when either of them blocks the other. Answers the new id.
  db::DbResult<std::optional<QString>> notify(const NewNotification& notification);

  // For the channel message module: a mention of the user (`user_tagged`), a mention of a role
  // the user holds (`role_tagged`), a reply to the user's message, a reaction to it. The caller
  // has checked that the recipient may view the channel. Mentions are skipped for members who
  // turned mention notifications off in that server. `preview` is the message text.
  db::DbResult<std::optional<QString>> notify_channel(ChannelEvent event,
                                                      const QString& recipient_id,
                                                      const QString& actor_id,
                                                      const ChannelPlace& place,
                                                      const QString& preview);

  // Marks the user's unread notifications of the selector read; answers how many changed.
  db::DbResult<int> mark_read(const QString& user_id, const ReadSelector& selector);

  // Marks read the user's notifications about one friendship (a request that was answered or
  // withdrawn) and, when any changed, sends the counts.
  common::Status<db::DbError> settle_friendship(const QString& user_id,
                                                const QString& friendship_id);

  // The reads of the notification centre.
  db::DbResult<QJsonArray> list_json(const QString& user_id, int limit);
  db::DbResult<int> unread_count(const QString& user_id);
  // `[{channelId, count}]`: unread mentions (user and role) per channel.
  db::DbResult<QJsonArray> channel_tag_counts_json(const QString& user_id);
  // Sends "NotificationCountsUpdated" `{unreadCount, channelTagCounts}` to the user.
  void send_counts(const QString& user_id);

  static QString preview_of(const QString& text);

 private:
  db::DbResult<QJsonObject> notification_json(const QString& id);

  db::Database& database_;
  const common::Clock& clock_;
  hub::Hub& hub_;
};

}  // namespace mirvest::service::notifications

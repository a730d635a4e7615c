/*
 * Stores a conversation message and then tells people in a fixed order: the group event,
 * `ConversationUpdated` for the members, and a notification for everyone but the author. Storing
 * comes first because the event and the notices carry the stored message's JSON or id. The first
 * failing store or notification call ends the sequence with an error.
 */
#include "conversations/conversation_posting.h"

#include <QStringList>

namespace mirvest::service::conversations {
namespace {

http::ApiError internal(const db::DbError& error) { return http::errors::internal(error.text); }

}  // namespace

QString notice_name(Posting& posting, const ConversationRow& conversation,
                    const QString& actor_id) {
  if (conversation.name) return *conversation.name;
  auto members = posting.conversations.member_ids(conversation.id);
  QStringList names;
  // A failed member look-up counts as an empty list, so the name comes out empty instead of
  // failing the caller.
  for (const QString& id : members ? *members : QStringList()) {
    if (conversation.is_direct() && id != actor_id) continue;
    auto user = posting.users.find_by_id(id);
    // Users who cannot be read take up none of the three places: if the second of five members is
    // missing, the first, third and fourth are named.
    if (user && user->has_value()) names.append((*user)->display_name);
    if (names.size() == 3) break;
  }
  return names.join(QStringLiteral(", "));
}

common::Status<http::ApiError> announce_updated(Posting& posting, const QString& conversation_id) {
  MIRVEST_TRY_AS(members, internal, posting.conversations.member_ids(conversation_id));
  for (const QString& member : *members) {
    posting.hub.send_to_user(member, QStringLiteral("ConversationUpdated"),
                             {QJsonObject{{"conversationId", conversation_id}}});
  }
  return common::done;
}

common::Result<QJsonObject, http::ApiError> post_message(
    Posting& posting, const ConversationRow& conversation, const QString& author_id,
    const QString& content, const std::optional<QString>& reply_to, const QJsonValue& link_preview,
    const QJsonArray& attachments) {
  MIRVEST_TRY_AS(made, internal,
                 posting.conversations.add_message(conversation.id, author_id, content, reply_to,
                                                   link_preview, attachments));
  // Rendered once, as the author sees it; the same JSON goes to the group and back to the caller.
  MIRVEST_TRY_AS(message, internal, posting.conversations.message_json(*made, author_id));
  posting.hub.send_to_group(hub::Hub::conversation_group(conversation.id),
                            QStringLiteral("ConversationMessageCreated"), {*message});
  if (auto told = announce_updated(posting, conversation.id); !told) {
    return common::fail(told.error());
  }

  MIRVEST_TRY_AS(members, internal, posting.conversations.member_ids(conversation.id));
  const QString name = notice_name(posting, conversation, author_id);
  QString preview = notifications::NotificationCenter::preview_of(content);
  // Text wins over the attachment count: a message with no preview text and two files shows "2
  // attachment(s)".
  if (preview.isEmpty() && !attachments.isEmpty()) {
    preview = QStringLiteral("%1 attachment(s)").arg(attachments.size());
  }
  for (const QString& member : *members) {
    if (member == author_id) continue;
    notifications::NewNotification notice;
    notice.user_id = member;
    notice.type = QString::fromLatin1(notifications::types::conversation_message_received);
    notice.actor_id = author_id;
    notice.conversation_id = conversation.id;
    notice.conversation_name = name;
    notice.conversation_message_id = *made;
    notice.body = preview;
    if (auto sent = posting.notifications.notify(notice); !sent) {
      return common::fail(internal(sent.error()));
    }
  }
  return *message;
}

db::DbResult<bool> direct_pair_blocked(ConversationStore& conversations,
                                       friends::FriendStore& friends,
                                       const ConversationRow& conversation, const QString& me) {
  if (!conversation.is_direct()) return false;
  MIRVEST_TRY(members, conversations.member_ids(conversation.id));
  for (const QString& other : *members) {
    if (other == me) continue;
    MIRVEST_TRY(blocked, friends.blocked_either(me, other));
    // One block is enough to stop the search. A store failure leaves earlier as an error, so false
    // means that no block was found.
    if (*blocked) return true;
  }
  return false;
}

}  // namespace mirvest::service::conversations

// What a conversation message sets off, shared by the conversation routes and the modules that
// post into a conversation on someone's behalf (server invites sent as direct messages): the
// message event to the conversation's group, "ConversationUpdated" to every member's own
// connections, and a notification for each other member.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "common/result.h"
#include "conversations/conversation_store.h"
#include "friends/friend_store.h"
#include "http/api_error.h"
#include "hub/hub.h"
#include "notifications/notification_center.h"
#include "users/user_store.h"

namespace mirvest::service::conversations {

struct Posting {
  ConversationStore& conversations;
  users::UserStore& users;
  notifications::NotificationCenter& notifications;
  hub::Hub& hub;
};

// The name a member's notification shows: the group's name, for a direct conversation the
// other person (the actor), for an unnamed group the first members' names.
QString notice_name(Posting& posting, const ConversationRow& conversation, const QString& actor_id);

// "ConversationUpdated" `{conversationId}` to the own connections of every member.
common::Status<http::ApiError> announce_updated(Posting& posting, const QString& conversation_id);

// Stores the message and tells everyone concerned. The caller has checked the author's right
// to write there. Answers the message as its author sees it.
common::Result<QJsonObject, http::ApiError> post_message(
    Posting& posting, const ConversationRow& conversation, const QString& author_id,
    const QString& content, const std::optional<QString>& reply_to = std::nullopt,
    const QJsonValue& link_preview = QJsonValue(), const QJsonArray& attachments = QJsonArray());

// Whether a block on either side stands between the two members of a direct conversation; a
// group is never blocked as a whole.
db::DbResult<bool> direct_pair_blocked(ConversationStore& conversations,
                                       friends::FriendStore& friends,
                                       const ConversationRow& conversation, const QString& me);

}  // namespace mirvest::service::conversations

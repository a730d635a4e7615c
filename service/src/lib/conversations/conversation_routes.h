// /api/conversations: direct and group conversations, their members and names, and their
// messages with replies, edits, deletes, reactions and reports. Changes reach the members'
// own connections as "ConversationUpdated"; message events go to the conversation's group.
#pragma once

#include <QJsonObject>
#include <functional>
#include <optional>

#include "conversations/conversation_store.h"
#include "friends/friend_store.h"
#include "http/router.h"
#include "hub/hub.h"
#include "notifications/notification_center.h"
#include "previews/fetched_previews.h"
#include "users/user_store.h"

namespace mirvest::service::conversations {

inline constexpr int kNameMaxLength = 64;
inline constexpr int kContentMaxLength = 4000;
inline constexpr int kReportReasonMaxLength = 500;
inline constexpr int kPageDefaultLimit = 50;
inline constexpr int kPageMaxLimit = 100;
inline constexpr int kContextMaxCount = 100;

// The `customEmoji` record (`id`, `name`, `imageUrl`, `isAnimated`) of a custom emoji the user
// may use, or nullopt when there is none such.
using CustomEmojiLookup =
    std::function<std::optional<QJsonObject>(const QString& emoji_id, const QString& user_id)>;

inline constexpr int kAttachmentLimit = 10;

// Turns the `attachments` of a message body (a list of `{objectKey}`) into the records stored
// with the message (`id`, `objectKey`, `fileName`, `contentType`, `sizeBytes`, `isImage`), or an
// error for the caller.
using AttachmentResolver = std::function<common::Result<QJsonArray, http::ApiError>(
    const QJsonArray& requested, const QString& conversation_id, const QString& user_id)>;
// An upload session for an attachment of the conversation (`fileName`, `contentType`, `size`
// of the body), or an error.
using AttachmentSession = std::function<http::Outcome(
    const QJsonObject& body, const QString& conversation_id, const QString& user_id)>;

struct ConversationRouteDependencies {
  ConversationStore& conversations;
  friends::FriendStore& friends;
  users::UserStore& users;
  notifications::NotificationCenter& notifications;
  hub::Hub& hub;
  // Without it custom emoji reactions are refused.
  CustomEmojiLookup custom_emoji = {};
  // Without them messages with attachments are refused.
  AttachmentResolver attachments = {};
  AttachmentSession attachment_session = {};
  // Told before a member leaves a group, while they still count as a member (their call).
  std::function<void(const QString& conversation_id, const QString& user_id)> member_leaving = {};
  // The previews the service fetched; without it no message keeps a preview.
  previews::FetchedPreviewLookup fetched_preview = {};
};

void add_conversation_routes(http::Router& router, ConversationRouteDependencies dependencies);

}  // namespace mirvest::service::conversations

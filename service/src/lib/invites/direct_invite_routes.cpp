#include "invites/direct_invite_routes.h"

#include "conversations/conversation_posting.h"
#include "http/json_fields.h"
#include "invites/invite_routes.h"
#include "moderation/moderation_routes.h"
#include "users/user_cards.h"

namespace mirvest::service::invites {
namespace {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;
using servers::AdminContext;
using servers::internal;
using servers::Permission;
using servers::Standing;

// The sender's direct conversation with the target, made when there is none; the refusal
// when there must be no message between them.
common::Result<conversations::ConversationRow, ApiError> direct_conversation(
    DirectInviteDependencies& d, const QString& sender_id, const users::User& target) {
  auto blocked = d.friends.blocked_either(sender_id, target.id);
  if (!blocked) return common::fail(internal(blocked.error()));
  if (*blocked) return common::fail(ApiError::of(403, "invites.direct_message_blocked"));
  auto existing = d.conversations.direct_between(sender_id, target.id);
  if (!existing) return common::fail(internal(existing.error()));
  QString id;
  if (existing->has_value()) {
    id = **existing;
  } else {
    // As for any first direct message: someone who takes them from friends only must be one.
    if (!target.allow_dms_from_non_friends) {
      auto friends = d.friends.are_friends(sender_id, target.id);
      if (!friends) return common::fail(internal(friends.error()));
      if (!*friends) return common::fail(ApiError::of(403, "invites.direct_message_disabled"));
    }
    auto made = d.conversations.create_direct(sender_id, target.id);
    if (!made) return common::fail(internal(made.error()));
    id = *made;
  }
  auto row = d.conversations.find(id);
  if (!row) return common::fail(internal(row.error()));
  if (!row->has_value()) return common::fail(http::errors::internal("the conversation is gone"));
  return **row;
}

}  // namespace

void add_direct_invite_routes(http::Router& router, AdminContext& context,
                              DirectInviteDependencies dependencies) {
  servers::add_server_call(
      router, context, http::Method::post, "/api/servers/{serverId}/invites/direct-messages",
      [&context, d = std::move(dependencies)](const Standing& standing,
                                              const RequestContext& request) mutable -> Outcome {
        if (!standing.may(Permission::CreateInvites)) return servers::forbidden();
        auto body = request.json_object();
        if (!body) return body.error();
        auto given = http::JsonFields(*body).required_string(
            "targetUserId", http::errors::invalid_request("required", "targetUserId"));
        if (!given) return given.error();
        const QString me = standing.grants.user_id;
        const auto target_id = users::uuid_of(*given);
        if (!target_id) return ApiError::of(404, "invites.target_user_not_found");
        if (*target_id == me) return ApiError::of(400, "invites.target_user_invalid");
        auto target = d.users.find_by_id(*target_id);
        if (!target) return internal(target.error());
        if (!target->has_value() || (*target)->platform_banned) {
          return ApiError::of(404, "invites.target_user_not_found");
        }
        auto member = context.servers.is_member(standing.server.id, *target_id);
        if (!member) return internal(member.error());
        if (*member) return ApiError::of(409, "invites.target_already_member");
        // The invite could not be used by them.
        auto banned = moderation::is_banned(context.database, standing.server.id, *target_id);
        if (!banned) return internal(banned.error());
        if (*banned) return ApiError::of(400, "invites.target_user_invalid");

        auto conversation = direct_conversation(d, me, **target);
        if (!conversation) return conversation.error();
        auto invite =
            create_invite(context, standing.server.id, me,
                          context.clock.now_millis() + kInviteLifetimeSeconds * 1000, std::nullopt);
        if (!invite) return invite.error();
        conversations::Posting posting{d.conversations, d.users, d.notifications, context.hub};
        auto posted = conversations::post_message(
            posting, *conversation, me,
            QLatin1String(kInviteMarker) + (*invite)["code"].toString());
        if (!posted) return posted.error();
        return Response::json(
            QJsonObject{{"invite", *invite}, {"conversationId", conversation->id}}, 201);
      });
}

}  // namespace mirvest::service::invites

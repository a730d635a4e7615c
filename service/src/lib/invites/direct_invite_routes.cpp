/*
 * Lets a member of a server invite another user by a direct message. The handler checks the
 * sender's permission and the target, settles the conversation between the two, then creates an
 * invite and posts its code there. Each failed step returns its error at once, so the order
 * decides which refusal the caller sees. The route shares the server calls' context, extended with
 * the conversation, friend and user parts.
 */
#include "invites/direct_invite_routes.h"

#include "conversations/conversation_posting.h"
#include "http/json_fields.h"
#include "invites/invite_routes.h"
#include "moderation/moderation_routes.h"
#include "servers/server_calls.h"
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
  // The block is checked before looking for a conversation, so an existing one does not get round
  // it.
  MIRVEST_TRY_AS(blocked, internal, d.friends.blocked_either(sender_id, target.id));
  if (*blocked) return common::fail(ApiError::of(403, "invites.direct_message_blocked"));
  MIRVEST_TRY_AS(existing, internal, d.conversations.direct_between(sender_id, target.id));
  QString id;
  if (existing->has_value()) {
    // The outer star opens the result and the inner one the optional. Taking this branch skips the
    // friends-only setting, which limits only the opening of a new conversation.
    id = **existing;
  } else {
    // As for any first direct message: someone who takes them from friends only must be one.
    if (!target.allow_dms_from_non_friends) {
      MIRVEST_TRY_AS(friends, internal, d.friends.are_friends(sender_id, target.id));
      if (!*friends) return common::fail(ApiError::of(403, "invites.direct_message_disabled"));
    }
    MIRVEST_TRY_AS(made, internal, d.conversations.create_direct(sender_id, target.id));
    id = *made;
  }
  // Both branches yield just an id, while posting needs the whole row, so it is read here for old
  // and new conversations alike.
  MIRVEST_TRY_AS(row, internal, d.conversations.find(id));
  if (!row->has_value()) return common::fail(http::errors::internal("the conversation is gone"));
  return **row;
}

// The invite calls reach the conversation parts beside the server administration parts.
struct Context : AdminContext {
  DirectInviteDependencies d;
};

Outcome send_direct_invite(Context& context, const Standing& standing,
                           const RequestContext& request) {
  if (!standing.may(Permission::CreateInvites)) return servers::forbidden();
  MIRVEST_TRY(body, request.json_object());
  MIRVEST_TRY(given,
              http::JsonFields(*body).required_string(
                  "targetUserId", http::errors::invalid_request("required", "targetUserId")));
  const QString me = standing.grants.user_id;
  // Text that is no valid id gets the same 404 as an unknown user. The comparison with the sender
  // and the later lookups use the parsed id, not the text as given.
  const auto target_id = users::uuid_of(*given);
  if (!target_id) return ApiError::of(404, "invites.target_user_not_found");
  if (*target_id == me) return ApiError::of(400, "invites.target_user_invalid");
  MIRVEST_TRY_AS(target, internal, context.d.users.find_by_id(*target_id));
  // A platform-banned account is answered exactly like a missing one, so the caller cannot tell
  // the two apart.
  if (!target->has_value() || (*target)->platform_banned) {
    return ApiError::of(404, "invites.target_user_not_found");
  }
  MIRVEST_TRY_AS(member, internal, context.servers.is_member(standing.server.id, *target_id));
  if (*member) return ApiError::of(409, "invites.target_already_member");
  // The invite could not be used by them.
  MIRVEST_TRY_AS(banned, internal,
                 moderation::is_banned(context.database, standing.server.id, *target_id));
  if (*banned) return ApiError::of(400, "invites.target_user_invalid");

  // This comes before the invite is created, so a refusal for a block or the friends-only setting
  // leaves no unused invite behind.
  MIRVEST_TRY(conversation, direct_conversation(context.d, me, **target));
  // The clock counts milliseconds and the lifetime is in seconds, hence the factor: a lifetime of
  // 60 would add 60000.
  auto invite =
      create_invite(context, standing.server.id, me,
                    context.clock.now_millis() + kInviteLifetimeSeconds * 1000, std::nullopt);
  if (!invite) return invite.error();
  conversations::Posting posting{context.d.conversations, context.d.users, context.d.notifications,
                                 context.hub};
  // The message body is the marker directly followed by the code, with no separator between them.
  MIRVEST_TRY(posted, conversations::post_message(
                          posting, *conversation, me,
                          QLatin1String(kInviteMarker) + (*invite)["code"].toString()));
  return Response::json(QJsonObject{{"invite", *invite}, {"conversationId", conversation->id}},
                        201);
}

const servers::ServerRouteOf<Context> kRoutes[] = {
    {http::Method::post, "/api/servers/{serverId}/invites/direct-messages", send_direct_invite},
};

}  // namespace

void add_direct_invite_routes(http::Router& router, AdminContext& context,
                              DirectInviteDependencies dependencies) {
  // The context is built as a copy of the caller's plus the dependencies, and held by a shared
  // pointer because the routes use it long after this function returns.
  servers::add_server_calls(router, std::make_shared<Context>(Context{context, dependencies}),
                            kRoutes);
}

}  // namespace mirvest::service::invites

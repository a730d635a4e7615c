#include "voice/conversation_voice_routes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <memory>

#include "conversations/conversation_posting.h"
#include "users/user_cards.h"

namespace mirvest::service::voice {
namespace {

using conversations::ConversationRow;
using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;

ApiError internal(const db::DbError& error) { return http::errors::internal(error.text); }
ApiError not_found() { return ApiError::of(404, "voice.conversation_not_found"); }
ApiError call_blocked() { return ApiError::of(403, "voice.conversation_call_blocked"); }

QJsonObject person_json(const Participant& participant) {
  return {
      {"userId", participant.user_id},
      {"displayName", participant.display_name},
      {"avatarUrl", participant.avatar_url ? QJsonValue(*participant.avatar_url) : QJsonValue()},
  };
}

class Routes {
 public:
  explicit Routes(ConversationVoiceDependencies d) : d_(std::move(d)) {}

  static void add_to(http::Router& router, const std::shared_ptr<Routes>& self) {
    using M = http::Method;
    auto route = [&](M method, const char* path,
                     Outcome (Routes::*handler)(const RequestContext&)) {
      router.add(method, QString::fromLatin1(path), http::Access::user,
                 [self, handler](const RequestContext& c) { return ((*self).*handler)(c); });
    };
    route(M::post, "/api/conversations/{conversationId}/voice/join", &Routes::join);
    route(M::post, "/api/conversations/{conversationId}/voice/leave", &Routes::leave);
    route(M::post, "/api/conversations/{conversationId}/voice/ping", &Routes::ping);
    route(M::get, "/api/conversations/{conversationId}/voice/participants", &Routes::participants);
  }

  Outcome join(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    const QString me = context.principal().user_id;
    if (auto refusal = pair_blocked(*conversation, me)) return *refusal;
    MIRVEST_TRY_AS(user, internal, d_.users.find_by_id(me));
    if (!user->has_value()) return ApiError::of(400, "voice.user_unavailable");

    Participant self;
    self.user_id = me;
    self.display_name = (*user)->display_name;
    self.avatar_url = (*user)->avatar_url;
    // Nobody moderates a call: everyone may speak; screens are shared in server channels only.
    RoomGrant grant;
    grant.room = conversation->id;
    grant.can_publish_microphone = true;
    grant.can_share_screen = false;

    QJsonArray others;
    for (const Participant& participant : d_.rooms.participants(conversation->id)) {
      if (participant.user_id != me) others.append(person_json(participant));
    }
    d_.rooms.join(Location::call(conversation->id), self);
    return Response::json(QJsonObject{
        {"url", d_.media.url},
        {"token", room_token(d_.media, me, self.display_name, grant, d_.clock.now_seconds())},
        {"participants", others},
        {"canPublishMicrophone", grant.can_publish_microphone},
        {"canShareScreen", grant.can_share_screen},
    });
  }

  // Leaving is told after the fact and never refused: a call the user is not in is a no-op.
  Outcome leave(const RequestContext& context) {
    if (const auto id = users::uuid_of(context.param("conversationId"))) {
      d_.rooms.leave_call(*id, context.principal().user_id);
    }
    return Response::empty(204);
  }

  Outcome participants(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    QJsonArray people;
    for (const Participant& participant : d_.rooms.participants(conversation->id)) {
      people.append(person_json(participant));
    }
    return Response::json(people);
  }

  // Rings the members who are not in the call yet: the event for a toast on their open
  // clients and a notification that stays in their notification centre. A member with a block
  // between them and the caller is not rung.
  Outcome ping(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    const QString me = context.principal().user_id;
    if (auto refusal = pair_blocked(*conversation, me)) return *refusal;
    MIRVEST_TRY_AS(caller, internal, d_.users.find_by_id(me));
    if (!caller->has_value()) return ApiError::of(400, "voice.user_unavailable");
    MIRVEST_TRY_AS(members, internal, d_.conversations.member_ids(conversation->id));

    QSet<QString> in_call;
    for (const Participant& participant : d_.rooms.participants(conversation->id)) {
      in_call.insert(participant.user_id);
    }
    conversations::Posting posting{d_.conversations, d_.users, d_.notifications, d_.hub};
    const QString notice_name = conversations::notice_name(posting, *conversation, me);
    // The ring's own label is the conversation's name only: a direct conversation has none,
    // and the client words that case itself.
    const QJsonArray ring{QJsonObject{
        {"conversationId", conversation->id},
        {"conversationName", conversation->name.value_or(QString())},
        {"actorUserId", me},
        {"actorDisplayName", (*caller)->display_name},
    }};
    for (const QString& member : *members) {
      if (member == me || in_call.contains(member)) continue;
      MIRVEST_TRY_AS(blocked, internal, d_.friends.blocked_either(me, member));
      if (*blocked) continue;
      d_.hub.send_to_user(member, QStringLiteral("ConversationVoicePingReceived"), ring);
      notifications::NewNotification notice;
      notice.user_id = member;
      notice.type = QString::fromLatin1(notifications::types::conversation_voice_ping);
      notice.actor_id = me;
      notice.conversation_id = conversation->id;
      notice.conversation_name = notice_name;
      if (auto sent = d_.notifications.notify(notice); !sent) return internal(sent.error());
    }
    return Response::empty(204);
  }

 private:
  // The conversation of the path, which the caller must be a member of; to anyone else it
  // does not exist.
  common::Result<ConversationRow, ApiError> member_access(const RequestContext& context) {
    const auto id = users::uuid_of(context.param("conversationId"));
    if (!id) return common::fail(not_found());
    MIRVEST_TRY_AS(found, internal, d_.conversations.find(*id));
    if (!found->has_value()) return common::fail(not_found());
    MIRVEST_TRY_AS(member, internal, d_.conversations.is_member(*id, context.principal().user_id));
    if (!*member) return common::fail(not_found());
    return **found;
  }

  // In a direct conversation a block on either side stops calls.
  std::optional<ApiError> pair_blocked(const ConversationRow& conversation, const QString& me) {
    auto blocked =
        conversations::direct_pair_blocked(d_.conversations, d_.friends, conversation, me);
    if (!blocked) return internal(blocked.error());
    if (*blocked) return call_blocked();
    return std::nullopt;
  }

  ConversationVoiceDependencies d_;
};

}  // namespace

void add_conversation_voice_routes(http::Router& router,
                                   ConversationVoiceDependencies dependencies) {
  // The handlers share the routes object, so it lives as long as the router.
  Routes::add_to(router, std::make_shared<Routes>(std::move(dependencies)));
}

}  // namespace mirvest::service::voice

/*
 * Answers the friends calls over HTTP: each handler checks the caller's part in a friendship,
 * changes it through the friend store, then settles or sends notifications and pushes a hub event
 * to both people. The store is changed before anyone is told, so clients that reload on the event
 * see the new state. Requests named in a path pass through one lookup that lets through pending
 * ones the caller belongs to, while people named in a body pass through another that hides banned
 * accounts. Handlers keep no state between calls beyond the references they were given.
 */
#include "friends/friend_routes.h"

#include "http/json_fields.h"
#include "users/user_cards.h"

namespace mirvest::service::friends {
namespace {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;
namespace types = notifications::types;

ApiError user_not_found() { return ApiError::of(404, "users.not_found"); }
// Also the answer when the request exists but the caller is not part of it, so outsiders don't
// learn that it is there.
ApiError request_not_found() { return ApiError::of(404, "friends.request_not_found"); }
ApiError forbidden() { return ApiError::of(403, "messages.operation_forbidden"); }
// Turns a database error into an API error; handlers hand it to MIRVEST_TRY_AS as the converter.
ApiError internal(const db::DbError& error) { return http::errors::internal(error.text); }

// The person a body names: `targetUserId`, or else `username`. Banned accounts are not found.
common::Result<users::User, ApiError> target_of(users::UserStore& users, const QJsonObject& body) {
  const http::JsonFields fields(body);
  MIRVEST_TRY(id, fields.optional_string("targetUserId"));
  MIRVEST_TRY(username, fields.optional_string("username"));
  // Starts as a successful empty result so that both branches below can assign to the same
  // variable.
  db::DbResult<std::optional<users::User>> found = std::optional<users::User>();
  // When a body carries both fields, targetUserId decides and username is ignored, even if the id
  // turns out to be malformed or unknown.
  if (id->has_value()) {
    const auto uuid = users::uuid_of(**id);
    if (!uuid) return common::fail(user_not_found());
    found = users.find_by_id(*uuid);
  } else if (username->has_value()) {
    found = users.find_by_username((*username)->trimmed());
  } else {
    return common::fail(http::errors::invalid_request("required", "targetUserId"));
  }
  if (!found) return common::fail(internal(found.error()));
  // A banned account gives the same 404 as an unknown one, so the answer doesn't reveal the ban.
  if (!found->has_value() || (*found)->platform_banned) return common::fail(user_not_found());
  return **found;
}

// Holds the handlers and the helpers they share. Handlers return an Outcome, which is either a
// response or an ApiError.
class Routes {
 public:
  explicit Routes(FriendRouteDependencies d) : d_(d) {}

  // Every lambda captures its own copy of the shared pointer, which is what keeps the object alive
  // for as long as the routes are registered.
  static void add_to(http::Router& router, const std::shared_ptr<Routes>& self) {
    router.add(http::Method::get, "/api/friends", http::Access::user,
               [self](const RequestContext& c) { return self->overview(c); });
    router.add(http::Method::get, "/api/friends/search", http::Access::user,
               [self](const RequestContext& c) { return self->search(c); });
    router.add(http::Method::post, "/api/friends/requests", http::Access::user,
               [self](const RequestContext& c) { return self->send_request(c); });
    router.add(http::Method::post, "/api/friends/requests/{friendshipId}/accept",
               http::Access::user,
               [self](const RequestContext& c) { return self->answer(c, true); });
    router.add(http::Method::post, "/api/friends/requests/{friendshipId}/reject",
               http::Access::user,
               [self](const RequestContext& c) { return self->answer(c, false); });
    router.add(http::Method::delete_, "/api/friends/requests/{friendshipId}", http::Access::user,
               [self](const RequestContext& c) { return self->cancel(c); });
    router.add(http::Method::post, "/api/friends/blocks", http::Access::user,
               [self](const RequestContext& c) { return self->block(c); });
    router.add(http::Method::delete_, "/api/friends/blocks/{userId}", http::Access::user,
               [self](const RequestContext& c) { return self->unblock(c); });
    router.add(http::Method::delete_, "/api/friends/{userId}", http::Access::user,
               [self](const RequestContext& c) { return self->remove_friend(c); });
  }

  Outcome overview(const RequestContext& context) {
    MIRVEST_TRY_AS(overview, internal, d_.friends.overview_json(context.principal().user_id));
    return Response::json(*overview);
  }

  Outcome search(const RequestContext& context) {
    // Trimming comes before the length check, so " a " counts as one character and is refused
    // while " an " passes. The size is in UTF-16 units, so a single character outside the basic
    // plane already counts as two.
    const QString query = context.request().query.queryItemValue("q", QUrl::FullyDecoded).trimmed();
    if (query.size() < kSearchMinLength) {
      return ApiError::of(400, "friends.search_query_too_short", {{"minLength", kSearchMinLength}});
    }
    MIRVEST_TRY_AS(results, internal,
                   d_.friends.search_json(context.principal().user_id, query, kSearchLimit));
    return Response::json(*results);
  }

  // The checks run from cheapest to most specific: self, then blocks, then any existing
  // friendship. What happens next depends on that row: accepted or already sent by me gives 409,
  // sent by the other person becomes an acceptance, and rejected or absent leads to a new request.
  Outcome send_request(const RequestContext& context) {
    MIRVEST_TRY(body, context.json_object());
    MIRVEST_TRY(target, target_of(d_.users, *body));
    const QString me = context.principal().user_id;
    if (target->id == me) return ApiError::of(400, "friends.self_request");
    // A block in either direction stops the request, and the answer doesn't say whose block it is.
    MIRVEST_TRY_AS(blocked, internal, d_.friends.blocked_either(me, target->id));
    if (*blocked) return ApiError::of(403, "friends.request_blocked");

    MIRVEST_TRY_AS(existing, internal, d_.friends.between(me, target->id));
    if (existing->has_value()) {
      const Friendship& found = **existing;
      if (found.state == u"accepted") return ApiError::of(409, "friends.already_friends");
      if (found.state == u"pending" && found.requester_id == me) {
        return ApiError::of(409, "friends.request_exists");
      }
      // Asking someone who already asked: that is a yes to their request.
      if (found.state == u"pending") return accept(found, 200);
    }
    // A rejected row from an earlier attempt may still exist at this point; add_request replaces
    // it, so asking again after a refusal works and yields a new id.
    MIRVEST_TRY_AS(made, internal, d_.friends.add_request(me, target->id));
    notifications::NewNotification notice;
    notice.user_id = target->id;
    notice.type = QString::fromLatin1(types::friend_request_received);
    notice.actor_id = me;
    notice.friendship_id = made->id;
    if (auto sent = d_.notifications.notify(notice); !sent) return internal(sent.error());
    friendship_updated(*made);
    return Response::json(QJsonObject{{"friendshipId", made->id}, {"state", made->state}}, 201);
  }

  // Shared by answer and by send_request when two people ask each other. It checks nothing itself:
  // the friendship must be pending and the caller must be its addressee. The struct passed in was
  // read before the change and still says pending, so the reply spells out "accepted".
  Outcome accept(const Friendship& friendship, int status) {
    if (auto accepted = d_.friends.accept(friendship.id); !accepted) {
      return internal(accepted.error());
    }
    // The addressee is the one who was notified of the request, so it is their notification that
    // gets settled.
    if (auto settled = d_.notifications.settle_friendship(friendship.addressee_id, friendship.id);
        !settled) {
      return internal(settled.error());
    }
    // The roles turn round here: the person who asked is notified and the one who accepted is the
    // actor.
    notifications::NewNotification notice;
    notice.user_id = friendship.requester_id;
    notice.type = QString::fromLatin1(types::friend_request_accepted);
    notice.actor_id = friendship.addressee_id;
    notice.friendship_id = friendship.id;
    if (auto sent = d_.notifications.notify(notice); !sent) return internal(sent.error());
    friendship_updated(friendship);
    return Response::json(QJsonObject{{"friendshipId", friendship.id}, {"state", "accepted"}},
                          status);
  }

  // Accept or reject: only the addressee answers a request.
  Outcome answer(const RequestContext& context, bool yes) {
    MIRVEST_TRY(request, request_of(context));
    // request_of has already turned away strangers with 404, so the only caller left to get this
    // 403 is the requester trying to answer their own request.
    if (request->addressee_id != context.principal().user_id) return forbidden();
    if (yes) return accept(*request, 200);
    // Unlike an acceptance, a refusal creates no notification for the requester; they only get the
    // hub event that makes their client reload.
    if (auto rejected = d_.friends.reject(request->id); !rejected) {
      return internal(rejected.error());
    }
    if (auto settled = d_.notifications.settle_friendship(request->addressee_id, request->id);
        !settled) {
      return internal(settled.error());
    }
    friendship_updated(*request);
    return Response::empty(204);
  }

  // Withdraw: only the requester takes a request back.
  Outcome cancel(const RequestContext& context) {
    MIRVEST_TRY(request, request_of(context));
    // The mirror image of answer: here the 403 goes to the addressee, who has to reject instead.
    if (request->requester_id != context.principal().user_id) return forbidden();
    if (auto removed = d_.friends.remove(request->id); !removed) {
      return internal(removed.error());
    }
    // Settles the addressee's notification although the requester is the caller, because a
    // withdrawn request no longer needs an answer.
    if (auto settled = d_.notifications.settle_friendship(request->addressee_id, request->id);
        !settled) {
      return internal(settled.error());
    }
    // The row is gone by now, but the event needs only the two user ids from the copy read
    // earlier.
    friendship_updated(*request);
    return Response::empty(204);
  }

  Outcome remove_friend(const RequestContext& context) {
    const QString me = context.principal().user_id;
    const auto other = users::uuid_of(context.param("userId"));
    if (!other) return ApiError::of(404, "friends.not_friends");
    MIRVEST_TRY_AS(found, internal, d_.friends.between(me, *other));
    // A pending or rejected row counts as not being friends, so this call can't be used to
    // withdraw a request or to clear a refusal.
    if (!found->has_value() || (*found)->state != u"accepted") {
      return ApiError::of(404, "friends.not_friends");
    }
    if (auto removed = d_.friends.remove((*found)->id); !removed) {
      return internal(removed.error());
    }
    friendship_removed(me, *other);
    return Response::empty(204);
  }

  // Works without any earlier relationship, and blocking someone twice also answers 204. Whatever
  // friendship row existed is deleted by the store as part of the block.
  Outcome block(const RequestContext& context) {
    MIRVEST_TRY(body, context.json_object());
    MIRVEST_TRY(target, target_of(d_.users, *body));
    const QString me = context.principal().user_id;
    if (target->id == me) return ApiError::of(400, "friends.block_self");
    // Must be read before the block, since blocking deletes the row and its state, id and
    // addressee are still needed below to tell clients and settle the notification.
    MIRVEST_TRY_AS(before, internal, d_.friends.between(me, target->id));
    MIRVEST_TRY_AS(blocked, internal, d_.friends.block(me, target->id));
    if (before->has_value()) {
      if ((*before)->state == u"accepted") friendship_removed(me, target->id);
      if ((*before)->state == u"pending") {
        if (auto settled =
                d_.notifications.settle_friendship((*before)->addressee_id, (*before)->id);
            !settled) {
          return internal(settled.error());
        }
      }
    }
    both(me, target->id, QStringLiteral("UserBlockUpdated"));
    return Response::empty(204);
  }

  Outcome unblock(const RequestContext& context) {
    const QString me = context.principal().user_id;
    const auto other = users::uuid_of(context.param("userId"));
    if (!other) return ApiError::of(404, "friends.block_not_found");
    // Removes only the caller's own block; one set by the other person stays. No row removed means
    // there was no such block, hence the 404.
    MIRVEST_TRY_AS(removed, internal, d_.friends.unblock(me, *other));
    if (!*removed) return ApiError::of(404, "friends.block_not_found");
    both(me, *other, QStringLiteral("UserBlockUpdated"));
    return Response::empty(204);
  }

  // The request named by the path, still pending, which the caller must be part of.
  common::Result<Friendship, ApiError> request_of(const RequestContext& context) {
    // A malformed id, an unknown id, a settled request and a request between other people all end
    // in the same 404. Which of the two sides may act is left to the caller to check.
    const auto id = users::uuid_of(context.param("friendshipId"));
    if (!id) return common::fail(request_not_found());
    MIRVEST_TRY_AS(found, internal, d_.friends.find(*id));
    const QString me = context.principal().user_id;
    if (!found->has_value() || (*found)->state != u"pending" ||
        ((*found)->requester_id != me && (*found)->addressee_id != me)) {
      return common::fail(request_not_found());
    }
    return **found;
  }

  // Both sides reload their overview, and the conversation that goes with it when they have one.
  void friendship_updated(const Friendship& friendship) {
    // If the conversation lookup fails or finds none, the key is simply left out and the event
    // still goes to both sides.
    QJsonObject payload;
    auto direct =
        d_.friends.direct_conversation_id(friendship.requester_id, friendship.addressee_id);
    if (direct && direct->has_value()) payload.insert("directConversationId", **direct);
    both(friendship.requester_id, friendship.addressee_id, QStringLiteral("FriendshipUpdated"),
         payload);
  }

  // Each side is told which person left its friend list.
  void friendship_removed(const QString& a, const QString& b) {
    // The two payloads differ, so both can't be used here: with ids A and B, A receives B's id and
    // B receives A's.
    d_.hub.send_to_user(a, QStringLiteral("FriendshipRemoved"), {QJsonObject{{"userId", b}}});
    d_.hub.send_to_user(b, QStringLiteral("FriendshipRemoved"), {QJsonObject{{"userId", a}}});
  }

  void both(const QString& a, const QString& b, const QString& target,
            const QJsonObject& payload = {}) {
    d_.hub.send_to_user(a, target, {payload});
    d_.hub.send_to_user(b, target, {payload});
  }

  // A struct of references, so the stores, the notification center and the hub must outlive the
  // router that holds these handlers.
  FriendRouteDependencies d_;
};

}  // namespace

void add_friend_routes(http::Router& router, FriendRouteDependencies dependencies) {
  // The handlers share the routes object, so it lives as long as the router.
  Routes::add_to(router, std::make_shared<Routes>(dependencies));
}

}  // namespace mirvest::service::friends

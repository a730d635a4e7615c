/*
 * Answers a user's profile card and the caller's private note about that user. The three handlers
 * first resolve the user of the path with user_of, then read or write through ProfileStore, which
 * is created for the request and holds no state worth keeping. Database failures are turned into
 * an internal error answer, and an absent value is answered as JSON null.
 */
#include "profiles/profile_routes.h"

#include "http/json_fields.h"
#include "profiles/profile_store.h"
#include "servers/server_store.h"
#include "users/profile_rules.h"
#include "users/user_cards.h"

namespace mirvest::service::profiles {
namespace {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;

// Handed to MIRVEST_TRY_AS so that a database error becomes an error answer.
ApiError internal(const db::DbError& error) { return http::errors::internal(error.text); }

// The user of the path ("me" is the caller); banned accounts are not found.
common::Result<users::User, ApiError> user_of(users::UserStore& users,
                                              const RequestContext& context) {
  const QString text = context.param("userId");
  // Text that uuid_of does not accept gets the same 404 as an id nobody has.
  const auto id =
      text == u"me" ? std::optional<QString>(context.principal().user_id) : users::uuid_of(text);
  if (!id) return common::fail(ApiError::of(404, "users.not_found"));
  MIRVEST_TRY_AS(user, internal, users.find_by_id(*id));
  // The ban check covers "me" as well, so a banned caller gets 404 for their own profile.
  if (!user->has_value() || (*user)->platform_banned) {
    return common::fail(ApiError::of(404, "users.not_found"));
  }
  return **user;
}

// Holds the dependencies for the three handlers. They are references, so the database and the
// stores must outlive the router that keeps this object.
class Routes {
 public:
  explicit Routes(ProfileRouteDependencies d) : d_(std::move(d)) {}

  // Static and given the shared pointer, because the lambdas copy it to keep the object alive;
  // capturing a plain this would not do that.
  static void add_to(http::Router& router, const std::shared_ptr<Routes>& self) {
    router.add(http::Method::get, "/api/users/{userId}/profile", http::Access::user,
               [self](const RequestContext& c) { return self->profile(c); });
    router.add(http::Method::get, "/api/users/{userId}/note", http::Access::user,
               [self](const RequestContext& c) { return self->note(c); });
    router.add(http::Method::put, "/api/users/{userId}/note", http::Access::user,
               [self](const RequestContext& c) { return self->save_note(c); });
  }

  Outcome profile(const RequestContext& context) {
    MIRVEST_TRY(user, user_of(d_.users, context));
    const QString me = context.principal().user_id;
    const bool self = user->id == me;
    MIRVEST_TRY_AS(friendship, internal, d_.friends.between(me, user->id));
    // A friendship row can exist in another state, so finding one is not enough: it must be
    // accepted.
    const bool is_friend = friendship->has_value() && (*friendship)->state == u"accepted";
    ProfileStore store(d_.database);
    QJsonValue friends_since;
    if (is_friend) {
      // A friendship without a stored acceptance time leaves friendsSince null while isFriend
      // stays true.
      MIRVEST_TRY_AS(since, internal, store.friends_since((*friendship)->id));
      if (since->has_value()) friends_since = common::iso_time(**since);
    }
    // There is no lookup for a conversation with oneself. The empty value is wrapped in a DbResult
    // because both branches of the conditional need the same type.
    MIRVEST_TRY_AS(direct, internal,
                   self ? db::DbResult<std::optional<QString>>(std::optional<QString>())
                        : d_.friends.direct_conversation_id(me, user->id));
    // On the caller's own profile both ids are equal, so this and the next list hold all of the
    // caller's servers and friends.
    MIRVEST_TRY_AS(servers, internal, store.mutual_servers_json(me, user->id));
    MIRVEST_TRY_AS(friends, internal, store.mutual_friends_json(me, user->id));
    return Response::json(QJsonObject{
        {"userId", user->id},
        {"username", user->username},
        {"displayName", user->display_name},
        {"avatarUrl", user->avatar_url ? QJsonValue(*user->avatar_url) : QJsonValue()},
        {"status", user->presence},
        {"isBot", false},
        {"isCurrentUser", self},
        {"isFriend", is_friend},
        {"friendsSince", friends_since},
        {"directConversationId", direct->has_value() ? QJsonValue(**direct) : QJsonValue()},
        {"mutualServers", *servers},
        {"mutualFriends", *friends},
    });
  }

  Outcome note(const RequestContext& context) {
    MIRVEST_TRY(user, user_of(d_.users, context));
    // The caller is the author in the lookup, so a note is shown to the person who wrote it and
    // not to its subject.
    MIRVEST_TRY_AS(note, internal,
                   ProfileStore(d_.database).note(context.principal().user_id, user->id));
    return Response::json(
        QJsonObject{{"content", note->has_value() ? QJsonValue(**note) : QJsonValue()}});
  }

  // A blank note removes it.
  Outcome save_note(const RequestContext& context) {
    // The user is checked before the body, so an unknown user gives 404 even when the body is
    // malformed.
    MIRVEST_TRY(user, user_of(d_.users, context));
    MIRVEST_TRY(body, context.json_object());
    MIRVEST_TRY(content, http::JsonFields(*body).optional_string("content"));
    // A missing content counts as blank and therefore removes the note. Trimming comes before the
    // length check, so surrounding spaces do not use up the limit.
    const QString trimmed = content->value_or(QString()).trimmed();
    // The limit is inclusive: 512 characters pass and 513 are refused.
    if (users::character_count(trimmed) > kNoteMaxLength) {
      return ApiError::of(400, "users.note_too_long", {{"maxLength", kNoteMaxLength}});
    }
    const QString me = context.principal().user_id;
    MIRVEST_TRY_AS(stored, internal, ProfileStore(d_.database).save_note(me, user->id, trimmed));
    // Answers the text as stored, which can differ from what was sent. After a removal this is an
    // empty string, while a later GET answers null.
    return Response::json(QJsonObject{{"content", trimmed}});
  }

 private:
  ProfileRouteDependencies d_;
};

}  // namespace

void add_profile_routes(http::Router& router, ProfileRouteDependencies dependencies) {
  // The handlers share the routes object, so it lives as long as the router.
  Routes::add_to(router, std::make_shared<Routes>(std::move(dependencies)));
}

}  // namespace mirvest::service::profiles

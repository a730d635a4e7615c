#include "profiles/profile_routes.h"

#include <QSqlQuery>

#include "http/json_fields.h"
#include "servers/server_store.h"
#include "users/profile_rules.h"
#include "users/user_cards.h"

namespace mirvest::service::profiles {
namespace {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;

ApiError internal(const db::DbError& error) { return http::errors::internal(error.text); }

QJsonValue text_or_null(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(value.toString());
}

// The user of the path ("me" is the caller); banned accounts are not found.
common::Result<users::User, ApiError> user_of(users::UserStore& users,
                                              const RequestContext& context) {
  const QString text = context.param("userId");
  const auto id =
      text == u"me" ? std::optional<QString>(context.principal().user_id) : users::uuid_of(text);
  if (!id) return common::fail(ApiError::of(404, "users.not_found"));
  auto user = users.find_by_id(*id);
  if (!user) return common::fail(internal(user.error()));
  if (!user->has_value() || (*user)->platform_banned) {
    return common::fail(ApiError::of(404, "users.not_found"));
  }
  return **user;
}

// Servers both are in (for oneself: all of one's servers), by name.
db::DbResult<QJsonArray> mutual_servers(db::Database& database, const QString& me,
                                        const QString& other) {
  auto query = database.exec(
      "SELECT s.id, s.name, s.icon_url, "
      " (SELECT COUNT(*) FROM server_members c WHERE c.server_id = s.id) "
      "FROM servers s JOIN server_members a ON a.server_id = s.id AND a.user_id = ? "
      "JOIN server_members b ON b.server_id = s.id AND b.user_id = ? "
      "ORDER BY lower(s.name), s.id",
      {me, other});
  if (!query) return common::fail(query.error());
  QJsonArray list;
  while (query->next()) {
    list.append(QJsonObject{{"serverId", query->value(0).toString()},
                            {"name", query->value(1).toString()},
                            {"iconUrl", text_or_null(query->value(2))},
                            {"memberCount", query->value(3).toInt()}});
  }
  return list;
}

db::DbResult<QJsonArray> mutual_friends(db::Database& database, const QString& me,
                                        const QString& other) {
  // Friends of one side that are friends of the other; for oneself both sides are the same.
  const QString friends_of = QStringLiteral(
      "SELECT CASE WHEN requester_id = ? THEN addressee_id ELSE requester_id END FROM friendships "
      "WHERE state = 'accepted' AND (requester_id = ? OR addressee_id = ?)");
  auto query = database.exec("SELECT " + users::card_columns("u") +
                                 " FROM users u WHERE u.id IN (" + friends_of + ") AND u.id IN (" +
                                 friends_of + ") ORDER BY lower(u.display_name), u.username",
                             {me, me, me, other, other, other});
  if (!query) return common::fail(query.error());
  QJsonArray list;
  while (query->next()) {
    QJsonObject card = users::card_from(*query, 0);
    card.remove("status");
    list.append(card);
  }
  return list;
}

class Routes {
 public:
  explicit Routes(ProfileRouteDependencies d) : d_(std::move(d)) {}

  static void add_to(http::Router& router, const std::shared_ptr<Routes>& self) {
    router.add(http::Method::get, "/api/users/{userId}/profile", http::Access::user,
               [self](const RequestContext& c) { return self->profile(c); });
    router.add(http::Method::get, "/api/users/{userId}/note", http::Access::user,
               [self](const RequestContext& c) { return self->note(c); });
    router.add(http::Method::put, "/api/users/{userId}/note", http::Access::user,
               [self](const RequestContext& c) { return self->save_note(c); });
  }

  Outcome profile(const RequestContext& context) {
    auto user = user_of(d_.users, context);
    if (!user) return user.error();
    const QString me = context.principal().user_id;
    const bool self = user->id == me;
    auto friendship = d_.friends.between(me, user->id);
    if (!friendship) return internal(friendship.error());
    const bool is_friend = friendship->has_value() && (*friendship)->state == u"accepted";
    QJsonValue friends_since;
    if (is_friend) {
      auto since =
          d_.database.exec("SELECT accepted_at FROM friendships WHERE id = ?", {(*friendship)->id});
      if (!since) return internal(since.error());
      if (since->next() && !since->value(0).isNull()) {
        friends_since = common::iso_time(since->value(0).toLongLong());
      }
    }
    auto direct = self ? db::DbResult<std::optional<QString>>(std::optional<QString>())
                       : d_.friends.direct_conversation_id(me, user->id);
    if (!direct) return internal(direct.error());
    auto servers = mutual_servers(d_.database, me, user->id);
    if (!servers) return internal(servers.error());
    auto friends = mutual_friends(d_.database, me, user->id);
    if (!friends) return internal(friends.error());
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
    auto user = user_of(d_.users, context);
    if (!user) return user.error();
    auto query =
        d_.database.exec("SELECT content FROM user_notes WHERE author_id = ? AND target_id = ?",
                         {context.principal().user_id, user->id});
    if (!query) return internal(query.error());
    return Response::json(QJsonObject{
        {"content", query->next() ? QJsonValue(query->value(0).toString()) : QJsonValue()}});
  }

  // A blank note removes it.
  Outcome save_note(const RequestContext& context) {
    auto user = user_of(d_.users, context);
    if (!user) return user.error();
    auto body = context.json_object();
    if (!body) return body.error();
    auto content = http::JsonFields(*body).optional_string("content");
    if (!content) return content.error();
    const QString trimmed = content->value_or(QString()).trimmed();
    if (users::character_count(trimmed) > kNoteMaxLength) {
      return ApiError::of(400, "users.note_too_long", {{"maxLength", kNoteMaxLength}});
    }
    const QString me = context.principal().user_id;
    auto stored =
        trimmed.isEmpty()
            ? d_.database.exec("DELETE FROM user_notes WHERE author_id = ? AND target_id = ?",
                               {me, user->id})
            : d_.database.exec(
                  "INSERT INTO user_notes (author_id, target_id, content, updated_at) "
                  "VALUES (?, ?, ?, CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)) ON "
                  "CONFLICT (author_id, target_id) "
                  "DO UPDATE SET content = excluded.content, updated_at = excluded.updated_at",
                  {me, user->id, trimmed});
    if (!stored) return internal(stored.error());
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

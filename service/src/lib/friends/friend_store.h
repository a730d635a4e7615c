// Friendships, friend requests and blocks between accounts.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "common/clock.h"
#include "db/database.h"

namespace mirvest::service::friends {

struct Friendship {
  QString id;
  QString requester_id;
  QString addressee_id;
  QString state;  // "pending", "accepted" or "rejected"

  QString other_than(const QString& user_id) const {
    return user_id == requester_id ? addressee_id : requester_id;
  }
};

class FriendStore {
 public:
  FriendStore(db::Database& database, const common::Clock& clock)
      : database_(database), clock_(clock) {}

  db::DbResult<std::optional<Friendship>> find(const QString& friendship_id);
  db::DbResult<std::optional<Friendship>> between(const QString& a, const QString& b);
  db::DbResult<bool> are_friends(const QString& a, const QString& b);
  db::DbResult<bool> blocks(const QString& blocker_id, const QString& blocked_id);
  // Either of the two blocks the other.
  db::DbResult<bool> blocked_either(const QString& a, const QString& b);
  db::DbResult<QStringList> friend_ids(const QString& user_id);
  // The pair's direct conversation, when they have one.
  db::DbResult<std::optional<QString>> direct_conversation_id(const QString& a, const QString& b);

  // A new pending request; an earlier rejected row of the pair is replaced (with a new id).
  db::DbResult<Friendship> add_request(const QString& requester_id, const QString& addressee_id);
  common::Status<db::DbError> accept(const QString& friendship_id);
  common::Status<db::DbError> reject(const QString& friendship_id);
  common::Status<db::DbError> remove(const QString& friendship_id);

  // Blocking ends any friendship or request of the pair. false: the block existed already.
  db::DbResult<bool> block(const QString& blocker_id, const QString& blocked_id);
  // false: there was no such block.
  db::DbResult<bool> unblock(const QString& blocker_id, const QString& blocked_id);

  // `FriendsOverview` of the user.
  db::DbResult<QJsonObject> overview_json(const QString& user_id);
  // `UserSearchResult`s for a trimmed query of at least two characters: user names and display
  // names containing it, without regard to case; exact user names first.
  db::DbResult<QJsonArray> search_json(const QString& user_id, const QString& query, int limit);

 private:
  db::DbResult<QJsonArray> requests_json(const QString& user_id, bool incoming);
  db::DbResult<QJsonArray> blocks_json(const QString& user_id, bool by_me);

  db::Database& database_;
  const common::Clock& clock_;
};

}  // namespace mirvest::service::friends

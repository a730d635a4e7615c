// What a profile shows besides the account itself: the servers and friends two users share,
// since when they are friends, and the private notes one user keeps about another.
#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "db/database.h"

namespace mirvest::service::profiles {

class ProfileStore {
 public:
  explicit ProfileStore(db::Database& database) : database_(database) {}

  // When the friendship was accepted; nullopt when it is not known.
  db::DbResult<std::optional<qint64>> friends_since(const QString& friendship_id);
  // Servers both are in (for oneself: all of one's servers), by name.
  db::DbResult<QJsonArray> mutual_servers_json(const QString& me, const QString& other);
  // Friends of one that are friends of the other (user cards without status), by name.
  db::DbResult<QJsonArray> mutual_friends_json(const QString& me, const QString& other);

  // The servers the user is a member of (their presence goes to each server's group).
  db::DbResult<QStringList> server_ids_of(const QString& user_id);
  // Who sees the user's profile change at once: the user, friends, conversation partners and
  // fellow server members, each once.
  db::DbResult<QStringList> profile_audience(const QString& user_id);

  db::DbResult<std::optional<QString>> note(const QString& author_id, const QString& target_id);
  // A blank note removes it.
  common::Status<db::DbError> save_note(const QString& author_id, const QString& target_id,
                                        const QString& content);

 private:
  db::Database& database_;
};

}  // namespace mirvest::service::profiles

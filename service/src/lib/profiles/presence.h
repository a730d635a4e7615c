// Tells the people who see a user about changes to that user: the presence when the user's
// first hub connection opens, the last one closes or the status is changed, and the profile
// (name, picture) when it changes.
//
// Presence goes as "FriendPresenceChanged" to each friend's connections and as
// "PresenceChanged" to the groups of the user's servers. The stored status is the one others
// see: it becomes "offline" when the last connection closes, and the client writes its chosen
// status again after every connect.
#pragma once

#include <QObject>
#include <QString>

#include "db/database.h"
#include "friends/friend_store.h"
#include "hub/hub.h"
#include "users/user_store.h"

namespace mirvest::service::profiles {

class PresenceFanout : public QObject {
  Q_OBJECT

 public:
  PresenceFanout(db::Database& database, hub::Hub& hub, users::UserStore& users,
                 friends::FriendStore& friends);

  void status_changed(const QString& user_id, const QString& status);
  // "UserProfileUpdated" `{userId, displayName, avatarUrl, username}` to the user, friends,
  // conversation partners and fellow server members.
  void profile_changed(const users::User& user);
  // What PATCH /users/me changed: a status, a name.
  void own_record_changed(const users::User& before, const users::User& after);

 private:
  void went_online(const QString& user_id);
  void went_offline(const QString& user_id);

  db::Database& database_;
  hub::Hub& hub_;
  users::UserStore& users_;
  friends::FriendStore& friends_;
};

}  // namespace mirvest::service::profiles

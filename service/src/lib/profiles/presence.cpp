/*
 * Passes changes to a user on to the people who see that user. The hub's online and offline
 * signals drive the presence part, and other code calls the public methods after it has changed a
 * record. Messages are best effort: when a lookup fails, the sends that depend on it are skipped
 * and the caller is not told. The references taken by the constructor must outlive the object.
 */
#include "profiles/presence.h"

#include <QJsonObject>
#include <QSet>

#include "profiles/profile_store.h"

namespace mirvest::service::profiles {

PresenceFanout::PresenceFanout(db::Database& database, hub::Hub& hub, users::UserStore& users,
                               friends::FriendStore& friends)
    : database_(database), hub_(hub), users_(users), friends_(friends) {
  connect(&hub_, &hub::Hub::user_online, this, &PresenceFanout::went_online);
  connect(&hub_, &hub::Hub::user_offline, this, &PresenceFanout::went_offline);
}

void PresenceFanout::went_online(const QString& user_id) {
  auto user = users_.find_by_id(user_id);
  if (!user || !user->has_value()) return;
  // An "offline" left by the last disconnect is replaced by the client's status write, which
  // tells everybody then.
  if ((*user)->presence != u"offline") status_changed(user_id, (*user)->presence);
}

// The status is stored before it is announced, so a client that reads the record on receiving the
// message finds "offline" there. If the write fails or the user is gone, nothing is sent.
void PresenceFanout::went_offline(const QString& user_id) {
  users::ProfileChange change;
  change.presence = QStringLiteral("offline");
  auto user = users_.update_profile(user_id, change);
  if (!user || !user->has_value()) return;
  status_changed(user_id, QStringLiteral("offline"));
}

void PresenceFanout::status_changed(const QString& user_id, const QString& status) {
  const QJsonObject payload{{"userId", user_id}, {"status", status}};
  auto friends = friends_.friend_ids(user_id);
  // A failed friend lookup skips this loop but still lets the server groups be told.
  if (friends) {
    for (const QString& id : *friends) {
      hub_.send_to_user(id, QStringLiteral("FriendPresenceChanged"), {payload});
    }
  }
  // The two audiences are not merged: a friend who is also in two of the user's server groups gets
  // one FriendPresenceChanged and two PresenceChanged.
  auto servers = ProfileStore(database_).server_ids_of(user_id);
  if (!servers) return;
  for (const QString& server_id : std::as_const(*servers)) {
    hub_.send_to_group(hub::Hub::server_group(server_id), QStringLiteral("PresenceChanged"),
                       {payload});
  }
}

void PresenceFanout::profile_changed(const users::User& user) {
  auto audience = ProfileStore(database_).profile_audience(user.id);
  if (!audience) return;
  const QJsonObject payload{
      {"userId", user.id},
      {"displayName", user.display_name},
      {"avatarUrl", user.avatar_url ? QJsonValue(*user.avatar_url) : QJsonValue()},
      {"username", user.username},
  };
  // The audience query returns distinct ids, so a person who is both a friend and a fellow member
  // gets one message.
  for (const QString& id : std::as_const(*audience)) {
    hub_.send_to_user(id, QStringLiteral("UserProfileUpdated"), {payload});
  }
}

// Compares the record before and after, so an update that changed nothing sends nothing. A new
// status and a new name in one update send both kinds of message.
void PresenceFanout::own_record_changed(const users::User& before, const users::User& after) {
  if (before.presence != after.presence) status_changed(after.id, after.presence);
  if (before.display_name != after.display_name || before.avatar_url != after.avatar_url) {
    profile_changed(after);
  }
}

}  // namespace mirvest::service::profiles

// Who is in which voice channel. Rooms live in memory only: a restart empties them, as the
// media server's rooms would be gone too. Every change sends `VoiceStateChanged` to the
// server's group.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "hub/hub.h"

namespace mirvest::service::voice {

struct Participant {
  QString user_id;
  QString display_name;
  std::optional<QString> avatar_url;
  bool is_muted = false;     // muted on the server by a moderator
  bool is_deafened = false;  // deafened on the server by a moderator
};

struct Location {
  QString server_id;
  QString channel_id;
};

class VoiceRooms {
 public:
  explicit VoiceRooms(hub::Hub& hub) : hub_(hub) {}

  std::optional<Location> location_of(const QString& user_id) const;
  // Puts the user into the channel's room, out of any other room first.
  void join(const Location& location, const Participant& participant);
  // Takes the user out of whatever room holds them; false when none did.
  bool leave(const QString& user_id);
  // Only when the user is in a room of that server (left, kicked, banned).
  void leave_server(const QString& server_id, const QString& user_id);
  // Everyone out of the channel (deleted) or of all rooms of a server (deleted).
  void close_channel(const QString& channel_id);
  void close_server(const QString& server_id);

  QList<Participant> participants(const QString& channel_id) const;
  // The rooms of a server that have people in them, by channel id.
  QHash<QString, QList<Participant>> rooms_of(const QString& server_id) const;
  // The moderation flags of a user's entry in a room of that server.
  void set_moderation(const QString& server_id, const QString& user_id, std::optional<bool> muted,
                      std::optional<bool> deafened);

 private:
  void announce(const QString& action, const Location& location, const Participant& who);

  hub::Hub& hub_;
  QHash<QString, Location> locations_;        // user → room
  QHash<QString, QList<Participant>> rooms_;  // channel → people, in the order they came
  QHash<QString, QString> room_servers_;      // channel → server
};

}  // namespace mirvest::service::voice

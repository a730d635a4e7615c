// Who is in which voice room: a server's voice channel or a conversation's call. Rooms live in
// memory only: a restart empties them, as the media server's rooms would be gone too. A user is
// in one room at most. Every change of a channel sends `VoiceStateChanged` to the server's
// group; every change of a call sends `ConversationVoiceStateChanged` to each member of the
// conversation (the inbox shows who is in each call, not only in the open one).
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "hub/hub.h"
#include "servers/voice_presence.h"

namespace mirvest::service::voice {

struct Participant {
  QString user_id;
  QString display_name;
  std::optional<QString> avatar_url;
  bool is_muted = false;     // muted on the server by a moderator
  bool is_deafened = false;  // deafened on the server by a moderator
};

struct Location {
  QString server_id;             // empty for a conversation call
  QString channel_id;            // empty for a conversation call
  QString conversation_id = {};  // empty for a voice channel
  // Which stay in the room this is: a new number each time the user comes into a room, kept
  // while they reconnect to it. Tells "still there" from "left and came back".
  quint64 stay = 0;

  static Location call(const QString& conversation_id) { return {{}, {}, conversation_id}; }
  bool is_call() const { return !conversation_id.isEmpty(); }
  // The room's key: the channel or the conversation id.
  const QString& room() const { return is_call() ? conversation_id : channel_id; }
};

class VoiceRooms : public servers::VoicePresence {
 public:
  explicit VoiceRooms(hub::Hub& hub) : hub_(hub) {}

  // Who hears of changes to a conversation's call. Without it nobody does.
  using ConversationMembers = std::function<QStringList(const QString& conversation_id)>;
  void set_conversation_members(ConversationMembers members) {
    conversation_members_ = std::move(members);
  }

  // What the media server must hear of when the service, not the user, changes someone's
  // presence: taken out of a room, muted or unmuted, asked to move elsewhere.
  struct MediaHooks {
    std::function<void(const QString& room, const QString& user_id)> removed;
    std::function<void(const QString& room, const QString& user_id, bool muted)> muted;
    std::function<void(const QString& room, const QString& user_id, quint64 stay)> move_requested;
  };
  void set_media_hooks(MediaHooks hooks) { media_hooks_ = std::move(hooks); }

  std::optional<Location> location_of(const QString& user_id) const;
  // Puts the user into the room, out of any other room first.
  void join(const Location& location, const Participant& participant);
  // Takes the user out of whatever room holds them; false when none did.
  bool leave(const QString& user_id);
  // Only when the user is in a room of that server (left, kicked, banned).
  void leave_server(const QString& server_id, const QString& user_id) override;
  // Everyone out of the channel (deleted) or of all rooms of a server (deleted).
  void close_channel(const QString& channel_id);
  void close_server(const QString& server_id) override;

  // The people of a channel's room or of a conversation's call, in the order they came.
  QList<Participant> participants(const QString& room) const;
  // Only when the user is in that conversation's call (hung up).
  void leave_call(const QString& conversation_id, const QString& user_id);
  // Only when the user is in that conversation's call, which they may no longer be in (they left
  // the group): the media room follows.
  void remove_from_call(const QString& conversation_id, const QString& user_id);
  // The rooms of a server that have people in them, by channel id.
  QHash<QString, QList<Participant>> rooms_of(const QString& server_id) const;
  // The moderation flags of a user's entry in a room of that server.
  void set_moderation(const QString& server_id, const QString& user_id, std::optional<bool> muted,
                      std::optional<bool> deafened);
  // A moderator moved the user; their client is expected to switch rooms by itself.
  void move_requested(const QString& user_id);

 private:
  void announce(const QString& action, const Location& location, const Participant& who);
  // Leaves on the service's decision, which the media server must enforce.
  void force_out(const QString& user_id);

  hub::Hub& hub_;
  QHash<QString, Location> locations_;        // user → room
  QHash<QString, QList<Participant>> rooms_;  // room → people, in the order they came
  QHash<QString, QString> room_servers_;      // channel → server
  quint64 last_stay_ = 0;
  ConversationMembers conversation_members_;
  MediaHooks media_hooks_;
};

}  // namespace mirvest::service::voice

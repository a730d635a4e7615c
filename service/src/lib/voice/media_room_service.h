// The media server's room service in the shape of LiveKit's API (Twirp: JSON bodies POSTed to
// /twirp/livekit.RoomService/<Method>), for the moderators' decisions that must reach someone's
// live media: taking them out of a room, muting their microphone. Calls are asynchronous and
// authorised by a short-lived token of the API key and secret that administers the one room.
#pragma once

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <functional>

#include "voice/livekit_token.h"
#include "voice/voice_rooms.h"

namespace mirvest::service::voice {

class MediaRoomService {
 public:
  // The HTTP status (0 when the media server could not be reached) and the decoded body.
  using Done = std::function<void(int status, const QJsonObject& body)>;

  MediaRoomService(MediaServer server, std::function<qint64()> now_seconds);

  void remove_participant(const QString& room, const QString& identity, Done done = {});
  void mute_published_track(const QString& room, const QString& identity, const QString& track_sid,
                            bool muted, Done done = {});
  void list_participants(const QString& room, Done done);
  // Mutes or unmutes the microphone tracks the participant publishes (looked up first).
  void mute_microphone(const QString& room, const QString& identity, bool muted, Done done = {});

  // ws://host:port → http://host:port/twirp/livekit.RoomService/<method> (wss → https).
  static QUrl method_url(const QString& media_url, const QString& method);
  QString admin_token(const QString& room) const;

 private:
  void call(const QString& room, const QString& method, const QJsonObject& body, Done done);

  MediaServer server_;
  std::function<qint64()> now_seconds_;
  QNetworkAccessManager network_;
};

// Makes the media server follow the service's decisions: people taken out of a room are removed
// from the media room, server mutes mute their microphone, and someone asked to move whose client
// is still in the old room after `move_grace_ms` is taken out of it. `context` owns the timers.
void enforce_in_media_rooms(VoiceRooms& rooms, MediaRoomService& media, QObject* context,
                            int move_grace_ms = 10000);

}  // namespace mirvest::service::voice

// Access tokens for the media server's rooms: HS256 JWTs whose issuer is the API key, whose
// subject is the participant's identity and whose `video` claim grants one room.
#pragma once

#include <QByteArray>
#include <QString>

namespace mirvest::service::voice {

struct MediaServer {
  QString url;        // the address clients connect to
  QString api_key;    // public key id, the tokens' issuer
  QByteArray secret;  // shared with the media server; never built in
  qint64 token_lifetime_seconds = 6 * 3600;
};

struct RoomGrant {
  QString room;
  bool can_publish_microphone = true;
  bool can_share_screen = true;
};

QString room_token(const MediaServer& server, const QString& identity, const QString& name,
                   const RoomGrant& grant, qint64 now_seconds);

}  // namespace mirvest::service::voice

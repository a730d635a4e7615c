/*
 * Turns a room grant into the signed token with which one participant enters one media room, all
 * in a single pass with no state kept.
 */
#include "voice/livekit_token.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

#include "common/secrets.h"

namespace mirvest::service::voice {

QString room_token(const MediaServer& server, const QString& identity, const QString& name,
                   const RoomGrant& grant, qint64 now_seconds) {
  QJsonArray sources;
  if (grant.can_publish_microphone) sources.append("microphone");
  if (grant.can_share_screen) {
    sources.append("screen_share");
    sources.append("screen_share_audio");
  }
  // With both publish flags off the source list is empty and canPublish becomes false, so the ban
  // on publishing does not rest on an empty list alone.
  const QJsonObject video{
      {"room", grant.room},     {"roomJoin", true},
      {"canSubscribe", true},   {"canPublish", !sources.isEmpty()},
      {"canPublishData", true}, {"canPublishSources", sources},
  };
  const QJsonObject header{{"alg", "HS256"}, {"typ", "JWT"}};
  const QJsonObject claims{
      {"iss", server.api_key},
      {"sub", identity},
      {"name", name},
      {"nbf", now_seconds},
      {"iat", now_seconds},
      {"exp", now_seconds + server.token_lifetime_seconds},
      {"jti", common::random_token(12)},
      {"video", video},
  };
  // The signature covers these exact encoded bytes, so the same buffer is hashed and then sent;
  // serialising the JSON again for the result could break the match.
  const QByteArray signing_input =
      common::base64url_encode(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.' +
      common::base64url_encode(QJsonDocument(claims).toJson(QJsonDocument::Compact));
  const QByteArray signature =
      QMessageAuthenticationCode::hash(signing_input, server.secret, QCryptographicHash::Sha256);
  return QString::fromLatin1(signing_input + '.' + common::base64url_encode(signature));
}

}  // namespace mirvest::service::voice

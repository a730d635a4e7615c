/*
 * Sends moderation orders to the media server as signed HTTP posts and ties them to the changes in
 * the in-memory voice rooms. Each public operation builds a JSON body and goes through call(),
 * which signs a fresh token for the room and reports back from the event loop. Muting a microphone
 * takes two rounds, a participant lookup and then one request per matching track.
 * enforce_in_media_rooms() installs the hooks that start these requests, and adds a delayed check
 * for moves.
 */
#include "voice/media_room_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "common/secrets.h"

namespace mirvest::service::voice {
namespace {

constexpr qint64 kAdminTokenLifetimeSeconds = 60;
constexpr int kTimeoutMs = 5000;
// TrackSource.MICROPHONE in the protocol's JSON form.
const QString kMicrophone = QStringLiteral("MICROPHONE");

}  // namespace

MediaRoomService::MediaRoomService(MediaServer server, std::function<qint64()> now_seconds)
    : server_(std::move(server)), now_seconds_(std::move(now_seconds)) {}

QUrl MediaRoomService::method_url(const QString& media_url, const QString& method) {
  QUrl url(media_url);
  if (url.scheme() == u"wss") url.setScheme(QStringLiteral("https"));
  if (url.scheme() == u"ws") url.setScheme(QStringLiteral("http"));
  QString path = url.path();
  while (path.endsWith(u'/')) path.chop(1);
  url.setPath(path + QStringLiteral("/twirp/livekit.RoomService/") + method);
  url.setQuery(QString());
  return url;
}

// Made anew for each request, so the 60 second lifetime has to cover one call only; a clock
// reading of 1000 gives an expiry of 1060. The room claim must name the same room as the request
// body, which is why callers hand the room to call() as well.
QString MediaRoomService::admin_token(const QString& room) const {
  const qint64 now = now_seconds_();
  const QJsonObject header{{"alg", "HS256"}, {"typ", "JWT"}};
  const QJsonObject claims{
      {"iss", server_.api_key},
      {"sub", QStringLiteral("mirvest-service")},
      {"nbf", now},
      {"iat", now},
      {"exp", now + kAdminTokenLifetimeSeconds},
      {"video", QJsonObject{{"room", room}, {"roomAdmin", true}}},
  };
  const QByteArray signing_input =
      common::base64url_encode(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.' +
      common::base64url_encode(QJsonDocument(claims).toJson(QJsonDocument::Compact));
  const QByteArray signature =
      QMessageAuthenticationCode::hash(signing_input, server_.secret, QCryptographicHash::Sha256);
  return QString::fromLatin1(signing_input + '.' + common::base64url_encode(signature));
}

void MediaRoomService::call(const QString& room, const QString& method, const QJsonObject& body,
                            Done done) {
  QNetworkRequest request(method_url(server_.url, method));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setRawHeader("Authorization", "Bearer " + admin_token(room).toLatin1());
  request.setTransferTimeout(kTimeoutMs);
  QNetworkReply* reply = network_.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
  // The reply is both sender and context, so the handler goes away with it, and it captures no
  // pointer to the service. Without an HTTP response the status attribute is unset and converts to
  // 0; a body that is not a JSON object becomes an empty object.
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, method, done]() {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    // Someone already gone is what a removal wants; anything else is worth a line in the log.
    if (status != 200 && status != 404) {
      qWarning().noquote() << "[voice] media server" << method << "failed:"
                           << (status ? QString::number(status) : reply->errorString());
    }
    if (done) done(status, answer);
  });
}

void MediaRoomService::remove_participant(const QString& room, const QString& identity, Done done) {
  call(room, QStringLiteral("RemoveParticipant"), {{"room", room}, {"identity", identity}},
       std::move(done));
}

void MediaRoomService::mute_published_track(const QString& room, const QString& identity,
                                            const QString& track_sid, bool muted, Done done) {
  call(room, QStringLiteral("MutePublishedTrack"),
       {{"room", room}, {"identity", identity}, {"track_sid", track_sid}, {"muted", muted}},
       std::move(done));
}

void MediaRoomService::list_participants(const QString& room, Done done) {
  call(room, QStringLiteral("ListParticipants"), {{"room", room}}, std::move(done));
}

// The callback depends on the lookup: a failed lookup passes on its own status and body, no
// microphone track gives 404, and otherwise it runs once for every muted track. Two microphone
// tracks therefore mean two calls of done.
void MediaRoomService::mute_microphone(const QString& room, const QString& identity, bool muted,
                                       Done done) {
  list_participants(room, [this, room, identity, muted, done](int status, const QJsonObject& body) {
    if (status != 200) {
      if (done) done(status, body);
      return;
    }
    QStringList tracks;
    for (const QJsonValue& participant : body.value("participants").toArray()) {
      if (participant["identity"].toString() != identity) continue;
      for (const QJsonValue& track : participant["tracks"].toArray()) {
        if (track["source"].toString() == kMicrophone) tracks << track["sid"].toString();
      }
    }
    if (tracks.isEmpty()) {
      if (done) done(404, {});
      return;
    }
    for (const QString& sid : tracks) mute_published_track(room, identity, sid, muted, done);
  });
}

// The hooks and the pending timers hold references, so rooms and media must outlive both.
// Destroying the context cancels the timers that have not fired yet.
void enforce_in_media_rooms(VoiceRooms& rooms, MediaRoomService& media, QObject* context,
                            int move_grace_ms) {
  VoiceRooms::MediaHooks hooks;
  hooks.removed = [&media](const QString& room, const QString& user_id) {
    media.remove_participant(room, user_id);
  };
  hooks.muted = [&media](const QString& room, const QString& user_id, bool muted) {
    media.mute_microphone(room, user_id, muted);
  };
  hooks.move_requested = [&rooms, &media, context, move_grace_ms](
                             const QString& room, const QString& user_id, quint64 stay) {
    QTimer::singleShot(move_grace_ms, context, [&rooms, &media, room, user_id, stay]() {
      // The location is read when the timer fires, not when the move was ordered. An order given
      // in stay 7 is dropped if the user went elsewhere as stay 8 and returned as stay 9, but
      // carried out if stay 7 still holds.
      const auto location = rooms.location_of(user_id);
      if (location && location->room() == room) {
        // Someone who switched and then came back on their own is in the room by choice: the
        // order was about the stay it was given in.
        if (location->stay != stay) return;
        // A plain leave does not run the removed hook, so the request below is the only removal
        // sent.
        rooms.leave(user_id);
      }
      // A client that switched has left already, and the removal finds nobody.
      media.remove_participant(room, user_id);
    });
  };
  rooms.set_media_hooks(std::move(hooks));
}

}  // namespace mirvest::service::voice

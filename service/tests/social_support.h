// Helpers shared by the friends, conversations, notifications and profiles tests: a hub client
// that speaks the protocol by hand over a real WebSocket, and short HTTP steps.
#pragma once

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <memory>

#include "hub/protocol.h"
#include "support/test_service.h"

namespace mirvest::service::testing {

// Guards against a hang only; nothing here measures time.
inline constexpr int kSocialWaitLimitMs = 5000;

class SocialHubClient {
 public:
  explicit SocialHubClient(const QString& origin) : origin_(origin) {
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
      buffer_.append(text.toUtf8());
      for (const QByteArray& record : hub::take_records(buffer_)) {
        const QJsonObject message = QJsonDocument::fromJson(record).object();
        if (message.value("type").toInt() != 6) records_.append(message);  // pings
      }
    });
  }

  bool open(const QString& connection_token, const QString& access_token) {
    QUrl url(origin_ + "/hubs/chat");
    url.setScheme("ws");
    QUrlQuery query;
    query.addQueryItem("id", connection_token);
    query.addQueryItem("access_token", access_token);
    url.setQuery(query);
    socket_.open(url);
    wait_until([this] {
      return socket_.state() == QAbstractSocket::ConnectedState ||
             socket_.state() == QAbstractSocket::UnconnectedState;
    });
    return socket_.state() == QAbstractSocket::ConnectedState;
  }

  void send(const QJsonObject& message) {
    socket_.sendTextMessage(QString::fromUtf8(hub::frame(message)));
  }

  QJsonObject next() {
    wait_until([this] { return !records_.isEmpty() || !connected(); });
    return records_.isEmpty() ? QJsonObject() : records_.takeFirst();
  }

  // The next event with this target (others before it are dropped), or an empty object.
  QJsonObject next_event(const QString& target) {
    QJsonObject found;
    wait_until([&] {
      while (!records_.isEmpty()) {
        const QJsonObject record = records_.takeFirst();
        if (record.value("target").toString() == target) {
          found = record;
          return true;
        }
      }
      return !connected();
    });
    return found;
  }

  // The argument of the next event with this target.
  QJsonObject next_payload(const QString& target) {
    return next_event(target).value("arguments").toArray().at(0).toObject();
  }

  // Every event received so far with this target, waiting for the round trip of a Ping first,
  // so that events sent before it have arrived.
  QList<QJsonObject> drain(const QString& target) {
    invoke("Ping", {});
    QList<QJsonObject> found;
    for (const QJsonObject& record : std::as_const(seen_)) {
      if (record.value("target").toString() == target) found.append(record);
    }
    seen_.clear();
    return found;
  }

  QJsonObject invoke(const QString& target, const QJsonArray& arguments) {
    const QString id = QString::number(++invocations_);
    send({{"type", 1}, {"invocationId", id}, {"target", target}, {"arguments", arguments}});
    QJsonObject answer;
    wait_until([&] {
      while (!records_.isEmpty()) {
        const QJsonObject record = records_.takeFirst();
        if (record.value("invocationId").toString() == id) {
          answer = record;
          return true;
        }
        seen_.append(record);
      }
      return !connected();
    });
    return answer;
  }

  bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
  void close() {
    socket_.close();
    wait_until([this] { return !connected(); });
  }

  template <typename Done>
  static void wait_until(Done done) {
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      if (done()) loop.quit();
    });
    tick.start(2);
    QTimer::singleShot(kSocialWaitLimitMs, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
  }

 private:
  QString origin_;
  QWebSocket socket_;
  QByteArray buffer_;
  QList<QJsonObject> records_;
  QList<QJsonObject> seen_;
  int invocations_ = 0;
};

inline std::unique_ptr<SocialHubClient> open_hub(TestService& service, const QString& token) {
  const HttpReply reply =
      service.client().post("/hubs/chat/negotiate?negotiateVersion=1", {}, bearer(token));
  auto client = std::make_unique<SocialHubClient>(service.origin());
  if (!client->open(reply.json()["connectionToken"].toString(), token)) return nullptr;
  client->send(QJsonObject{{"protocol", "json"}, {"version", 1}});
  if (client->next() != QJsonObject()) return nullptr;
  return client;
}

inline QString id_of(const Session& session) { return session.user["id"].toString(); }

// Makes two accounts friends: a request and its acceptance.
inline void befriend(TestService& service, const Session& a, const Session& b) {
  const HttpReply sent = service.client().post(
      "/api/friends/requests", {{"targetUserId", id_of(b)}}, bearer(a.access_token));
  ASSERT_EQ(sent.status, 201) << sent.body.toStdString();
  const HttpReply accepted = service.client().post(
      "/api/friends/requests/" + sent.json()["friendshipId"].toString() + "/accept", {},
      bearer(b.access_token));
  ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
}

inline HttpReply send_json(TestService& service, const QByteArray& method, const QString& path,
                           const QJsonObject& body, const Session& who) {
  return service.client().send(method, path, QJsonDocument(body).toJson(QJsonDocument::Compact),
                               bearer(who.access_token));
}

// Posts `file` to the storage form of an upload session answer, as a client does.
inline HttpReply upload_file(TestService& service, const QJsonObject& session,
                             const QByteArray& file) {
  const QByteArray boundary = "----social-test-boundary";
  QByteArray body;
  const QJsonObject fields = session.value("fields").toObject();
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + it.key().toUtf8() +
            "\"\r\n\r\n" + it.value().toString().toUtf8() + "\r\n";
  }
  body += "--" + boundary +
          "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f\"\r\n"
          "Content-Type: application/octet-stream\r\n\r\n" +
          file + "\r\n--" + boundary + "--\r\n";
  return service.client().send("POST", QUrl(session.value("uploadUrl").toString()).path(), body,
                               {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
}

}  // namespace mirvest::service::testing

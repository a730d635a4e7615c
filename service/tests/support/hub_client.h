// A hub client for tests that speaks the protocol by hand over a real WebSocket: it keeps what
// the hub sends (pings aside) and can wait for a record. Nothing here measures time; the wait
// limit only guards against a hang.
#pragma once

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

class HubClient {
 public:
  static constexpr int kWaitLimitMs = 10000;

  explicit HubClient(const QString& origin) : origin_(origin) {
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
      buffer_.append(text.toUtf8());
      for (const QByteArray& record : hub::take_records(buffer_)) {
        const QJsonObject message = QJsonDocument::fromJson(record).object();
        if (message.value("type").toInt() != 6) records_.append(message);
      }
    });
  }

  // A connection past the handshake, or nullptr.
  static std::unique_ptr<HubClient> connect(TestService& service, const QString& access_token) {
    auto client = std::make_unique<HubClient>(service.origin());
    if (!client->handshake(service, access_token)) return nullptr;
    return client;
  }

  // The connection token of a negotiation; empty when it was refused.
  static QString negotiate(TestService& service, const QString& access_token) {
    const HttpReply reply =
        service.client().post("/hubs/chat/negotiate?negotiateVersion=1", {}, bearer(access_token));
    return reply.status == 200 ? reply.json()["connectionToken"].toString() : QString();
  }

  // Opens the transport; false when the socket never connected.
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
    return connected();
  }

  void send_raw(const QByteArray& text) { socket_.sendTextMessage(QString::fromUtf8(text)); }
  void send(const QJsonObject& message) { send_raw(hub::frame(message)); }

  // The next record the hub sends, or an empty object when none comes.
  QJsonObject next() {
    wait_until([this] { return !records_.isEmpty() || !connected(); });
    return records_.isEmpty() ? QJsonObject() : records_.takeFirst();
  }

  // Invokes a hub method and answers its completion; the events around it stay.
  QJsonObject invoke(const QString& target, const QJsonArray& arguments = {}) {
    const QString id = QString::number(++invocations_);
    send({{"type", 1}, {"invocationId", id}, {"target", target}, {"arguments", arguments}});
    QJsonObject completion;
    wait_until([&] {
      for (qsizetype i = 0; i < records_.size(); ++i) {
        if (records_[i]["type"] == 3 && records_[i]["invocationId"] == id) {
          completion = records_.takeAt(i);
          return true;
        }
      }
      return !connected();
    });
    return completion;
  }

  // The next event with this target; the records before it are dropped. Empty when none comes.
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

  // The argument of the first event `target` not taken yet (waiting for it), or {}; the other
  // records stay.
  QJsonObject take(const QString& target) {
    QJsonObject found;
    wait_until([&] {
      for (qsizetype i = 0; i < records_.size(); ++i) {
        if (records_[i]["type"] == 1 && records_[i]["target"] == target) {
          found = records_.takeAt(i)["arguments"].toArray().at(0).toObject();
          return true;
        }
      }
      return !connected();
    });
    return found;
  }

  // Every event that arrived up to now (a Ping's round trip orders them), which are then
  // forgotten with every other record.
  QList<QJsonObject> drain_events() {
    invoke("Ping");
    QList<QJsonObject> events;
    for (const QJsonObject& record : std::as_const(records_)) {
      if (record["type"] == 1) events.append(record);
    }
    records_.clear();
    return events;
  }

  // As drain_events, keeping the events with this target.
  QList<QJsonObject> drain(const QString& target) {
    QList<QJsonObject> found;
    for (const QJsonObject& event : drain_events()) {
      if (event.value("target").toString() == target) found.append(event);
    }
    return found;
  }

  // Whether an event `target` arrived before everything sent up to now; nothing is taken.
  bool received(const QString& target) {
    invoke("Ping");
    for (const QJsonObject& record : std::as_const(records_)) {
      if (record["type"] == 1 && record["target"] == target) return true;
    }
    return false;
  }

  bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
  QWebSocketProtocol::CloseCode close_code() const { return socket_.closeCode(); }
  void close() {
    socket_.close();
    wait_closed();
  }
  void wait_closed() {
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
    QTimer::singleShot(kWaitLimitMs, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
  }

 protected:
  bool handshake(TestService& service, const QString& access_token) {
    const QString token = negotiate(service, access_token);
    if (token.isEmpty() || !open(token, access_token)) return false;
    send_raw("{\"protocol\":\"json\",\"version\":1}\x1e");
    // The handshake answer is an empty record.
    return next() == QJsonObject() && connected();
  }

 private:
  QString origin_;
  QWebSocket socket_;
  QByteArray buffer_;
  QList<QJsonObject> records_;
  int invocations_ = 0;
};

}  // namespace mirvest::service::testing

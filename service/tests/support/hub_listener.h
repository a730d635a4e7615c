// A hub connection for tests that only listens: it records every event and can wait for one.
// Nothing here measures time; the wait limit only guards against a hang.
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

class HubListener {
 public:
  static constexpr int kWaitLimitMs = 10000;

  // A connected listener past the handshake, or nullptr.
  static std::unique_ptr<HubListener> connect(TestService& service, const QString& access_token) {
    auto listener = std::unique_ptr<HubListener>(new HubListener());
    const HttpReply negotiated =
        service.client().post("/hubs/chat/negotiate?negotiateVersion=1", {}, bearer(access_token));
    if (negotiated.status != 200) return nullptr;
    QUrl url(service.origin() + "/hubs/chat");
    url.setScheme("ws");
    QUrlQuery query;
    query.addQueryItem("id", negotiated.json()["connectionToken"].toString());
    query.addQueryItem("access_token", access_token);
    url.setQuery(query);
    listener->socket_.open(url);
    listener->wait_until([&] {
      return listener->socket_.state() == QAbstractSocket::ConnectedState ||
             listener->socket_.state() == QAbstractSocket::UnconnectedState;
    });
    if (listener->socket_.state() != QAbstractSocket::ConnectedState) return nullptr;
    listener->socket_.sendTextMessage("{\"protocol\":\"json\",\"version\":1}\x1e");
    listener->wait_until([&] { return !listener->records_.isEmpty(); });
    if (listener->records_.isEmpty()) return nullptr;
    listener->records_.clear();
    return listener;
  }

  // Invokes a hub method and waits for its completion; true when it succeeded.
  bool invoke(const QString& target, const QString& argument) {
    const QString id = QString::number(++invocations_);
    socket_.sendTextMessage(QString::fromUtf8(hub::frame({{"type", 1},
                                                          {"invocationId", id},
                                                          {"target", target},
                                                          {"arguments", QJsonArray{argument}}})));
    QJsonObject completion;
    wait_until([&] {
      for (const QJsonObject& record : records_) {
        if (record["type"] == 3 && record["invocationId"] == id) {
          completion = record;
          return true;
        }
      }
      return false;
    });
    return !completion.isEmpty() && !completion.contains("error");
  }

  // The argument of the first event `target` not taken yet (waiting for it), or {}.
  QJsonObject take(const QString& target) {
    QJsonObject found;
    wait_until([&] {
      for (qsizetype i = 0; i < records_.size(); ++i) {
        if (records_[i]["type"] == 1 && records_[i]["target"] == target) {
          found = records_.takeAt(i)["arguments"].toArray().at(0).toObject();
          return true;
        }
      }
      return false;
    });
    return found;
  }

  // Whether an event `target` arrived before everything sent up to now: a ping round trip
  // orders it.
  bool received(const QString& target) {
    invoke("Ping", {});
    for (const QJsonObject& record : records_) {
      if (record["type"] == 1 && record["target"] == target) return true;
    }
    return false;
  }

 private:
  HubListener() {
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
      buffer_.append(text.toUtf8());
      for (const QByteArray& record : hub::take_records(buffer_)) {
        records_.append(QJsonDocument::fromJson(record).object());
      }
    });
  }

  template <typename Done>
  void wait_until(Done done) {
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      if (done()) loop.quit();
    });
    tick.start(2);
    QTimer::singleShot(kWaitLimitMs, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
  }

  QWebSocket socket_;
  QByteArray buffer_;
  QList<QJsonObject> records_;
  int invocations_ = 0;
};

}  // namespace mirvest::service::testing

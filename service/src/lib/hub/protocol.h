// The JSON hub protocol the client library speaks: records are JSON texts each ended by the
// 0x1E character; after the handshake every record is a message with a numeric `type`.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "common/result.h"

namespace mirvest::service::hub {

inline constexpr char kRecordSeparator = '\x1e';
// The longest text the hub takes before a record ends; a longer one closes the connection with
// an error.
inline constexpr qsizetype kMaxRecordBytes = 1024 * 1024;

enum class MessageType : int {
  invocation = 1,
  stream_item = 2,
  completion = 3,
  stream_invocation = 4,
  cancel_invocation = 5,
  ping = 6,
  close = 7,
};

// Takes every complete record off the front of `buffer`, leaving a trailing partial one.
QList<QByteArray> take_records(QByteArray& buffer);

QByteArray frame(const QJsonObject& message);

// The handshake request: nullopt when it is acceptable, else the reason to send back.
std::optional<QString> check_handshake(const QByteArray& record);

struct Message {
  MessageType type = MessageType::ping;
  QString invocation_id;  // empty for a call that expects no completion
  QString target;
  QJsonArray arguments;
};

// A record that is not a JSON object with a known numeric `type`, or an invocation without a
// string `target` and an array `arguments`, is refused with a reason. An unknown target (also an
// empty one) is left to the dispatcher, which answers it with a completion.
common::Result<Message, QString> parse_message(const QByteArray& record);

QJsonObject invocation(const QString& target, const QJsonArray& arguments);
QJsonObject completion_result(const QString& invocation_id, const QJsonValue& result);
QJsonObject completion_error(const QString& invocation_id, const QString& error);
QJsonObject ping();
QJsonObject close_message(const QString& error = {});

}  // namespace mirvest::service::hub

/*
 * Turns the byte stream of a hub connection into messages and builds the JSON objects sent back.
 * Received bytes are cut into records by take_records; the first record is meant for
 * check_handshake and later ones for parse_message, which refuses bad input with a text instead of
 * throwing. Outgoing objects come from the small builders and become sendable bytes only through
 * frame. No state is kept here: an unfinished record stays in the caller's buffer.
 */
#include "hub/protocol.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace mirvest::service::hub {

// Cuts at each separator and removes the consumed front once, after the loop. With A, B and C
// split by two separators, A and B are returned and C stays for the next call. Two adjacent
// separators give an empty record, which the parsers then refuse as not JSON.
QList<QByteArray> take_records(QByteArray& buffer) {
  QList<QByteArray> records;
  qsizetype start = 0;
  for (qsizetype end = buffer.indexOf(kRecordSeparator); end >= 0;
       end = buffer.indexOf(kRecordSeparator, start)) {
    records.append(buffer.sliced(start, end - start));
    start = end + 1;
  }
  buffer.remove(0, start);
  return records;
}

QByteArray frame(const QJsonObject& message) {
  QByteArray record = QJsonDocument(message).toJson(QJsonDocument::Compact);
  // The JSON writer escapes control characters inside strings, so the raw separator can occur only
  // here, at the end of the record.
  record.append(kRecordSeparator);
  return record;
}

std::optional<QString> check_handshake(const QByteArray& record) {
  QJsonParseError problem;
  const QJsonDocument document = QJsonDocument::fromJson(record, &problem);
  if (problem.error != QJsonParseError::NoError || !document.isObject()) {
    return QStringLiteral("The handshake is not a JSON object.");
  }
  const QJsonObject request = document.object();
  const QString protocol = request.value("protocol").toString();
  if (protocol != u"json") {
    return QStringLiteral("The protocol '%1' is not supported.").arg(protocol);
  }
  // A missing version, the string "1" or 1.5 all become -1 and are refused; only the number 1
  // passes.
  if (request.value("version").toInt(-1) != 1) {
    return QStringLiteral("The protocol version is not supported.");
  }
  return std::nullopt;
}

common::Result<Message, QString> parse_message(const QByteArray& record) {
  QJsonParseError problem;
  const QJsonDocument document = QJsonDocument::fromJson(record, &problem);
  if (problem.error != QJsonParseError::NoError || !document.isObject()) {
    return common::fail(QStringLiteral("The message is not a JSON object."));
  }
  const QJsonObject object = document.object();
  const QJsonValue type = object.value("type");
  // A fractional number or a non-number becomes -1, below the lowest known type, so the range
  // check also covers them.
  const int number = type.isDouble() ? type.toInt(-1) : -1;
  if (number < static_cast<int>(MessageType::invocation) ||
      number > static_cast<int>(MessageType::close) || type.toDouble() != number) {
    return common::fail(QStringLiteral("The message type is missing or unknown."));
  }
  Message message;
  message.type = static_cast<MessageType>(number);
  // Other types carry only their type onwards; their remaining fields are neither checked nor
  // kept.
  if (message.type != MessageType::invocation) return message;

  const QJsonValue id = object.value("invocationId");
  if (!id.isUndefined() && !id.isNull() && !id.isString()) {
    return common::fail(QStringLiteral("The invocation id is not a string."));
  }
  // An absent or null id becomes the empty string, which marks a call without a completion.
  message.invocation_id = id.toString();
  const QJsonValue target = object.value("target");
  const QJsonValue arguments = object.value("arguments");
  // A target that is a string, even an empty one, is the dispatcher's to refuse with a
  // completion; only a record without one cannot be answered.
  if (!target.isString()) return common::fail(QStringLiteral("The invocation has no target."));
  if (!arguments.isArray()) {
    return common::fail(QStringLiteral("The invocation has no argument list."));
  }
  message.target = target.toString();
  message.arguments = arguments.toArray();
  return message;
}

QJsonObject invocation(const QString& target, const QJsonArray& arguments) {
  return {{"type", static_cast<int>(MessageType::invocation)},
          {"target", target},
          {"arguments", arguments}};
}

QJsonObject completion_result(const QString& invocation_id, const QJsonValue& result) {
  return {{"type", static_cast<int>(MessageType::completion)},
          {"invocationId", invocation_id},
          {"result", result}};
}

QJsonObject completion_error(const QString& invocation_id, const QString& error) {
  return {{"type", static_cast<int>(MessageType::completion)},
          {"invocationId", invocation_id},
          {"error", error}};
}

QJsonObject ping() { return {{"type", static_cast<int>(MessageType::ping)}}; }

QJsonObject close_message(const QString& error) {
  QJsonObject message{{"type", static_cast<int>(MessageType::close)}};
  // The key is left out for an empty error, so a plain close carries just its type.
  if (!error.isEmpty()) message.insert("error", error);
  return message;
}

}  // namespace mirvest::service::hub

/*
 * Checks the hub's wire format by calling the protocol functions directly on literal bytes, with
 * no service or socket. Incoming bytes are followed from buffer to records, then through the
 * handshake check and the message parser; outgoing messages are built as JSON objects and framed.
 * Each test builds its own input, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "hub/protocol.h"

namespace mirvest::service::hub {
namespace {

TEST(HubProtocol, RecordsAreSplitAtTheSeparatorAndAPartialOneIsKept) {
  // Two whole records and the start of a third. The whole ones are taken out without their
  // separator, and the rest stays in the buffer for the next bytes to complete. A hex escape takes
  // in every hex digit after it, so the text following \x1e must not start with one.
  QByteArray buffer = "{\"a\":1}\x1e{\"b\":2}\x1e{\"c\"";
  EXPECT_EQ(take_records(buffer), (QList<QByteArray>{"{\"a\":1}", "{\"b\":2}"}));
  EXPECT_EQ(buffer, "{\"c\"");
  buffer.append(":3}\x1e");
  EXPECT_EQ(take_records(buffer), QList<QByteArray>{"{\"c\":3}"});
  EXPECT_TRUE(buffer.isEmpty());
  EXPECT_TRUE(take_records(buffer).isEmpty());
}

TEST(HubProtocol, FramedMessagesEndWithTheSeparatorAndParseBack) {
  const QByteArray record = frame(invocation("NewMessage", {1, "x"}));
  ASSERT_TRUE(record.endsWith('\x1e'));
  // A second separator inside the record would make the reader split one message in two.
  EXPECT_EQ(record.count('\x1e'), 1);
  const QJsonObject object = QJsonDocument::fromJson(record.chopped(1)).object();
  EXPECT_EQ(object, (QJsonObject{
                        {"type", 1}, {"target", "NewMessage"}, {"arguments", QJsonArray{1, "x"}}}));
  EXPECT_EQ(frame({}), "{}\x1e");
}

TEST(HubProtocol, Handshake) {
  // The check returns a value only to refuse, so an empty result means the handshake is accepted.
  EXPECT_FALSE(check_handshake(R"({"protocol":"json","version":1})").has_value());
  for (const QByteArray& refused :
       {QByteArray(R"({"protocol":"messagepack","version":1})"),
        QByteArray(R"({"protocol":"json","version":2})"), QByteArray(R"({"protocol":"json"})"),
        QByteArray("[]"), QByteArray("{nope")}) {
    EXPECT_TRUE(check_handshake(refused).has_value()) << refused.toStdString();
  }
}

TEST(HubProtocol, MessagesAreParsedOrRefusedWithAReason) {
  auto call =
      parse_message(R"({"type":1,"invocationId":"7","target":"JoinServer","arguments":["s"]})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->type, MessageType::invocation);
  EXPECT_EQ(call->invocation_id, "7");
  EXPECT_EQ(call->target, "JoinServer");
  EXPECT_EQ(call->arguments, QJsonArray{"s"});

  // Without an invocationId the message still parses, and the id reads as empty.
  auto fire_and_forget = parse_message(R"({"type":1,"target":"StartTyping","arguments":[]})");
  ASSERT_TRUE(fire_and_forget);
  EXPECT_TRUE(fire_and_forget->invocation_id.isEmpty());

  // An empty target is read; the dispatcher answers it as an unknown method.
  auto nameless = parse_message(R"({"type":1,"invocationId":"8","target":"","arguments":[]})");
  ASSERT_TRUE(nameless);
  EXPECT_EQ(nameless->invocation_id, "8");
  EXPECT_TRUE(nameless->target.isEmpty());

  ASSERT_TRUE(parse_message(R"({"type":6})"));
  EXPECT_EQ(parse_message(R"({"type":7,"error":"bye"})")->type, MessageType::close);

  // The type must be a known whole number, the target a string, the arguments an array, and an
  // invocationId, when given, a string.
  for (const QByteArray& refused : {
           QByteArray("not json"),
           QByteArray("[1]"),
           QByteArray(R"({})"),
           QByteArray(R"({"type":"1"})"),
           QByteArray(R"({"type":1.5})"),
           QByteArray(R"({"type":0})"),
           QByteArray(R"({"type":99})"),
           QByteArray(R"({"type":1,"invocationId":"1","arguments":[]})"),
           QByteArray(R"({"type":1,"invocationId":"1","target":7,"arguments":[]})"),
           QByteArray(R"({"type":1,"invocationId":"1","target":"Ping"})"),
           QByteArray(R"({"type":1,"invocationId":"1","target":"Ping","arguments":{}})"),
           QByteArray(R"({"type":1,"invocationId":5,"target":"Ping","arguments":[]})"),
       }) {
    EXPECT_FALSE(parse_message(refused)) << refused.toStdString();
  }
}

TEST(HubProtocol, CompletionsCarryAResultOrAnError) {
  // A null result keeps its key: an object without "result" would not compare equal.
  EXPECT_EQ(completion_result("3", QJsonValue()),
            (QJsonObject{{"type", 3}, {"invocationId", "3"}, {"result", QJsonValue()}}));
  EXPECT_EQ(completion_error("3", "no"),
            (QJsonObject{{"type", 3}, {"invocationId", "3"}, {"error", "no"}}));
  EXPECT_EQ(close_message(), (QJsonObject{{"type", 7}}));
  EXPECT_EQ(close_message("x"), (QJsonObject{{"type", 7}, {"error", "x"}}));
}

}  // namespace
}  // namespace mirvest::service::hub

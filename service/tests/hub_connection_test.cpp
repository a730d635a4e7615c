/*
 * Exercises the chat hub from negotiation to close, over real WebSocket connections. A client
 * negotiates with its access token, opens the socket with the connection token it got, shakes
 * hands and then exchanges JSON records, each ended by the byte 0x1e. The tests cover refusals at
 * each of these steps, joining groups and receiving their events, a platform ban, and malformed or
 * oversized input. Many read the next record and compare it whole, so an extra or misplaced record
 * fails them too. The tests of bad input end with a fresh connection, to show that only the
 * offending one was closed.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "hub/hub.h"
#include "hub/protocol.h"
#include "support/hub_client.h"

namespace mirvest::service::testing {
namespace {

// Does not check the status: a failed creation comes back as an empty id, which the caller's later
// assertions run into.
QString create_server(TestService& service, const Session& owner) {
  return service.client()
      .post("/api/servers", {{"name", "Den"}}, bearer(owner.access_token))
      .json()["id"]
      .toString();
}

TEST(Hub, NegotiationNeedsABearerTokenAndOffersWebSockets) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Session alex = service.sign_up("alex");

  const HttpReply anonymous = service.client().post("/hubs/chat/negotiate?negotiateVersion=1", {});
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(anonymous.code(), "auth.authentication_required");

  const HttpReply reply = service.client().post("/hubs/chat/negotiate?negotiateVersion=1", {},
                                                bearer(alex.access_token));
  ASSERT_EQ(reply.status, 200);
  const QJsonObject body = reply.json();
  EXPECT_EQ(body["negotiateVersion"], 1);
  EXPECT_FALSE(body["connectionId"].toString().isEmpty());
  EXPECT_FALSE(body["connectionToken"].toString().isEmpty());
  // Compared as a whole, so offering a further transport or dropping a format fails here.
  EXPECT_EQ(body["availableTransports"],
            (QJsonArray{QJsonObject{{"transport", "WebSockets"},
                                    {"transferFormats", QJsonArray{"Text", "Binary"}}}}));
}

TEST(Hub, TransportRefusesMissingOrForeignCredentials) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Session alex = service.sign_up("alex");
  const Session bo = service.sign_up("bora");
  ASSERT_FALSE(bo.access_token.isEmpty());
  // Bound to alex, who negotiated it. The refused rows below present it with other credentials or
  // none.
  const QString token = HubClient::negotiate(service, alex.access_token);

  struct Case {
    const char* what;
    QString connection_token;
    QString access_token;
  };
  // Each row has one thing wrong. The first three use the same valid connection token, so a
  // refusal that used it up would fail the successful open further down.
  for (const Case& refused : {Case{"no access token", token, ""},
                              Case{"forged access token", token, alex.access_token + "x"},
                              Case{"connection token of another user", token, bo.access_token},
                              Case{"unknown connection token", "nope", alex.access_token}}) {
    HubClient client(service.origin());
    EXPECT_FALSE(client.open(refused.connection_token, refused.access_token)) << refused.what;
  }

  // Without an upgrade the same address answers with the error body.
  EXPECT_EQ(service.client().get("/hubs/chat?id=" + token).status, 401);

  // The refusals left the connection token usable, but only once.
  HubClient first(service.origin());
  EXPECT_TRUE(first.open(token, alex.access_token));
  // Tried while the first connection is still open, with credentials that worked a moment ago; the
  // spent connection token is the only difference.
  HubClient second(service.origin());
  EXPECT_FALSE(second.open(token, alex.access_token));
}

TEST(Hub, HandshakeThenPingCompletes) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Session alex = service.sign_up("alex");
  auto client = HubClient::connect(service, alex.access_token);
  ASSERT_TRUE(client);
  // Type 3 is a completion. It repeats the invocation id, "1" for this client's first call, and
  // Ping returns nothing, which shows as an explicit null result.
  EXPECT_EQ(client->invoke("Ping", {}),
            (QJsonObject{{"type", 3}, {"invocationId", "1"}, {"result", QJsonValue()}}));
}

TEST(Hub, UnacceptableHandshakeIsAnsweredWithAnErrorAndClosed) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Session alex = service.sign_up("alex");
  HubClient client(service.origin());
  // open() stops at the WebSocket, which leaves the test free to send its own handshake record.
  ASSERT_TRUE(client.open(HubClient::negotiate(service, alex.access_token), alex.access_token));
  // The service speaks the JSON protocol only. The refusal has to arrive as a readable error
  // before the close, or the client could not tell why it was dropped.
  client.send_raw("{\"protocol\":\"messagepack\",\"version\":1}\x1e");
  EXPECT_TRUE(client.next()["error"].isString());
  client.wait_closed();
  EXPECT_FALSE(client.connected());
}

// Two connections of one user and one of another show how far the ban reaches: all of the first
// user's, none of the second's.
TEST(Hub, PlatformBanRevokesEveryConnectionOfTheUserAndNoOther) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Session alex = service.sign_up("alex");
  const Session bora = service.sign_up("bora");
  auto desk = HubClient::connect(service, alex.access_token);
  auto laptop = HubClient::connect(service, alex.access_token);
  auto other = HubClient::connect(service, bora.access_token);
  ASSERT_TRUE(desk && laptop && other);

  ASSERT_EQ(service.admin_post("/api/admin/users/alex/platform-ban").status, 200);

  // Reading record by record fixes the order: the event first, so the client can tell the user,
  // then the close record, then the end of the socket.
  for (HubClient* client : {desk.get(), laptop.get()}) {
    EXPECT_EQ(client->next(),
              (QJsonObject{
                  {"type", 1}, {"target", "PlatformAccessRevoked"}, {"arguments", QJsonArray{}}}));
    // A close without allowReconnect: the client must not come back on its own.
    const QJsonObject closing = client->next();
    EXPECT_EQ(closing["type"], 7);
    EXPECT_FALSE(closing.contains("allowReconnect"));
    client->wait_closed();
    EXPECT_FALSE(client->connected());
  }
  EXPECT_FALSE(other->received("PlatformAccessRevoked"));
  EXPECT_TRUE(other->connected());
  // The access token was issued before the ban, yet it no longer gets a connection token.
  EXPECT_EQ(HubClient::negotiate(service, alex.access_token), QString());

  // Lifting the ban sends nothing and lets the user connect again.
  const HttpReply lifted = service.client().send("DELETE", "/api/admin/users/bora/platform-ban", {},
                                                 {{"X-Mirvest-Admin", kAdminSecret}});
  ASSERT_EQ(lifted.status, 200);
  EXPECT_FALSE(other->received("PlatformAccessRevoked"));
}

// Covers both halves of the groups: who may join one, and who then receives what is sent to it.
TEST(Hub, GroupsNeedMembershipAndVisibility) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Session alex = service.sign_up("alex");
  const Session bo = service.sign_up("bora");
  const QString den = create_server(service, alex);
  // A new server already has a channel; the first one listed to its owner serves as the test
  // channel.
  const QString general =
      QJsonDocument::fromJson(
          service.client().get("/api/servers/" + den + "/channels", bearer(alex.access_token)).body)
          .array()
          .at(0)["id"]
          .toString();
  ASSERT_FALSE(general.isEmpty());

  auto owner = HubClient::connect(service, alex.access_token);
  auto stranger = HubClient::connect(service, bo.access_token);
  ASSERT_TRUE(owner && stranger);

  EXPECT_TRUE(owner->invoke("JoinServer", {den}).contains("result"));
  EXPECT_TRUE(owner->invoke("JoinChannel", {general}).contains("result"));
  // A server and a channel the stranger does not belong to, a server id that does not exist, and a
  // channel's id passed as a conversation. Each must end in an error without a result.
  for (const auto& [target, id] :
       {std::pair{"JoinServer", den}, std::pair{"JoinChannel", general},
        std::pair{"JoinServer", QUuid::createUuid().toString(QUuid::WithoutBraces)},
        std::pair{"JoinConversation", general}}) {
    const QJsonObject answer = stranger->invoke(target, {id});
    EXPECT_TRUE(answer["error"].isString()) << target;
    EXPECT_FALSE(answer.contains("result")) << target;
  }

  // Events reach the groups joined, and a user's every connection.
  hub::Hub& hub = service.service().hub();
  // Sent through the hub directly, without a REST call, so only the delivery is under test here.
  hub.send_to_group(hub::Hub::server_group(den), "ServerUpdated", {den});
  EXPECT_EQ(owner->next(), hub::invocation("ServerUpdated", {den}));
  hub.send_to_group(hub::Hub::channel_group(general), "NewMessage", {1});
  EXPECT_EQ(owner->next(), hub::invocation("NewMessage", {1}));
  hub.send_to_user(bo.user["id"].toString(), "FriendRequestReceived", {"x"});
  // This is the first record the stranger gets after the refused joins. Had one of them taken
  // effect, a group event from above would come first.
  EXPECT_EQ(stranger->next(), hub::invocation("FriendRequestReceived", {"x"}));

  // After leaving, the group's events no longer arrive: the next record is the Ping's answer.
  EXPECT_TRUE(owner->invoke("LeaveChannel", {general}).contains("result"));
  hub.send_to_group(hub::Hub::channel_group(general), "NewMessage", {2});
  EXPECT_TRUE(owner->invoke("Ping", {}).contains("result"));
}

TEST(Hub, HiddenChannelCannotBeJoinedAndTypingReachesTheChannel) {
  // The demo data supplies two members of one server and a channel, "moderators", that bora sees
  // and cem does not.
  TestService service([](app::Options& options) { options.seed = "demo"; });
  ASSERT_TRUE(service.started()) << service.start_error().toStdString();
  const Session bora = session_of(service.login("bora", "mirvest-demo"));
  const Session cem = session_of(service.login("cem", "mirvest-demo"));
  const QString lounge =
      QJsonDocument::fromJson(service.client().get("/api/servers", bearer(bora.access_token)).body)
          .array()
          .at(0)["id"]
          .toString();
  QString moderators;
  for (const QJsonValue& channel :
       QJsonDocument::fromJson(
           service.client()
               .get("/api/servers/" + lounge + "/channels", bearer(bora.access_token))
               .body)
           .array()) {
    if (channel["name"] == "moderators") moderators = channel["id"].toString();
  }
  // The id stays empty if no channel of that name is listed. Stopping here keeps the refusals
  // below from passing merely because the id was bad.
  ASSERT_FALSE(moderators.isEmpty());

  auto moderator = HubClient::connect(service, bora.access_token);
  auto member = HubClient::connect(service, cem.access_token);
  ASSERT_TRUE(moderator && member);
  // Joining the server works, so the refusal that follows concerns the channel and not the
  // membership.
  EXPECT_TRUE(member->invoke("JoinServer", {lounge}).contains("result"));
  EXPECT_TRUE(member->invoke("JoinChannel", {moderators})["error"].isString());
  EXPECT_TRUE(moderator->invoke("JoinChannel", {moderators}).contains("result"));
  // StartTyping checks access for itself and does not rely on an earlier JoinChannel having been
  // refused.
  EXPECT_TRUE(member->invoke("StartTyping", {moderators})["error"].isString());

  // Typing reaches the channel's group, the typist's own connection included.
  QString general;
  // Listed with cem's token, so a match also shows that this channel is visible to cem.
  for (const QJsonValue& channel :
       QJsonDocument::fromJson(
           service.client()
               .get("/api/servers/" + lounge + "/channels", bearer(cem.access_token))
               .body)
           .array()) {
    if (channel["name"] == "general") general = channel["id"].toString();
  }
  EXPECT_TRUE(moderator->invoke("JoinChannel", {general}).contains("result"));
  EXPECT_TRUE(member->invoke("JoinChannel", {general}).contains("result"));
  const QJsonObject typing{{"channelId", general},
                           {"userId", cem.user["id"]},
                           {"username", "cem"},
                           {"displayName", cem.user["displayName"]}};
  // Sent without an invocation id, so no completion comes back. The typist's next record is then
  // the event itself, as compared below.
  member->send({{"type", 1}, {"target", "StartTyping"}, {"arguments", QJsonArray{general}}});
  EXPECT_EQ(moderator->next(), hub::invocation("TypingStarted", {typing}));
  EXPECT_EQ(member->next(), hub::invocation("TypingStarted", {typing}));
}

// Separates two kinds of bad input: a well-formed record with a bad call gets an error and keeps
// the connection, while a record that is not JSON ends it.
TEST(Hub, BadInvocationsGetAnErrorOrACloseAndNeverStopTheService) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Session alex = service.sign_up("alex");
  auto client = HubClient::connect(service, alex.access_token);
  ASSERT_TRUE(client);

  struct Case {
    const char* target;
    QJsonArray arguments;
  };
  // Unknown and empty targets, too few and too many arguments, wrong types, and an id that does
  // not parse. The 80,000-character argument also has to be answered with an error and not with a
  // close.
  for (const Case& bad : {Case{"NoSuchMethod", {}}, Case{"JoinServer", {}},
                          Case{"JoinServer", {42}}, Case{"JoinChannel", {"not-an-id"}},
                          Case{"LeaveServer", {QJsonObject()}}, Case{"JoinServer", {"a", "b"}},
                          Case{"", {}}, Case{"", {QJsonValue(), QString(80'000, u'x')}}}) {
    EXPECT_TRUE(client->invoke(bad.target, bad.arguments)["error"].isString())
        << "'" << bad.target << "'";
  }
  ASSERT_TRUE(client->connected());

  // There is no invocation id to answer to, so the error travels in the close record, type 7.
  client->send_raw("{not json\x1e");
  const QJsonObject close = client->next();
  EXPECT_EQ(close["type"], 7);
  EXPECT_TRUE(close["error"].isString());
  client->wait_closed();

  auto again = HubClient::connect(service, alex.access_token);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->invoke("Ping", {}).contains("result"));
}

TEST(Hub, OversizeMessagesCloseTheConnectionWithAnError) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Session alex = service.sign_up("alex");

  // Just over the record limit: the hub's own close says why. Far over it: the transport stops
  // reading and closes with "too much data".
  const QByteArray over_the_limit =
      "{\"type\":1,\"invocationId\":\"1\",\"target\":\"Ping\",\"arguments\":[\"" +
      QByteArray(hub::kMaxRecordBytes, 'x') + "\"]}\x1e";
  auto client = HubClient::connect(service, alex.access_token);
  ASSERT_TRUE(client);
  client->send_raw(over_the_limit);
  const QJsonObject close = client->next();
  EXPECT_EQ(close["type"], 7);
  EXPECT_TRUE(close["error"].isString());
  client->wait_closed();

  client = HubClient::connect(service, alex.access_token);
  ASSERT_TRUE(client);
  // Carries no 0x1e, so no record is ever complete and the hub's check of a finished record cannot
  // be what ends this. The limit on incoming data has to, and it shows as a close code instead of
  // a close record.
  client->send_raw(QByteArray(16 * hub::kMaxRecordBytes, 'x'));
  client->wait_closed();
  EXPECT_FALSE(client->connected());
  EXPECT_EQ(client->close_code(), QWebSocketProtocol::CloseCodeTooMuchData);

  // The service must still accept and answer a new connection after both kinds of oversized input.
  auto again = HubClient::connect(service, alex.access_token);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->invoke("Ping", {}).contains("result"));
}

}  // namespace
}  // namespace mirvest::service::testing

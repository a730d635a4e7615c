/*
 * Runs the chat hub over WebSockets. A client negotiates a token, then upgrades with that token as
 * `id`; the upgrade rule moves the id from `negotiated_` to `upgrading_`, and accept_pending turns
 * it into a connection. Incoming text is buffered, cut into records and handled as a handshake
 * first, then as calls that join or leave groups or announce typing. The send methods push records
 * to a group or a user. `connections_`, `user_connections_` and `groups_` are tied together by
 * connection id, and forget takes a connection out of them together.
 */
#include "hub/hub.h"

#include <QHttpServerRequest>
#include <QHttpServerRouter>
#include <QHttpServerRouterRule>
#include <QJsonObject>
#include <QUuid>
#include <QWebSocket>

#include "auth/auth_errors.h"
#include "hub/protocol.h"

namespace mirvest::service::hub {
namespace {

constexpr auto kHubPath = "/hubs/chat";
// A message a little over the record limit still gets the hub's own close with its reason.
constexpr qsizetype kMaxMessageBytes = 4 * kMaxRecordBytes;

// QHttpServer hands a WebSocket upgrade over only when a route of its own matches. This one
// matches only upgrades the hub accepts, so any other request to the hub path falls through
// to the router, which answers it with a proper error.
class UpgradeRule final : public QHttpServerRouterRule {
 public:
  using Accepts = std::function<bool(const QHttpServerRequest&)>;
  // The handler given to the base class is empty, because the hub takes the connection from the
  // server's queue of pending WebSockets instead.
  explicit UpgradeRule(Accepts accepts)
      : QHttpServerRouterRule(
            QString::fromLatin1(kHubPath),
            [](const QRegularExpressionMatch&, const QHttpServerRequest&, QTcpSocket*) {}),
        accepts_(std::move(accepts)) {}

 protected:
  // `accepts_` has to stay last: it uses up the negotiated id, so the path and method must already
  // fit when it runs.
  bool matches(const QHttpServerRequest& request, QRegularExpressionMatch*) const override {
    return request.url().path() == QLatin1String(kHubPath) &&
           request.method() == QHttpServerRequest::Method::Get && accepts_(request);
  }

 private:
  Accepts accepts_;
};

QString new_id() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Wants exactly one string that parses as a UUID other than the null one. The text comes back in
// the caller's spelling, which is why the conversation methods lower its case themselves.
std::optional<QString> id_argument(const QJsonArray& arguments) {
  if (arguments.size() != 1 || !arguments.at(0).isString()) return std::nullopt;
  const QString id = arguments.at(0).toString();
  if (QUuid::fromString(id).isNull()) return std::nullopt;
  return id;
}

const QString kArgumentError = QStringLiteral("Invalid arguments: one id is expected.");
const QString kForbidden = QStringLiteral("You do not have access to this group.");
const QString kFailure = QStringLiteral("The server could not complete the call.");

}  // namespace

// The routes, the upgrade rule and the signal connections set up here call back into this object,
// so the hub must live as long as the router and server can still deliver requests.
Hub::Hub(http::Server& server, http::Router& router, const auth::BearerAuthenticator& authenticator)
    : authenticator_(authenticator), server_(server) {
  router.add(http::Method::post, QStringLiteral("/hubs/chat/negotiate"), http::Access::user,
             [this](const http::RequestContext& context) -> http::Outcome {
               const QString token = new_id();
               // The token is remembered with its user and must come back as the `id` of the
               // upgrade. The separate connectionId in the answer is not stored.
               negotiated_.insert(token, context.principal().user_id);
               return http::Response::json(QJsonObject{
                   {"negotiateVersion", 1},
                   {"connectionId", new_id()},
                   {"connectionToken", token},
                   {"availableTransports",
                    QJsonArray{QJsonObject{{"transport", "WebSockets"},
                                           {"transferFormats", QJsonArray{"Text", "Binary"}}}}}});
             });
  // Reached only by requests the upgrade rule refused.
  router.add(
      http::Method::get, QString::fromLatin1(kHubPath), http::Access::anyone,
      [this](const http::RequestContext& context) -> http::Outcome {
        const QByteArray token =
            context.request().query.queryItemValue("access_token", QUrl::FullyDecoded).toUtf8();
        // The token is checked first, so a caller with a bad one gets the authentication error and
        // not the hint about the upgrade.
        if (auto principal = authenticator_.authenticate_token(token); !principal) {
          return principal.error();
        }
        return http::errors::invalid_request(
            QStringLiteral("a WebSocket upgrade with a negotiated connection id is "
                           "required"));
      });

  auto rule = std::make_unique<UpgradeRule>([this](const QHttpServerRequest& request) {
    QByteArray token = request.query().queryItemValue("access_token", QUrl::FullyDecoded).toUtf8();
    if (token.isEmpty()) {
      // Clients that can set headers on the upgrade (outside browsers) send a bearer header.
      const QByteArray header = request.value("authorization").trimmed();
      // qMin keeps first() inside a short header: "abc" gives three characters and no match. A
      // match proves there are at least seven, so sliced(7) is in range.
      if (header.first(qMin<qsizetype>(7, header.size())).toLower() == "bearer ") {
        token = header.sliced(7).trimmed();
      }
    }
    const QString id = request.query().queryItemValue("id", QUrl::FullyDecoded);
    // This step only looks. A refused attempt leaves the negotiated id in place, so the client can
    // try again with the right token.
    const std::optional<QString> user = transport_user(id, token);
    // The upgrade follows at once; it may use the negotiated id only this once.
    if (user) {
      negotiated_.remove(id);
      // accept_pending later has just the socket and its URL, so the user who passed the check
      // waits here under the id.
      upgrading_.insert(id, *user);
    }
    return user.has_value();
  });
  // addRule works out the path's parameters from a handler type. This lambda is never called; its
  // type says that there are none.
  auto no_arguments = [] {};
  server.transport().router()->addRule<decltype(no_arguments)>(std::move(rule));
  connect(&server.transport(), &QAbstractHttpServer::newWebSocketConnection, this,
          &Hub::accept_pending);

  keep_alive_.setInterval(kKeepAliveMilliseconds);
  connect(&keep_alive_, &QTimer::timeout, this, [this] {
    for (const auto& connection : std::as_const(connections_)) {
      // Before the handshake the client expects the handshake answer as its first record, so a
      // ping must not get ahead of it.
      if (connection->handshaken) send(*connection, ping());
    }
  });
  keep_alive_.start();
}

Hub::~Hub() {
  const auto connections = connections_;
  for (const auto& connection : connections) {
    // Disconnected first, so that abort() cannot reach forget() through the `disconnected` signal
    // and change the maps or emit user_offline during destruction.
    connection->socket->disconnect(this);
    connection->socket->abort();
    // Deleting a child also takes it off the hub's child list, so the QObject destructor does not
    // delete the socket a second time.
    delete connection->socket;
  }
}

// Needs two things to agree: a token that authenticates, and an id negotiated by that same user.
// An id negotiated by one user is therefore no use with another user's token.
std::optional<QString> Hub::transport_user(const QString& id, const QByteArray& token) const {
  auto principal = authenticator_.authenticate_token(token);
  if (!principal) return std::nullopt;
  const auto found = negotiated_.constFind(id);
  if (found == negotiated_.cend() || *found != principal->user_id) return std::nullopt;
  return principal->user_id;
}

void Hub::accept_pending() {
  // Several upgrades may be waiting when the signal arrives, so the queue is emptied in one go.
  while (server_.transport().hasPendingWebSocketConnections()) {
    std::unique_ptr<QWebSocket> socket = server_.transport().nextPendingWebSocketConnection();
    if (!socket) continue;
    const QString id = QUrlQuery(socket->requestUrl()).queryItemValue("id", QUrl::FullyDecoded);
    // take() removes the entry, so a second socket with the same id finds no user and is closed
    // below.
    const std::optional<QString> user =
        upgrading_.contains(id) ? std::optional<QString>(upgrading_.take(id)) : std::nullopt;
    if (!user) {
      socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "Unauthorized");
      // The socket leaves the unique_ptr so that it is deleted from the event loop, not right
      // after close() returns.
      socket.release()->deleteLater();
      continue;
    }
    auto connection = std::make_shared<Connection>();
    connection->id = id;
    connection->user_id = *user;
    connection->socket = socket.release();
    // Ownership passes from the unique_ptr to the hub as QObject parent. The connection holds a
    // plain pointer, and forget() or the destructor deletes the socket.
    connection->socket->setParent(this);
    // Without a cap the socket would gather a message of any size before the hub's own limit
    // sees it; past this one it closes with "too much data" without reading the rest.
    connection->socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    connection->socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    connections_.insert(id, connection);
    // One user may have several connections, such as two browser tabs, so the user maps to a set
    // of ids.
    user_connections_[*user].insert(id);

    Connection* raw = connection.get();
    // The handlers capture the id, not the connection: a signal that arrives after forget() finds
    // nothing and does nothing. The shared pointer found here also keeps the connection alive
    // during the call.
    connect(raw->socket, &QWebSocket::textMessageReceived, this, [this, id](const QString& text) {
      if (auto found = connections_.value(id)) on_text(*found, text);
    });
    connect(raw->socket, &QWebSocket::binaryMessageReceived, this,
            [this, id](const QByteArray& bytes) {
              // Binary messages are read as UTF-8 and take the same path as text.
              if (auto found = connections_.value(id)) on_text(*found, QString::fromUtf8(bytes));
            });
    // After close() this runs forget() a second time, which is harmless because the id is already
    // gone.
    connect(raw->socket, &QWebSocket::disconnected, this, [this, id] { forget(id); });
  }
}

void Hub::on_text(Connection& connection, const QString& text) {
  // The connection may end while its records are handled; keep it alive until the loop ends.
  const std::shared_ptr<Connection> held = connections_.value(connection.id);
  if (!held) return;
  held->buffer.append(text.toUtf8());
  // The limit covers everything gathered in the buffer, in UTF-8 bytes, not one record. Two
  // records that each fill 60% of it are too much when they arrive in one message.
  if (held->buffer.size() > kMaxRecordBytes) {
    close(*held, QStringLiteral("The message is too large."));
    return;
  }
  for (const QByteArray& record : take_records(held->buffer)) {
    // An earlier record in the same batch may have ended the connection; the records after it are
    // then dropped.
    if (!connections_.contains(held->id)) return;
    on_record(*held, record);
  }
}

void Hub::on_record(Connection& connection, const QByteArray& record) {
  if (!connection.handshaken) {
    if (const auto problem = check_handshake(record)) {
      // The error goes out as a bare handshake answer, not through close(), whose message belongs
      // to the protocol after the handshake. The `disconnected` signal does the bookkeeping here.
      connection.socket->sendTextMessage(QString::fromUtf8(frame({{"error", *problem}})));
      connection.socket->close();
      return;
    }
    connection.handshaken = true;
    // An empty object tells the client that the handshake succeeded. It goes out before
    // user_online is emitted, so anything a directly connected slot sends follows it.
    connection.socket->sendTextMessage(QString::fromUtf8(frame({})));
    // Counts connections per user after the handshake. The first one raises the count to 1 and
    // emits the signal; a second tab makes it 2 and stays silent.
    if (++live_users_[connection.user_id] == 1) emit user_online(connection.user_id);
    return;
  }
  auto message = parse_message(record);
  if (!message) {
    close(connection, message.error());
    return;
  }
  switch (message->type) {
    case MessageType::ping:
    // Calls run to their end inside on_record, so by the time a cancel is read there is nothing
    // left to stop.
    case MessageType::cancel_invocation:
      return;
    case MessageType::close:
      connection.socket->close();
      return;
    case MessageType::invocation: {
      const std::optional<QString> error = invoke(connection, message->target, message->arguments);
      // An empty invocation id means that the caller wants no answer. The connection is looked up
      // again because the callbacks run by invoke() may have ended it.
      if (message->invocation_id.isEmpty() || !connections_.contains(connection.id)) return;
      // Success is answered with a null result, since the hub's methods return no value.
      send(connection, error ? completion_error(message->invocation_id, *error)
                             : completion_result(message->invocation_id, QJsonValue()));
      return;
    }
    default:
      close(connection, QStringLiteral("Streaming is not supported."));
      return;
  }
}

// Returns nothing on success, otherwise the text that on_record puts into the completion error.
// Method names are compared exactly, including case.
std::optional<QString> Hub::invoke(Connection& connection, const QString& target,
                                   const QJsonArray& arguments) {
  if (target == u"Ping") return std::nullopt;
  if (target == u"JoinServer") return join_server(connection, arguments);
  if (target == u"JoinChannel") return join_channel(connection, arguments);
  if (target == u"StartTyping") return start_typing(connection, arguments);
  // Leaving needs no access check, as it touches only this connection's own membership.
  if (target == u"LeaveServer" || target == u"LeaveChannel" || target == u"LeaveConversation") {
    const auto id = id_argument(arguments);
    if (!id) return kArgumentError;
    const QString group = target == u"LeaveServer"    ? server_group(*id)
                          : target == u"LeaveChannel" ? channel_group(*id)
                                                      : conversation_group(*id);
    connection.groups.remove(group);
    groups_[group].remove(connection.id);
    // operator[] above creates an empty set for an unknown group, so this also cleans up after
    // leaving a group that nobody was in.
    if (groups_[group].isEmpty()) groups_.remove(group);
    return std::nullopt;
  }
  if (target == u"JoinConversation") return join_conversation(connection, arguments);
  if (target == u"StartConversationTyping") {
    return start_conversation_typing(connection, arguments);
  }
  return QStringLiteral("Unknown hub method '%1'.").arg(target);
}

// Returns nothing when the user is admitted. A hub with no access function set refuses, so
// forgetting to set one closes the groups instead of opening them.
std::optional<QString> Hub::check_access(const GroupAccess& access, const QString& id,
                                         const QString& user_id) {
  if (!access) return kForbidden;
  const std::optional<bool> admitted = access(id, user_id);
  // An empty answer means that the check itself failed, which the client must not mistake for a
  // refusal.
  if (!admitted) return kFailure;
  if (!*admitted) return kForbidden;
  return std::nullopt;
}

std::variant<Hub::Typist, QString> Hub::typist(const QString& user_id) const {
  if (!typist_lookup_) return kForbidden;
  // The outer optional is empty when the lookup failed, the inner one when it found no typist. The
  // two lead to different errors, and the double dereference at the end unwraps both.
  const std::optional<std::optional<Typist>> found = typist_lookup_(user_id);
  if (!found) return kFailure;
  if (!found->has_value()) return kForbidden;
  return **found;
}

std::optional<QString> Hub::join_server(Connection& connection, const QJsonArray& arguments) {
  const auto id = id_argument(arguments);
  if (!id) return kArgumentError;
  // Access is checked at the moment of joining, and send_to_group does not ask again. Whoever
  // takes access away later has to call remove_user_from_group as well.
  if (auto problem = check_access(server_access_, *id, connection.user_id)) return problem;
  const QString group = server_group(*id);
  // Membership is kept on both sides: the group's set finds the receivers, and the connection's
  // own set lets forget() clean up without searching every group. Joining twice changes nothing,
  // as both are sets.
  connection.groups.insert(group);
  groups_[group].insert(connection.id);
  return std::nullopt;
}

std::optional<QString> Hub::join_channel(Connection& connection, const QJsonArray& arguments) {
  const auto id = id_argument(arguments);
  if (!id) return kArgumentError;
  if (auto problem = check_access(channel_access_, *id, connection.user_id)) return problem;
  const QString group = channel_group(*id);
  connection.groups.insert(group);
  groups_[group].insert(connection.id);
  return std::nullopt;
}

std::optional<QString> Hub::start_typing(Connection& connection, const QJsonArray& arguments) {
  const auto id = id_argument(arguments);
  if (!id) return kArgumentError;
  // Checked on every notice, because the caller need not have joined the channel's group.
  if (auto problem = check_access(channel_access_, *id, connection.user_id)) return problem;
  const auto user = typist(connection.user_id);
  if (const QString* problem = std::get_if<QString>(&user)) return *problem;
  const Typist& who = std::get<Typist>(user);
  // The sender is not left out: its own connections in the group receive the notice too.
  send_to_group(channel_group(*id), QStringLiteral("TypingStarted"),
                {QJsonObject{{"channelId", *id},
                             {"userId", who.user_id},
                             {"username", who.username},
                             {"displayName", who.display_name}}});
  return std::nullopt;
}

std::optional<QString> Hub::join_conversation(Connection& connection, const QJsonArray& arguments) {
  const auto id = id_argument(arguments);
  if (!id) return kArgumentError;
  // The id is lowered for both the check and the group name, so that two spellings of one UUID end
  // up in the same group.
  if (auto problem = check_access(conversation_access_, id->toLower(), connection.user_id)) {
    return problem;
  }
  const QString group = conversation_group(id->toLower());
  connection.groups.insert(group);
  groups_[group].insert(connection.id);
  return std::nullopt;
}

std::optional<QString> Hub::start_conversation_typing(Connection& connection,
                                                      const QJsonArray& arguments) {
  const auto id = id_argument(arguments);
  if (!id) return kArgumentError;
  const QString conversation_id = id->toLower();
  if (auto problem = check_access(conversation_access_, conversation_id, connection.user_id)) {
    return problem;
  }
  const auto user = typist(connection.user_id);
  if (const QString* problem = std::get_if<QString>(&user)) return *problem;
  const Typist& who = std::get<Typist>(user);
  // Uses the same lowered id as join_conversation; with the caller's spelling the notice could
  // miss the group. Clients also receive the id in lower case.
  send_to_group(conversation_group(conversation_id), QStringLiteral("ConversationTypingStarted"),
                {QJsonObject{{"conversationId", conversation_id},
                             {"userId", who.user_id},
                             {"username", who.username},
                             {"displayName", who.display_name}}});
  return std::nullopt;
}

void Hub::remove_user_from_group(const QString& user_id, const QString& group) {
  for (const QString& id : user_connections_.value(user_id)) {
    if (auto connection = connections_.value(id)) connection->groups.remove(group);
    // Looked up anew for each connection, because the erase below may have removed the group in
    // the round before. find() also avoids creating an empty entry.
    auto members = groups_.find(group);
    if (members == groups_.end()) continue;
    members->remove(id);
    if (members->isEmpty()) groups_.erase(members);
  }
}

QSet<QString> Hub::users_in_group(const QString& group) const {
  QSet<QString> users;
  for (const QString& id : groups_.value(group)) {
    if (auto connection = connections_.value(id)) users.insert(connection->user_id);
  }
  // A user with several connections in the group appears once.
  return users;
}

void Hub::send_to_group(const QString& group, const QString& target, const QJsonArray& arguments) {
  const QString record = QString::fromUtf8(frame(invocation(target, arguments)));
  // value() returns a copy of the set, so the loop stays valid even if the group changes while
  // records go out.
  for (const QString& id : groups_.value(group)) {
    if (auto connection = connections_.value(id); connection && connection->handshaken) {
      connection->socket->sendTextMessage(record);
    }
  }
}

void Hub::send_to_user(const QString& user_id, const QString& target, const QJsonArray& arguments) {
  const QString record = QString::fromUtf8(frame(invocation(target, arguments)));
  for (const QString& id : user_connections_.value(user_id)) {
    // The user's set includes connections still waiting for their handshake. They are passed over,
    // and the record is not kept for them.
    if (auto connection = connections_.value(id); connection && connection->handshaken) {
      connection->socket->sendTextMessage(record);
    }
  }
}

void Hub::send_to_user_and_close(const QString& user_id, const QString& target,
                                 const QJsonArray& arguments) {
  const QString record = QString::fromUtf8(frame(invocation(target, arguments)));
  // close() forgets the connection, which changes the user's set.
  const QSet<QString> ids = user_connections_.value(user_id);
  for (const QString& id : ids) {
    // The shared pointer is needed: close() takes the connection out of the map, which could
    // otherwise destroy it while close() still uses it.
    const std::shared_ptr<Connection> connection = connections_.value(id);
    if (!connection) continue;
    if (connection->handshaken) connection->socket->sendTextMessage(record);
    // Connections without a handshake miss the record but are closed as well.
    close(*connection, {});
  }
}

void Hub::send_to_group_where(const QString& group, const QString& target,
                              const QJsonArray& arguments,
                              const std::function<bool(const QString& user_id)>& predicate) {
  // Every reader gets the same bytes: serialised once, not once per reader.
  const QString record = QString::fromUtf8(frame(invocation(target, arguments)));
  QHash<QString, bool> admitted;  // user → predicate's answer
  for (const QString& id : groups_.value(group)) {
    auto connection = connections_.value(id);
    if (!connection || !connection->handshaken) continue;
    auto known = admitted.constFind(connection->user_id);
    if (known == admitted.cend()) {
      // The predicate runs once per user and not once per connection: a user with three tabs costs
      // one call.
      known = admitted.insert(connection->user_id, predicate(connection->user_id));
    }
    if (*known) connection->socket->sendTextMessage(record);
  }
}

void Hub::send_to_group_each(
    const QString& group, const QString& target,
    const std::function<std::optional<QJsonArray>(const QString& user_id)>& arguments_for) {
  QHash<QString, std::optional<QString>> records;  // user → framed record, or none
  for (const QString& id : groups_.value(group)) {
    auto connection = connections_.value(id);
    if (!connection || !connection->handshaken) continue;
    auto known = records.find(connection->user_id);
    if (known == records.end()) {
      std::optional<QString> record;
      if (auto arguments = arguments_for(connection->user_id)) {
        record = QString::fromUtf8(frame(invocation(target, *arguments)));
      }
      // An empty answer is stored too, so a user who gets nothing is not asked about again for the
      // next connection.
      known = records.insert(connection->user_id, record);
    }
    if (*known) connection->socket->sendTextMessage(**known);
  }
}

// Works in two steps so that readers who share a mark share one serialised record: 100 users with
// 3 marks between them cost 100 calls of `mark_of` but 3 of `arguments_for`. The arguments must
// therefore depend on the mark alone.
void Hub::send_to_group_marked(
    const QString& group, const QString& target,
    const std::function<std::optional<QString>(const QString& user_id)>& mark_of,
    const std::function<QJsonArray(const QString& mark)>& arguments_for) {
  QHash<QString, std::optional<QString>> marks;  // user → mark, or none
  QHash<QString, QString> records;               // mark → framed record
  for (const QString& id : groups_.value(group)) {
    auto connection = connections_.value(id);
    if (!connection || !connection->handshaken) continue;
    auto known = marks.constFind(connection->user_id);
    if (known == marks.cend())
      known = marks.insert(connection->user_id, mark_of(connection->user_id));
    if (!*known) continue;
    auto record = records.constFind(**known);
    if (record == records.cend()) {
      record = records.insert(**known,
                              QString::fromUtf8(frame(invocation(target, arguments_for(**known)))));
    }
    connection->socket->sendTextMessage(*record);
  }
}

void Hub::send(Connection& connection, const QJsonObject& message) {
  connection.socket->sendTextMessage(QString::fromUtf8(frame(message)));
}

void Hub::close(Connection& connection, const QString& error) {
  // The reason has to be sent while the socket is still open. Forgetting at once, without waiting
  // for `disconnected`, stops further records from being handled or sent. The caller must hold a
  // shared pointer, since the map's reference goes away here.
  send(connection, close_message(error));
  connection.socket->close();
  forget(connection.id);
}

void Hub::forget(const QString& connection_id) {
  // Taking the entry out first makes a repeated call return below. The local pointer also keeps
  // `connection_id` valid when it refers to the connection's own id, as it does from close().
  const std::shared_ptr<Connection> connection = connections_.take(connection_id);
  if (!connection) return;
  for (const QString& group : std::as_const(connection->groups)) {
    auto members = groups_.find(group);
    if (members == groups_.end()) continue;
    members->remove(connection_id);
    if (members->isEmpty()) groups_.erase(members);
  }
  auto mine = user_connections_.find(connection->user_id);
  if (mine != user_connections_.end()) {
    mine->remove(connection_id);
    if (mine->isEmpty()) user_connections_.erase(mine);
  }
  // Deletion waits for the event loop, because this may be running inside a signal of the same
  // socket.
  connection->socket->deleteLater();
  // Connections that never finished the handshake were not counted, so they must not lower the
  // count.
  if (connection->handshaken) {
    auto live = live_users_.find(connection->user_id);
    // With two tabs, closing one takes the count from 2 to 1 in silence; closing the other reaches
    // 0 and reports the user offline.
    if (live != live_users_.end() && --*live <= 0) {
      live_users_.erase(live);
      // Emitted last, when the maps no longer hold the connection, so slots see the state after it
      // has gone.
      emit user_offline(connection->user_id);
    }
  }
}

}  // namespace mirvest::service::hub

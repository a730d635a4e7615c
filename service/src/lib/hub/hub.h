// The realtime hub at /hubs/chat: negotiation, the WebSocket transport, the connections of each
// user, the groups they joined and the fan-out of events to groups and users.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "auth/bearer_authenticator.h"
#include "http/router.h"
#include "http/server.h"

class QWebSocket;

namespace mirvest::service::hub {

class Hub : public QObject {
  Q_OBJECT

 public:
  static constexpr int kKeepAliveMilliseconds = 15000;

  Hub(http::Server& server, http::Router& router, const auth::BearerAuthenticator& authenticator);
  ~Hub() override;

  // Group names: "server:<id>", "channel:<id>", "conversation:<id>".
  static QString server_group(const QString& id) { return QStringLiteral("server:") + id; }
  static QString channel_group(const QString& id) { return QStringLiteral("channel:") + id; }
  static QString conversation_group(const QString& id) {
    return QStringLiteral("conversation:") + id;
  }

  // Sends the event `target` with `arguments` to every connection in the group / of the user.
  void send_to_group(const QString& group, const QString& target, const QJsonArray& arguments);
  void send_to_user(const QString& user_id, const QString& target, const QJsonArray& arguments);
  // Like send_to_group, only to the connections whose user passes `predicate` (asked once per
  // user, however many connections the user has).
  void send_to_group_where(const QString& group, const QString& target, const QJsonArray& arguments,
                           const std::function<bool(const QString& user_id)>& predicate);
  // The arguments built for each user of the group (once per user); nullopt leaves the user
  // out. For events whose payload depends on who reads it.
  void send_to_group_each(
      const QString& group, const QString& target,
      const std::function<std::optional<QJsonArray>(const QString& user_id)>& arguments_for);

  // Sends the event to every connection of the user, then closes each one without inviting a
  // reconnect (the user lost the right to be connected at all).
  void send_to_user_and_close(const QString& user_id, const QString& target,
                              const QJsonArray& arguments);

  // For events whose payload differs between readers only by a mark (such as which reactions
  // are the reader's own): `mark_of` is asked once per user (nullopt leaves the user out), and
  // the arguments are built and serialised once per distinct mark.
  void send_to_group_marked(
      const QString& group, const QString& target,
      const std::function<std::optional<QString>(const QString& user_id)>& mark_of,
      const std::function<QJsonArray(const QString& mark)>& arguments_for);

  int connection_count() const { return static_cast<int>(connections_.size()); }

  // Takes every connection of the user out of the group (the user lost access to it).
  void remove_user_from_group(const QString& user_id, const QString& group);
  // The users with a connection in the group.
  QSet<QString> users_in_group(const QString& group) const;
  // Whether the user has a connection past its handshake.
  bool is_online(const QString& user_id) const { return live_users_.value(user_id) > 0; }

  // The hub is transport only: whoever owns servers, channels, conversations and accounts
  // answers its questions. Who may join a group (a server's, a channel's or a conversation's)
  // and, for a channel or a conversation, type in it: true or false, or nullopt when the answer
  // cannot be read. Without an answerer every such join is refused.
  using GroupAccess = std::function<std::optional<bool>(const QString& id, const QString& user_id)>;
  using ConversationAccess = GroupAccess;
  void set_server_access(GroupAccess access) { server_access_ = std::move(access); }
  void set_channel_access(GroupAccess access) { channel_access_ = std::move(access); }
  void set_conversation_access(GroupAccess access) { conversation_access_ = std::move(access); }

  // How a typing event names the user.
  struct Typist {
    QString user_id;
    QString username;
    QString display_name;
  };
  // nullopt when it cannot be read; an empty inner value for an unknown user. Without it
  // nobody's typing is announced.
  using TypistLookup = std::function<std::optional<std::optional<Typist>>(const QString& user_id)>;
  void set_typist_lookup(TypistLookup lookup) { typist_lookup_ = std::move(lookup); }

 signals:
  // The user's first connection finished its handshake / the last such connection ended.
  void user_online(const QString& user_id);
  void user_offline(const QString& user_id);

 private:
  struct Connection {
    QString id;
    QString user_id;
    QWebSocket* socket = nullptr;
    QByteArray buffer;
    bool handshaken = false;
    QSet<QString> groups;
  };

  // The user the transport request belongs to: a valid `access_token` and an `id` handed out
  // to that user by the negotiation.
  std::optional<QString> transport_user(const QString& id, const QByteArray& token) const;
  void accept_pending();
  void on_text(Connection& connection, const QString& text);
  void on_record(Connection& connection, const QByteArray& record);
  // The completion's error text, or nullopt on success.
  std::optional<QString> invoke(Connection& connection, const QString& target,
                                const QJsonArray& arguments);
  std::optional<QString> join_server(Connection& connection, const QJsonArray& arguments);
  std::optional<QString> join_channel(Connection& connection, const QJsonArray& arguments);
  std::optional<QString> start_typing(Connection& connection, const QJsonArray& arguments);
  std::optional<QString> join_conversation(Connection& connection, const QJsonArray& arguments);
  std::optional<QString> start_conversation_typing(Connection& connection,
                                                   const QJsonArray& arguments);
  // nullopt when `access` admits the user to the group of `id`, else the completion's error
  // text.
  static std::optional<QString> check_access(const GroupAccess& access, const QString& id,
                                             const QString& user_id);
  // The typist, or the completion's error text.
  std::variant<Typist, QString> typist(const QString& user_id) const;
  void send(Connection& connection, const QJsonObject& message);
  void close(Connection& connection, const QString& error);
  void forget(const QString& connection_id);

  const auth::BearerAuthenticator& authenticator_;
  // Connection tokens handed out by the negotiation and not used yet, to their user.
  QHash<QString, QString> negotiated_;
  // Ids whose upgrade the transport accepted, to their user, until the socket arrives.
  QHash<QString, QString> upgrading_;
  QHash<QString, std::shared_ptr<Connection>> connections_;
  QHash<QString, QSet<QString>> groups_;            // group → connection ids
  QHash<QString, QSet<QString>> user_connections_;  // user → connection ids
  QHash<QString, int> live_users_;                  // user → connections past the handshake
  GroupAccess server_access_;
  GroupAccess channel_access_;
  GroupAccess conversation_access_;
  TypistLookup typist_lookup_;
  QTimer keep_alive_;
  http::Server& server_;
};

}  // namespace mirvest::service::hub

// The built-in demo bot: an account of its own, slash commands offered in every server
// (/roll and /echo) and their answers as bot messages in the channel where they were run.
#pragma once

#include <QJsonArray>
#include <QString>

#include "http/router.h"
#include "messages/message_routes.h"
#include "servers/server_store.h"
#include "users/user_store.h"

namespace mirvest::service::bots {

class DemoBot {
 public:
  static constexpr const char* kUsername = "mirvest.bot";
  static constexpr const char* kDisplayName = "Mirvest Bot";

  DemoBot(users::UserStore& users, servers::ServerStore& servers, messages::MessageArea& messages)
      : users_(users), servers_(servers), messages_(messages) {}

  // Creates the bot's account once; it has no password anybody could sign in with.
  common::Status<db::DbError> ensure_account();
  const QString& user_id() const { return user_id_; }

  // `ServerCommand` records.
  QJsonArray commands_json() const;

  // GET /api/servers/{serverId}/commands and POST /api/channels/{channelId}/interactions/commands.
  void add_routes(http::Router& router);

 private:
  http::Outcome list_commands(const http::RequestContext& context);
  http::Outcome run_command(const http::RequestContext& context);

  users::UserStore& users_;
  servers::ServerStore& servers_;
  messages::MessageArea& messages_;
  QString user_id_;
};

}  // namespace mirvest::service::bots

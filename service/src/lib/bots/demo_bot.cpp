/*
 * Offers two slash commands and posts their answers to the channel under the bot's own account. A
 * run passes through channel access, the send check, the command id and the typed text before the
 * answer is worked out and posted. ensure_account has to succeed before commands are run, since it
 * sets the user id that the answers are posted under.
 */
#include "bots/demo_bot.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include "http/json_fields.h"

namespace mirvest::service::bots {
namespace {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;

constexpr const char* kRollId = "6f1d8a52-3c1e-4b7a-9d0e-2a5b7c9e1f01";
constexpr const char* kEchoId = "6f1d8a52-3c1e-4b7a-9d0e-2a5b7c9e1f02";
constexpr int kDefaultSides = 6;
constexpr int kMaxSides = 1000;
constexpr int kMaxEcho = 2000;

// Names the option at fault and a reason code, so a client can point at the wrong input.
ApiError validation_failed(const QString& option, const QString& reason) {
  return ApiError::of(400, "messages.command_validation_failed",
                      {{"option", option}, {"reason", reason}});
}

// The bot's answer to a checked command, or the reason it refuses the input.
common::Result<QString, ApiError> answer(const QString& command_id, const QString& arguments,
                                         const QString& user_id) {
  if (command_id == QLatin1String(kRollId)) {
    int sides = kDefaultSides;
    if (!arguments.isEmpty()) {
      bool ok = false;
      // The whole argument must be one number: "20" gives a 20-sided die, while "2d6", "1" and
      // "1001" are refused. With no argument the die has 6 sides.
      sides = arguments.toInt(&ok);
      if (!ok || sides < 2 || sides > kMaxSides) {
        return common::fail(validation_failed("sides", "whole_number_2_to_1000"));
      }
    }
    // The upper bound is exclusive, hence the + 1: for 6 sides the call is bounded(1, 7), which
    // gives 1 to 6.
    const int rolled = QRandomGenerator::global()->bounded(1, sides + 1);
    return QStringLiteral("<@%1> rolled %2 (1-%3)").arg(user_id).arg(rolled).arg(sides);
  }
  // Any id other than roll is treated as echo here, as in command_name, so run_command must turn
  // unknown ids away first. A third command needs a branch in both functions.
  if (arguments.isEmpty()) return common::fail(validation_failed("text", "required"));
  if (arguments.size() > kMaxEcho) return common::fail(validation_failed("text", "too_long"));
  return arguments;
}

QString command_name(const QString& id) {
  return id == QLatin1String(kRollId) ? QStringLiteral("roll") : QStringLiteral("echo");
}

}  // namespace

common::Status<db::DbError> DemoBot::ensure_account() {
  MIRVEST_TRY(found, users_.find_by_username(QString::fromLatin1(kUsername)));
  // On a later start the existing account is reused, so the bot keeps its user id.
  if (found->has_value()) {
    user_id_ = (*found)->id;
    return common::done;
  }
  // "!" is no hash the password check accepts, so nobody signs in as the bot.
  MIRVEST_TRY(created,
              users_.create({QString::fromLatin1(kUsername), QStringLiteral("bot@mirvest.invalid"),
                             QString::fromLatin1(kDisplayName), QStringLiteral("!")}));
  user_id_ = created->id;
  return common::done;
}

QJsonArray DemoBot::commands_json() const {
  const auto command = [](const char* id, const char* name, const char* description,
                          QJsonArray options) {
    // The empty QJsonValue writes an explicit null, so the avatar key is present in the record.
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"description", description},
                       {"botDisplayName", kDisplayName},
                       {"botAvatarUrl", QJsonValue()},
                       {"options", options}};
  };
  return {
      command(kRollId, "roll", "Roll a die.",
              {QJsonObject{{"name", "sides"},
                           {"description", "Number of sides (2 to 1000, default 6)."},
                           {"type", "integer"},
                           {"required", false}}}),
      command(kEchoId, "echo", "Repeat a text in the channel.",
              {QJsonObject{{"name", "text"},
                           {"description", "The text to repeat."},
                           {"type", "string"},
                           {"required", true}}}),
  };
}

void DemoBot::add_routes(http::Router& router) {
  router.add(http::Method::get, "/api/servers/{serverId}/commands", http::Access::user,
             [this](const RequestContext& c) { return list_commands(c); });
  router.add(http::Method::post, "/api/channels/{channelId}/interactions/commands",
             http::Access::user, [this](const RequestContext& c) { return run_command(c); });
}

Outcome DemoBot::list_commands(const RequestContext& context) {
  const QString id = context.param("serverId").toLower();
  // An id that is no UUID gets the same 404 as an unknown server, without a query.
  if (QUuid::fromString(id).isNull()) return ApiError::of(404, "moderation.server_not_found");
  auto server = servers_.find(id);
  if (!server) return http::errors::internal(server.error().text);
  if (!server->has_value()) return ApiError::of(404, "moderation.server_not_found");
  // Only members may see the commands; an outsider gets 403 once the server is known to exist.
  auto member = servers_.is_member(id, context.principal().user_id);
  if (!member) return http::errors::internal(member.error().text);
  if (!*member) return ApiError::of(403, "messages.operation_forbidden");
  return Response::json(commands_json());
}

Outcome DemoBot::run_command(const RequestContext& context) {
  MIRVEST_TRY(access, messages::channel_access(servers_, context));
  // Running a command posts a message, so the caller must be allowed to send in this channel, even
  // though the bot is the author.
  if (auto refused = messages::send_check(servers_, *access)) return *refused;
  MIRVEST_TRY(body, context.json_object());
  const http::JsonFields fields(*body);
  MIRVEST_TRY(command_id, fields.optional_string("commandId"));
  MIRVEST_TRY(raw, fields.optional_string("rawInput"));
  const QString id = command_id->value_or(QString()).trimmed().toLower();
  if (id.isEmpty()) return ApiError::of(400, "messages.command_selection_required");
  if (id != QLatin1String(kRollId) && id != QLatin1String(kEchoId)) {
    return ApiError::of(404, "messages.command_target_not_found");
  }
  const QString input = raw->value_or(QString()).trimmed();
  // Refuses "/" alone and "/ roll", so the name cut out below has at least one character.
  if (!input.startsWith(u'/') || input.size() < 2 || input[1].isSpace()) {
    return ApiError::of(400, "messages.command_format_invalid");
  }
  // For "/roll 20" the space is at 5: the name is the 4 characters from 1, "roll", and the
  // argument is "20". Without a space, -1 takes the rest as the name and the argument stays empty.
  const qsizetype space = input.indexOf(QRegularExpression("\\s"));
  const QString name = input.mid(1, space < 0 ? -1 : space - 1).toLower();
  // The id chooses the command and the typed name must agree with it: the echo id sent with "/roll
  // 6" is refused. Case does not matter, as the name was lowered above.
  if (name != command_name(id)) return ApiError::of(400, "messages.command_name_mismatch");
  const QString arguments = space < 0 ? QString() : input.mid(space).trimmed();
  MIRVEST_TRY(content, answer(id, arguments, access->user_id));
  // The author is the bot, not the caller; a roll names the caller through the mention in its
  // text. The response carries only the new message's id.
  auto posted = messages_.post(access->server.id, access->channel.id, user_id_, *content);
  if (!posted) return http::errors::internal(posted.error());
  return Response::json(QJsonObject{{"messageId", (*posted)["id"]}});
}

}  // namespace mirvest::service::bots

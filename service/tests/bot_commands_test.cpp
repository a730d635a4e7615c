/*
 * Checks how bot commands are listed for a server and run in a channel, through HTTP calls to a
 * service seeded with demo data. SetUp logs in as cem, whose token makes most of the requests, and
 * once as ada to learn the channel ids. The tests pick channels and commands by name from the
 * hashes filled there, post a command with run and read the bot's answer back with newest.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <vector>

#include "support/test_service.h"

namespace mirvest::service::testing {
namespace {

QJsonArray array_of(const HttpReply& reply) { return QJsonDocument::fromJson(reply.body).array(); }

class BotCommands : public ::testing::Test {
 protected:
  // The steps feed each other: cem's token finds the server, and the server's id is needed for
  // both listings. A failed start stops here, before a request is sent.
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    const Session cem = session_of(service.login("cem", "mirvest-demo"));
    auth = bearer(cem.access_token);
    cem_id = cem.user["id"].toString();
    server_id = array_of(service.client().get("/api/servers", auth)).at(0)["id"].toString();
    // ada sees every channel, the hidden one included.
    const Headers ada = bearer(session_of(service.login("ada", "mirvest-demo")).access_token);
    for (const QJsonValue& c :
         array_of(service.client().get("/api/servers/" + server_id + "/channels", ada))) {
      channels.insert(c["name"].toString(), c["id"].toString());
    }
    for (const QJsonValue& command :
         array_of(service.client().get("/api/servers/" + server_id + "/commands", auth))) {
      commands.insert(command["name"].toString(), command.toObject());
    }
  }

  // Posts as cem. Looking up a name the hash lacks adds an empty id, so a misspelt channel gives a
  // path without an id, not an error at this line.
  HttpReply run(const QString& channel, const QJsonObject& body) {
    return service.client().post("/api/channels/" + channels[channel] + "/interactions/commands",
                                 body, auth);
  }
  // Reads as cem too, so it suits only channels that cem can read. The limit of 1 makes index 0
  // the message just posted.
  QJsonObject newest(const QString& channel) {
    return service.client()
        .get("/api/channels/" + channels[channel] + "/messages?limit=1", auth)
        .json()["messages"][0]
        .toObject();
  }

  TestService service{[](app::Options& options) { options.seed = "demo"; }};
  Headers auth;
  QString cem_id;
  QString server_id;
  QHash<QString, QString> channels;
  QHash<QString, QJsonObject> commands;
};

TEST_F(BotCommands, EveryServerOffersTheDemoBotsCommands) {
  ASSERT_EQ(commands.keys().size(), 2);
  const QJsonObject roll = commands["roll"];
  EXPECT_EQ(roll["botDisplayName"], "Mirvest Bot");
  EXPECT_FALSE(roll["description"].toString().isEmpty());
  EXPECT_EQ(roll["options"][0]["name"], "sides");
  EXPECT_EQ(roll["options"][0]["required"], false);
  EXPECT_EQ(commands["echo"]["options"][0]["required"], true);

  // Two refusals are kept apart: a server the new account does not belong to answers with a
  // permission code, a well-formed id that names no server with 404.
  const Session stranger = service.sign_up("stranger");
  EXPECT_EQ(service.client()
                .get("/api/servers/" + server_id + "/commands", bearer(stranger.access_token))
                .code(),
            "messages.operation_forbidden");
  EXPECT_EQ(service.client()
                .get("/api/servers/00000000-0000-0000-0000-000000000000/commands", auth)
                .status,
            404);
}

TEST_F(BotCommands, RunningACommandAnswersWithABotMessage) {
  const HttpReply rolled =
      run("off-topic", {{"commandId", commands["roll"]["id"]}, {"rawInput", "/roll 20"}});
  ASSERT_EQ(rolled.status, 200) << rolled.body.toStdString();
  QJsonObject message = newest("off-topic");
  EXPECT_EQ(message["id"], rolled.json()["messageId"]);
  EXPECT_EQ(message["authorDisplayName"], "Mirvest Bot");
  // The pattern fixes the mention and the range text but leaves the roll open: from "<@id> rolled
  // 7 (1-20)" it captures 7, and the checks below hold that number to 1 through 20.
  const auto match = QRegularExpression("^<@" + cem_id + "> rolled (\\d+) \\(1-20\\)$")
                         .match(message["content"].toString());
  ASSERT_TRUE(match.hasMatch()) << message["content"].toString().toStdString();
  EXPECT_GE(match.captured(1).toInt(), 1);
  EXPECT_LE(match.captured(1).toInt(), 20);

  // Blanks around the input are dropped, the command name matches in either case, and the gap
  // after it is not part of the text, so " /ECHO  hi there " leaves "hi there".
  ASSERT_EQ(
      run("off-topic", {{"commandId", commands["echo"]["id"]}, {"rawInput", " /ECHO  hi there "}})
          .status,
      200);
  EXPECT_EQ(newest("off-topic")["content"], "hi there");

  struct Case {
    const char* name;
    QString channel;
    QJsonObject body;
    int status;
    const char* code;
  };
  const QJsonValue roll = commands["roll"]["id"];
  // The hidden channel's id comes from ada's listing, so that row names a real channel and is
  // refused for cem's lack of access. A bare "/roll" is valid because sides is optional, while
  // "/roll 1" fails on its value and "/echo" on its required text.
  const std::vector<Case> cases = {
      {"no command",
       "general",
       {{"rawInput", "/roll"}},
       400,
       "messages.command_selection_required"},
      {"unknown command",
       "general",
       {{"commandId", "00000000-0000-0000-0000-000000000000"}, {"rawInput", "/roll"}},
       404,
       "messages.command_target_not_found"},
      {"not a command",
       "general",
       {{"commandId", roll}, {"rawInput", "roll 6"}},
       400,
       "messages.command_format_invalid"},
      {"other name",
       "general",
       {{"commandId", roll}, {"rawInput", "/echo 6"}},
       400,
       "messages.command_name_mismatch"},
      {"bad option",
       "general",
       {{"commandId", roll}, {"rawInput", "/roll 1"}},
       400,
       "messages.command_validation_failed"},
      {"missing text",
       "general",
       {{"commandId", commands["echo"]["id"]}, {"rawInput", "/echo"}},
       400,
       "messages.command_validation_failed"},
      {"read-only channel",
       "announcements",
       {{"commandId", roll}, {"rawInput", "/roll"}},
       403,
       "messages.operation_forbidden"},
      {"hidden channel",
       "moderators",
       {{"commandId", roll}, {"rawInput", "/roll"}},
       403,
       "messages.operation_forbidden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = run(c.channel, c.body);
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    EXPECT_EQ(reply.code(), c.code);
  }
}

}  // namespace
}  // namespace mirvest::service::testing

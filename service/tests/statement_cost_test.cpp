#include <gtest/gtest.h>

#include <QJsonArray>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/statement_count.h"
#include "support/community.h"
#include "support/hub_listener.h"

namespace mirvest::service::testing {
namespace {

// What the permission reads of a channel call cost does not depend on the size of the server:
// the same calls run the same number of statements with three members and two channels as with
// thirty members (all listening on the hub) and thirty channels.
class StatementCost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    ASSERT_TRUE(community.create());
    general = community.channel("general");
    crew = community.role("Crew", {});
    ASSERT_FALSE(crew.isEmpty());
    // "vault" is hidden from everyone but the owner, so a mention of the crew there is checked
    // for every holder and tells nobody.
    const HttpReply vault_made =
        community.call("owner", "POST", "channels", {{"name", "vault"}, {"type", "text"}});
    ASSERT_EQ(vault_made.status, 201) << vault_made.body.toStdString();
    vault = vault_made.json()["id"].toString();
    ASSERT_EQ(community
                  .call("owner", "PUT", "channels/" + vault + "/permissions",
                        {{"overrides",
                          QJsonArray{QJsonObject{{"targetType", "Everyone"},
                                                 {"denyPermissions", QJsonArray{"ViewChannel"}}}}}})
                  .status,
              204);
    owner = HubListener::connect(service, community.account("owner").access_token);
    ASSERT_TRUE(owner && owner->invoke("JoinServer", community.server_id) &&
                owner->invoke("JoinChannel", general));
  }

  // A member with the crew role who listens to the server and "general".
  void add_listening_member(const QString& name) {
    ASSERT_TRUE(community.join(name));
    ASSERT_TRUE(community.give(name, {crew}));
    auto listener = HubListener::connect(service, community.account(name).access_token);
    ASSERT_TRUE(listener && listener->invoke("JoinServer", community.server_id) &&
                listener->invoke("JoinChannel", general));
    listeners.push_back(std::move(listener));
  }

  // A text channel with a rule for the crew, so that the server's rules grow as well.
  void add_channel(const QString& name) {
    const HttpReply made =
        community.call("owner", "POST", "channels", {{"name", name}, {"type", "text"}});
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    ASSERT_EQ(community
                  .call("owner", "PUT", "channels/" + made.json()["id"].toString() + "/permissions",
                        {{"overrides", QJsonArray{QJsonObject{
                                           {"targetType", "Role"},
                                           {"targetRoleId", crew},
                                           {"denyPermissions", QJsonArray{"SendMessages"}}}}}})
                  .status,
              204);
  }

  // The statements each call runs.
  std::map<std::string, quint64> costs() {
    const QString messages = "/api/channels/" + general + "/messages";
    const auto request = [this](const QString& as, const QByteArray& method, const QString& path,
                                const QJsonObject& body, int status) {
      return [=, this] {
        const HttpReply reply = community.call(as, method, path, body);
        EXPECT_EQ(reply.status, status)
            << method.constData() << " " << path.toStdString() << ": " << reply.body.toStdString();
      };
    };
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"message page", request(first_member, "GET", messages + "?limit=50", {}, 200)},
        {"message to every reader", request("owner", "POST", messages, {{"content", "hi"}}, 201)},
        {"role mention nobody may read",
         request("owner", "POST", "/api/channels/" + vault + "/messages",
                 {{"content", "<@&" + crew + "> stand by"}}, 201)},
        {"joining a channel's group",
         [this] { EXPECT_TRUE(owner->invoke("JoinChannel", general)); }},
    };
    std::map<std::string, quint64> spent;
    for (const auto& [name, call] : calls) {
      const quint64 before = db::statements_run();
      call();
      spent[name] = db::statements_run() - before;
    }
    return spent;
  }

  TestService service;
  Community community{service};
  QString general;
  QString vault;
  QString crew;
  QString first_member = "member0";
  std::unique_ptr<HubListener> owner;
  std::vector<std::unique_ptr<HubListener>> listeners;
};

TEST_F(StatementCost, ChannelChecksAndRoleMentionsDoNotGrowWithTheServer) {
  add_listening_member(first_member);
  add_listening_member("member1");
  costs();  // the first calls make rows that later ones only update (read marks)
  const std::map<std::string, quint64> small = costs();

  for (int i = 2; i < 30; ++i) add_listening_member(QStringLiteral("member%1").arg(i));
  for (int i = 0; i < 28; ++i) add_channel(QStringLiteral("room-%1").arg(i));
  costs();
  const std::map<std::string, quint64> large = costs();

  for (const auto& [name, count] : small) {
    EXPECT_GT(count, 0u) << name;
    EXPECT_EQ(large.at(name), count) << name << " costs " << large.at(name) << " statements with "
                                     << "thirty members, " << count << " with three";
  }
}

}  // namespace
}  // namespace mirvest::service::testing

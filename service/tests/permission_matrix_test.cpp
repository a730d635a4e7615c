/*
 * Fires one HTTP request per permission at a running service and checks that it is refused without
 * the permission and let through with it, whichever way the permission was given. Each run builds
 * a new World, in which setup creates the members, the role and the grant before the row's act
 * sends the request. The reply then goes to the row's refused or allowed predicate. World carries
 * the ids from setup to prepare and act, so act makes sense only after setup has returned true. A
 * separate test sets a channel deny against a server-wide grant.
 */
#include <gtest/gtest.h>

#include <QUuid>
#include <functional>

#include "support/community.h"

namespace mirvest::service::testing {
namespace {

// How the acting member "actor" comes to hold the permission under test. The actor always
// holds the role "Rank" (above the target "target", who holds nothing that ranks), so the
// hierarchy never decides; @everyone starts with no permission at all.
enum class Grant { none, everyone_role, own_role, member_override };

// Wording for failure messages only. The switch has no default, so a compiler can warn when a new
// Grant is not handled; the empty string covers a value outside the enum.
const char* grant_name(Grant grant) {
  switch (grant) {
    case Grant::none:
      return "without it";
    case Grant::everyone_role:
      return "through @everyone";
    case Grant::own_role:
      return "through a held role";
    case Grant::member_override:
      return "through an override";
  }
  return "";
}

// Decides where the member_override run puts its rule. For server there is no such run, because
// the matrix test leaves that grant out.
enum class Surface { server, channel, category };

// One run's service and the ids that its requests need. The strings stay empty until setup fills
// them.
struct World {
  // Declared before community, which is built from a reference to it, and therefore also destroyed
  // after it.
  TestService service;
  Community community{service};
  // Starts as the id of the "Rank" role. The ManageMessages row later appends a message id to it,
  // after a '|'.
  QString rank_role;
  QString text, voice, other_voice, category;
};

// The rows are filled by position, so the order of these fields matters. A row that stops after
// act keeps the default predicates, and prepare may be empty, which setup tests before calling it.
struct Row {
  const char* permission;
  QStringList base;  // what the actor needs besides the permission
  Surface surface;   // where an override can grant it
  std::function<void(World&)> prepare;
  std::function<HttpReply(World&)> act;
  // Allowed: by default any answer but 403 (later checks may still refuse, as 404 for an
  // emoji that does not exist).
  std::function<bool(const HttpReply&)> allowed = [](const HttpReply& reply) {
    // The upper bound keeps a crash in the handler, such as a 500, from counting as permission
    // granted.
    return reply.status != 403 && reply.status < 500;
  };
  std::function<bool(const HttpReply&)> refused = [](const HttpReply& reply) {
    // The code is compared as well as the status, so a 403 given for some other reason does not
    // pass as the missing permission.
    return reply.status == 403 && reply.code() == "messages.operation_forbidden";
  };
};

QJsonArray names(const QStringList& list) { return QJsonArray::fromStringList(list); }

// The target gets what it needs to be acted on (a voice room, a message).
void target_holds(World& w, const QStringList& permissions) {
  // The function returns void because a fatal gtest assertion can only be used where a plain
  // return is legal. A failed ASSERT leaves this helper, not the test that called it.
  const QString role = w.community.role("Target", permissions);
  ASSERT_TRUE(w.community.give("target", {role}));
}

// Builds the state for one run and returns false as soon as a checked step fails, which the caller
// asserts on. The order matters: prepare needs the channel ids, and it runs before the permissions
// of @everyone are replaced. The override comes last, because its path and its rule use ids
// gathered earlier.
bool setup(World& w, const Row& row, Grant grant) {
  if (!w.service.started() || !w.community.create()) return false;
  if (!w.community.join("actor") || !w.community.join("target")) return false;
  // The two channel names differ only in case. The first id serves the text routes and the second
  // the voice routes.
  w.text = w.community.channel("general");
  w.voice = w.community.channel("General");
  w.category = w.community.find("channels/categories", "name", "Text Channels")["id"].toString();
  // A second voice channel, created with a null category. It is the place the MoveMembers row
  // moves the target to.
  const HttpReply other =
      w.community.call("owner", "POST", "channels",
                       {{"name", "Second"}, {"type", "voice"}, {"categoryId", QJsonValue()}});
  w.other_voice = other.json()["id"].toString();
  QStringList base = row.base;
  // The permission joins the base in the same role. For Speak, "Rank" then holds ViewChannel,
  // Connect and Speak, while in the other runs it holds only the first two.
  if (grant == Grant::own_role) base.append(row.permission);
  w.rank_role = w.community.role("Rank", base);
  if (w.rank_role.isEmpty() || !w.community.give("actor", {w.rank_role})) return false;
  if (row.prepare) row.prepare(w);
  // The list is sent in every run, and it is empty unless @everyone is the grant under test.
  // Without that, whatever @everyone held before could let the actor through in the "without it"
  // run.
  const QStringList everyone =
      grant == Grant::everyone_role ? QStringList{row.permission} : QStringList{};
  if (w.community
          .call("owner", "PATCH", "roles/" + w.community.default_role_id(),
                {{"permissions", names(everyone)}})
          .status != 200) {
    return false;
  }
  if (grant == Grant::member_override) {
    const QJsonObject rule{{"targetType", "Member"},
                           {"targetUserId", w.community.id("actor")},
                           {"allowPermissions", QJsonArray{row.permission}}};
    // A rule must sit on the channel that act will use. Speak goes on the voice channel,
    // SendMessages on the text channel and CreateChannels, a category row, on the category. The
    // names are wrapped in QString because comparing two const char pointers would compare
    // addresses, not text.
    const QString path =
        row.surface == Surface::channel
            ? "channels/" +
                  (row.permission == QString("Connect") || row.permission == QString("Speak") ||
                           row.permission == QString("Stream")
                       ? w.voice
                       : w.text) +
                  "/permissions"
            : "categories/" + w.category + "/permissions";
    if (w.community.call("owner", "PUT", path, {{"overrides", QJsonArray{rule}}}).status != 204) {
      return false;
    }
  }
  return true;
}

// Reads the present order and returns it in the shape that the layout route takes, so the
// ManageChannelOrder row sends a complete request that moves nothing. The owner does the reading,
// since the actor may hold no permission at all in that run.
QJsonObject layout(World& w) {
  QJsonArray categories, channels;
  for (const QJsonValue& c : array_of(w.community.call("owner", "GET", "channels/categories"))) {
    categories.append(QJsonObject{{"id", c["id"]}, {"position", c["position"]}});
  }
  for (const QJsonValue& c : array_of(w.community.call("owner", "GET", "channels"))) {
    channels.append(
        QJsonObject{{"id", c["id"]}, {"categoryId", c["categoryId"]}, {"position", c["position"]}});
  }
  return {{"categories", categories}, {"channels", channels}};
}

// The table of the matrix test. The second field lists what the action needs besides the
// permission under test, so that a refusal can be put down to that one permission. A permission
// may have several rows when it opens several routes, as EditChannels does.
std::vector<Row> rows() {
  // Builds a predicate for rows where the permission does not decide whether the call succeeds.
  // Joining answers 200 with or without Speak, and only a flag in the reply differs, so such a row
  // needs its own allowed and refused.
  const auto voice_flag = [](const char* field, bool expected) {
    return [field, expected](const HttpReply& reply) {
      return reply.status == 200 && reply.json()[field].toBool() == expected;
    };
  };
  return {
      {"Administrator",
       {},
       Surface::server,
       {},
       [](World& w) {
         // chopped returns a copy without the last character and leaves base as it was for later
         // calls.
         return w.community.call("actor", "PATCH", w.community.base.chopped(1), {{"name", "Mine"}});
       }},
      {"ManageServerSettings",
       {},
       Surface::server,
       {},
       [](World& w) {
         // The same request as in the Administrator row, so either permission must open it by
         // itself.
         return w.community.call("actor", "PATCH", w.community.base.chopped(1), {{"name", "Mine"}});
       }},
      {"CreateInvites",
       {},
       Surface::server,
       {},
       [](World& w) {
         return w.community.call("actor", "POST", "invites", {{"expiresInHours", 24}});
       }},
      {"ManageInvites",
       {},
       Surface::server,
       {},
       [](World& w) { return w.community.call("actor", "GET", "invites"); }},
      {"CreateChannels",
       {},
       Surface::category,
       {},
       [](World& w) {
         return w.community.call("actor", "POST", "channels",
                                 {{"name", "new"}, {"type", "text"}, {"categoryId", w.category}});
       }},
      {"EditChannels",
       {},
       Surface::channel,
       {},
       [](World& w) {
         return w.community.call("actor", "PATCH", "channels/" + w.text, {{"name", "renamed"}});
       }},
      {"DeleteChannels",
       {},
       Surface::channel,
       {},
       [](World& w) { return w.community.call("actor", "DELETE", "channels/" + w.text); }},
      {"ManageChannelOrder",
       {},
       Surface::server,
       {},
       [](World& w) { return w.community.call("actor", "PUT", "channels/layout", layout(w)); }},
      {"ManageRoles",
       {},
       Surface::channel,
       {},
       [](World& w) {
         return w.community.call("actor", "GET", "channels/" + w.text + "/permissions");
       }},
      // Overrides are structure edits too: EditChannels opens them as well as ManageRoles.
      {"EditChannels",
       {},
       Surface::channel,
       {},
       [](World& w) {
         return w.community.call("actor", "GET", "channels/" + w.text + "/permissions");
       }},
      {"EditChannels",
       {},
       Surface::category,
       {},
       [](World& w) {
         // The empty list spares the row from building a valid rule. Its predicate accepts only
         // 204, so an answer such as 404, which the default would let pass, fails here.
         return w.community.call("actor", "PUT", "categories/" + w.category + "/permissions",
                                 {{"overrides", QJsonArray{}}});
       },
       [](const HttpReply& reply) { return reply.status == 204; }},
      {"ManageRoles",
       {},
       Surface::category,
       {},
       [](World& w) {
         return w.community.call("actor", "PUT", "categories/" + w.category + "/permissions",
                                 {{"overrides", QJsonArray{}}});
       },
       [](const HttpReply& reply) { return reply.status == 204; }},
      {"KickMembers",
       {},
       Surface::server,
       {},
       [](World& w) {
         return w.community.call("actor", "DELETE", "members/" + w.community.id("target"));
       }},
      {"MuteMembers",
       {},
       Surface::server,
       {},
       [](World& w) {
         return w.community.call("actor", "PUT", "members/" + w.community.id("target") + "/mute",
                                 {{"isMuted", true}});
       }},
      {"MoveMembers",
       {},
       Surface::server,
       [](World& w) {
         // A member has to be in a voice room before it can be moved, so the target gets the
         // permissions to join one and does so. The act then names the other room.
         target_holds(w, {"ViewChannel", "Connect"});
         ASSERT_EQ(
             w.community.call("target", "POST", "/api/channels/" + w.voice + "/voice/join").status,
             200);
       },
       [](World& w) {
         return w.community.call("actor", "PUT",
                                 "members/" + w.community.id("target") + "/voice-channel",
                                 {{"channelId", w.other_voice}});
       }},
      {"ManageMessages",
       {"ViewChannel"},
       Surface::channel,
       [](World& w) {
         // The target writes the message, so the actor is deleting someone else's and cannot
         // succeed merely as its author.
         target_holds(w, {"ViewChannel", "SendMessages"});
         const HttpReply sent = w.community.call(
             "target", "POST", "/api/channels/" + w.text + "/messages", {{"content", "hello"}});
         ASSERT_EQ(sent.status, 201);
         // Carries the message id to act inside rank_role: "R" becomes "R|M", and section('|', 1)
         // gives back "M". From here on the field is no longer a plain role id, which works
         // because setup has already given the role to the actor and does not read the field
         // again.
         w.rank_role += "|" + sent.json()["id"].toString();
       },
       [](World& w) {
         return w.community.call(
             "actor", "DELETE",
             "/api/channels/" + w.text + "/messages/" + w.rank_role.section('|', 1));
       }},
      {"ManageCustomEmoji",
       {},
       Surface::server,
       {},
       [](World& w) {
         // The id is random and matches no emoji. With the permission the reply may be 404, which
         // still shows that the permission check was passed.
         return w.community.call("actor", "DELETE",
                                 "emojis/" + QUuid::createUuid().toString(QUuid::WithoutBraces));
       }},
      {"BanMembers",
       {},
       Surface::server,
       {},
       [](World& w) {
         return w.community.call("actor", "PUT", "members/" + w.community.id("target") + "/ban",
                                 {{"reason", "spam"}, {"isActive", true}});
       }},
      {"TimeoutMembers",
       {},
       Surface::server,
       {},
       [](World& w) {
         return w.community.call("actor", "PUT", "members/" + w.community.id("target") + "/timeout",
                                 {{"durationMinutes", 60}});
       }},
      {"ViewChannel",
       {"ReadMessageHistory"},
       Surface::channel,
       {},
       [](World& w) {
         // Sends the same request as the ReadMessageHistory row. Each of the two has the other
         // permission as its base, so together they show that neither is enough alone.
         return w.community.call("actor", "GET", "/api/channels/" + w.text + "/messages");
       }},
      {"SendMessages",
       {"ViewChannel"},
       Surface::channel,
       {},
       [](World& w) {
         return w.community.call("actor", "POST", "/api/channels/" + w.text + "/messages",
                                 {{"content", "hi"}});
       }},
      {"ReadMessageHistory",
       {"ViewChannel"},
       Surface::channel,
       {},
       [](World& w) {
         return w.community.call("actor", "GET", "/api/channels/" + w.text + "/messages");
       }},
      {"Connect",
       {"ViewChannel"},
       Surface::channel,
       {},
       [](World& w) {
         return w.community.call("actor", "POST", "/api/channels/" + w.voice + "/voice/join");
       }},
      {"Speak",
       {"ViewChannel", "Connect"},
       Surface::channel,
       {},
       [](World& w) {
         // Connect is in the base, so the join itself succeeds in all runs and only the microphone
         // flag depends on the grant.
         return w.community.call("actor", "POST", "/api/channels/" + w.voice + "/voice/join");
       },
       voice_flag("canPublishMicrophone", true),
       voice_flag("canPublishMicrophone", false)},
      {"Stream",
       {"ViewChannel", "Connect"},
       Surface::channel,
       {},
       [](World& w) {
         return w.community.call("actor", "POST", "/api/channels/" + w.voice + "/voice/join");
       },
       voice_flag("canShareScreen", true),
       voice_flag("canShareScreen", false)},
  };
}

// A row runs three times, or four when an override can grant the permission. Each run has its own
// World, since acts such as deleting a channel or banning the target would spoil the next one. A
// failed setup ends the whole test, while a wrong reply is recorded and the loop goes on.
TEST(PermissionMatrix, EachPermissionIsNeededAndEnoughWhereverItIsGranted) {
  for (const Row& row : rows()) {
    std::vector<Grant> grants{Grant::none, Grant::everyone_role, Grant::own_role};
    // Overrides never grant Administrator, and server-wide actions ignore them.
    if (row.surface != Surface::server) grants.push_back(Grant::member_override);
    for (Grant grant : grants) {
      World world;
      ASSERT_TRUE(setup(world, row, grant)) << row.permission << " " << grant_name(grant);
      const HttpReply reply = row.act(world);
      const bool ok = grant == Grant::none ? row.refused(reply) : row.allowed(reply);
      EXPECT_TRUE(ok) << row.permission << " " << grant_name(grant) << ": " << reply.status << " "
                      << reply.body.toStdString();
    }
  }
}

TEST(PermissionMatrix, AServerWideGrantIsTakenAwayByAChannelDeny) {
  // Only setup reads this row, so act can stay empty.
  const Row row{"EditChannels", {}, Surface::channel, {}, {}};
  World w;
  ASSERT_TRUE(setup(w, row, Grant::own_role));
  // No prepare ran, so rank_role is still a plain role id and can be the target of the rule.
  const QJsonObject deny{{"targetType", "Role"},
                         {"targetRoleId", w.rank_role},
                         {"denyPermissions", QJsonArray{"EditChannels"}}};
  ASSERT_EQ(w.community
                .call("owner", "PUT", "channels/" + w.text + "/permissions",
                      {{"overrides", QJsonArray{deny}}})
                .status,
            204);
  // The deny must hold on its own channel only: the same actor may still rename the voice channel,
  // and the owner is not bound by the deny at all.
  EXPECT_EQ(w.community.call("actor", "PATCH", "channels/" + w.text, {{"name", "x"}}).status, 403);
  EXPECT_EQ(w.community.call("actor", "PATCH", "channels/" + w.voice, {{"name", "x"}}).status, 204);
  EXPECT_EQ(w.community.call("owner", "PATCH", "channels/" + w.text, {{"name", "x"}}).status, 204);
}

}  // namespace
}  // namespace mirvest::service::testing

/*
 * Checks the endpoints that create, edit, delete, arrange and restrict a server's channels and
 * categories. Requests go through call, which picks the named user's token and puts base before
 * the path, and read turns a listing into an array that named can search. Tests confirm a change
 * by listing again, often as another member. The refusal tests run a table of requests one after
 * another on the same service, then list once more to show that nothing was changed.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <vector>

#include "support/call_case.h"
#include "support/demo_lounge.h"

namespace mirvest::service::testing {
namespace {

// A body that is not a JSON array, such as an error object, becomes an empty array, so a search in
// a refused listing finds nothing.
QJsonArray array_of(const HttpReply& reply) { return QJsonDocument::fromJson(reply.body).array(); }

QByteArray json_bytes(const QJsonObject& body) {
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Returns the first item with that name. No match gives an empty object, which is why the tests
// check with isEmpty() both that an item is there and that it is gone.
QJsonObject named(const QJsonArray& items, const QString& name) {
  for (const QJsonValue& item : items) {
    if (item["name"] == name) return item.toObject();
  }
  return {};
}

// The demo lounge: ada owns it, bora is a moderator (no structure permissions), cem a plain
// member.
class ChannelWrites : public DemoLoungeTest {
 protected:
  HttpReply call(const char* user, const QByteArray& method, const QString& path,
                 const QJsonObject& body = {}) {
    // GET and DELETE go out without a body, whatever was passed. For other methods the default
    // empty object is still sent as "{}", so a request that lacks its fields reaches the service
    // as valid JSON.
    return service.client().send(
        method, base + path,
        method == "GET" || method == "DELETE" ? QByteArray() : json_bytes(body), auth[user]);
  }
  // The listing is the one this user gets, so reading the same path as two users shows what a
  // permission change hides from one of them.
  QJsonArray read(const char* user, const QString& path) {
    return array_of(call(user, "GET", path));
  }

  // The whole current layout, as a client would send it back.
  QJsonObject layout() {
    // Read as the owner, because a layout has to name every channel and category and another
    // member's listing may lack some. Only the id and the position are copied; names and other
    // fields are not part of a layout.
    QJsonArray categories;
    for (const QJsonValue& c : read("ada", "channels/categories")) {
      categories.append(QJsonObject{{"id", c["id"]}, {"position", c["position"]}});
    }
    QJsonArray channels;
    for (const QJsonValue& c : read("ada", "channels")) {
      // A channel at the top level carries a null categoryId, and that null is sent back as it is.
      channels.append(QJsonObject{
          {"id", c["id"]}, {"categoryId", c["categoryId"]}, {"position", c["position"]}});
    }
    return {{"categories", categories}, {"channels", channels}};
  }
};

TEST_F(ChannelWrites, OwnerCreatesEditsAndDeletesChannelsAndCategories) {
  // The blanks around the name are there to be trimmed: "  Projects " has to come back as
  // "Projects". Reading as cem below shows that a plain member sees the new category.
  const HttpReply category = call("ada", "POST", "channels/categories", {{"name", "  Projects "}});
  ASSERT_EQ(category.status, 201) << category.body.toStdString();
  const QString category_id = category.json()["id"].toString();
  EXPECT_EQ(category.json()["name"], "Projects");
  EXPECT_EQ(named(read("cem", "channels/categories"), "Projects")["id"], category_id);

  const HttpReply channel = call("ada", "POST", "channels",
                                 {{"name", " roadmap "},
                                  {"topic", "  plans  "},
                                  {"type", "text"},
                                  {"categoryId", category_id}});
  ASSERT_EQ(channel.status, 201) << channel.body.toStdString();
  const QJsonObject created = channel.json();
  const QString channel_id = created["id"].toString();
  EXPECT_EQ(created["name"], "roadmap");
  EXPECT_EQ(created["topic"], "plans");
  EXPECT_EQ(created["categoryId"], category_id);
  // The reply lists what the creator may do in the new channel. For the owner that is 25 entries,
  // so this number has to follow when the set of permissions grows or shrinks.
  EXPECT_EQ(created["currentUserPermissions"].toArray().size(), 25);
  EXPECT_EQ(named(read("cem", "channels"), "roadmap")["id"], channel_id) << "others see it";

  // An explicit null category is accepted and means the top level, just as a topic of blanks only
  // is stored as null.
  const HttpReply voice =
      call("ada", "POST", "channels",
           {{"name", "Stage"}, {"topic", "   "}, {"type", "voice"}, {"categoryId", QJsonValue()}});
  ASSERT_EQ(voice.status, 201);
  EXPECT_TRUE(voice.json()["topic"].isNull()) << "a blank topic is none";
  EXPECT_TRUE(voice.json()["categoryId"].isNull());

  // An empty topic in an edit clears the stored one. The channel is then looked up by its new name
  // and its id compared, which tells a rename from a delete and create.
  EXPECT_EQ(
      call("ada", "PATCH", "channels/" + channel_id, {{"name", "plans"}, {"topic", ""}}).status,
      204);
  const QJsonObject edited = named(read("ada", "channels"), "plans");
  EXPECT_EQ(edited["id"], channel_id);
  EXPECT_TRUE(edited["topic"].isNull());
  EXPECT_EQ(call("ada", "PATCH", "channels/categories/" + category_id, {{"name", "Work"}}).status,
            204);
  EXPECT_FALSE(named(read("ada", "channels/categories"), "Work").isEmpty());

  // Deleting a category keeps its channels, at the top level.
  EXPECT_EQ(call("ada", "DELETE", "channels/categories/" + category_id).status, 204);
  EXPECT_TRUE(named(read("ada", "channels/categories"), "Work").isEmpty());
  EXPECT_TRUE(named(read("ada", "channels"), "plans")["categoryId"].isNull());

  EXPECT_EQ(call("ada", "DELETE", "channels/" + channel_id).status, 204);
  EXPECT_TRUE(named(read("ada", "channels"), "plans").isEmpty());
  // A second delete of the same id is an error, not a silent success, which also proves that the
  // first one removed the channel.
  EXPECT_EQ(call("ada", "DELETE", "channels/" + channel_id).code(), "channels.not_found");
}

TEST_F(ChannelWrites, RefusesWithoutPermissionAndBadInput) {
  // The permission cases need ids of real items. With an unknown id, a 403 could not be told apart
  // from a wrong order of checks.
  const QString general = named(read("ada", "channels"), "general")["id"].toString();
  const QString text_category =
      named(read("ada", "channels/categories"), "Text Channels")["id"].toString();
  const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
  using Case = CallCase;
  // A body that is valid in itself, so that bora's request can be refused only for the missing
  // permission.
  const QJsonObject good_channel{{"name", "x"}, {"type", "text"}};
  // Codes depend on the kind of mistake. A missing or blank name has its own code, as has a type
  // outside the known ones, while a wrong JSON type or too long a text, here a name of 101 or a
  // topic of 121 characters, is request.invalid. A malformed id in the path gets the same 404 as
  // an unknown one.
  const std::vector<Case> cases{
      // Permissions: a moderator without the structure permissions and a plain member.
      {"create channel", "bora", "POST", "channels", good_channel, 403,
       "messages.operation_forbidden"},
      {"edit channel",
       "cem",
       "PATCH",
       "channels/" + general,
       {{"name", "y"}},
       403,
       "messages.operation_forbidden"},
      {"delete channel",
       "cem",
       "DELETE",
       "channels/" + general,
       {},
       403,
       "messages.operation_forbidden"},
      {"create category",
       "cem",
       "POST",
       "channels/categories",
       {{"name", "y"}},
       403,
       "messages.operation_forbidden"},
      {"edit category",
       "bora",
       "PATCH",
       "channels/categories/" + text_category,
       {{"name", "y"}},
       403,
       "messages.operation_forbidden"},
      {"delete category",
       "cem",
       "DELETE",
       "channels/categories/" + text_category,
       {},
       403,
       "messages.operation_forbidden"},
      {"layout", "bora", "PUT", "channels/layout", layout(), 403, "messages.operation_forbidden"},
      // Not found.
      {"unknown channel",
       "ada",
       "PATCH",
       "channels/" + unknown,
       {{"name", "y"}},
       404,
       "channels.not_found"},
      {"malformed channel id", "ada", "DELETE", "channels/nope", {}, 404, "channels.not_found"},
      {"unknown category",
       "ada",
       "DELETE",
       "channels/categories/" + unknown,
       {},
       404,
       "channels.category_not_found"},
      {"create in unknown category",
       "ada",
       "POST",
       "channels",
       {{"name", "x"}, {"type", "text"}, {"categoryId", unknown}},
       404,
       "channels.category_not_found"},
      // Bad input.
      {"no name", "ada", "POST", "channels", {{"type", "text"}}, 400, "channels.name_required"},
      {"blank category name",
       "ada",
       "POST",
       "channels/categories",
       {{"name", "  "}},
       400,
       "channels.name_required"},
      {"blank rename",
       "ada",
       "PATCH",
       "channels/" + general,
       {{"name", " "}},
       400,
       "channels.name_required"},
      {"name too long",
       "ada",
       "POST",
       "channels",
       {{"name", QString(101, u'x')}, {"type", "text"}},
       400,
       "request.invalid"},
      {"topic too long",
       "ada",
       "PATCH",
       "channels/" + general,
       {{"name", "general"}, {"topic", QString(121, u'x')}},
       400,
       "request.invalid"},
      {"unknown type",
       "ada",
       "POST",
       "channels",
       {{"name", "x"}, {"type", "stage"}},
       400,
       "channels.type_invalid"},
      {"category id a number",
       "ada",
       "POST",
       "channels",
       {{"name", "x"}, {"type", "text"}, {"categoryId", 3}},
       400,
       "request.invalid"},
  };
  for (const Case& c : cases) {
    const HttpReply reply = call(c.user, c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << " " << reply.body.toStdString();
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }
  // The name "general" still being listed shows that neither the refused renames nor the refused
  // delete took effect, and the missing "x" that none of the refused creates left a channel
  // behind.
  EXPECT_FALSE(named(read("ada", "channels"), "general").isEmpty()) << "nothing was changed";
  EXPECT_TRUE(named(read("ada", "channels"), "x").isEmpty());
}

TEST_F(ChannelWrites, LayoutReplaceMovesEverythingAtOnce) {
  QJsonObject moved = layout();
  QJsonArray categories = moved["categories"].toArray();
  QJsonArray channels = moved["channels"].toArray();
  // The swap below reads indexes 0 and 1 and replaces the whole list, so a demo server with
  // another number of categories has to stop the test here.
  ASSERT_EQ(categories.size(), 2);
  // Swap the two categories and lift "off-topic" to the top level, first of all.
  const QString first = categories[0].toObject()["id"].toString();
  const QString second = categories[1].toObject()["id"].toString();
  // The items keep their order in the array and only the positions are exchanged: the category
  // sent first gets 2 and the other gets 1, so a correct listing returns them the other way round.
  categories = {QJsonObject{{"id", first}, {"position", 2}},
                QJsonObject{{"id", second}, {"position", 1}}};
  QString off_topic;
  for (qsizetype i = 0; i < channels.size(); ++i) {
    // toObject() gives a copy, so the changed channel has to be written back to channels[i] or the
    // edit is lost.
    QJsonObject channel = channels[i].toObject();
    if (named(read("ada", "channels"), "off-topic")["id"] == channel["id"]) {
      off_topic = channel["id"].toString();
      channel["categoryId"] = QJsonValue();
      channel["position"] = 0;
      channels[i] = channel;
    }
  }
  ASSERT_FALSE(off_topic.isEmpty());
  // The two arrays are copies as well. Without these assignments the unchanged layout would be
  // sent and the checks on the order would fail.
  moved["categories"] = categories;
  moved["channels"] = channels;
  const HttpReply saved = call("ada", "PUT", "channels/layout", moved);
  ASSERT_EQ(saved.status, 204) << saved.body.toStdString();

  const QJsonArray now_categories = read("ada", "channels/categories");
  EXPECT_EQ(now_categories[0]["id"], second);
  EXPECT_EQ(now_categories[1]["id"], first);
  const QJsonArray now_channels = read("ada", "channels");
  EXPECT_EQ(now_channels[0]["id"], off_topic) << "uncategorised channels come first";
  EXPECT_TRUE(now_channels[0]["categoryId"].isNull());
  // After the single channel without a category come those of the category now in first place, so
  // the order of categories decides the order of channels too.
  EXPECT_EQ(now_channels[1]["categoryId"], second);
}

TEST_F(ChannelWrites, LayoutMustNameExactlyTheServersItems) {
  const QJsonObject current = layout();
  const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Builds a body that differs from the current layout in one list only. The list is a copy, so it
  // is stored back after the change, and current itself stays as it was for the next case and for
  // the final comparison.
  const auto with = [&](const QString& field, const std::function<void(QJsonArray&)>& change) {
    QJsonObject body = current;
    QJsonArray list = body[field].toArray();
    change(list);
    body[field] = list;
    return body;
  };
  struct Case {
    const char* name;
    QJsonObject body;
    const char* code;
  };
  // A body of the wrong shape, such as a missing list or the text "1" as a position, gives
  // request.invalid. A well-formed body that does not match the server's items gives
  // channels.layout_invalid. The doubled channel still names every item, so checking for missing
  // ids alone would not catch it.
  const std::vector<Case> cases{
      {"a channel left out", with("channels", [](QJsonArray& l) { l.removeLast(); }),
       "channels.layout_invalid"},
      {"a category left out", with("categories", [](QJsonArray& l) { l.removeFirst(); }),
       "channels.layout_invalid"},
      {"an unknown channel",
       with("channels",
            [&](QJsonArray& l) {
              l.append(QJsonObject{{"id", unknown}, {"categoryId", QJsonValue()}, {"position", 9}});
            }),
       "channels.layout_invalid"},
      {"a channel twice", with("channels", [](QJsonArray& l) { l.append(l[0]); }),
       "channels.layout_invalid"},
      {"a channel in an unknown category",
       with("channels",
            [&](QJsonArray& l) {
              QJsonObject c = l[0].toObject();
              c["categoryId"] = unknown;
              l[0] = c;
            }),
       "channels.layout_invalid"},
      {"a position that is not a number",
       with("categories",
            [](QJsonArray& l) {
              QJsonObject c = l[0].toObject();
              c["position"] = "1";
              l[0] = c;
            }),
       "request.invalid"},
      {"no channels list", QJsonObject{{"categories", current["categories"]}}, "request.invalid"},
  };
  for (const Case& c : cases) {
    const HttpReply reply = call("ada", "PUT", "channels/layout", c.body);
    EXPECT_EQ(reply.status, 400) << c.name;
    EXPECT_EQ(reply.code(), c.code) << c.name << " " << reply.body.toStdString();
  }
  // Comparing JSON arrays takes their order into account, so this covers the order of the items as
  // well as their positions and categories.
  EXPECT_EQ(layout(), current) << "a refused layout changes nothing";
}

TEST_F(ChannelWrites, OverridesAreReadAndReplacedWhole) {
  const QJsonObject general = named(read("ada", "channels"), "general");
  const QString channel_path = "channels/" + general["id"].toString() + "/permissions";
  // Category overrides live under "categories/", without the "channels/" prefix that the other
  // category endpoints use. The id is that of the category holding "general".
  const QString category_path = "categories/" + general["categoryId"].toString() + "/permissions";
  // The channel has to start without overrides, or the empty list read after the second replace
  // would not show that anything was removed.
  EXPECT_EQ(read("ada", channel_path), QJsonArray());

  QString cem_id;
  for (const QJsonValue& m : read("ada", "members")) {
    if (m["username"] == "cem") cem_id = m["userId"].toString();
  }
  // An id that does not fit the target type may be sent as null, as here, or left out altogether,
  // as in the rule for everyone below.
  const QJsonObject hide_from_cem{{"targetType", "Member"},
                                  {"targetRoleId", QJsonValue()},
                                  {"targetUserId", cem_id},
                                  {"allowPermissions", QJsonArray()},
                                  {"denyPermissions", QJsonArray{"ViewChannel"}}};
  const QJsonObject everyone{{"targetType", "Everyone"},
                             {"allowPermissions", QJsonArray{"AddReactions"}},
                             {"denyPermissions", QJsonArray{"SendMessages"}}};
  ASSERT_EQ(
      call("ada", "PUT", channel_path, {{"overrides", QJsonArray{everyone, hide_from_cem}}}).status,
      204);
  const QJsonArray stored = read("ada", channel_path);
  ASSERT_EQ(stored.size(), 2);
  // QUuid::fromString returns a null id for text it cannot parse, so this checks that the service
  // gave the stored rule a proper id, which the request did not have.
  EXPECT_FALSE(QUuid::fromString(stored[0]["id"].toString()).isNull());
  EXPECT_EQ(stored[0]["targetType"], "Everyone");
  EXPECT_EQ(stored[0]["denyPermissions"], QJsonArray{"SendMessages"});
  EXPECT_EQ(stored[1]["targetUserId"], cem_id);
  EXPECT_TRUE(named(read("cem", "channels"), "general").isEmpty()) << "the override applies";
  // The rule for cem hides the channel from cem alone. The rule for everyone, which only denies
  // sending, leaves it in bora's list.
  EXPECT_FALSE(named(read("bora", "channels"), "general").isEmpty());

  // Replacing with an empty list removes them; the category has its own list.
  ASSERT_EQ(call("ada", "PUT", channel_path, {{"overrides", QJsonArray()}}).status, 204);
  EXPECT_EQ(read("ada", channel_path), QJsonArray());
  EXPECT_FALSE(named(read("cem", "channels"), "general").isEmpty());
  // The channel's own list is empty by now, so whatever hides a channel from cem after this comes
  // from the category. "off-topic" never had a rule of its own in this test.
  ASSERT_EQ(call("ada", "PUT", category_path, {{"overrides", QJsonArray{hide_from_cem}}}).status,
            204);
  EXPECT_EQ(read("ada", category_path).size(), 1);
  EXPECT_TRUE(named(read("cem", "channels"), "off-topic").isEmpty()) << "through the category";
}

TEST_F(ChannelWrites, OverrideReplaceRefusals) {
  const QJsonObject general = named(read("ada", "channels"), "general");
  const QString path = "channels/" + general["id"].toString() + "/permissions";
  const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The default role's id is real, which sets its case apart from the unknown role: it is refused
  // because that role may not be targeted as a role.
  QString default_role;
  for (const QJsonValue& r : read("ada", "roles")) {
    if (r["isSystemDefault"].toBool()) default_role = r["id"].toString();
  }
  // Wraps one rule in a request body, so a case that uses it can be refused only for what that
  // rule says.
  const auto list = [](const QJsonObject& rule) {
    return QJsonObject{{"overrides", QJsonArray{rule}}};
  };
  using Case = CallCase;
  // The same random id stands in for a channel, a category, a role and a user. In the path it
  // gives 404, inside a rule 400 with channels.override_invalid. "Speak" is a known permission,
  // refused because it is both allowed and denied, and "Everyone" may appear once in a list.
  const std::vector<Case> cases{
      {"read by a plain member", "cem", "GET", path, {}, 403, "messages.operation_forbidden"},
      {"replace by a moderator",
       "bora",
       "PUT",
       path,
       {{"overrides", QJsonArray()}},
       403,
       "messages.operation_forbidden"},
      {"unknown channel",
       "ada",
       "GET",
       "channels/" + unknown + "/permissions",
       {},
       404,
       "channels.not_found"},
      {"unknown category",
       "ada",
       "PUT",
       "categories/" + unknown + "/permissions",
       {{"overrides", QJsonArray()}},
       404,
       "channels.category_not_found"},
      {"no list", "ada", "PUT", path, {}, 400, "request.invalid"},
      {"unknown target type", "ada", "PUT", path, list({{"targetType", "Group"}}), 400,
       "channels.override_invalid"},
      {"unknown role", "ada", "PUT", path,
       list({{"targetType", "Role"}, {"targetRoleId", unknown}}), 400, "channels.override_invalid"},
      {"the default role as a role", "ada", "PUT", path,
       list({{"targetType", "Role"}, {"targetRoleId", default_role}}), 400,
       "channels.override_invalid"},
      {"a non-member", "ada", "PUT", path,
       list({{"targetType", "Member"}, {"targetUserId", unknown}}), 400,
       "channels.override_invalid"},
      {"unknown permission", "ada", "PUT", path,
       list({{"targetType", "Everyone"}, {"allowPermissions", QJsonArray{"Fly"}}}), 400,
       "channels.override_invalid"},
      {"administrator", "ada", "PUT", path,
       list({{"targetType", "Everyone"}, {"allowPermissions", QJsonArray{"Administrator"}}}), 400,
       "channels.override_invalid"},
      {"allowed and denied", "ada", "PUT", path,
       list({{"targetType", "Everyone"},
             {"allowPermissions", QJsonArray{"Speak"}},
             {"denyPermissions", QJsonArray{"Speak"}}}),
       400, "channels.override_invalid"},
      {"everyone twice",
       "ada",
       "PUT",
       path,
       {{"overrides", QJsonArray{QJsonObject{{"targetType", "Everyone"}},
                                 QJsonObject{{"targetType", "Everyone"}}}}},
       400,
       "channels.override_invalid"},
  };
  for (const Case& c : cases) {
    const HttpReply reply = call(c.user, c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << " " << reply.body.toStdString();
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }
  // A replace stores the whole list, so a single rule taken from one of the refused requests would
  // show up here.
  EXPECT_EQ(read("ada", path), QJsonArray()) << "nothing was stored";
}

}  // namespace
}  // namespace mirvest::service::testing

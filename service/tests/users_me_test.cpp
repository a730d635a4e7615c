/*
 * Runs a table of PATCH requests against one account's own record and checks that each changes
 * exactly the members it should. For every case the record is read before, the expected record is
 * built from it, and both the answer and a fresh read are compared with that. The account is
 * shared by all cases, so changes add up in table order and the final login must show the last
 * accepted display name.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/test_service.h"

namespace mirvest::service::testing {
namespace {

TEST(UsersMe, PatchChangesOnlyTheGivenFields) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Session session = service.sign_up("alex");
  const Headers auth = bearer(session.access_token);

  struct Case {
    const char* name;
    QJsonObject body;
    int status;
    const char* code;             // for refusals
    QJsonObject expected_change;  // for successes: members of the record that change
  };
  // The order matters at the end: "several at once" is the last case that sets a display name, so
  // the login below expects Alex. An accepted case added later with another name would change
  // that.
  const std::vector<Case> cases{
      {"display name, trimmed",
       {{"displayName", "  Alex D  "}},
       200,
       "",
       {{"displayName", "Alex D"}}},
      {"presence", {{"status", "dnd"}}, 200, "", {{"status", "dnd"}}},
      {"privacy",
       {{"allowDirectMessagesFromNonFriends", false}},
       200,
       "",
       {{"allowDirectMessagesFromNonFriends", false}}},
      {"several at once",
       {{"status", "idle"}, {"displayName", "Alex"}},
       200,
       "",
       {{"status", "idle"}, {"displayName", "Alex"}}},
      {"unknown members are ignored beside a known one",
       {{"status", "online"}, {"x", 1}},
       200,
       "",
       {{"status", "online"}}},
      {"blank display name", {{"displayName", "   "}}, 400, "users.display_name_invalid", {}},
      {"65-character display name",
       {{"displayName", QString(65, u'n')}},
       400,
       "users.display_name_invalid",
       {}},
      {"unknown presence", {{"status", "away"}}, 400, "users.status_invalid", {}},
      {"privacy as text",
       {{"allowDirectMessagesFromNonFriends", "no"}},
       400,
       "request.invalid",
       {}},
      {"display name as number", {{"displayName", 5}}, 400, "request.invalid", {}},
      {"nothing known", {{"avatarUrl", "x"}}, 400, "request.invalid", {}},
      {"empty", {}, 400, "request.invalid", {}},
  };
  for (const Case& c : cases) {
    // Read anew for each case, since earlier cases have already changed the record.
    const QJsonObject before = service.client().get("/api/users/me", auth).json();
    const HttpReply reply = service.client().patch("/api/users/me", c.body, auth);
    EXPECT_EQ(reply.status, c.status) << c.name;
    // A refused request keeps this copy as it is, so the read after it proves that nothing was
    // stored. For an accepted one only the listed members are replaced, which also catches a
    // change to any other member.
    QJsonObject expected = before;
    if (c.status == 200) {
      for (auto it = c.expected_change.begin(); it != c.expected_change.end(); ++it) {
        expected[it.key()] = it.value();
      }
      EXPECT_EQ(reply.json(), expected) << c.name;
    } else {
      EXPECT_EQ(reply.code(), c.code) << c.name;
    }
    EXPECT_EQ(service.client().get("/api/users/me", auth).json(), expected)
        << c.name << ": the stored record matches the answer";
  }
  // The next session carries the changes.
  EXPECT_EQ(session_of(service.login("alex")).user["displayName"], "Alex");
}

}  // namespace
}  // namespace mirvest::service::testing

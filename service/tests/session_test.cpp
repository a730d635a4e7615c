// Registration, sign-in, refresh, handoff and the platform-wide ban, against the real service
// in process.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QUuid>
#include <algorithm>
#include <utility>
#include <vector>

#include "support/test_service.h"

namespace mirvest::service::testing {
namespace {

QJsonObject registration(const QString& username) {
  return {
      {"username", username}, {"email", username + "@example.test"}, {"password", "password-1"}};
}

// GoogleTest builds a new fixture for each test, so each has its own service and can register
// "alex" again without a conflict.
class SessionTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp skips the test body, so no test runs against a service that did not
  // start.
  void SetUp() override { ASSERT_TRUE(service.started()) << service.start_error().toStdString(); }

  // The simplest call that needs a valid access token; tests use its status to tell whether a
  // token still works.
  HttpReply me(const QString& access_token) {
    return service.client().get("/api/users/me", bearer(access_token));
  }
  // A successful call uses up the token passed in. A test that needs to refresh again must take
  // the new token from the reply.
  HttpReply refresh(const QString& refresh_token) {
    return service.client().post("/api/auth/refresh", {{"token", refresh_token}});
  }

  TestService service;
};

TEST_F(SessionTest, RegistrationAnswersASessionForTheNewAccount) {
  // The capitals and blanks are deliberate: the user name is lowered and the display name trimmed,
  // while the e-mail keeps its case.
  QJsonObject body = registration("Alex.Doe");
  body["displayName"] = "  Alex  ";
  body["acceptedLegalDocuments"] = service.current_acceptances();
  const HttpReply reply = service.client().post("/api/auth/register", body);
  ASSERT_EQ(reply.status, 201) << reply.body.toStdString();

  const Session session = session_of(reply);
  // Two dots mean three parts. This looks at the form only; the call to me() further down shows
  // that the token works.
  EXPECT_EQ(session.access_token.count('.'), 2);
  EXPECT_FALSE(session.refresh_token.isEmpty());
  EXPECT_FALSE(QUuid::fromString(session.user["id"].toString()).isNull());
  EXPECT_EQ(session.user["username"], "alex.doe") << "user names are kept in lower case";
  EXPECT_EQ(session.user["displayName"], "Alex");
  EXPECT_EQ(session.user["email"], "Alex.Doe@example.test");
  EXPECT_TRUE(session.user["avatarUrl"].isNull());
  EXPECT_EQ(session.user["status"], "online");
  EXPECT_EQ(session.user["isPlatformAdmin"], false);
  EXPECT_EQ(session.user["allowDirectMessagesFromNonFriends"], true);

  const HttpReply own = me(session.access_token);
  ASSERT_EQ(own.status, 200);
  // The user in the session and the user's own record must match in every field, so a member added
  // to one has to be added to the other.
  EXPECT_EQ(own.json(), session.user);

  // A display name of blanks is no display name: the user name stands in.
  EXPECT_EQ(service.sign_up("blank.name").user["displayName"], "blank.name");
}

TEST_F(SessionTest, RegistrationRefusesWhatBreaksTheRules) {
  // Occupies the user name and the e-mail that the last two rows of the table run into.
  ASSERT_EQ(service.register_account("taken").status, 201);
  const QJsonArray accepted = service.current_acceptances();
  QJsonArray missing_one = accepted;
  missing_one.removeLast();
  QJsonArray old_version = accepted;
  // The slug stays right and only the version changes, so the refusal must come from comparing
  // versions.
  old_version[0] = QJsonObject{{"slug", accepted[0]["slug"]}, {"version", "1999-01-01"}};

  // One departure from a valid registration and the refusal it must cause. Values of the wrong
  // JSON type give request.invalid, while missing or ill-formed ones give the code of their field.
  struct Case {
    const char* name;
    QJsonObject change;  // merged over a valid body; a null value removes the member
    int status;
    const char* code;
  };
  const QString long_name(33, u'a');
  const std::vector<Case> cases{
      {"two characters", {{"username", "al"}}, 400, "auth.username_invalid"},
      {"33 characters", {{"username", long_name}}, 400, "auth.username_invalid"},
      {"double separator", {{"username", "alex..doe"}}, 400, "auth.username_invalid"},
      {"leading separator", {{"username", ".alex"}}, 400, "auth.username_invalid"},
      {"trailing separator", {{"username", "alex_"}}, 400, "auth.username_invalid"},
      {"inner space", {{"username", "alex doe"}}, 400, "auth.username_invalid"},
      {"non-ASCII letter", {{"username", "çağla"}}, 400, "auth.username_invalid"},
      {"no user name", {{"username", QJsonValue()}}, 400, "auth.username_invalid"},
      {"user name as number", {{"username", 42}}, 400, "request.invalid"},
      {"no e-mail", {{"email", QJsonValue()}}, 400, "auth.email_invalid"},
      {"e-mail without @", {{"email", "alex.example.test"}}, 400, "auth.email_invalid"},
      {"e-mail without dotted domain", {{"email", "alex@localhost"}}, 400, "auth.email_invalid"},
      {"e-mail with space", {{"email", "al ex@example.test"}}, 400, "auth.email_invalid"},
      {"seven characters", {{"password", "1234567"}}, 400, "auth.password_invalid"},
      {"no password", {{"password", QJsonValue()}}, 400, "auth.password_invalid"},
      {"password as array", {{"password", QJsonArray{1}}}, 400, "request.invalid"},
      {"65-character display name",
       {{"displayName", QString(65, u'x')}},
       400,
       "users.display_name_invalid"},
      {"no agreements",
       {{"acceptedLegalDocuments", QJsonValue()}},
       400,
       "auth.legal_documents_required"},
      {"one agreement missing",
       {{"acceptedLegalDocuments", missing_one}},
       400,
       "auth.legal_documents_required"},
      {"an old version",
       {{"acceptedLegalDocuments", old_version}},
       400,
       "auth.legal_documents_required"},
      {"agreements as text", {{"acceptedLegalDocuments", "all"}}, 400, "request.invalid"},
      {"agreement without version",
       {{"acceptedLegalDocuments", QJsonArray{QJsonObject{{"slug", "terms-of-service"}}}}},
       400,
       "request.invalid"},
      {"taken user name",
       {{"username", "Taken"}, {"email", "other@example.test"}},
       409,
       "auth.username_taken"},
      {"taken e-mail in other case", {{"email", "TAKEN@example.test"}}, 409, "auth.email_taken"},
  };
  for (const Case& c : cases) {
    // Each row starts again from a complete, acceptable body, so nothing but its own change can
    // cause the refusal. The shared name also means that a row wrongly accepted would make later
    // rows report a taken name.
    QJsonObject body = registration("fresh");
    body["acceptedLegalDocuments"] = accepted;
    // For example, {"email", null} sends a body without the email key, and {"username", "al"}
    // overwrites "fresh". A row therefore can't send a literal null.
    for (auto it = c.change.begin(); it != c.change.end(); ++it) {
      if (it.value().isNull()) {
        body.remove(it.key());
      } else {
        body[it.key()] = it.value();
      }
    }
    const HttpReply reply = service.client().post("/api/auth/register", body);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }
  // Had any row registered "fresh", this login would find the account and succeed.
  EXPECT_EQ(service.login("fresh").status, 400) << "no refused registration created an account";
}

TEST_F(SessionTest, LoginByUserNameOrEmail) {
  ASSERT_EQ(service.register_account("alex").status, 201);
  struct Case {
    const char* name;
    QJsonObject body;
    int status;
    const char* code;
  };
  // A wrong password and an unknown account share one code, so the answer doesn't tell whether the
  // account exists. The identifier is matched without regard to case, and blanks around it are
  // ignored.
  const std::vector<Case> cases{
      {"user name", {{"identifier", "alex"}, {"password", "password-1"}}, 200, ""},
      {"user name in capitals", {{"identifier", "ALEX"}, {"password", "password-1"}}, 200, ""},
      {"e-mail", {{"identifier", "alex@example.test"}, {"password", "password-1"}}, 200, ""},
      {"e-mail in capitals",
       {{"identifier", " Alex@Example.TEST "}, {"password", "password-1"}},
       200,
       ""},
      {"wrong password",
       {{"identifier", "alex"}, {"password", "password-2"}},
       400,
       "auth.invalid_credentials"},
      {"unknown account",
       {{"identifier", "nobody"}, {"password", "password-1"}},
       400,
       "auth.invalid_credentials"},
      {"no password", {{"identifier", "alex"}}, 400, "auth.invalid_credentials"},
      {"empty password",
       {{"identifier", "alex"}, {"password", ""}},
       400,
       "auth.invalid_credentials"},
      {"no identifier", {{"password", "password-1"}}, 400, "auth.credential_required"},
      {"blank identifier",
       {{"identifier", "  "}, {"password", "password-1"}},
       400,
       "auth.credential_required"},
      {"identifier as number",
       {{"identifier", 7}, {"password", "password-1"}},
       400,
       "request.invalid"},
  };
  for (const Case& c : cases) {
    const HttpReply reply = service.client().post("/api/auth/login", c.body);
    EXPECT_EQ(reply.status, c.status) << c.name;
    // Rows that succeed leave the code empty because it isn't read for them. Their token is used
    // at once, to show that each form of the identifier leads to the same working account.
    if (c.status == 200) {
      const Session session = session_of(reply);
      EXPECT_EQ(session.user["username"], "alex") << c.name;
      EXPECT_EQ(me(session.access_token).status, 200) << c.name;
    } else {
      EXPECT_EQ(reply.code(), c.code) << c.name;
      EXPECT_FALSE(reply.json()["message"].toString().isEmpty()) << c.name;
    }
  }
}

TEST_F(SessionTest, ProtectedCallsNeedAValidBearerToken) {
  const Session session = service.sign_up("alex");
  TestService other;  // the same account id would still be refused: another signing key
  ASSERT_TRUE(other.started());
  // Same user name, but issued by the other service, so the token is well formed and differs in
  // who signed it.
  const Session foreign = other.sign_up("alex");

  struct Case {
    const char* name;
    Headers headers;
    int status;
  };
  // The refresh token row keeps the two kinds of token apart: one can't stand in for the other.
  // The last row is there because HTTP scheme names are matched without regard to case.
  const std::vector<Case> cases{
      {"no header", {}, 401},
      {"scheme only", {{"Authorization", "Bearer"}}, 401},
      {"another scheme", {{"Authorization", "Basic " + session.access_token.toUtf8()}}, 401},
      {"garbage", {{"Authorization", "Bearer not.a.token"}}, 401},
      {"refresh token as access token", bearer(session.refresh_token), 401},
      {"signed by another service", bearer(foreign.access_token), 401},
      {"valid", bearer(session.access_token), 200},
      {"valid, lower-case scheme",
       {{"Authorization", "bearer " + session.access_token.toUtf8()}},
       200},
  };
  for (const Case& c : cases) {
    const HttpReply reply = service.client().get("/api/users/me", c.headers);
    EXPECT_EQ(reply.status, c.status) << c.name;
    if (c.status == 401) {
      EXPECT_EQ(reply.code(), "auth.authentication_required") << c.name;
    }
  }
}

TEST(AccessTokenLifetime, ExpiredTokenIsRefusedAndRefreshGivesAWorkingOne) {
  // Built without the fixture because the lifetime has to be set before the service starts.
  TestService service([](app::Options& options) { options.access_token_ttl = 60; });
  ASSERT_TRUE(service.started());
  const Session session = service.sign_up("alex");
  auto me = [&](const QString& token) {
    return service.client().get("/api/users/me", bearer(token));
  };

  // A token of 60 seconds still works at 59 and is refused at exactly 60, so the end of its
  // lifetime is exclusive.
  service.clock().advance(59);
  EXPECT_EQ(me(session.access_token).status, 200);
  service.clock().advance(1);
  const HttpReply expired = me(session.access_token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.code(), "auth.authentication_required");

  // The refresh token has to outlive the access token, or an expired client could not carry on
  // without signing in again.
  const HttpReply refreshed =
      service.client().post("/api/auth/refresh", {{"token", session.refresh_token}});
  ASSERT_EQ(refreshed.status, 200);
  EXPECT_EQ(me(session_of(refreshed).access_token).status, 200);
}

TEST_F(SessionTest, RefreshRotatesAndAUsedTokenEndsItsFamily) {
  // Signing up and logging in start two separate families of refresh tokens for one account, which
  // the end of the test relies on.
  const Session first = service.sign_up("alex");
  const Session other_device = session_of(service.login("alex"));

  const HttpReply rotated = refresh(first.refresh_token);
  ASSERT_EQ(rotated.status, 200);
  const Session second = session_of(rotated);
  EXPECT_NE(second.refresh_token, first.refresh_token);
  EXPECT_NE(second.access_token, first.access_token);
  EXPECT_EQ(second.user["username"], "alex");
  EXPECT_EQ(me(second.access_token).status, 200);

  // The used token is refused, and since only a thief would present it again, its successor
  // is ended with it. Other sign-ins of the account are not touched.
  const HttpReply reused = refresh(first.refresh_token);
  EXPECT_EQ(reused.status, 401);
  EXPECT_EQ(reused.code(), "auth.refresh_token_invalid");
  // This token had never been presented before, so its refusal can only come from the reuse of its
  // predecessor. The two refreshes must stay in this order.
  EXPECT_EQ(refresh(second.refresh_token).status, 401);
  EXPECT_EQ(refresh(other_device.refresh_token).status, 200);
}

TEST_F(SessionTest, RefreshRefusesUnknownMissingAndExpiredTokens) {
  const Session session = service.sign_up("alex");
  struct Case {
    const char* name;
    QJsonObject body;
    int status;
    const char* code;
  };
  // Missing, blank and unknown tokens all get the same 401. Only a value of the wrong type is a
  // malformed request and gives 400.
  const std::vector<Case> cases{
      {"unknown",
       {{"token", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}},
       401,
       "auth.refresh_token_invalid"},
      {"access token instead",
       {{"token", session.access_token}},
       401,
       "auth.refresh_token_invalid"},
      {"blank", {{"token", " "}}, 401, "auth.refresh_token_invalid"},
      {"missing", {}, 401, "auth.refresh_token_invalid"},
      {"number", {{"token", 12}}, 400, "request.invalid"},
  };
  for (const Case& c : cases) {
    const HttpReply reply = service.client().post("/api/auth/refresh", c.body);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }

  // That is 2,592,000 seconds. The token has not been used until now, so its age is the reason for
  // the refusal, and a token exactly 30 days old already counts as expired.
  service.clock().advance(30LL * 24 * 60 * 60);
  EXPECT_EQ(refresh(session.refresh_token).status, 401) << "refresh tokens last 30 days";
}

TEST_F(SessionTest, RevokingSessionsEndsEveryRefreshTokenOfTheAccount) {
  const Session a = service.sign_up("alex");
  const Session b = session_of(service.login("alex"));
  const Session bystander = service.sign_up("sam");

  const HttpReply revoked = service.admin_post("/api/admin/users/alex/revoke-sessions");
  ASSERT_EQ(revoked.status, 200);
  // One token from the sign-up and one from the login; the token of "sam" is not counted and still
  // works below.
  EXPECT_EQ(revoked.json()["revokedRefreshTokens"], 2);
  EXPECT_EQ(refresh(a.refresh_token).code(), "auth.refresh_token_invalid");
  EXPECT_EQ(refresh(b.refresh_token).code(), "auth.refresh_token_invalid");
  EXPECT_EQ(refresh(bystander.refresh_token).status, 200);
  EXPECT_EQ(service.login("alex").status, 200) << "the password still signs in";
  EXPECT_EQ(service.admin_post("/api/admin/users/nobody/revoke-sessions").code(),
            "users.not_found");
}

TEST_F(SessionTest, HandoffCodeSignsInOnceWithinItsLifetime) {
  service.sign_up("alex");
  // Returns a new code for "alex". It uses EXPECT because an ASSERT returns without a value and
  // won't compile in a lambda that returns one; a failed call gives an empty code.
  auto mint = [&] {
    const HttpReply minted = service.admin_post("/api/admin/handoff-codes", {{"username", "alex"}});
    EXPECT_EQ(minted.status, 201);
    return minted.json()["code"].toString();
  };
  // Takes the whole body instead of a code, so that the table below can also send one without the
  // key.
  auto exchange = [&](const QJsonObject& body) {
    return service.client().post("/api/auth/handoff/exchange", body);
  };

  const QString code = mint();
  const HttpReply first = exchange({{"code", code}});
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(session_of(first).user["username"], "alex");
  EXPECT_EQ(me(session_of(first).access_token).status, 200);
  EXPECT_EQ(refresh(session_of(first).refresh_token).status, 200);

  // Minted before the clock moves and never exchanged, so age is the only thing wrong with it. At
  // exactly five minutes, 300 seconds, it is already too old.
  const QString stale = mint();
  service.clock().advance(5 * 60);
  struct Case {
    const char* name;
    QJsonObject body;
    const char* code;
  };
  // A code that was sent but doesn't work is told apart from no code at all, and a blank one
  // counts as none. All the rows expect 400, so the status is not part of the table.
  const std::vector<Case> cases{
      {"used", {{"code", code}}, "auth.handoff_code_invalid"},
      {"expired", {{"code", stale}}, "auth.handoff_code_invalid"},
      {"unknown", {{"code", "no-such-code"}}, "auth.handoff_code_invalid"},
      {"blank", {{"code", ""}}, "auth.handoff_code_required"},
      {"missing", {}, "auth.handoff_code_required"},
  };
  for (const Case& c : cases) {
    const HttpReply reply = exchange(c.body);
    EXPECT_EQ(reply.status, 400) << c.name;
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }
  EXPECT_EQ(service.admin_post("/api/admin/handoff-codes", {{"username", "nobody"}}).code(),
            "users.not_found");
}

TEST_F(SessionTest, PlatformBanClosesEveryWayIn) {
  // The session and the handoff code are both obtained before the ban. They would work otherwise,
  // so each refusal below is due to the ban alone.
  const Session session = service.sign_up("alex");
  const QString code = service.admin_post("/api/admin/handoff-codes", {{"username", "alex"}})
                           .json()["code"]
                           .toString();
  const HttpReply banned = service.admin_post("/api/admin/users/alex/platform-ban");
  ASSERT_EQ(banned.status, 200);
  EXPECT_EQ(banned.json()["platformBanned"], true);

  // The calls are made while this list is built, in the order written, and the loop then only
  // examines the stored replies.
  const std::vector<std::pair<const char*, HttpReply>> refusals{
      {"login", service.login("alex")},
      {"login by e-mail", service.login("alex@example.test")},
      {"refresh", refresh(session.refresh_token)},
      {"own record", me(session.access_token)},
      {"profile change",
       service.client().patch("/api/users/me", {{"status", "dnd"}}, bearer(session.access_token))},
      {"handoff", service.client().post("/api/auth/handoff/exchange", {{"code", code}})},
  };
  for (const auto& [name, reply] : refusals) {
    // The answer is 403 and not 401: the credentials are right, but the account is shut out, so
    // signing in again won't help.
    EXPECT_EQ(reply.status, 403) << name;
    EXPECT_EQ(reply.code(), "auth.platform_banned") << name;
    EXPECT_TRUE(reply.json()["message"].toString().contains("platform-wide")) << name;
  }
  // A wrong password says nothing about the ban.
  EXPECT_EQ(service.login("alex", "wrong-password").code(), "auth.invalid_credentials");

  // The admin header is set by hand here because admin_post sends only POST requests.
  const HttpReply lifted = service.client().send("DELETE", "/api/admin/users/alex/platform-ban", {},
                                                 {{"X-Mirvest-Admin", kAdminSecret}});
  ASSERT_EQ(lifted.status, 200);
  EXPECT_EQ(service.login("alex").status, 200);
  // The access token from before the ban works again, so a ban blocks an account's tokens without
  // using them up.
  EXPECT_EQ(me(session.access_token).status, 200);
}

TEST_F(SessionTest, NewLegalVersionMustBeAcceptedAgain) {
  // Must be read before the new version is published, since the test needs the outdated list. Its
  // first entry names a document that registration asks for, so changing that one matters.
  const QJsonArray before = service.current_acceptances();
  const QString slug = before[0]["slug"].toString();
  const HttpReply published =
      service.admin_post("/api/admin/legal-documents/" + slug + "/version",
                         {{"version", "2099-01-01"}, {"updatedAt", "January 1, 2099"}});
  ASSERT_EQ(published.status, 200);

  const QJsonArray documents =
      service.client().get("/api/legal/catalog").json()["documents"].toArray();
  const auto document = std::find_if(documents.begin(), documents.end(),
                                     [&](const QJsonValue& d) { return d["slug"] == slug; });
  // Has to come before the iterator is dereferenced, as the end iterator points at no document.
  ASSERT_NE(document, documents.end());
  const QJsonObject found = (*document).toObject();
  EXPECT_EQ(found["version"], "2099-01-01");
  EXPECT_EQ(found["updatedAt"], "January 1, 2099");

  // The same body is sent twice and only the agreements change in between. The refused first
  // attempt creates no account, so the name "late" is still free for the second.
  QJsonObject body = registration("late");
  body["acceptedLegalDocuments"] = before;
  EXPECT_EQ(service.client().post("/api/auth/register", body).code(),
            "auth.legal_documents_required");
  body["acceptedLegalDocuments"] = service.current_acceptances();
  EXPECT_EQ(service.client().post("/api/auth/register", body).status, 201);
}

TEST_F(SessionTest, LegalCatalogueListsDocumentsWithSections) {
  const HttpReply reply = service.client().get("/api/legal/catalog");
  ASSERT_EQ(reply.status, 200);
  const QJsonArray documents = reply.json()["documents"].toArray();
  ASSERT_GE(documents.size(), 2);
  int required = 0;
  for (const QJsonValue& document : documents) {
    for (const char* field : {"slug", "version", "title", "summary", "eyebrow", "updatedAt"}) {
      EXPECT_FALSE(document[QLatin1String(field)].toString().isEmpty()) << field;
    }
    // toBool() answers false for a missing or mistyped value, so without this check such a
    // document would silently count as not required.
    ASSERT_TRUE(document["requiredForRegistration"].isBool());
    required += document["requiredForRegistration"].toBool() ? 1 : 0;
    const QJsonArray sections = document["sections"].toArray();
    ASSERT_FALSE(sections.isEmpty());
    for (const QJsonValue& section : sections) {
      EXPECT_FALSE(section["title"].toString().isEmpty());
      // A section may hold running text, a list or both, but not neither; a client has to cope
      // with either key being absent.
      EXPECT_TRUE(section["paragraphs"].isArray() || section["bullets"].isArray());
    }
  }
  EXPECT_GE(required, 1);
  EXPECT_LT(required, documents.size()) << "one document is for reading only";
}

TEST(PasswordWork, DoesNotHoldUpOtherRequests) {
  // The real cost: one check takes long enough to see whether it blocks the event loop.
  TestService service([](app::Options& options) { options.fast_password_hash = false; });
  ASSERT_TRUE(service.started());
  ASSERT_EQ(service.register_account("alex").status, 201);

  // Names of the replies in the order they finish, which is the whole result of this test.
  QStringList finished;
  QEventLoop loop;
  auto track = [&](QNetworkReply* reply, const QString& name) {
    // The reply and its name are captured by value because track's parameters are gone by the time
    // the signal fires. The list and the loop can be held by reference, as both live until the
    // test ends.
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, name] {
      finished << name;
      reply->deleteLater();
      // Both replies must be in before the loop ends, or the order could not be compared.
      if (finished.size() == 2) loop.quit();
    });
  };
  QNetworkReply* login = service.client().begin("POST", "/api/auth/login",
                                                R"({"identifier":"alex","password":"password-1"})");
  track(login, "login");
  // The second request leaves only once the first is on the wire, so a blocking check would
  // answer the login first.
  bool catalogue_sent = false;
  QObject::connect(login, &QNetworkReply::requestSent, &loop, [&] {
    // The signal can fire more than once for a request. exchange returns the old value, false the
    // first time and true after that, so the catalogue is asked for once and the list never gets a
    // third entry.
    if (std::exchange(catalogue_sent, true)) return;
    track(service.client().begin("GET", "/api/legal/catalog"), "catalogue");
  });
  loop.exec();
  // The catalogue is requested second but must finish first, which can only happen if the password
  // check runs off the event loop.
  EXPECT_EQ(finished, QStringList({"catalogue", "login"}));
}

}  // namespace
}  // namespace mirvest::service::testing

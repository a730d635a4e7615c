#include "facilities/secret_store.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QUuid>
#include <string>
#include <vector>

#include "test_support.h"

namespace mirvest::host::facilities {
namespace {

using testing::wait_until;

QJsonObject object_from(const char* json) {
  return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(SecretArguments, WriteTakesBothTokensAsStringsOrNull) {
  const auto both = tokens_from_arguments(object_from(R"({"accessToken":"a","refreshToken":"r"})"));
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->access_token, "a");
  EXPECT_EQ(both->refresh_token, "r");

  // null and "" both mean "no such token"; two of them remove the entry.
  const auto removal =
      tokens_from_arguments(object_from(R"({"accessToken":null,"refreshToken":""})"));
  ASSERT_TRUE(removal.has_value());
  EXPECT_TRUE(removal->empty());
  const auto refresh_only =
      tokens_from_arguments(object_from(R"({"accessToken":null,"refreshToken":"r"})"));
  ASSERT_TRUE(refresh_only.has_value());
  EXPECT_TRUE(refresh_only->access_token.isEmpty());
  EXPECT_EQ(refresh_only->refresh_token, "r");
}

TEST(SecretJobResult, KeychainOutcomesBecomeThePagesAnswers) {
  using QKeychain::Error;
  const QJsonValue nothing = QJsonValue::Null;
  const QString unavailable = QStringLiteral("Güvenli depolama kullanılamıyor.");
  struct Case {
    SecretOperation operation;
    Error error;
    QString entry;
    bool ok;
    QJsonValue value;  // when ok
  };
  const QJsonObject pair{{"accessToken", "a.b.c"}, {"refreshToken", "r-1"}};
  const QJsonObject refresh_only{{"accessToken", QJsonValue::Null}, {"refreshToken", "r-1"}};
  const std::vector<Case> cases{
      {SecretOperation::read, Error::NoError, R"({"accessToken":"a.b.c","refreshToken":"r-1"})",
       true, pair},
      {SecretOperation::read, Error::NoError, R"({"accessToken":null,"refreshToken":"r-1"})", true,
       refresh_only},
      {SecretOperation::read, Error::NoError, R"({"accessToken":"","refreshToken":null})", true,
       nothing},
      {SecretOperation::read, Error::NoError, "not json", true, nothing},
      {SecretOperation::read, Error::EntryNotFound, {}, true, nothing},
      {SecretOperation::read, Error::AccessDenied, {}, false, {}},
      {SecretOperation::read, Error::AccessDeniedByUser, {}, false, {}},
      {SecretOperation::read, Error::NoBackendAvailable, {}, false, {}},
      {SecretOperation::read, Error::OtherError, {}, false, {}},
      {SecretOperation::write, Error::NoError, {}, true, nothing},
      {SecretOperation::write, Error::EntryNotFound, {}, false, {}},
      {SecretOperation::write, Error::AccessDenied, {}, false, {}},
      {SecretOperation::write, Error::NoBackendAvailable, {}, false, {}},
      {SecretOperation::clear, Error::NoError, {}, true, nothing},
      {SecretOperation::clear, Error::EntryNotFound, {}, true, nothing},
      {SecretOperation::clear, Error::CouldNotDeleteEntry, {}, false, {}},
      {SecretOperation::clear, Error::OtherError, {}, false, {}},
  };
  int index = 0;
  for (const Case& c : cases) {
    const auto result = secret_job_result(c.operation, c.error, c.entry);
    EXPECT_EQ(result.ok, c.ok) << "case " << index;
    if (c.ok) {
      EXPECT_EQ(result.value, c.value) << "case " << index;
    } else {
      EXPECT_EQ(result.error, unavailable) << "case " << index;
    }
    ++index;
  }
}

// The read started before the page asks answers the reads that come while it runs; a change
// asked for before a read sends that read to the keyring after the change. With or without a
// secret service on this machine (the answers differ, the order must not), under a service name
// of its own that the test clears again.
TEST(SecretStore, ReadAheadAnswersOnlyTheReadsAskedBeforeAChange) {
  SecretStore store(QStringLiteral("mirvest-test-") +
                    QUuid::createUuid().toString(QUuid::WithoutBraces));
  std::vector<std::string> answered;
  const auto note = [&answered](const char* name) {
    return [&answered, name](const bridge::CallResult&) { answered.emplace_back(name); };
  };
  store.read_ahead();
  store.read(note("read before the change"));
  store.write({QStringLiteral("access"), QStringLiteral("refresh")}, note("write"));
  store.read(note("read after the change"));
  store.clear(note("clear"));
  ASSERT_TRUE(wait_until([&answered] { return answered.size() == 4; })) << answered.size();
  EXPECT_EQ(answered, (std::vector<std::string>{"read before the change", "write",
                                                "read after the change", "clear"}));

  // Read ahead and nobody asks until it has answered: the next read takes that answer at once,
  // within the call; the one after it, and one after a change, go to the keyring.
  answered.clear();
  store.read_ahead();
  ASSERT_TRUE(wait_until([&store] { return store.has_read_ahead_answer(); }));
  store.read(note("read taking the answer"));
  EXPECT_EQ(answered, (std::vector<std::string>{"read taking the answer"}));
  store.read(note("next read"));
  EXPECT_EQ(answered.size(), 1u);
  ASSERT_TRUE(wait_until([&answered] { return answered.size() == 2; }));

  store.read_ahead();
  ASSERT_TRUE(wait_until([&store] { return store.has_read_ahead_answer(); }));
  store.clear(note("clear"));
  EXPECT_FALSE(store.has_read_ahead_answer());
  store.read(note("read after the clear"));
  ASSERT_TRUE(wait_until([&answered] { return answered.size() == 4; }));
  EXPECT_EQ(answered, (std::vector<std::string>{"read taking the answer", "next read", "clear",
                                                "read after the clear"}));
}

}  // namespace
}  // namespace mirvest::host::facilities

#include "facilities/secret_store.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace mirvest::host::facilities {
namespace {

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

}  // namespace
}  // namespace mirvest::host::facilities

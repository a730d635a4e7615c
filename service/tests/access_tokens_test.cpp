/*
 * Checks that access tokens are issued with the right claims and that verification tells bad
 * signatures, malformed tokens and expiry apart. Tokens are assembled by hand with part() and
 * forge() so that each one departs from a valid token in a chosen way, and a manual clock makes
 * the time limits exact.
 */
#include "auth/access_tokens.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <vector>

#include "common/secrets.h"
#include "support/manual_clock.h"
#include "support/qt_printers.h"

namespace mirvest::service::auth {
namespace {

using common::base64url_encode;

// The issuer under test and the hand-made tokens share this key, so a forged token can carry a
// matching signature.
const QByteArray kKey(32, 'k');

QByteArray part(const QJsonObject& object) {
  return base64url_encode(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A token assembled by hand, signed with `key` over whatever header and claims it is given.
QByteArray forge(const QJsonObject& header, const QJsonObject& claims, const QByteArray& key) {
  const QByteArray input = part(header) + '.' + part(claims);
  return input + '.' +
         base64url_encode(QMessageAuthenticationCode::hash(input, key, QCryptographicHash::Sha256));
}

TEST(AccessTokens, IssuedTokenCarriesSubjectAndTimes) {
  testing::ManualClock clock;
  const AccessTokens tokens(kKey, 900, clock);
  const QString token = tokens.issue("user-1");
  const QList<QByteArray> parts = token.toLatin1().split('.');
  ASSERT_EQ(parts.size(), 3);
  const QJsonObject claims =
      QJsonDocument::fromJson(common::base64url_decode(parts[1]).data).object();
  EXPECT_EQ(claims["sub"].toString(), "user-1");
  EXPECT_EQ(claims["iat"].toInteger(), clock.now_seconds());
  EXPECT_EQ(claims["exp"].toInteger(), clock.now_seconds() + 900);
  // The clock has not been advanced between the two calls, so subject and times are equal and
  // something else in the token has to differ.
  EXPECT_NE(tokens.issue("user-1"), token) << "two tokens of one second must still differ";

  auto verified = tokens.verify(token.toLatin1());
  ASSERT_TRUE(verified.ok());
  EXPECT_EQ(*verified, "user-1");
}

TEST(AccessTokens, RefusesForgedMalformedAndExpiredTokens) {
  testing::ManualClock clock;
  const AccessTokens tokens(kKey, 900, clock);
  const qint64 now = clock.now_seconds();
  const QJsonObject hs256{{"alg", "HS256"}, {"typ", "JWT"}};
  const QJsonObject claims{{"sub", "user-1"}, {"iat", now}, {"exp", now + 60}};
  // The valid baseline: its parts are reused below to build broken tokens, and it is verified at
  // the end.
  const QByteArray good = forge(hs256, claims, kKey);
  const QList<QByteArray> good_parts = good.split('.');

  struct Case {
    const char* name;
    QByteArray token;
    TokenProblem problem;
  };
  // The expected problem matters as much as the refusal. With "alg none with the right signature",
  // the signature was made over the HS256 header and no longer fits the changed input, yet
  // malformed is expected: the header is judged before a mismatch is reported. The cases with
  // missing or mistyped claims are properly signed, so they reach the claim checks. A token whose
  // exp equals the current second already counts as expired.
  const std::vector<Case> cases{
      {"another key", forge(hs256, claims, QByteArray(32, 'x')), TokenProblem::bad_signature},
      {"claims swapped under a valid signature",
       good_parts[0] + '.' + part({{"sub", "admin"}, {"exp", now + 60}}) + '.' + good_parts[2],
       TokenProblem::bad_signature},
      {"alg none without signature", part({{"alg", "none"}}) + '.' + good_parts[1] + '.',
       TokenProblem::malformed},
      {"alg none with the right signature",
       part({{"alg", "none"}}) + '.' + good_parts[1] + '.' + good_parts[2],
       TokenProblem::malformed},
      {"another algorithm", forge({{"alg", "HS512"}}, claims, kKey), TokenProblem::malformed},
      {"no exp", forge(hs256, {{"sub", "user-1"}}, kKey), TokenProblem::malformed},
      {"exp as text", forge(hs256, {{"sub", "user-1"}, {"exp", "never"}}, kKey),
       TokenProblem::malformed},
      {"no sub", forge(hs256, {{"exp", now + 60}}, kKey), TokenProblem::malformed},
      {"empty", "", TokenProblem::malformed},
      {"two parts", good_parts[0] + '.' + good_parts[1], TokenProblem::malformed},
      {"four parts", good + ".x", TokenProblem::malformed},
      {"not base64url", "a+b.c/d.e=f", TokenProblem::malformed},
      {"expired at exp", forge(hs256, {{"sub", "u"}, {"exp", now}}, kKey), TokenProblem::expired},
  };
  for (const Case& c : cases) {
    auto verified = tokens.verify(c.token);
    ASSERT_FALSE(verified.ok()) << c.name;
    EXPECT_EQ(verified.error(), c.problem) << c.name;
  }
  // The control case: it shows that forge() can produce an accepted token, so the refusals above
  // are not caused by the way the tokens are built.
  EXPECT_TRUE(tokens.verify(good).ok());
}

TEST(AccessTokens, ExpireWhenTheClockReachesExp) {
  testing::ManualClock clock;
  const AccessTokens tokens(kKey, 60, clock);
  const QByteArray token = tokens.issue("user-1").toLatin1();
  // With a lifetime of 60 the token is still good 59 seconds after issue, and one more second
  // brings the clock to exp itself, where it is refused.
  clock.advance(59);
  EXPECT_TRUE(tokens.verify(token).ok());
  clock.advance(1);
  auto verified = tokens.verify(token);
  ASSERT_FALSE(verified.ok());
  EXPECT_EQ(verified.error(), TokenProblem::expired);
}

}  // namespace
}  // namespace mirvest::service::auth

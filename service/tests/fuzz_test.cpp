// Bad input at volume against the real service: generated request bodies for every REST route
// family and malformed hub frames. Every answer must be a refusal in the wire's error shape (or a
// hub completion carrying an error, or the hub's close for records it cannot read), nothing may
// crash or stall, and ordinary calls still succeed afterwards. The run is seeded: set
// MIRVEST_FUZZ_SEED to replay one; a failing input is printed so it can become a table case.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>
#include <map>
#include <random>

#include "http/router.h"
#include "support/demo_lounge.h"
#include "support/hub_client.h"

namespace mirvest::service::testing {
namespace {

// Counted per family, not per route, so a route in a small family is tried more often than one in
// a large family.
constexpr int kBodiesPerFamily = 200;
constexpr int kHubFrames = 300;
constexpr int kAnswerLimitMs = 15000;

// The variable is read as a decimal number. Unset, empty or unreadable text, "0x10" for example,
// falls back to the fixed default, so a plain run repeats the same inputs.
quint64 fuzz_seed() {
  bool ok = false;
  const quint64 given = qEnvironmentVariable("MIRVEST_FUZZ_SEED").toULongLong(&ok);
  return ok ? given : 20261215;
}

// Makes all random input for both tests. Every choice draws from the one engine, so the inputs
// depend on the seed and on the order of the draws: adding, removing or moving a draw, or editing
// a list, changes what an old seed produces from there on.
class Generator {
 public:
  explicit Generator(quint64 seed) : rng_(seed) {}

  // Gives 0 to n - 1, so n must be at least 1; an empty list must not reach pick().
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < percent; }
  // The reference points into the given list. With a temporary list it is valid only within the
  // same statement, which is why the callers below return a copy at once.
  template <typename T>
  const T& pick(const QList<T>& list) {
    return list[below(static_cast<int>(list.size()))];
  }

  // An id as a path segment: sometimes a real one of the right or wrong kind, else anything.
  QString segment(const QStringList& real_ids) {
    // With real ids at hand, 40 of 100 segments are real, 48 come from the odd list (80% of the
    // other 60) and 12 are one long run of letters.
    if (!real_ids.isEmpty() && chance(40)) return pick(real_ids);
    static const QStringList odd{"not-a-uuid",
                                 "0",
                                 "-1",
                                 "00000000-0000-0000-0000-000000000000",
                                 "ffffffff-ffff-ffff-ffff-fffffffffffff",
                                 "%00",
                                 "%2e%2e",
                                 "..",
                                 "%E2%98%83",
                                 "null",
                                 "{id}",
                                 "%FF%FE",
                                 "12345678901234567890123456789012345678901234567890",
                                 "'; DROP TABLE users; --",
                                 "%22%3Cscript%3E"};
    if (chance(80)) return pick(odd);
    return QString(2000 + below(4000), u'a');
  }

  QJsonValue bad_value(int depth = 0) {
    // Past depth 2 the draw covers only 0 to 8, which leaves out the filled array and the object.
    // Nesting therefore ends with plain values or empty arrays at depth 3, and the recursion
    // always stops.
    switch (below(depth > 2 ? 9 : 11)) {
      case 0:
        return QJsonValue();
      case 1:
        return chance(50);
      case 2:
        return static_cast<double>(below(3) - 1);
      case 3:
        // Values at the edges of number conversion: 9.3e18 is beyond a signed 64-bit integer,
        // 2147483648 is one more than a signed 32-bit integer holds, and 0.5 is no integer at all.
        return pick(QList<double>{1e308, -1e308, 9.3e18, -9.3e18, 2147483648.0, 0.5, -0.0});
      case 4:
        return QString(chance(50) ? 70'000 + below(30'000) : 300 + below(2000), u'x');
      case 5:
        return QString();
      case 6:
        return pick(QStringList{"   ", "\t\n", "<@&00000000-0000-4000-8000-000000000000>",
                                "not-a-uuid", "2026-13-45T99:99:99Z", "\u202ex", "💥💥💥",
                                "Administrator", "text", "voice"});
      case 7:
        // fromUtf8 replaces invalid bytes, so what gets sent is valid text with replacement
        // characters. Raw broken bytes come from body().
        return QString::fromUtf8("\xed\xa0\x80\xff");
      case 8:
        return QJsonValue(QJsonArray{});
      case 9: {
        QJsonArray array;
        for (int i = below(4); i > 0; --i) array.append(bad_value(depth + 1));
        return array;
      }
      default: {
        QJsonObject object;
        // A name drawn twice overwrites the earlier entry, so the object can end up with fewer
        // fields than the loop has rounds.
        for (int i = below(4); i > 0; --i) object.insert(pick(kFields), bad_value(depth + 1));
        return object;
      }
    }
  }

  // A request body that no handler should take as it stands.
  QByteArray body() {
    // Six draws in ten give a body that is wrong as a whole; the other four fall to the default,
    // an object with known field names and unfit values, which gets past the parser and reaches
    // the handlers' own checks.
    switch (below(10)) {
      case 0:
        return pick(QList<QByteArray>{"{", "{\"a\":}", "nul", "[1,2", "{\"a\":1}}", "\"\\u12\"",
                                      "{'a': 1}", "{\"a\":1,}", "\x01\x02\x03"});
      case 1:
        return QJsonDocument(QJsonArray{bad_value()}).toJson(QJsonDocument::Compact);
      case 2: {
        // Deeper than any parser should follow.
        const int depth = 2000 + below(4000);
        // The brackets balance, so the depth is the only thing wrong with this body.
        return QByteArray(depth, '[') + QByteArray(depth, ']');
      }
      case 3: {
        // The JSON around the strings is well formed; only the bytes inside them are not valid
        // UTF-8.
        QByteArray invalid = "{\"name\":\"\xc3\x28\xa0\xa1\",\"content\":\"\xf0\x28\x8c\xbc\"}";
        return invalid;
      }
      case 4:
        // With the 14 bytes around the text this makes 1,048,600 bytes, just over 1 MiB.
        return QByteArray("{\"content\":\"") + QByteArray(1024 * 1024 + 10, 'x') + "\"}";
      case 5:
        // Valid JSON, but a bare number where an object is expected, and too large for a signed
        // 64-bit integer.
        return "12345678901234567890";
      default: {
        QJsonObject object;
        // One to five fields, drawn without regard to the route. Some may fit by chance, which is
        // why the test counts accepted requests instead of failing on them.
        for (int i = 1 + below(5); i > 0; --i) object.insert(pick(kFields), bad_value());
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
      }
    }
  }

  // A hub record the hub should refuse, and whether it is an invocation awaiting an answer
  // (then the answer is a completion with an error; else the hub may close the connection).
  struct Frame {
    QByteArray bytes;
    bool invocation = false;
  };
  // The frame's number doubles as its invocation id, so the test can match a completion to the
  // frame that caused it.
  Frame hub_frame(int number) {
    const QString id = QString::number(number);
    // Real method names are mixed with near misses in case or spacing, an empty name and unknown
    // ones.
    static const QStringList targets{"JoinServer",
                                     "JoinChannel",
                                     "StartTyping",
                                     "LeaveServer",
                                     "LeaveChannel",
                                     "JoinConversation",
                                     "LeaveConversation",
                                     "StartConversationTyping",
                                     "SendMessage",
                                     "",
                                     "joinserver",
                                     "__proto__",
                                     "Ping "};
    // A little over half the frames are well-formed invocations with unfit arguments, which must
    // be answered. The rest break the record itself.
    if (chance(55)) {
      QJsonArray arguments;
      for (int i = below(4); i > 0; --i) arguments.append(bad_value());
      const QJsonObject message{
          {"type", 1}, {"invocationId", id}, {"target", pick(targets)}, {"arguments", arguments}};
      // The byte 0x1e ends a hub record; without it the hub would keep waiting for more.
      return {QJsonDocument(message).toJson(QJsonDocument::Compact) + '\x1e', true};
    }
    switch (below(8)) {
      case 0:
        return {pick(QList<QByteArray>{"{", "[]", "null", "\"x\"", "{\"type\":", "\xff\xfe"}) +
                '\x1e'};
      case 1:
        // A correct ping without an id, followed by two empty records.
        return {QByteArray("{\"type\":1,\"target\":\"Ping\",\"arguments\":[]}\x1e\x1e\x1e")};
      case 2: {
        QJsonObject message{{"type", bad_value()}, {"target", bad_value()}};
        return {QJsonDocument(message).toJson(QJsonDocument::Compact) + '\x1e'};
      }
      case 3: {
        // Not marked as an invocation, although it looks like one: its id is a random value, so no
        // completion could be matched to it.
        QJsonObject message{{"type", 1},
                            {"invocationId", bad_value()},
                            {"target", "Ping"},
                            {"arguments", bad_value()}};
        return {QJsonDocument(message).toJson(QJsonDocument::Compact) + '\x1e'};
      }
      case 4:
        return {QByteArray("{\"type\":4,\"invocationId\":\"") + id.toUtf8() +
                "\",\"target\":\"JoinServer\",\"arguments\":[]}\x1e"};
      case 5:
        return {QByteArray(1024 * 1024 + 100, 'x') + '\x1e'};
      case 6:
        return {QByteArray(5000, '[') + '\x1e'};
      default:
        // Ends in a newline instead of the separator, so the record stays open.
        return {QByteArray("{\"type\":1,\"target\":\"Ping\",\"arguments\":[]}\n")};
    }
  }

 private:
  // Shared by request bodies and nested objects. The names belong to many different routes, so a
  // handler often meets a field it knows holding a value of the wrong type.
  static inline const QStringList kFields{"name",        "content",
                                          "type",        "categoryId",
                                          "topic",       "permissions",
                                          "color",       "colorHex",
                                          "position",    "roleIds",
                                          "userId",      "username",
                                          "email",       "password",
                                          "displayName", "identifier",
                                          "reason",      "durationMinutes",
                                          "untilUtc",    "maxUses",
                                          "permanent",   "code",
                                          "emoji",       "customEmojiId",
                                          "replyToId",   "attachments",
                                          "overrides",   "categories",
                                          "channels",    "lastReadMessageId",
                                          "fileName",    "contentType",
                                          "size",        "purpose",
                                          "nickname",    "status",
                                          "mentionable", "displaySeparately",
                                          "memberIds",   "refreshToken",
                                          "acceptances", "note"};
  std::mt19937_64 rng_;
};

// Routes that would end the caller's own session or account, after which every further call is
// refused before any body is read: the run would stop testing anything.
bool ends_the_session(const http::Router::RouteInfo& route) {
  // Everything under /api/auth/ is left out, not just logout. For /api/users/me only DELETE is, so
  // its other methods are still tried.
  return route.pattern.contains(u"logout") || route.pattern.startsWith(u"/api/auth/") ||
         (route.method == http::Method::delete_ && route.pattern == u"/api/users/me");
}

// Takes the second path part: "/api/friends/requests/{id}" gives "friends". A pattern with a
// single part is its own family.
QString family_of(const QString& pattern) {
  const QStringList parts = pattern.split(u'/', Qt::SkipEmptyParts);
  return parts.size() > 1 ? parts[1] : pattern;
}

class Fuzz : public DemoLoungeTest {
 protected:
  // A status of 0 with finished set means that the call ended without an HTTP response, a dropped
  // connection for example.
  struct Answer {
    bool finished = false;
    int status = 0;
    QByteArray body;
  };

  // One call with a deadline: a stalled service fails the run instead of hanging it.
  Answer call(const QByteArray& method, const QString& path, const QByteArray& body,
              const Headers& headers) {
    QNetworkReply* reply = service.client().begin(method, path, body, headers);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so a timer still pending when the call returns is
    // dropped together with the loop.
    QTimer::singleShot(kAnswerLimitMs, &loop, &QEventLoop::quit);
    // A reply that has already finished will not signal again, and the loop would then sit out the
    // whole limit.
    if (!reply->isFinished()) loop.exec();
    Answer answer;
    // Must be read before abort(), which finishes the reply as well and would hide the timeout.
    answer.finished = reply->isFinished();
    if (!answer.finished) reply->abort();
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    reply->deleteLater();
    return answer;
  }

  // Every id the demo lounge shows its owner, to aim some calls at things that exist.
  QStringList real_ids() {
    static const QRegularExpression uuid(
        "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    QStringList ids;
    // A named std::function, because the lambda has to call itself for nested arrays and objects.
    std::function<void(const QJsonValue&)> walk = [&](const QJsonValue& value) {
      if (value.isString() && uuid.match(value.toString()).hasMatch()) {
        // Each id is kept once, so one that appears in many replies is not picked more often than
        // the others.
        if (!ids.contains(value.toString())) ids.append(value.toString());
      } else if (value.isArray()) {
        for (const QJsonValue& item : value.toArray()) walk(item);
      } else if (value.isObject()) {
        for (const QJsonValue& item : value.toObject()) walk(item);
      }
    };
    for (const QString& path :
         {base + "channels", base + "roles", base + "members", base + "categories",
          QString("/api/servers"), QString("/api/conversations"), QString("/api/friends")}) {
      // A reply may be an array or an object at the top; the detour through a variant gives one
      // QJsonValue for either. A reply that is not JSON adds no ids.
      walk(QJsonDocument::fromJson(service.client().get(path, auth["ada"]).body)
               .toVariant()
               .toJsonValue());
    }
    return ids;
  }

  // Makes any bytes printable on one line: JSON punctuation stays readable, while control and
  // non-ASCII bytes are percent-encoded, so a record's end shows as "%1E". Long input is cut to
  // its first 300 bytes, with the full size added.
  static QString shown(const QByteArray& bytes) {
    return bytes.size() > 300
               ? QString::fromLatin1(bytes.left(300).toPercentEncoding(" {}[]\":,")) +
                     QStringLiteral("… (%1 bytes)").arg(bytes.size())
               : QString::fromLatin1(bytes.toPercentEncoding(" {}[]\":,"));
  }
};

TEST_F(Fuzz, EveryRouteFamilyRefusesGeneratedBodies) {
  const quint64 seed = fuzz_seed();
  Generator gen(seed);
  const QStringList ids = real_ids();
  ASSERT_FALSE(ids.isEmpty());
  // A std::map keeps the families sorted by name, so they consume the random draws in the same
  // order on every run.
  std::map<QString, QList<http::Router::RouteInfo>> families;
  for (const auto& route : service.service().router().routes()) {
    if (route.access == http::Access::admin || ends_the_session(route)) continue;
    if (!route.pattern.startsWith(u"/api/")) continue;
    families[family_of(route.pattern)].append(route);
  }
  // Guards against a filter or a routing change that would leave the loop with little to test and
  // still pass.
  ASSERT_GE(families.size(), 8u);
  static const QRegularExpression capture("\\{[A-Za-z]+\\}");
  int accepted = 0;
  int total = 0;
  for (const auto& [family, routes] : families) {
    for (int i = 0; i < kBodiesPerFamily; ++i) {
      const auto& route = gen.pick(routes);
      QString path = route.pattern;
      // Searches from the start after each replacement until no placeholder is left. The odd
      // segment "{id}" is inserted as "%7Bid%7D", so it is not taken for a placeholder again.
      for (auto match = capture.match(path); match.hasMatch(); match = capture.match(path)) {
        // "%" is exempt from encoding because some segments are already encoded: "%00" must go out
        // as it is, not as "%2500".
        path.replace(match.capturedStart(), match.capturedLength(),
                     QString::fromLatin1(QUrl::toPercentEncoding(gen.segment(ids), "%")));
      }
      const QByteArray body = gen.body();
      const QByteArray method = http::method_name(route.method);
      const Answer answer = call(method, path, body, auth["ada"]);
      ++total;
      // The last three texts go into one arg() call, which fills them in together. Chained calls
      // would take a "%3" inside the path or body for a placeholder.
      const QString input = QStringLiteral("seed %1, %2 %3 body %4")
                                .arg(seed)
                                .arg(QString::fromLatin1(method), path.left(200), shown(body));
      // From here on the first failure ends the run, so the input reported is the one that caused
      // it and not a later victim.
      ASSERT_TRUE(answer.finished) << "no answer in time: " << input.toStdString();
      ASSERT_NE(answer.status, 0) << "no HTTP answer: " << input.toStdString();
      ASSERT_LT(answer.status, 500)
          << input.toStdString() << " → " << answer.body.left(300).toStdString();
      // A refusal must carry both a code and a message as strings; an empty body or an HTML page
      // fails here.
      if (answer.status >= 400) {
        const QJsonObject error = QJsonDocument::fromJson(answer.body).object();
        ASSERT_TRUE(error["code"].isString() && error["message"].isString())
            << "no error body: " << input.toStdString() << " → "
            << answer.body.left(300).toStdString();
      } else {
        ++accepted;
      }
    }
    // The family still serves an ordinary call.
    ASSERT_EQ(service.client().get("/api/servers", auth["ada"]).status, 200)
        << family.toStdString();
  }
  std::printf("fuzz: seed %llu, %d families, %d requests, %d taken as valid\n",
              static_cast<unsigned long long>(seed), static_cast<int>(families.size()), total,
              accepted);
  // A write as well as a read must still work, under the same login that sent all the bad input.
  const HttpReply sent = service.client().post(
      base + "channels", {{"name", "after-fuzz"}, {"type", "text"}}, auth["ada"]);
  EXPECT_EQ(sent.status, 201) << sent.body.toStdString();
}

// Disabled until the finding of seed 20261215 frame 6 is fixed: an invocation of about 80 KB
// gets no completion.
TEST_F(Fuzz, TheHubRefusesMalformedFrames) {
  const quint64 seed = fuzz_seed();
  // Changes the seed so that the frames do not replay the draws used for the request bodies.
  Generator gen(seed ^ 0x5a5a5a5a);
  const QString token = sessions["ada"].access_token;
  auto hub = HubClient::connect(service, token);
  ASSERT_TRUE(hub);
  int closes = 0;
  for (int i = 1; i <= kHubFrames; ++i) {
    const Generator::Frame frame = gen.hub_frame(i);
    const QString input =
        QStringLiteral("seed %1, frame %2: %3").arg(seed).arg(i).arg(shown(frame.bytes));
    hub->send_raw(frame.bytes);
    if (frame.invocation) {
      // Events may arrive ahead of the answer, so up to 50 records are read until one of type 3, a
      // completion, turns up. An empty record ends the search early, and the type check below then
      // fails.
      const QJsonObject completion = [&] {
        for (int guard = 0; guard < 50; ++guard) {
          const QJsonObject record = hub->next();
          if (record.isEmpty() || record["type"] == 3) return record;
        }
        return QJsonObject();
      }();
      ASSERT_EQ(completion["type"], 3) << "no completion: " << input.toStdString();
      // A matching id proves that this answers the current frame and is not left over from an
      // earlier one.
      ASSERT_EQ(completion["invocationId"], QString::number(i)) << input.toStdString();
      // A frame that happens to be a valid call (a leave of any group) may succeed.
      if (!completion.contains("error")) continue;
      ASSERT_TRUE(completion["error"].isString()) << input.toStdString();
      continue;
    }
    // Anything else is answered with a close carrying an error, or (a record not yet ended)
    // with nothing; a ping's round trip tells which.
    const QJsonObject pong = hub->invoke("Ping");
    // The connection survived the frame, so it is used for the next one.
    if (hub->connected() && pong["type"] == 3) continue;
    ++closes;
    // A close is an accepted outcome, but the hub must take a new connection straight away; the
    // remaining frames go through that one.
    hub = HubClient::connect(service, token);
    ASSERT_TRUE(hub) << "the hub took no new connection after " << input.toStdString();
  }
  std::printf("hub fuzz: seed %llu, %d frames, %d closed the connection\n",
              static_cast<unsigned long long>(seed), kHubFrames, closes);
  EXPECT_EQ(hub->invoke("JoinServer", {server_id})["error"], QJsonValue());
  // REST calls must still be served after the hub run, too.
  EXPECT_EQ(service.client().get("/api/servers", auth["ada"]).status, 200);
}

}  // namespace
}  // namespace mirvest::service::testing

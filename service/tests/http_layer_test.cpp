// What every request goes through before a module sees it: bad input, unknown routes, body
// limit, CORS, the admin gate and the interface folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "http/error_catalog.h"
#include "http/json_text.h"
#include "support/test_service.h"

namespace mirvest::service::testing {
namespace {

// Sends bytes exactly as given (no URL normalisation) and returns the status line's code. The
// service runs on this thread, so the exchange waits in an event loop, not in blocking calls.
QByteArray raw_answer(const QString& origin, const QByteArray& request_line,
                      const QByteArray& host = "x") {
  // QUrl only splits the origin into host and port. The request line reaches the socket untouched,
  // so encoded dots such as %2e%2e arrive as written.
  const QUrl url(origin);
  QTcpSocket socket;
  QByteArray answer;
  QEventLoop loop;
  // Nothing is written before the connection stands. "Connection: close" asks the service to end
  // the exchange, and that disconnect is the normal way out of the loop below.
  QObject::connect(&socket, &QTcpSocket::connected, [&] {
    socket.write(request_line + "\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
  });
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
  QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
  QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
  // Bounds the wait at ten seconds, so a service that keeps the connection open fails the test
  // instead of hanging it. After a timeout or a socket error the answer holds whatever had
  // arrived, possibly nothing.
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
  loop.exec();
  return answer;
}

// Takes the second word of the answer: "HTTP/1.1 404 Not Found" gives 404. An empty answer has no
// second word and gives 0, which matches no expected status.
int raw_status(const QString& origin, const QByteArray& request_line) {
  return raw_answer(origin, request_line).split(' ').value(1).toInt();
}

// One service takes every row in turn, so a row that brought it down would also fail the rows
// after it. Each refusal must carry the same JSON shape: a code, its message and a metadata
// object.
TEST(BadInput, GetsAnErrorBodyAndNeverACrash) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Session session = service.sign_up("alex");

  struct Case {
    const char* name;
    QByteArray method;
    QString path;
    QByteArray body;
    Headers headers;
    int status;
    const char* code;
  };
  // 200,000 bytes, well under 1 MiB, so the size limit does not step in: the row expects 400 for
  // the nesting, not 413.
  const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
  // The value alone is 1,048,576 bytes and the JSON around it adds 17, which takes the body just
  // over 1 MiB. It is otherwise well formed, so its size is the one thing that sets it apart from
  // an ordinary request.
  const QByteArray oversized = "{\"identifier\":\"" + QByteArray(1024 * 1024, 'a') + "\"}";
  // The rows for /api/users/me also fix the order of the checks. A wrong method without a token
  // gives 405, so the method is looked at before the caller. A malformed PATCH gives 401 without a
  // token and 400 with one, so the caller is looked at before the body.
  const std::vector<Case> cases{
      {"malformed JSON", "POST", "/api/auth/login", "{\"identifier\":", {}, 400, "request.invalid"},
      {"array body", "POST", "/api/auth/login", "[]", {}, 400, "request.invalid"},
      {"string body", "POST", "/api/auth/login", "\"alex\"", {}, 400, "request.invalid"},
      {"null body", "POST", "/api/auth/register", "null", {}, 400, "request.invalid"},
      {"empty body", "POST", "/api/auth/refresh", "", {}, 400, "request.invalid"},
      {"invalid UTF-8",
       "POST",
       "/api/auth/login",
       "{\"identifier\":\"\xff\xfe\"}",
       {},
       400,
       "request.invalid"},
      {"deep nesting", "POST", "/api/auth/login", deep, {}, 400, "request.invalid"},
      {"over 1 MiB", "POST", "/api/auth/login", oversized, {}, 413, "request.body_too_large"},
      {"unknown API route", "GET", "/api/nothing", "", {}, 404, "request.not_found"},
      {"API root", "GET", "/api", "", {}, 404, "request.not_found"},
      {"longer than a route", "GET", "/api/users/me/more", "", bearer(session.access_token), 404,
       "request.not_found"},
      {"page without interface folder", "GET", "/", "", {}, 404, "request.not_found"},
      {"wrong method", "DELETE", "/api/auth/login", "", {}, 405, "request.method_not_allowed"},
      {"wrong method, protected route",
       "PUT",
       "/api/users/me",
       "",
       {},
       405,
       "request.method_not_allowed"},
      {"protected route checks the caller first",
       "PATCH",
       "/api/users/me",
       "{",
       {},
       401,
       "auth.authentication_required"},
      {"protected route, malformed body", "PATCH", "/api/users/me", "{",
       bearer(session.access_token), 400, "request.invalid"},
  };
  for (const Case& c : cases) {
    const HttpReply reply = service.client().send(c.method, c.path, c.body, c.headers);
    EXPECT_EQ(reply.status, c.status) << c.name;
    const QJsonObject error = reply.json();
    EXPECT_EQ(error["code"].toString(), c.code) << c.name;
    // Compared with the catalog's own text for the code, so rewording a message there needs no
    // change here, while an answer that pairs a code with another text fails.
    EXPECT_EQ(error["message"].toString(), http::english_text(c.code)) << c.name;
    EXPECT_TRUE(error["metadata"].isObject()) << c.name;
    EXPECT_TRUE(reply.header("content-type").startsWith("application/json")) << c.name;
  }
  // A 405 has to name the methods the route does take, which for login is POST alone.
  EXPECT_EQ(service.client().send("DELETE", "/api/auth/login").header("allow"), "POST");
  EXPECT_EQ(service.client().get("/api/legal/catalog").status, 200) << "still serving";
}

// Sends each origin a preflight and a real request. A refused origin gets the same status codes as
// an allowed one; the difference lies in the headers, and the browser acts on their absence.
TEST(Cors, PreflightAndAnswersNameOnlyAllowedOrigins) {
  // Adds one origin by configuration. The other allowed rows must pass without being listed here,
  // so the extra origins extend the built-in ones and do not replace them.
  TestService service(
      [](app::Options& options) { options.extra_origins = {"http://127.0.0.1:4173"}; });
  ASSERT_TRUE(service.started());
  struct Case {
    QByteArray origin;
    bool allowed;
  };
  const std::vector<Case> cases{
      {"app://localhost", true},
      {"http://127.0.0.1:5173", true},
      {"http://localhost:5173", true},
      {service.origin().toUtf8(), true},
      {"http://127.0.0.1:4173", true},
      {"https://attacker.test", false},
      {"app://localhost.attacker.test", false},
      {"null", false},
  };
  for (const Case& c : cases) {
    const HttpReply preflight =
        service.client().send("OPTIONS", "/api/auth/login", {},
                              {{"Origin", c.origin},
                               {"Access-Control-Request-Method", "POST"},
                               {"Access-Control-Request-Headers", "authorization,content-type"}});
    EXPECT_EQ(preflight.status, 204) << c.origin.toStdString();
    // An empty object is no valid login, so this gets 400 from every origin. That gives an error
    // answer on which to check the headers.
    const HttpReply answer =
        service.client().send("POST", "/api/auth/login", "{}", {{"Origin", c.origin}});
    EXPECT_EQ(answer.status, 400) << c.origin.toStdString();
    if (c.allowed) {
      EXPECT_EQ(preflight.header("access-control-allow-origin"), c.origin);
      // The preflight asked about POST on a route that takes only POST, yet PATCH and DELETE must
      // be listed: the answer names the methods of the API as a whole, not an echo of the request.
      EXPECT_TRUE(preflight.header("access-control-allow-methods").contains("PATCH"));
      EXPECT_TRUE(preflight.header("access-control-allow-methods").contains("DELETE"));
      // Header names are case-insensitive, so the list is lowered before the search.
      const QByteArray headers = preflight.header("access-control-allow-headers").toLower();
      EXPECT_TRUE(headers.contains("authorization") && headers.contains("content-type"));
      // Error answers too, so the page can read their bodies.
      EXPECT_EQ(answer.header("access-control-allow-origin"), c.origin);
      // The allowed origin changes with the request. Without Vary a cache could hand the answer
      // made for one origin to a page of another, whose browser would then reject it.
      EXPECT_EQ(answer.header("vary"), "Origin");
    } else {
      EXPECT_TRUE(preflight.header("access-control-allow-origin").isEmpty())
          << c.origin.toStdString();
      EXPECT_TRUE(preflight.header("access-control-allow-methods").isEmpty());
      EXPECT_TRUE(answer.header("access-control-allow-origin").isEmpty());
    }
  }
}

// What the hub client in the desktop app's page (app://localhost) sends before negotiating: its
// own headers beside the bearer token, and no cookies (so no credentials to allow).
TEST(Cors, HubNegotiationFromTheAppOriginPassesThePreflight) {
  TestService service;
  ASSERT_TRUE(service.started());
  // Browsers send a preflight without the bearer token, so it has to pass on a route that itself
  // demands one. The query string is part of the address, as in the real call.
  const HttpReply preflight = service.client().send(
      "OPTIONS", "/hubs/chat/negotiate?negotiateVersion=1", {},
      {{"Origin", "app://localhost"},
       {"Access-Control-Request-Method", "POST"},
       {"Access-Control-Request-Headers", "authorization,x-requested-with,x-signalr-user-agent"}});
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.header("access-control-allow-origin"), "app://localhost");
  // Split into single names and compared whole, because a substring search would also accept a
  // longer header name that merely contains the wanted one.
  const QList<QByteArray> allowed =
      preflight.header("access-control-allow-headers").toLower().split(',');
  for (const QByteArray& header : {"authorization", "x-requested-with", "x-signalr-user-agent"}) {
    EXPECT_TRUE(std::any_of(allowed.begin(), allowed.end(), [&](const QByteArray& item) {
      return item.trimmed() == header;
    })) << header.toStdString();
  }
  EXPECT_TRUE(preflight.header("access-control-allow-credentials").isEmpty());
}

// A caller without the secret gets the same 404 as for a route that does not exist, never a 401 or
// 403 that would confirm the address.
TEST(AdminGate, AdminCallsAreInvisibleWithoutTheSecret) {
  TestService service;
  ASSERT_TRUE(service.started());
  // The account must exist for the last row to reach 201. It also means that the 404s cannot come
  // from an unknown username.
  service.sign_up("alex");
  const QJsonObject body{{"username", "alex"}};
  struct Case {
    const char* name;
    Headers headers;
    int status;
  };
  // Each refused row misses in one way: no header, another value, the right value with one
  // character more, or the right value in the wrong header. The suffix row would catch a
  // comparison that stops at the secret's length.
  const std::vector<Case> cases{
      {"no secret", {}, 404},
      {"wrong secret", {{"X-Mirvest-Admin", "guess"}}, 404},
      {"secret with a suffix", {{"X-Mirvest-Admin", kAdminSecret + "x"}}, 404},
      {"secret in another header", {{"Authorization", "Bearer " + kAdminSecret}}, 404},
      {"secret", {{"X-Mirvest-Admin", kAdminSecret}}, 201},
  };
  for (const Case& c : cases) {
    const HttpReply reply = service.client().post("/api/admin/handoff-codes", body, c.headers);
    EXPECT_EQ(reply.status, c.status) << c.name;
    if (c.status == 404) {
      EXPECT_EQ(reply.code(), "request.not_found") << c.name;
    }
  }
  // Not even the method list leaks.
  EXPECT_EQ(service.client().get("/api/admin/handoff-codes").status, 404);

  // A service with no secret configured has no admin calls at all: the gate stays shut and does
  // not fall open.
  TestService without_secret([](app::Options& options) { options.admin_secret.clear(); });
  ASSERT_TRUE(without_secret.started());
  EXPECT_EQ(without_secret.client()
                .post("/api/admin/handoff-codes", body, {{"X-Mirvest-Admin", ""}})
                .status,
            404);
}

// The secret alone is not enough: the gate also looks at the peer's address, and the right secret
// from an address other than loopback still gets 404.
TEST(AdminGate, RefusesPeersOutsideTheMachine) {
  QHostAddress outside;
  // Takes the first IPv4 address that is not loopback. With the service bound to it, the client's
  // connections come from that address too, so this machine can play the outside peer.
  for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
    if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) {
      outside = address;
      break;
    }
  }
  if (outside.isNull()) GTEST_SKIP() << "no address other than loopback";
  TestService service([&](app::Options& options) { options.host = outside; });
  ASSERT_TRUE(service.started()) << service.start_error().toStdString();
  // An ordinary call from the same peer succeeds, so the 404 below is the gate's doing and not a
  // connection problem. It also creates the account that the admin call names.
  ASSERT_EQ(service.register_account("alex").status, 201) << "the service answers that peer";
  const HttpReply reply = service.client().post("/api/admin/handoff-codes", {{"username", "alex"}},
                                                {{"X-Mirvest-Admin", kAdminSecret}});
  EXPECT_EQ(reply.status, 404);
}

// Builds a small interface folder with a file beside it that must stay out of reach, then checks
// files, content types, the page fallback and several ways of climbing out.
TEST(StaticSite, ServesTheInterfaceFolderAtTheRoot) {
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  // The served folder sits one level below the temporary one, so secret.txt in the base is a real
  // file just outside it. A 404 for it means refused, not absent.
  const QDir site(base.filePath("site"));
  ASSERT_TRUE(QDir().mkpath(site.filePath("assets")));
  // ASSERT_TRUE leaves by a plain return, so this lambda has to keep returning nothing.
  auto write = [](const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  };
  write(site.filePath("index.html"), "<!doctype html><head><title>Mirvest</title></head>");
  write(site.filePath("assets/app-1a2b.js"), "console.log(1)");
  // The length is given because the content starts with a zero byte; taken as a C string it would
  // end there and the file would be empty.
  write(site.filePath("assets/noise.wasm"), QByteArray("\0asm", 4));
  write(site.filePath("assets/logo.svg"), "<svg/>");
  write(base.filePath("secret.txt"), "outside");
  // The link lies inside the served folder but leads out of it. Its row expects 404, so the check
  // has to look at where a path ends up, not only at how it reads.
  QFile::link(base.filePath("secret.txt"), site.filePath("assets/link.txt"));

  TestService service([&](app::Options& options) { options.ui_dir = site.path(); });
  ASSERT_TRUE(service.started());
  // The document names the origin it was served from, so the page calls the API same-origin.
  const QByteArray index = "<!doctype html><head><meta name=\"mirvest-api-origin\" content=\"" +
                           service.origin().toUtf8() + "\"><title>Mirvest</title></head>";
  struct Case {
    QString path;
    int status;
    QByteArray type;  // prefix of Content-Type
    QByteArray body;  // empty: not compared
  };
  // "/invite/abc123" matches no file and gets the index document, so the page can handle its own
  // addresses. A missing script gets a JSON 404 instead, since HTML in its place would only fail
  // later as broken code. Unknown API paths do not fall back to the page either.
  const std::vector<Case> cases{
      {"/", 200, "text/html", index},
      {"/index.html", 200, "text/html", index},
      {"/assets/app-1a2b.js", 200, "text/javascript", "console.log(1)"},
      {"/assets/noise.wasm", 200, "application/wasm", ""},
      {"/assets/logo.svg", 200, "image/svg+xml", ""},
      {"/invite/abc123", 200, "text/html", index},
      {"/assets/missing.js", 404, "application/json", ""},
      {"/assets/link.txt", 404, "application/json", ""},
      {"/api/unknown", 404, "application/json", ""},
  };
  for (const Case& c : cases) {
    const HttpReply reply = service.client().get(c.path);
    EXPECT_EQ(reply.status, c.status) << c.path.toStdString();
    EXPECT_TRUE(reply.header("content-type").startsWith(c.type)) << c.path.toStdString();
    if (!c.body.isEmpty()) {
      EXPECT_EQ(reply.body, c.body) << c.path.toStdString();
    }
  }
  // The Host header tries to close the attribute and open a script element. The page is still
  // served, but without the tag, so text from such a header never reaches the HTML.
  const QByteArray forged = raw_answer(service.origin(), "GET / HTTP/1.1", "x\"><script>");
  EXPECT_TRUE(forged.startsWith("HTTP/1.1 200"));
  EXPECT_FALSE(forged.contains("mirvest-api-origin"));
  // Both paths decode to secret.txt beside the served folder: one step up from its root, or two
  // steps up from assets. They go out as raw bytes because a client that normalises URLs could
  // remove the dots before sending.
  EXPECT_EQ(raw_status(service.origin(), "GET /%2e%2e/secret.txt HTTP/1.1"), 404);
  EXPECT_EQ(raw_status(service.origin(), "GET /assets/%2e%2e/%2e%2e/secret.txt HTTP/1.1"), 404);
}

// JSON text written row by row reads byte for byte as the document writer writes the same value:
// escapes, UTF-8, surrogates with and without their other half, numbers, nesting.
TEST(JsonText, WritesWhatTheDocumentWriterWrites) {
  // JSON requires all 32 characters below U+0020 to be escaped. They are appended one by one
  // because the first is U+0000, which would end a C string.
  QString controls;
  for (char16_t u = 0; u < 0x20; ++u) controls.append(QChar(u));
  const QString strings[] = {
      QString(),
      controls,
      QStringLiteral("quote \" backslash \\ slash / del \x7f"),
      QStringLiteral("é ß ø ü"),
      QString::fromUtf8("\u2028 \u00a0 \u4e2d\u6587 \ufeff \uffff"),
      QString::fromUtf8("\U0001F600 and \U0010FFFF"),
      QString(QChar(0xd83d)) + "x",             // a high surrogate alone
      "x" + QString(QChar(0xde00)),             // a low surrogate alone
      QString(QChar(0xde00)) + QChar(0xd83d),   // the halves the wrong way round
      QString(QChar(0xd83d)),                   // a high surrogate at the end
      QString(3000, QChar(0x4e2d)) + controls,  // longer than the buffer has room for
  };
  // Includes one below the 32-bit minimum, to catch narrowing, and 2^53 - 1, the top of the range
  // in which a double holds every integer exactly.
  const qint64 numbers[] = {0, -1, 7, 1'750'000'000'123, -2'147'483'649, 9'007'199'254'740'991};

  // Both sides are built in step. The final comparison covers the whole text, so a value added to
  // one must be added to the other at the same place.
  QJsonArray expected;
  http::JsonText written;
  written.begin_array();
  for (const QString& text : strings) {
    expected.append(text);
    written.string(text);
  }
  for (qint64 number : numbers) {
    expected.append(number);
    written.integer(number);
  }
  expected.append(true);
  expected.append(false);
  // A default QJsonValue is null, which pairs with null() below.
  expected.append(QJsonValue());
  written.boolean(true).boolean(false).null();
  // QJsonObject writes its keys in sorted order. The writer calls below therefore give a, b, c in
  // that order, or the texts would differ.
  expected.append(
      QJsonObject{{"a", QJsonArray{}}, {"b", QJsonObject{}}, {"c", QJsonArray{1, "x"}}});
  written.begin_object().key(QLatin1StringView("a")).begin_array().end_array();
  written.key(QLatin1StringView("b")).begin_object().end_object();
  written.key(QLatin1StringView("c")).begin_array().integer(1).string(u"x").end_array();
  written.end_object();
  expected.append(QJsonArray{QJsonArray{}, QJsonObject{{"k", "v"}}});
  // raw() inserts finished JSON, yet it has to count as an element like any other: the comma
  // before it must appear, giving [[],{"k":"v"}].
  written.begin_array().begin_array().end_array().raw(R"({"k":"v"})").end_array();
  written.end_array();

  const QByteArray reference = QJsonDocument(expected).toJson(QJsonDocument::Compact);
  EXPECT_EQ(written.text(), reference);
  // One writer for every string: each take leaves it empty for the next.
  http::JsonText reused;
  for (const QString& text : strings) {
    // QJsonDocument takes only arrays and objects at the top, so the reference wraps the string in
    // an array and cuts the brackets off again: ["x"] loses its last character, then its first,
    // and leaves "x".
    const QByteArray alone = reused.string(text).take();
    EXPECT_EQ(alone,
              QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).chopped(1).mid(1))
        << text.toStdString();
  }
}

}  // namespace
}  // namespace mirvest::service::testing

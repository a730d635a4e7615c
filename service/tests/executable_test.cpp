// The real program as a child process: its flags, its start line, its data files and its stop.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "seed/demo_seed.h"
#include "support/http_client.h"

namespace mirvest::service::testing {
namespace {

// A running mirvest-service; stopped with SIGTERM when it goes out of scope.
class ChildService {
 public:
  // Every failure on the way leaves origin_ empty, as the constructor has no other way to report
  // it, so a test asserts origin() before it uses client().
  explicit ChildService(QStringList arguments) {
    process_.setProgram(MIRVEST_SERVICE_BINARY);
    process_.setArguments(arguments << "--port"
                                    << "0"
                                    << "--fast-password-hash");
    process_.start();
    if (!process_.waitForStarted(10000)) return;
    QByteArray output;
    // Output may arrive in pieces, so they are gathered until a line is complete. The wait returns
    // false after 30 silent seconds or when the child ends, which also ends the loop.
    while (!output.contains('\n') && process_.waitForReadyRead(30000)) {
      output += process_.readAllStandardOutput();
    }
    const QByteArray line = output.split('\n').first().trimmed();
    if (line.startsWith("listening on ")) origin_ = QString::fromUtf8(line.mid(13));
  }
  // Covers tests that leave early through a failed ASSERT. After an explicit stop() the process is
  // already down and the call returns at once.
  ~ChildService() { stop(); }

  const QString& origin() const { return origin_; }
  HttpClient& client() {
    if (!client_) client_ = std::make_unique<HttpClient>(origin_);
    return *client_;
  }

  // Sends SIGTERM and returns the exit code (-1 when it did not end).
  int stop() {
    if (process_.state() == QProcess::NotRunning) return process_.exitCode();
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished();
      return -1;
    }
    // A child that dies from the signal itself counts as a crash and gives -1, so a result of 0
    // means the service caught SIGTERM and ended in order.
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }

 private:
  QProcess process_;
  QString origin_;
  std::unique_ptr<HttpClient> client_;
};

TEST(Executable, PrintsItsAddressServesTheDemoSeedAndStopsOnSigterm) {
  ChildService service({"--db", ":memory:", "--seed", "demo"});
  ASSERT_TRUE(service.origin().startsWith("http://127.0.0.1:")) << service.origin().toStdString();

  // Login takes either the username or the email address as the identifier.
  for (const char* identifier : {"ada", "bora@mirvest.test"}) {
    const HttpReply login = service.client().post(
        "/api/auth/login", {{"identifier", identifier}, {"password", seed::kDemoPassword}});
    EXPECT_EQ(login.status, 200) << identifier;
  }
  const QJsonObject ada =
      service.client()
          .post("/api/auth/login", {{"identifier", "ada"}, {"password", seed::kDemoPassword}})
          .json()["user"]
          .toObject();
  EXPECT_EQ(ada["isPlatformAdmin"], true);
  EXPECT_EQ(ada["displayName"], "Ada Lindqvist");
  EXPECT_EQ(service.stop(), 0);
}

TEST(Executable, KeepsAccountsAndItsSigningKeyAcrossRestarts) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The temporary folder starts empty, so the service has to create "data" itself.
  const QString database = folder.filePath("data/service.sqlite");
  QString access_token;
  {
    ChildService first({"--db", database, "--seed", "demo"});
    ASSERT_FALSE(first.origin().isEmpty());
    const HttpReply login = first.client().post(
        "/api/auth/login", {{"identifier", "cem"}, {"password", seed::kDemoPassword}});
    ASSERT_EQ(login.status, 200);
    access_token = login.json()["accessToken"].toString();
    const HttpReply changed =
        first.client().patch("/api/users/me", {{"displayName", "Cem Y"}}, bearer(access_token));
    ASSERT_EQ(changed.status, 200);
    // The first process must be gone before the second one opens the same database.
    EXPECT_EQ(first.stop(), 0);
  }

  // The database holds password hashes, the key file the signing key: owner only, both.
  for (const QString& path : {database, database + ".jwt-key"}) {
    const QFileInfo file(path);
    ASSERT_TRUE(file.exists()) << path.toStdString();
    // Only the group and other bits are kept by the mask: mode 0600 leaves nothing, while 0640
    // would leave ReadGroup and fail.
    EXPECT_EQ(file.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions())
        << path.toStdString();
  }

  // Seeding again leaves the changed account as it is.
  ChildService second({"--db", database, "--seed", "demo"});
  ASSERT_FALSE(second.origin().isEmpty());
  // The token was signed by the first process, so it is accepted only if the second one loaded the
  // same key instead of making a new one.
  const HttpReply me = second.client().get("/api/users/me", bearer(access_token));
  ASSERT_EQ(me.status, 200) << "a token of the first run is still valid";
  EXPECT_EQ(me.json()["displayName"], "Cem Y");
}

TEST(Executable, RefusesBadFlagsWithAMessage) {
  QProcess process;
  process.start(MIRVEST_SERVICE_BINARY, {"--db", ":memory:", "--port", "http"});
  ASSERT_TRUE(process.waitForFinished(10000));
  // A bad value must end the program before it serves, with the flag named on stderr.
  EXPECT_EQ(process.exitCode(), 2);
  EXPECT_TRUE(process.readAllStandardError().contains("--port"));
}

}  // namespace
}  // namespace mirvest::service::testing

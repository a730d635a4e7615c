/*
 * Checks how the service's command line and environment become an Options value, and how the
 * signing key is then found or made from it. Parsing is tested without starting a service:
 * arguments go in, and either options or an error text comes out. The key tests fill in Options by
 * hand and use a temporary folder, because the key may be read from a file or created beside the
 * database.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <vector>

#include "app/signing_key.h"
#include "support/qt_printers.h"

namespace mirvest::service::app {
namespace {

// Puts a program name in front, as in a real argument list. The default environment is an empty
// one, so variables set on the machine running the tests have no effect.
common::Result<Options, QString> parse(QStringList arguments,
                                       const QProcessEnvironment& environment = {}) {
  arguments.prepend("mirvest-service");
  return parse_options(arguments, environment);
}

TEST(Options, DefaultsListenOnLoopbackPort8787) {
  auto options = parse({"--db", ":memory:"});
  ASSERT_TRUE(options.ok()) << options.error().toStdString();
  EXPECT_EQ(options->port, 8787);
  EXPECT_EQ(options->host, QHostAddress(QHostAddress::LocalHost));
  EXPECT_EQ(options->access_token_ttl, 900);
  EXPECT_TRUE(options->admin_secret.isEmpty());
  EXPECT_TRUE(options->seed.isEmpty());
  EXPECT_FALSE(options->fast_password_hash);
}

// Bad values are errors and are not clamped or replaced by a default. The host must be a numeric
// address, so even "localhost" is refused, and numbers must be whole.
TEST(Options, RefusesValuesOutOfRange) {
  const std::vector<QStringList> refused{
      {"--port", "70000"},
      {"--port", "eighty"},
      {"--port", "-1"},
      {"--host", "localhost"},
      {"--access-token-ttl", "0"},
      {"--access-token-ttl", "1.5"},
      {"--unused-upload-hours", "0"},
      {"--unused-upload-hours", "a day"},
      {"--seed", "everything"},
      {"--ui-dir", "/nonexistent/folder"},
      {"--db", ""},
      {"--no-such-flag"},
      {"stray"},
  };
  for (const QStringList& arguments : refused) {
    auto options = parse(arguments);
    EXPECT_FALSE(options.ok()) << arguments.join(' ').toStdString();
  }
}

TEST(Options, ReadsEveryFlagAndTheEnvironment) {
  QProcessEnvironment environment;
  environment.insert("MIRVEST_ADMIN_SECRET", "from-env");
  environment.insert("MIRVEST_JWT_SECRET", "jwt-from-env");

  // Mixes the "--port=0" form with separate values. Port 0 is accepted, and --allow-origin may be
  // repeated, its values being kept in the order given.
  auto options =
      parse({"--port=0", "--host", "::1", "--db", "/tmp/x.sqlite", "--access-token-ttl", "1",
             "--seed", "demo", "--allow-origin", "http://127.0.0.1:4000", "--allow-origin",
             "http://a.test", "--fast-password-hash", "--unused-upload-hours", "2"},
            environment);
  ASSERT_TRUE(options.ok()) << options.error().toStdString();
  EXPECT_EQ(options->port, 0);
  EXPECT_EQ(options->host, QHostAddress(QHostAddress::LocalHostIPv6));
  EXPECT_EQ(options->database_path, "/tmp/x.sqlite");
  EXPECT_EQ(options->access_token_ttl, 1);
  EXPECT_EQ(options->seed, "demo");
  EXPECT_EQ(options->extra_origins, QStringList({"http://127.0.0.1:4000", "http://a.test"}));
  EXPECT_TRUE(options->fast_password_hash);
  // The flag is given in hours and stored in seconds, so 2 becomes 7200.
  EXPECT_EQ(options->unused_upload_seconds, 2 * 3600);
  EXPECT_EQ(parse({})->unused_upload_seconds, 24 * 3600) << "a day unless told otherwise";
  EXPECT_EQ(options->admin_secret, "from-env");
  EXPECT_EQ(options->jwt_secret, "jwt-from-env");

  // The flag wins over the environment.
  options = parse({"--admin-secret", "from-flag"}, environment);
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(options->admin_secret, "from-flag");
}

// Asking for help is a successful parse that carries the text, not an error.
TEST(Options, HelpLeavesTheTestFlagOut) {
  auto options = parse({"--help"});
  ASSERT_TRUE(options.ok());
  EXPECT_TRUE(options->help.contains("--access-token-ttl"));
  EXPECT_FALSE(options->help.contains("fast-password-hash"));
}

TEST(SigningKey, ComesFromTheFileOrTheEnvironmentAndIsLongEnough) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  Options options;
  options.database_path = folder.filePath("service.sqlite");

  // Tests both sides of the limit: 31 bytes fail and 32 pass, and the accepted secret is used
  // unchanged as the key.
  options.jwt_secret = QByteArray(31, 'e');
  EXPECT_FALSE(resolve_signing_key(options).ok()) << "31 bytes are too few";
  options.jwt_secret = QByteArray(32, 'e');
  auto key = resolve_signing_key(options);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(*key, QByteArray(32, 'e'));

  QFile file(folder.filePath("key"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Writes 41 bytes, of which the closing line break is not part of the key. jwt_secret is still
  // set from above, so the result shows which source is preferred.
  file.write(QByteArray(40, 'f') + "\n");
  file.close();
  options.jwt_secret_file = file.fileName();
  key = resolve_signing_key(options);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(*key, QByteArray(40, 'f')) << "the file wins, without its line break";

  options.jwt_secret_file = folder.filePath("missing");
  // A named file that cannot be read is an error, even though jwt_secret still holds a usable
  // value.
  EXPECT_FALSE(resolve_signing_key(options).ok());
}

TEST(SigningKey, IsGeneratedOnceBesideTheDatabaseForOwnerOnly) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  Options options;
  options.database_path = folder.filePath("service.sqlite");
  auto first = resolve_signing_key(options);
  ASSERT_TRUE(first.ok()) << first.error().toStdString();
  EXPECT_GE(first->size(), kMinimumKeyBytes);

  // The key file's place follows from the database path, so a changed path means a different key.
  const QFileInfo info(generated_key_path(options.database_path));
  ASSERT_TRUE(info.exists());
  // The mask picks out access by group and others and the owner's execute bit, and none of them
  // may be set. The owner's read and write bits are left out of the mask.
  EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                  QFile::WriteOther | QFile::ExeOwner),
            QFile::Permissions());
  // The second call finds the file the first one wrote and returns the same key, so a restart
  // keeps using it.
  auto second = resolve_signing_key(options);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, *first);

  options.database_path = ":memory:";
  auto memory_a = resolve_signing_key(options);
  auto memory_b = resolve_signing_key(options);
  ASSERT_TRUE(memory_a.ok() && memory_b.ok());
  EXPECT_NE(*memory_a, *memory_b) << "an in-memory database gets a fresh key each run";
}

}  // namespace
}  // namespace mirvest::service::app

/*
 * Exercises the updater from its pure parsers up to its two commands. The version, manifest, date,
 * endpoint and signature tests call one function at a time, while UpdaterCommands runs the check
 * and install commands against a loopback HTTP server that lives on the test's own thread. The
 * Install tests unpack real tar archives into temporary folders and then look at what is in the
 * install and beside it. Tests that need the minisign program, root rights or the lack of them
 * skip themselves elsewhere.
 */
#include "updater/updater.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>

#include "test_support.h"
#include "updater/installer.h"
#include "updater/manifest.h"
#include "updater/minisign.h"
#include "updater/package_install.h"
#include "updater/semver.h"

namespace mirvest::host::updater {
namespace {

TEST(SemVer, OrdersVersionsByPrecedence) {
  const std::vector<std::tuple<QString, QString, int>> cases{
      {"0.1.5", "0.1.4", 1},
      {"0.1.4", "0.1.4", 0},
      {"0.1.3", "0.1.4", -1},
      {"0.2.0", "0.1.9", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.1.10", "0.1.9", 1},
      {"0.1.5-beta.1", "0.1.4", 1},
      {"0.1.4-rc.1", "0.1.4", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},
      {"0.1.4+build.7", "0.1.4", 0},
  };
  for (const auto& [a, b, expected] : cases) {
    const auto x = parse_semver(a);
    const auto y = parse_semver(b);
    // Both must parse before they are dereferenced below, so a failure here ends the whole test
    // instead of going on with an empty value.
    ASSERT_TRUE(x && y) << a.toStdString() << " " << b.toStdString();
    EXPECT_EQ(compare_semver(*x, *y), expected) << a.toStdString() << " vs " << b.toStdString();
  }
  // Near misses: too few parts, a leading v, a leading zero in the core or in the pre-release
  // number, an empty pre-release and a letter in place of a number.
  for (const char* invalid : {"", "1", "1.2", "v1.2.3", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.x"}) {
    EXPECT_FALSE(parse_semver(QString::fromLatin1(invalid))) << invalid;
  }
}

// Manifests go through real JSON text, so parse_manifest is tested on bytes as a server would send
// them.
QByteArray manifest(const QJsonObject& object) { return QJsonDocument(object).toJson(); }

TEST(Manifest, TakesTheRunningPlatformsEntry) {
  const QJsonObject platforms{
      {"linux-x86_64", QJsonObject{{"url", "https://x/b.tar.gz"}, {"signature", "c2ln"}}},
      {"darwin-aarch64", QJsonObject{{"url", "https://x/m.tar.gz"}, {"signature", "bWFj"}}}};
  // Both platforms are in the manifest with different addresses, so the checks below show that the
  // entry was picked by key.
  const auto release = parse_manifest(manifest({{"version", "0.1.5"},
                                                {"notes", "Notlar"},
                                                {"pub_date", "2026-12-01T10:00:00Z"},
                                                {"platforms", platforms}}),
                                      "linux-x86_64");
  ASSERT_TRUE(release) << release.error().toStdString();
  EXPECT_EQ(release->url, "https://x/b.tar.gz");
  EXPECT_EQ(release->signature, "c2ln");
  // The date is rewritten while parsing: Z becomes a full +00:00:00 offset and a missing fraction
  // is printed as .0.
  EXPECT_EQ(release->pub_date, "2026-12-01 10:00:00.0 +00:00:00");
  // QJsonObject keeps its keys sorted, so the compact text can be compared as a whole; the
  // expected keys stand in alphabetical order for that reason.
  EXPECT_EQ(
      QJsonDocument(app_update_info(*release, "0.1.4")).toJson(QJsonDocument::Compact),
      R"({"currentVersion":"0.1.4","notes":"Notlar","pubDate":"2026-12-01 10:00:00.0 +00:00:00","version":"0.1.5"})");

  // Without notes and pub_date the manifest is still good. Both keys must then be present with an
  // explicit null, since a missing key would read as undefined, which does not equal null.
  const auto bare =
      parse_manifest(manifest({{"version", "0.1.5"}, {"platforms", platforms}}), "linux-x86_64");
  ASSERT_TRUE(bare);
  EXPECT_EQ(app_update_info(*bare, "0.1.4")["notes"], QJsonValue(QJsonValue::Null));
  EXPECT_EQ(app_update_info(*bare, "0.1.4")["pubDate"], QJsonValue(QJsonValue::Null));

  EXPECT_FALSE(
      parse_manifest(manifest({{"version", "0.1.5"}, {"platforms", platforms}}), "windows-x86_64"));
  // The platform entry is fine here, so the refusal comes from a version that is not a semantic
  // version.
  EXPECT_FALSE(
      parse_manifest(manifest({{"version", "latest"}, {"platforms", platforms}}), "linux-x86_64"));
  EXPECT_FALSE(parse_manifest("not json", "linux-x86_64"));
  // This ties the test to builds for 64-bit x86 Linux; on another platform this line fails.
  EXPECT_EQ(current_platform(), "linux-x86_64");
}

TEST(Manifest, PlatformKeyMayCarryTheBundleType) {
  const QJsonObject entry{{"url", "https://x/b.tar.gz"}, {"signature", "c2ln"}};
  const QJsonObject other{{"url", "https://x/other"}, {"signature", "b3RoZXI="}};
  struct Case {
    const char* what;
    QJsonObject platforms;
    // No value means that parse_manifest must fail for these platforms.
    std::optional<QString> url;
  };
  // A key matches as the bare platform or as the platform followed by -tar.gz. When both are
  // present, with different addresses, the bare key wins. Another bundle type, another processor
  // or a shorter platform name must not match.
  const std::vector<Case> cases{
      {"bare key", {{"linux-x86_64", entry}}, "https://x/b.tar.gz"},
      {"key with the bundle type", {{"linux-x86_64-tar.gz", entry}}, "https://x/b.tar.gz"},
      {"bare key first",
       {{"linux-x86_64-tar.gz", other}, {"linux-x86_64", entry}},
       "https://x/b.tar.gz"},
      {"a bundle type this installer cannot take", {{"linux-x86_64-rpm", entry}}, std::nullopt},
      {"another processor", {{"linux-aarch64-tar.gz", entry}}, std::nullopt},
      {"a prefix of the platform", {{"linux-x86", entry}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto release = parse_manifest(
        manifest({{"version", "0.1.5"}, {"platforms", c.platforms}}), "linux-x86_64");
    // A failed parse is turned into an empty optional, so one comparison covers both the right
    // address and the expected refusal.
    EXPECT_EQ(release ? std::optional(release->url) : std::nullopt, c.url) << c.what;
  }
}

TEST(Manifest, PublicationDateForm) {
  // The time keeps its own offset and is not moved to UTC: 03:04:05 stays as it is. The fraction
  // loses its trailing zero, .120 to .12, and the offset gains seconds.
  EXPECT_EQ(format_pub_date("2026-01-02T03:04:05.120+03:00"), "2026-01-02 03:04:05.12 +03:00:00");
  EXPECT_EQ(format_pub_date("2026-01-02t03:04:05-05:30"), "2026-01-02 03:04:05.0 -05:30:00");
  // The shape is right but February has no 30th day, so the calendar is checked as well as the
  // pattern.
  EXPECT_EQ(format_pub_date("2026-02-30T00:00:00Z"), std::nullopt);
  EXPECT_EQ(format_pub_date("yesterday"), std::nullopt);
}

TEST(Updater, EndpointIsHttpsOrLoopbackHttp) {
  // A key of the right form, so that only the endpoint decides.
  QByteArray key_line = ("Ed" + QByteArray(8, 'k') + QByteArray(32, 'p')).toBase64();
  // The setting holds the whole two-line key file in Base64, so the key line ends up encoded
  // twice: once inside the file and once with it.
  const QByteArray file = "untrusted comment: test key\n" + key_line + "\n";
  // Plain http passes only for this machine, whether written as an IPv4 address, a name or an IPv6
  // address. For another host it must be https, and ftp is refused.
  const std::vector<std::pair<QString, bool>> cases{
      {"https://mirvest.example", true}, {"http://127.0.0.1:8787", true},
      {"http://localhost:8787", true},   {"http://[::1]:8787", true},
      {"http://mirvest.example", false}, {"ftp://mirvest.example", false},
  };
  for (const auto& [origin, allowed] : cases) {
    // The second field, a full manifest address, is left empty, so the endpoint has to be built
    // from the origin plus the fixed path checked below.
    const auto built = build_updater({origin, {}, file.toBase64(), "0.1.4", "linux-x86_64"});
    EXPECT_EQ(bool(built), allowed) << origin.toStdString();
    if (built) EXPECT_EQ(built->endpoint.path(), "/downloads/desktop/latest.json");
  }
  // The origin was accepted above, so the missing key is what makes this fail, and its exact
  // message is pinned.
  const auto no_key = build_updater({"https://mirvest.example", {}, {}, "0.1.4", "linux-x86_64"});
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error(), "Updater yapılandırması okunamadı.");
}

// A loopback HTTP server with one canned answer per path, for the commands' network steps.
class CannedSite {
 public:
  struct Answer {
    int status;
    QByteArray body;
  };

  CannedSite() {
    // With no port given the system picks a free one, which origin() reads back, so parallel test
    // runs do not collide.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      // One newConnection signal may stand for several waiting sockets, so the queue is emptied
      // each time.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // The header may arrive in pieces, so they are gathered until the blank line. The buffer
          // is shared by all sockets, so requests have to come one at a time.
          request_ += socket->readAll();
          if (!request_.contains("\r\n\r\n")) return;
          // The path is the second word of the request line: "GET /b.tar.gz HTTP/1.1" gives
          // "/b.tar.gz". A line without a space gives an empty path and so the 404 answer.
          const QByteArray path = request_.split(' ').value(1);
          // Emptied before answering, or the next request would be appended to this one and get
          // this one's path again.
          request_.clear();
          const Answer answer = answers_.value(path, Answer{404, "not found"});
          socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                        " X\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                        QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                        answer.body);
          // Closing this way still sends what is waiting in the write buffer, so the body is not
          // cut off.
          socket->disconnectFromHost();
        });
        // The server owns its sockets until it is destroyed; this frees each one as soon as its
        // connection ends.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
  // A second answer for the same path replaces the first, which lets a test change the manifest
  // between two runs.
  void answer(const QByteArray& path, Answer answer) { answers_.insert(path, std::move(answer)); }

 private:
  QTcpServer server_;
  QByteArray request_;
  QHash<QByteArray, Answer> answers_;
};

// check_for_app_update and install_app_update against a canned site, recording the events.
class UpdaterCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key has the right form but is filler, so no signature can verify in this fixture. Its id
    // of eight k bytes is the one entry() puts into its signatures.
    const QByteArray key_line = ("Ed" + QByteArray(8, 'k') + QByteArray(32, 'p')).toBase64();
    public_key_ = ("untrusted comment: test key\n" + key_line + "\n").toBase64();
    ASSERT_TRUE(install_.isValid());
    // The install starts as an empty folder without a program; these tests only check that it
    // remains and that nothing appears beside it.
    QDir(install_.path()).mkpath("mirvest");
  }

  void serve_manifest(const QString& version, const QJsonObject& platforms) {
    site_.answer(kManifestPath, {200, manifest({{"version", version}, {"platforms", platforms}})});
  }

  // Builds one platform entry whose bundle address points at site_. The signature text has Base64
  // lines of its own and is then encoded again as a whole for the manifest.
  QJsonObject entry(const QByteArray& bundle_path) const {
    // A well-formed signature: the download comes before it is checked.
    const QByteArray signature = "untrusted comment: x\n" +
                                 ("ED" + QByteArray(8, 'k') + QByteArray(64, 's')).toBase64() +
                                 "\ntrusted comment: t\n" + QByteArray(64, 'g').toBase64() + "\n";
    return QJsonObject{{"url", site_.origin() + QString::fromLatin1(bundle_path)},
                       {"signature", QString::fromLatin1(signature.toBase64())}};
  }

  // Runs one command to its end and hands back its answer. The context is made of this fixture's
  // members, so events and restarts are seen by the test, and a command that gives no answer
  // within 20 seconds yields a failure that callers can still compare.
  bridge::CallResult run(void (*command)(const UpdaterContext&, bridge::Completion)) {
    const UpdaterContext context{
        pool_,
        context_,
        [this](const QString& name, const QJsonValue& payload) {
          // Only the kind of each progress event is kept, in order of arrival; other events are
          // dropped.
          if (name == QLatin1String(kProgressEvent)) events_.append(payload["kind"].toString());
        },
        [this] {
          // Here the origin is empty and the manifest address is given in full, the reverse of the
          // endpoint test. The running version is 0.1.4, against which the served versions are
          // judged.
          return UpdaterSettings{
              {}, site_.origin() + kManifestPath, public_key_, "0.1.4", "linux-x86_64"};
        },
        [this] {
          return InstallTarget{install_.filePath("mirvest"), "mirvest"};
        },
        [this](const RestartRequest&) { restarted_ = true; },
        {}};
    std::optional<bridge::CallResult> result;
    command(context, [&result](bridge::CallResult answer) { result = std::move(answer); });
    // site_ and its sockets belong to this thread, so they can answer only while the wait lets
    // events run.
    EXPECT_TRUE(testing::wait_until([&] { return result.has_value(); }, 20000));
    return result.value_or(bridge::CallResult::failure("no answer"));
  }

  CannedSite site_;
  QThreadPool pool_;
  QObject context_;
  QTemporaryDir install_;
  QByteArray public_key_;
  QStringList events_;
  bool restarted_ = false;
};

TEST_F(UpdaterCommands, ARunningVersionNeedsNoEntryForThisPlatform) {
  const QJsonObject elsewhere{{"darwin-aarch64", entry("/m.tar.gz")}};
  struct Case {
    const char* version;
    QJsonObject platforms;
    bool ok;
  };
  // The version is judged before the platform entry is needed: the same or an older version is a
  // good answer even with no entry for Linux, while a newer one without an entry is an error.
  for (const Case& c : {Case{"0.1.4", elsewhere, true}, Case{"0.1.3", QJsonObject{}, true},
                        Case{"0.1.5", elsewhere, false}}) {
    serve_manifest(c.version, c.platforms);
    const bridge::CallResult checked = run(check_for_app_update);
    EXPECT_EQ(checked.ok, c.ok) << c.version;
    // The value is null in all three cases, so only ok and the error text tell "nothing newer"
    // from a failed check.
    EXPECT_EQ(checked.value, QJsonValue(QJsonValue::Null)) << c.version;
    if (!c.ok) EXPECT_EQ(checked.error, check_failed_text()) << c.version;
  }
  // Installing when nothing is newer has its own error text and ends before the first progress
  // event.
  serve_manifest("0.1.4", elsewhere);
  EXPECT_EQ(run(install_app_update).error, install_no_update_text());
  EXPECT_TRUE(events_.isEmpty());
}

TEST_F(UpdaterCommands, AnErrorAnswerForTheBundleIsNoProgress) {
  // A body of 4096 bytes comes with each error status, enough to show up as download progress or
  // as a stray file if it were taken for the bundle.
  for (const int status : {404, 500}) {
    // Events pile up over the runs of one test, so the 404 round must not leak into the 500 round.
    events_.clear();
    site_.answer("/b.tar.gz", {status, QByteArray(4096, 'e')});
    serve_manifest("0.1.5", {{"linux-x86_64", entry("/b.tar.gz")}});
    const bridge::CallResult installed = run(install_app_update);
    EXPECT_EQ(installed.error, install_failed_text()) << status;
    // The list must hold this one event: no other kind of progress may come before it.
    EXPECT_EQ(events_, QStringList{"error"}) << status;
    EXPECT_FALSE(restarted_);
    // Nothing of the error page is left beside the installed folder.
    EXPECT_EQ(QDir(install_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"mirvest"});
  }
}

// Signatures made here with libsodium in both formats, and by the minisign program when it is
// installed.
class Signatures : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init gives 0 the first time and 1 when it has already run in this process, as it has
    // for every later test here; only a negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    public_key_ = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    secret_key_ = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    // Each test gets a fresh key pair. The key id is not derived from it but is a fixed label of
    // eight bytes.
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(public_key_.data()),
                        reinterpret_cast<unsigned char*>(secret_key_.data()));
    bundle_ = folder_.filePath("bundle.tar.gz");
    write(bundle_, "the bundle's bytes");
  }

  static void write(const QString& path, const QByteArray& content) {
    QFile file(path);
    // An ASSERT leaves only this helper, not the calling test. Truncating matters because the
    // original text, written back after the longer changed one, must not keep its tail.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
  }

  QByteArray detached(const QByteArray& message, const QByteArray& secret) const {
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         message.size(),
                         reinterpret_cast<const unsigned char*>(secret.constData()));
    return signature;
  }

  // Writes the four lines of a minisign signature file. The "ED" form signs a BLAKE2b hash of the
  // content and the "Ed" form signs the content itself; passing other content gives a signature
  // for another bundle.
  QByteArray signature_file(bool prehashed, const QByteArray& comment,
                            const QByteArray& content = "the bundle's bytes") const {
    QByteArray message = content;
    if (prehashed) {
      // The buffer gets its size first because the hash function takes the wanted length from it,
      // here the largest one, 64 bytes.
      message = QByteArray(crypto_generichash_BYTES_MAX, '\0');
      crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(content.constData()),
                         content.size(), nullptr, 0);
    }
    const QByteArray sig = detached(message, secret_key_);
    // The second line decodes to 74 bytes: 2 for the format, 8 for the key id and 64 for the
    // signature. The last line signs that signature together with the trusted comment, which binds
    // the comment to this one bundle.
    return "untrusted comment: x\n" + ((prehashed ? "ED" : "Ed") + key_id_ + sig).toBase64() +
           "\ntrusted comment: " + comment + "\n" +
           detached(sig + comment, secret_key_).toBase64() + "\n";
  }

  PublicKey key() const { return {key_id_, public_key_}; }

  QTemporaryDir folder_;
  QByteArray key_id_ = "\x11\x22\x33\x44\x55\x66\x77\x88";
  QByteArray public_key_;
  QByteArray secret_key_;
  QString bundle_;
};

TEST_F(Signatures, BothFormatsVerifyAndEveryTamperingIsCaught) {
  // Same double encoding as in the settings: the key line is Base64 inside a file that is Base64
  // as a whole.
  const QByteArray configured =
      ("untrusted comment: key\n" + ("Ed" + key_id_ + public_key_).toBase64() + "\n").toBase64();
  const auto parsed_key = parse_public_key(configured);
  ASSERT_TRUE(parsed_key);
  EXPECT_EQ(parsed_key->key, public_key_);

  for (const bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "prehashed" : "legacy");
    const QByteArray text = signature_file(prehashed, "timestamp:1\tfile:bundle.tar.gz");
    // The manifest may carry the file itself or its Base64.
    for (const QByteArray& form : {text, text.toBase64()}) {
      const auto signature = parse_signature(form);
      ASSERT_TRUE(signature);
      EXPECT_EQ(signature->prehashed, prehashed);
      // No value means the file verified; a value is the reason it did not.
      EXPECT_EQ(verify_file(*parsed_key, *signature, bundle_), std::nullopt);
    }

    // A trusted comment changed after signing.
    QByteArray forged = text;
    // The replacement has the same length and leaves the first signature valid for the bundle, so
    // only the signature over the comment can catch it.
    forged.replace("file:bundle", "file:other!");
    EXPECT_NE(verify_file(key(), *parse_signature(forged), bundle_), std::nullopt);

    // Another key under the same id.
    QByteArray other_public(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray other_secret(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(other_public.data()),
                        reinterpret_cast<unsigned char*>(other_secret.data()));
    // Two halves of one rule: a matching id does not help a wrong key, and the right key is
    // refused under an id that differs from the signature's.
    EXPECT_NE(verify_file({key_id_, other_public}, *parse_signature(text), bundle_), std::nullopt);
    EXPECT_NE(verify_file({"otherid!", public_key_}, *parse_signature(text), bundle_),
              std::nullopt);

    // A changed bundle.
    write(bundle_, "the bundle's bytes, changed");
    EXPECT_NE(verify_file(key(), *parse_signature(text), bundle_), std::nullopt);
    // The original bytes go back for the legacy round, whose signature is made over them.
    write(bundle_, "the bundle's bytes");
  }
  EXPECT_FALSE(parse_signature("untrusted comment: only one line\n"));
  EXPECT_FALSE(parse_public_key("not a key"));
}

TEST_F(Signatures, MinisignProgramsSignaturesVerify) {
  if (QStandardPaths::findExecutable("minisign").isEmpty()) GTEST_SKIP() << "no minisign";
  const QString pub = folder_.filePath("k.pub");
  const QString sec = folder_.filePath("k.key");
  // The key is made without a password, so the program does not stop to ask for one.
  ASSERT_EQ(QProcess::execute("minisign", {"-G", "-W", "-f", "-p", pub, "-s", sec}), 0);
  QFile pub_file(pub);
  ASSERT_TRUE(pub_file.open(QIODevice::ReadOnly));
  // The program writes its key as plain text, while parse_public_key expects the whole file in
  // Base64. The signature below goes in as written, since parse_signature takes both forms.
  const auto key = parse_public_key(pub_file.readAll().toBase64());
  ASSERT_TRUE(key);
  // The extra option asks for the legacy format, so an empty list of extras is also the expected
  // value of prehashed.
  for (const QStringList& extra : {QStringList{}, QStringList{"-l"}}) {
    const QString sig = folder_.filePath("bundle.minisig");
    ASSERT_EQ(QProcess::execute("minisign", QStringList{"-S", "-s", sec, "-m", bundle_, "-x", sig,
                                                        "-t", "release 0.1.5"} +
                                                extra),
              0);
    QFile sig_file(sig);
    ASSERT_TRUE(sig_file.open(QIODevice::ReadOnly));
    const auto signature = parse_signature(sig_file.readAll());
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->prehashed, extra.isEmpty());
    EXPECT_EQ(signature->trusted_comment, "release 0.1.5");
    EXPECT_EQ(verify_file(*key, *signature, bundle_), std::nullopt);
  }
}

// A fake installed program: a folder with an executable and a data file.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    target_ = {root_.filePath("mirvest"), "mirvest"};
    ASSERT_TRUE(QDir().mkpath(target_.folder));
    make_program(target_.folder, "old");
  }

  // The marker goes into both files, so reading data.txt tells which program, old or new, is
  // installed.
  static void make_program(const QString& folder, const QByteArray& marker) {
    QFile program(QDir(folder).filePath("mirvest"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\necho " + marker + "\n");
    program.close();
    program.setPermissions(program.permissions() | QFile::ExeOwner);
    QFile data(QDir(folder).filePath("data.txt"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write(marker);
  }

  QString archive_of(const QString& folder, const QString& name) const {
    const QString archive = root_.filePath(name);
    // Archiving "." from inside the folder puts the files at the top of the archive with no folder
    // name of their own. EXPECT is used because ASSERT cannot leave a function that returns a
    // value.
    EXPECT_EQ(QProcess::execute("tar", {"-czf", archive, "-C", folder, "."}), 0);
    return archive;
  }

  QByteArray installed(const char* file = "data.txt") const {
    QFile data(QDir(target_.folder).filePath(QString::fromLatin1(file)));
    // The placeholder keeps a missing file apart from an empty one in a failed comparison.
    return data.open(QIODevice::ReadOnly) ? data.readAll() : QByteArray("<missing>");
  }

  QStringList beside() const {
    // Hidden entries are listed too, so a leftover working folder whose name starts with a dot
    // would show.
    return QDir(root_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  QTemporaryDir root_;
  InstallTarget target_;
};

TEST_F(Install, SwapsTheWholeFolder) {
  // The source is a temporary folder of its own, so it does not appear in what beside() lists.
  QTemporaryDir source;
  make_program(source.path(), "new");
  const QString archive = archive_of(source.path(), "bundle.tar.gz");
  ASSERT_EQ(install_bundle(archive, target_), std::nullopt);
  EXPECT_EQ(installed(), "new");
  // The execute permission has to survive both the archive and the swap, or the new program could
  // not be started.
  EXPECT_TRUE(QFileInfo(QDir(target_.folder).filePath("mirvest")).isExecutable());
  // Nothing is left beside the install but the archive the caller removes.
  EXPECT_EQ(beside(), QStringList({"bundle.tar.gz", "mirvest"}));
}

TEST_F(Install, AcceptsOneTopFolderInTheArchive) {
  QTemporaryDir source;
  // The files sit one level deeper here. Reading data.txt directly in the target shows that the
  // mirvest-0.1.5 level was removed on the way.
  ASSERT_TRUE(QDir(source.path()).mkdir("mirvest-0.1.5"));
  make_program(QDir(source.path()).filePath("mirvest-0.1.5"), "new");
  ASSERT_EQ(install_bundle(archive_of(source.path(), "bundle.tar.gz"), target_), std::nullopt);
  EXPECT_EQ(installed(), "new");
}

TEST_F(Install, BadBundleLeavesTheInstallUntouched) {
  // Two ways to be bad: a proper archive that lacks the program, and bytes that are no archive at
  // all.
  QTemporaryDir without_program;
  QFile readme(QDir(without_program.path()).filePath("README"));
  ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
  readme.close();
  const QString no_program = archive_of(without_program.path(), "no-program.tar.gz");
  const QString garbage = root_.filePath("garbage.tar.gz");
  {
    // The inner block closes the file, so its bytes are on disk before install_bundle reads it.
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not an archive");
  }

  for (const QString& archive : {no_program, garbage}) {
    EXPECT_NE(install_bundle(archive, target_), std::nullopt) << archive.toStdString();
    EXPECT_EQ(installed(), "old");
    // Both archives lie here during both rounds, so any further name would be something a failed
    // install left behind.
    EXPECT_EQ(beside(), QStringList({"garbage.tar.gz", "mirvest", "no-program.tar.gz"}));
  }
}

TEST_F(Install, UnwritableLocationDownloadsNothingAndChangesNothing) {
  QTemporaryDir source;
  make_program(source.path(), "new");
  // The archive is made while the folder can still be written to.
  const QString good = archive_of(source.path(), "good.tar.gz");
  // Replacing a folder means adding and renaming entries in its parent, so write permission is
  // taken from the parent and not from the install itself.
  QFile::setPermissions(root_.path(), QFile::ReadOwner | QFile::ExeOwner);
  if (QFileInfo(root_.path()).isWritable() || ::geteuid() == 0) {
    // Permissions are restored before skipping too, so that the temporary folder can be removed.
    QFile::setPermissions(root_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    GTEST_SKIP() << "running as root: permissions do not stop writes";
  }
  // An empty path is the answer when the place beside the install cannot take a download.
  EXPECT_EQ(download_path_beside(target_), QString());
  EXPECT_NE(install_bundle(good, target_), std::nullopt);
  QFile::setPermissions(root_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(installed(), "old");
}

// dpkg's file lists decide; a lookalike path, the folder alone or a file the user owns do not.
TEST(PackageInstall, OnlyAProgramNamedInAPackagesFileListIsPackageManaged) {
  // The files made below belong to whoever runs the test, and the owner is part of the answer, as
  // the last check shows.
  if (getuid() != 0) GTEST_SKIP() << "package files are root's: needs to run as root";
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString folder = root.filePath("usr/lib/mirvest");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QDir().mkpath(root.filePath("info")));
  const QString program = folder + "/mirvest";
  QFile(program).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QFile::link(folder, root.filePath("linked")));
  // Rewrites both lists for each case. The first never names the program, so the search has to go
  // on past it, and the second has the architecture in its name. Both files are closed on return,
  // before they are searched.
  const auto lists = [&](const QByteArray& content) {
    QFile other(root.filePath("info/other.list"));
    other.open(QIODevice::WriteOnly);
    other.write("/.\n/usr\n/usr/bin/other\n");
    QFile list(root.filePath("info/mirvest:amd64.list"));
    list.open(QIODevice::WriteOnly | QIODevice::Truncate);
    list.write(content);
  };
  const QByteArray path = QFile::encodeName(program);
  // A whole line has to equal the program's path: a line with "-old" added and one with the last
  // letter cut off both fail. The last line counts without a newline, and a path asked through a
  // link is found under its real name.
  const struct {
    const char* name;
    QByteArray list;
    QString asked;
    bool managed;
  } cases[] = {
      {"named", "/.\n" + path + "\n/usr/share/doc/mirvest\n", program, true},
      {"named last, no final newline", "/.\n" + path, program, true},
      {"through a linked folder", path + "\n", root.filePath("linked/mirvest"), true},
      {"only its folder", QFile::encodeName(folder) + "\n", program, false},
      {"a longer name", path + "-old\n", program, false},
      {"a shorter name", path.chopped(1) + "\n", program, false},
      {"no list names it", "/usr/bin/mirvest\n", program, false},
  };
  for (const auto& c : cases) {
    lists(c.list);
    EXPECT_EQ(is_package_managed(c.asked, root.filePath("info")), c.managed) << c.name;
  }
  // A lists folder or a program that does not exist gives a plain false.
  EXPECT_FALSE(is_package_managed(program, root.filePath("no-such-dir")));
  EXPECT_FALSE(is_package_managed(root.filePath("missing"), root.filePath("info")));
  // A program the user owns is a bundle install, whatever the lists say.
  lists(path + "\n");
  // The list names the program again, so the new owner alone turns the answer to false.
  ASSERT_EQ(chown(QFile::encodeName(program).constData(), 65534, 65534), 0);
  EXPECT_FALSE(is_package_managed(program, root.filePath("info")));
}

}  // namespace
}  // namespace mirvest::host::updater

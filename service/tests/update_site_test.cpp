/*
 * Tests the update site by calling UpdateSite::answer directly with a path and an origin, so no
 * HTTP server runs. The fixture writes a key file, a public key file and a bundle into a temporary
 * folder, and site() builds a site over them in the mode a test asks for. Signatures are read back
 * out of the JSON manifest and either handed to the minisign program or compared byte for byte.
 * The last test covers the command line instead, where a mode decides which other options are
 * required.
 */
#include "updates/update_site.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/options.h"
#include "support/qt_printers.h"

namespace mirvest::service::updates {
namespace {

class UpdateSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init gives 0 the first time and 1 when the library is already set up, which happens
    // from the second test on in one process. Only a negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    ASSERT_TRUE(folder_.isValid());
    // The seed is random, so each test signs with a new key pair. The key object, the key file and
    // the public key file all come from this one seed and must stay in step, or the signatures
    // would not verify.
    QByteArray seed(crypto_sign_SEEDBYTES, '\0');
    randombytes_buf(seed.data(), seed.size());
    key_ = signing_key_from("\x01\x02\x03\x04\x05\x06\x07\x08", seed);
    // The key file is the Base64 of the 8 id bytes followed directly by the seed, the same two
    // values that signing_key_from takes above.
    write("update.key", ("\x01\x02\x03\x04\x05\x06\x07\x08" + seed).toBase64());
    write("mirvest-0.1.5.tar.gz", "bundle bytes \x00\x01\x02 of the new version");
    write("update.pub", public_key_file(key_));
  }

  QString path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
  // A file that cannot be opened fails the test, but the ASSERT leaves only this function. The
  // QFile closes and flushes when it goes out of scope, so the content is on disk before another
  // program reads it.
  void write(const char* name, const QByteArray& content) const {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  // Fills in the key and the bundle for every mode, so the tests differ only in mode and signature
  // form. No version is set, yet newer is expected to offer 0.1.5, the number in the bundle's
  // name. When create refuses, the failure is recorded and the result is null.
  std::unique_ptr<UpdateSite> site(UpdateMode mode, bool legacy = false) const {
    UpdateSiteOptions options;
    options.mode = mode;
    options.key_file = path("update.key");
    options.bundle = path("mirvest-0.1.5.tar.gz");
    options.notes = "Fixes";
    options.legacy_signature = legacy;
    auto created = UpdateSite::create(options);
    EXPECT_TRUE(created.ok()) << created.error().toStdString();
    return created.ok() ? std::move(*created) : nullptr;
  }

  // The release the manifest offers to Linux on x86-64.
  static QJsonObject linux_entry(const UpdateSite::Answer& answer) {
    // A missing member gives an empty object at each step, so a manifest without this platform
    // leads to empty texts and a failed comparison, not a crash.
    return QJsonDocument::fromJson(answer.body)
        .object()["platforms"]
        .toObject()["linux-x86_64"]
        .toObject();
  }

  // The minisign program's own verdict on the signature the manifest carries.
  int minisign_verdict(const UpdateSite::Answer& manifest) const {
    // The manifest carries the whole signature file as one Base64 text. It is decoded and written
    // out again because minisign reads signatures from a file.
    const QByteArray signature =
        QByteArray::fromBase64(linux_entry(manifest)["signature"].toString().toLatin1());
    write("bundle.minisig", signature);
    // The result is the exit code, 0 when the signature verifies. QProcess gives -2 if the program
    // cannot be started and -1 if it crashes.
    return QProcess::execute(
        "minisign", {"-V", "-q", "-p", path("update.pub"), "-m", path("mirvest-0.1.5.tar.gz"), "-x",
                     path("bundle.minisig")});
  }

  QTemporaryDir folder_;
  SigningKey key_;
};

TEST_F(UpdateSiteTest, EachModeAnswersTheManifestItPromises) {
  // Nothing connects to this address; it only has to come back as the front of the bundle's url in
  // the manifest.
  const QString origin = "http://127.0.0.1:9";
  EXPECT_EQ(site(UpdateMode::none)->answer("/downloads/desktop/latest.json", origin).status, 204);

  // The same mode still answers with a manifest, but its version is 0.1.4, below the 0.1.5 of the
  // bundle.
  const auto same = site(UpdateMode::same)->answer("/downloads/desktop/latest.json", origin);
  EXPECT_EQ(QJsonDocument::fromJson(same.body)["version"].toString(), "0.1.4");

  const auto newer = site(UpdateMode::newer)->answer("/downloads/desktop/latest.json", origin);
  const QJsonObject manifest = QJsonDocument::fromJson(newer.body).object();
  EXPECT_EQ(newer.status, 200);
  EXPECT_EQ(manifest["version"].toString(), "0.1.5");
  EXPECT_EQ(manifest["notes"].toString(), "Fixes");
  EXPECT_EQ(linux_entry(newer)["url"].toString(),
            "http://127.0.0.1:9/downloads/desktop/mirvest-0.1.5.tar.gz");
  EXPECT_EQ(newer.delay_ms, 0);

  EXPECT_EQ(site(UpdateMode::slow)->answer("/downloads/desktop/latest.json", origin).delay_ms,
            kSlowAnswerMs);

  // The name in the url must lead to the bundle itself. Only no_length drops the length, which
  // leaves a downloader without a known total.
  const auto bundle =
      site(UpdateMode::newer)->answer("/downloads/desktop/mirvest-0.1.5.tar.gz", origin);
  EXPECT_EQ(bundle.status, 200);
  EXPECT_TRUE(bundle.with_length);
  EXPECT_EQ(bundle.body.size(), QFile(path("mirvest-0.1.5.tar.gz")).size());
  EXPECT_FALSE(site(UpdateMode::no_length)
                   ->answer("/downloads/desktop/mirvest-0.1.5.tar.gz", origin)
                   .with_length);
  // The path must match the bundle's name exactly, and in mode none even the right name gives 404,
  // since nothing is on offer.
  EXPECT_EQ(site(UpdateMode::newer)->answer("/downloads/desktop/other.tar.gz", origin).status, 404);
  EXPECT_EQ(
      site(UpdateMode::none)->answer("/downloads/desktop/mirvest-0.1.5.tar.gz", origin).status,
      404);
}

TEST_F(UpdateSiteTest, SignaturesVerifyWithTheMinisignProgram) {
  // The program is not present on every machine, so its absence skips the test instead of failing
  // it.
  if (QStandardPaths::findExecutable("minisign").isEmpty()) GTEST_SKIP() << "no minisign";
  const QString origin = "http://127.0.0.1:9";
  EXPECT_EQ(
      minisign_verdict(site(UpdateMode::newer)->answer("/downloads/desktop/latest.json", origin)),
      0);
  EXPECT_EQ(minisign_verdict(
                site(UpdateMode::newer, true)->answer("/downloads/desktop/latest.json", origin)),
            0);
  // The verdict is taken against update.pub, which belongs to key_, so a signature by any other
  // key must be refused.
  EXPECT_NE(minisign_verdict(
                site(UpdateMode::wrong_key)->answer("/downloads/desktop/latest.json", origin)),
            0);
}

// A bundle signed by the release tooling: its signature file goes out as it is (Base64 in the
// manifest), and the site needs no key of its own.
TEST_F(UpdateSiteTest, ServesASignatureMadeElsewhere) {
  const QByteArray made_elsewhere =
      sign(key_, "bundle bytes \x00\x01\x02 of the new version", "file:mirvest-0.1.5.tar.gz");
  write("bundle.tar.gz.minisig", made_elsewhere);
  // No key file is set here, so create must manage with the ready signature alone. The explicit
  // 0.2.0 must win over the 0.1.5 in the bundle's name.
  UpdateSiteOptions options;
  options.mode = UpdateMode::newer;
  options.bundle = path("mirvest-0.1.5.tar.gz");
  options.signature_file = path("bundle.tar.gz.minisig");
  options.version = "0.2.0";
  auto created = UpdateSite::create(options);
  ASSERT_TRUE(created.ok()) << created.error().toStdString();
  const auto manifest =
      (*created)->answer("/downloads/desktop/latest.json", QStringLiteral("http://127.0.0.1:9"));
  EXPECT_EQ(QJsonDocument::fromJson(manifest.body)["version"].toString(), "0.2.0");
  EXPECT_EQ(QByteArray::fromBase64(linux_entry(manifest)["signature"].toString().toLatin1()),
            made_elsewhere);

  // A signature file that cannot be read must fail at create, before any manifest is answered.
  options.signature_file = path("no-such.minisig");
  EXPECT_FALSE(UpdateSite::create(options).ok());
}

TEST(UpdateSiteOptions, ModesThatOfferABundleNeedItsKeyAndFile) {
  // The program's name goes first, as on a real command line, so the cases can list just the
  // options they are about.
  const auto parse = [](QStringList arguments) {
    arguments.prepend("mirvest-service");
    return app::parse_options(arguments, {});
  };
  const auto defaults = parse({"--db", ":memory:"});
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->updates.mode, UpdateMode::none);
  EXPECT_FALSE(parse({"--db", ":memory:", "--update-mode", "newer"}).ok());
  EXPECT_FALSE(parse({"--db", ":memory:", "--update-mode", "sometimes"}).ok());
  // The test makes no files named k or b, so parsing must judge by which options are given and
  // leave opening the files to later.
  const auto slow = parse({"--db", ":memory:", "--update-mode", "slow", "--update-key-file", "k",
                           "--update-bundle", "b", "--update-version", "1.0.0"});
  ASSERT_TRUE(slow.ok()) << slow.error().toStdString();
  EXPECT_EQ(slow->updates.mode, UpdateMode::slow);
  EXPECT_EQ(slow->updates.version, "1.0.0");
  // A ready signature takes the place of the key file for newer, which was refused above when it
  // had neither key nor bundle.
  const auto signed_elsewhere = parse({"--db", ":memory:", "--update-mode", "newer",
                                       "--update-bundle", "b", "--update-signature", "b.minisig"});
  ASSERT_TRUE(signed_elsewhere.ok()) << signed_elsewhere.error().toStdString();
  EXPECT_EQ(signed_elsewhere->updates.signature_file, "b.minisig");
  // Another key's signature is made here, so wrong-key still needs the key file.
  EXPECT_FALSE(parse({"--db", ":memory:", "--update-mode", "wrong-key", "--update-bundle", "b",
                      "--update-signature", "b.minisig"})
                   .ok());
}

}  // namespace
}  // namespace mirvest::service::updates

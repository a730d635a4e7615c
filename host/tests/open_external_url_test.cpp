/*
 * Checks opening a link in the system browser, from address parsing to the started program. The
 * table test calls the parser alone. The fixture's tests run the whole command against a shell
 * script that stands in for the browser, chosen through MIRVEST_URL_OPENER, and read back what the
 * script was given.
 */
#include "commands/open_external_url.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>
#include <optional>

#include "test_support.h"

namespace mirvest::host::commands {
namespace {

TEST(OpenExternalUrl, ChecksTheAddressBeforeOpening) {
  struct Case {
    const char* input;
    const char* normalised;  // empty when it fails
    QString error;
  };
  // Normalising lowers scheme and host but keeps the path's case, adds the root slash, and
  // percent-encodes UTF-8 bytes: ü becomes %C3%BC. An address that parses but has another scheme
  // gets a different error from one that does not parse.
  const std::vector<Case> cases{
      {"https://example.org/a?b=c#d", "https://example.org/a?b=c#d", {}},
      {"http://example.org", "http://example.org/", {}},
      {"HTTPS://Example.ORG/Path", "https://example.org/Path", {}},
      {"https://tr.example.org/wiki/Türkiye", "https://tr.example.org/wiki/T%C3%BCrkiye", {}},
      {"  https://example.org/x  ", "https://example.org/x", {}},
      {"https://[::1]:8443/", "https://[::1]:8443/", {}},
      {"mailto:someone@example.org", "", scheme_not_allowed_text()},
      {"javascript:alert(1)", "", scheme_not_allowed_text()},
      {"file:///etc/passwd", "", scheme_not_allowed_text()},
      {"mirvest://invite/abc", "", scheme_not_allowed_text()},
      {"not a url", "", invalid_url_text()},
      {"", "", invalid_url_text()},
      {"/relative/path", "", invalid_url_text()},
      {"http://", "", invalid_url_text()},
      {"https://exa mple.org/", "", invalid_url_text()},
      {"https://example.org/%zz", "", invalid_url_text()},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_external_url(QString::fromUtf8(c.input));
    EXPECT_EQ(parsed.error, c.error) << c.input;
    if (c.error.isEmpty()) {
      EXPECT_EQ(parsed.url.toString(QUrl::FullyEncoded).toStdString(), c.normalised) << c.input;
    }
  }
  EXPECT_EQ(invalid_url_text(), "Geçersiz bağlantı.");
  EXPECT_EQ(scheme_not_allowed_text(), "Yalnızca http veya https bağlantıları açılabilir.");
}

class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    record_ = dir_.filePath(QStringLiteral("opened.txt"));
    opener_ = dir_.filePath(QStringLiteral("opener.sh"));
    // The script writes to a temporary name and then renames it, so a polling test sees either no
    // record or a complete one.
    QFile script(opener_);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Counts its arguments too: the URL must be the only one.
    script.write("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"" +
                 record_.toUtf8() + "\"\n");
    // Closing flushes the text, and Linux refuses to execute a file that is still open for
    // writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // The variable belongs to the whole process and would otherwise reach later tests.
  void TearDown() override { qunsetenv("MIRVEST_URL_OPENER"); }

  std::optional<bridge::CallResult> run(const QString& url) {
    std::optional<bridge::CallResult> result;
    open_external_url(QJsonObject{{"url", url}}, pool_, context_,
                      [&](bridge::CallResult r) { result = std::move(r); });
    // The answer comes through the callback while the event loop runs. ASSERT macros cannot be
    // used in a function that returns a value, so callers check the optional themselves.
    EXPECT_TRUE(testing::wait_until([&] { return result.has_value(); }));
    return result;
  }

  // A missing file reads as empty, which lets a test poll until the script has run.
  QString recorded() const {
    QFile file(record_);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QTemporaryDir dir_;
  QString record_;
  QString opener_;
  // Declared after dir_, so it is destroyed first, and its destructor waits for running jobs
  // before the folder goes.
  QThreadPool pool_;
  QObject context_;
};

TEST_F(OpenerTest, StartsTheOpenerWithTheNormalisedUrlAsItsOnlyArgument) {
  qputenv("MIRVEST_URL_OPENER", opener_.toUtf8());
  const auto opened = run(QStringLiteral("HTTPS://Example.org/Çay?q=ab"));
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->ok) << opened->error.toStdString();
  EXPECT_TRUE(opened->value.isNull());
  // A good answer does not mean that the script has already written its record, hence the second
  // wait.
  ASSERT_TRUE(testing::wait_until([&] { return !recorded().isEmpty(); }));
  EXPECT_EQ(recorded(), "1|https://example.org/%C3%87ay?q=ab");
}

TEST_F(OpenerTest, OpenerThatCannotStartGivesItsText) {
  qputenv("MIRVEST_URL_OPENER", dir_.filePath(QStringLiteral("no-such-opener")).toUtf8());
  const auto result = run(QStringLiteral("https://example.org/"));
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(result->error, "Varsayılan tarayıcı başlatılamadı.");
  EXPECT_EQ(opener_failed_text(), result->error);
}

TEST_F(OpenerTest, OpenerProgramDefaultsToXdgOpen) {
  // With no override set, the default applies; the variable is read on each call, so the change
  // below takes effect at once.
  EXPECT_EQ(url_opener_program(), "xdg-open");
  qputenv("MIRVEST_URL_OPENER", "/opt/opener");
  EXPECT_EQ(url_opener_program(), "/opt/opener");
}

}  // namespace
}  // namespace mirvest::host::commands

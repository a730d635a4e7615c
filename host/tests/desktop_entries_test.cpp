/*
 * Checks the .desktop files that start the program at login and hand it mirvest links, along with
 * the merge into mimeapps.list. The text builders are compared with literal strings; the tests of
 * Autostart and register_url_scheme then use the entry builders' output as the expected file
 * content. Tests that touch files run in temporary folders, so the user's own configuration stays
 * out of it, and state passes between steps through the files on disk.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "facilities/autostart.h"
#include "facilities/desktop_entry.h"
#include "facilities/url_scheme_registration.h"

namespace mirvest::host::facilities {
namespace {

// A file that cannot be opened reads as empty, so a missing file shows up as a text mismatch in
// the caller.
QByteArray read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole file, since WriteOnly truncates; the file is closed when the helper returns.
// The parent folder must exist. A failed assertion leaves this helper, not the calling test.
void write(const QString& path, const QByteArray& content) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

TEST(DesktopEntry, ExecArgumentsAreQuotedOnlyWhenNeeded) {
  // Two escapes stack up. Quoting puts a backslash before a dollar sign, a double quote or a
  // backslash, then the desktop file's string rule doubles each backslash: a lone backslash
  // becomes two, then four in the file. A percent sign is doubled because it starts a field code,
  // but it does not call for quotes.
  const std::vector<std::pair<QString, QString>> cases{
      {"/usr/bin/mirvest", "/usr/bin/mirvest"},
      {"/opt/Mirvest App/mirvest", "\"/opt/Mirvest App/mirvest\""},
      {"/home/u/$HOME/m", "\"/home/u/\\\\$HOME/m\""},
      {"/a\"b/m", "\"/a\\\\\"b/m\""},
      {"/a\\b/m", "\"/a\\\\\\\\b/m\""},
      {"/tmp/100%/m", "/tmp/100%%/m"},
      {"/tmp/ç ğ/m", "\"/tmp/ç ğ/m\""},
  };
  for (const auto& [argument, expected] : cases) {
    EXPECT_EQ(exec_argument(argument), expected) << argument.toStdString();
  }
}

// The path is quoted by itself; inside the quotes, --hidden would be read as part of the program
// name.
TEST(Autostart, EntryStartsTheProgramHidden) {
  EXPECT_EQ(autostart_entry(QStringLiteral("/opt/Mirvest App/mirvest")),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Mirvest\n"
            "Exec=\"/opt/Mirvest App/mirvest\" --hidden\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST(Autostart, EnableAndDisableTheEntry) {
  QTemporaryDir config;
  // The temporary folder has no autostart subfolder yet, so enable has to create it.
  const Autostart autostart(config.path(), QStringLiteral("/usr/bin/mirvest"));
  EXPECT_EQ(autostart.entry_path(), config.path() + "/autostart/com.zuno.mirvest.beta.desktop");
  EXPECT_FALSE(autostart.is_enabled());
  EXPECT_TRUE(autostart.disable());  // nothing to remove is not a failure

  ASSERT_TRUE(autostart.enable());
  EXPECT_TRUE(autostart.is_enabled());
  EXPECT_EQ(read(autostart.entry_path()), autostart_entry(QStringLiteral("/usr/bin/mirvest")));

  // A desktop that switches the entry off in place.
  write(autostart.entry_path(), autostart_entry("/usr/bin/mirvest") + "Hidden=true\n");
  // The same object must see a change made behind its back, so the state comes from the file and
  // is not remembered. Hidden=true counts as off although the entry still exists.
  EXPECT_FALSE(autostart.is_enabled());
  // Enabling again has to replace the existing file, or the Hidden=true line would keep the entry
  // off.
  ASSERT_TRUE(autostart.enable());
  EXPECT_TRUE(autostart.is_enabled());

  ASSERT_TRUE(autostart.disable());
  EXPECT_FALSE(autostart.is_enabled());
  EXPECT_FALSE(QFile::exists(autostart.entry_path()));
}

TEST(Autostart, EnableFailsWhereTheFolderCannotBeMade) {
  QTemporaryDir config;
  // A plain file with the folder's name blocks its creation for root too, which a folder without
  // write permission would not.
  write(config.filePath("autostart"), "a file where the folder should be");
  const Autostart autostart(config.path(), QStringLiteral("/usr/bin/mirvest"));
  EXPECT_FALSE(autostart.enable());
  EXPECT_FALSE(autostart.is_enabled());
}

TEST(UrlScheme, HandlerEntryOpensLinksWithTheProgram) {
  // The desktop replaces %u with the clicked link, so it keeps its single percent sign, unlike a
  // percent sign in the path.
  EXPECT_EQ(url_handler_entry(QStringLiteral("/usr/bin/mirvest")),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Mirvest\n"
            "Exec=/usr/bin/mirvest %u\n"
            "Terminal=false\n"
            "NoDisplay=true\n"
            "MimeType=x-scheme-handler/mirvest;\n");
}

TEST(UrlScheme, MimeappsMergeKeepsEveryOtherLine) {
  const QString mime = QStringLiteral("x-scheme-handler/mirvest");
  const QString id = QStringLiteral("com.zuno.mirvest.beta.desktop");
  // The cases fix these rules: a missing section is appended after a blank line, with a final
  // newline supplied first if needed; a new key goes at the end of its section, before the blank
  // line; existing handlers stay behind ours; our id moves to the front without a duplicate; and
  // mirvestx is a different key, not a prefix match. In the last case the text has no final
  // newline and gets none.
  const std::vector<std::pair<QString, QString>> cases{
      {"", "[Default Applications]\nx-scheme-handler/mirvest=com.zuno.mirvest.beta.desktop\n"},
      {"[Added Associations]\ntext/plain=gedit.desktop;\n",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
       "[Default Applications]\nx-scheme-handler/mirvest=com.zuno.mirvest.beta.desktop\n"},
      {"[Added Associations]\ntext/plain=gedit.desktop;",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
       "[Default Applications]\nx-scheme-handler/mirvest=com.zuno.mirvest.beta.desktop\n"},
      {"[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\na/b=c.desktop\n",
       "[Default Applications]\ntext/html=firefox.desktop\n"
       "x-scheme-handler/mirvest=com.zuno.mirvest.beta.desktop\n\n"
       "[Added Associations]\na/b=c.desktop\n"},
      {"# mine\n[Default Applications]\nx-scheme-handler/mirvest=old.desktop;other.desktop;\n"
       "text/html=firefox.desktop\n",
       "# mine\n[Default Applications]\n"
       "x-scheme-handler/mirvest=com.zuno.mirvest.beta.desktop;old.desktop;other.desktop\n"
       "text/html=firefox.desktop\n"},
      {"[Default "
       "Applications]\nx-scheme-handler/mirvest=other.desktop;com.zuno.mirvest.beta.desktop\n",
       "[Default "
       "Applications]\nx-scheme-handler/mirvest=com.zuno.mirvest.beta.desktop;other.desktop\n"},
      {"[Default Applications]\nx-scheme-handler/mirvestx=a.desktop",
       "[Default Applications]\nx-scheme-handler/mirvestx=a.desktop\n"
       "x-scheme-handler/mirvest=com.zuno.mirvest.beta.desktop"},
  };
  for (const auto& [existing, expected] : cases) {
    EXPECT_EQ(merge_mimeapps_list(existing, mime, id), expected) << existing.toStdString();
  }
  // Already the default: the text comes back as it was, spacing and all.
  const QString current = QStringLiteral(
      "[Default Applications]\n x-scheme-handler/mirvest = com.zuno.mirvest.beta.desktop;\n");
  // The key is recognised despite the blanks around it and the trailing semicolon after its value.
  EXPECT_EQ(merge_mimeapps_list(current, mime, id), current);
}

TEST(UrlScheme, RegistrationWritesOnlyWhenSomethingChanged) {
  QTemporaryDir data;
  QTemporaryDir config;
  const QString entry = data.path() + "/applications/com.zuno.mirvest.beta.desktop";
  const QString list = config.path() + "/mimeapps.list";
  write(list, "[Added Associations]\ntext/plain=gedit.desktop;\n");

  // The data folder has no applications subfolder yet, so registration has to create it.
  ASSERT_TRUE(register_url_scheme(data.path(), config.path(), QStringLiteral("/usr/bin/mirvest")));
  EXPECT_EQ(read(entry), url_handler_entry(QStringLiteral("/usr/bin/mirvest")));
  EXPECT_EQ(read(list),
            "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
            "[Default Applications]\nx-scheme-handler/mirvest=com.zuno.mirvest.beta.desktop\n");

  // Mark both files as old; an unchanged registration must leave them alone.
  const QDateTime old = QDateTime::fromSecsSinceEpoch(1'000'000'000);
  for (const auto& path : {entry, list}) {
    QFile file(path);
    // setFileTime needs an open file. ReadWrite keeps the content, where WriteOnly alone would
    // truncate it.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
  }
  ASSERT_TRUE(register_url_scheme(data.path(), config.path(), QStringLiteral("/usr/bin/mirvest")));
  // Comparing content could not tell a skipped write from a rewrite with the same bytes; the old
  // time can.
  EXPECT_EQ(QFileInfo(entry).lastModified(), old);
  EXPECT_EQ(QFileInfo(list).lastModified(), old);

  // The program moved: the entry follows it, the list is still right.
  ASSERT_TRUE(register_url_scheme(data.path(), config.path(), QStringLiteral("/opt/mirvest")));
  EXPECT_EQ(read(entry), url_handler_entry(QStringLiteral("/opt/mirvest")));
  // The list names the entry's id and not the program's path, so a move changes the entry alone.
  EXPECT_EQ(QFileInfo(list).lastModified(), old);
}

}  // namespace
}  // namespace mirvest::host::facilities

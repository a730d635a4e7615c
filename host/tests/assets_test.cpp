/*
 * Checks the embedded assets from the packed table up to the served response. The tables are
 * compared with the folders they were packed from, in both directions and byte for byte. The store
 * is then tested for content types, exact path lookup, and the policy tag it puts into the index.
 * Small hand-made inputs cover what the folders do not: odd head tags, characters that need
 * escaping, and a stream that cannot be decoded.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <vector>

#include "assets/asset_store.h"
#include "assets/content_types.h"

namespace mirvest::host::assets {
// Declared in the named namespace to keep external linkage; inside the unnamed one below it would
// be a different function without a definition.
AssetTable fixture_assets();
}

namespace mirvest::host::assets {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. If the file does
// not open, the failure is recorded and the caller goes on with an empty array.
QByteArray read_file(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

// Every file of the folder is in the table under its path and decodes to its exact bytes.
void expect_table_matches_folder(AssetTable table, const QString& folder) {
  QStringList on_disk;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) on_disk << u'/' + QDir(folder).relativeFilePath(it.next());
  // Directory iteration has no fixed order, so both lists are sorted before they are compared.
  // They stay lists, not sets, so a path packed twice fails as well as one missing or left over.
  on_disk.sort();

  QStringList in_table;
  for (const auto& asset : table) {
    const QString path = QString::fromUtf8(asset.path.data(), qsizetype(asset.path.size()));
    in_table << path;
    const auto decoded = decode(asset);
    // A failed ASSERT leaves only this helper; the test that called it carries on with its next
    // statement.
    ASSERT_TRUE(decoded.has_value()) << path.toStdString();
    EXPECT_EQ(*decoded, read_file(folder + path)) << path.toStdString();
    // Allows compression a small overhead on data that does not shrink: a 1000-byte file may take
    // up to 1015 bytes.
    EXPECT_LT(asset.compressed.size(), asset.original_size + 16) << path.toStdString();
  }
  in_table.sort();
  EXPECT_EQ(in_table, on_disk);
}

TEST(EmbeddedAssets, FixtureFolderRoundTripsThroughThePacker) {
  expect_table_matches_folder(fixture_assets(), QStringLiteral(MIRVEST_TEST_FIXTURE_DIR));
}

TEST(EmbeddedAssets, InterfaceBuildOutputIsEmbeddedWhole) {
  expect_table_matches_folder(embedded_assets(), QStringLiteral(MIRVEST_TEST_UI_DIR));
  const AssetStore store(embedded_assets(), QStringLiteral("default-src 'self'"));
  const auto index = store.serve(QStringLiteral("/"));
  ASSERT_EQ(index.status, 200);
  EXPECT_TRUE(index.body.contains("id=\"root\""));
  // The single quotes stay as they are, since HTML escaping here only touches the characters <, >,
  // & and the double quote.
  const QByteArray meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'\">";
  // 6 is the length of "<head>", so the tag must follow it with nothing between. If neither were
  // found, -1 would be compared with 5 and the test would still fail.
  EXPECT_EQ(index.body.indexOf(meta), index.body.indexOf("<head>") + 6);
}

// No policy is given to this store, so index.html too must come back exactly as it is on disk.
TEST(EmbeddedAssets, ServesEachFileWithTheContentTypeOfItsExtension) {
  const AssetStore store(fixture_assets(), {});
  const std::vector<std::pair<const char*, const char*>> cases{
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/app.css", "text/css; charset=utf-8"},
      {"/favicon.svg", "image/svg+xml; charset=utf-8"},
      {"/sounds/voice/join.wav", "audio/wav"},
      {"/assets/noise.wasm", "application/wasm"},
      {"/assets/blob.bin", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    const auto response = store.serve(QString::fromLatin1(path));
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.content_type, QByteArray(type)) << path;
    EXPECT_EQ(response.body,
              read_file(QStringLiteral(MIRVEST_TEST_FIXTURE_DIR) + QLatin1String(path)))
        << path;
  }
}

// The extension is matched without regard to case and taken from the last path segment: the dot in
// "/dir.d/file" belongs to the folder, so the file has none. A missing, empty or unknown extension
// falls back to application/octet-stream.
TEST(EmbeddedAssets, ContentTypesOfOtherExtensions) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"/a/worklet.mjs", "text/javascript; charset=utf-8"},
      {"/assets/icon-128.png", "image/png"},
      {"/ICON.PNG", "image/png"},
      {"/favicon.ico", "image/x-icon"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/robots.txt", "text/plain; charset=utf-8"},
      {"/manifest.json", "application/json; charset=utf-8"},
      {"/LICENSE", "application/octet-stream"},
      {"/name.", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(content_type_for_path(path), std::string_view(type)) << path;
  }
}

// Lookup is by exact path. Folders are not listed, case matters, "..", although it would lead to
// the index, is not resolved, and a path without its leading slash is not completed.
TEST(EmbeddedAssets, UnknownPathsAreNotFound) {
  const AssetStore store(fixture_assets(), {});
  for (const char* path : {"/missing.js", "/assets/", "/assets", "/ASSETS/app.js", "/../index.html",
                           "index.html", "/index.html/x"}) {
    EXPECT_EQ(store.serve(QString::fromLatin1(path)).status, 404) << path;
  }
}

TEST(EmbeddedAssets, RootServesTheIndexWithThePolicyRightAfterHead) {
  const QString policy = QStringLiteral("default-src 'self' app:; script-src 'self'");
  const AssetStore store(fixture_assets(), policy);
  const QByteArray original = read_file(QStringLiteral(MIRVEST_TEST_FIXTURE_DIR "/index.html"));
  // The expected tag is built with the same escaping the store must apply, then inserted into the
  // file as read from disk, so the rest of the document is checked for being unchanged.
  const QByteArray meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                          policy.toHtmlEscaped().toUtf8() + "\">";
  QByteArray expected = original;
  expected.insert(original.indexOf("<head>") + 6, meta);

  for (const char* path : {"/", "", "/index.html"}) {
    const auto response = store.serve(QString::fromLatin1(path));
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.content_type, "text/html; charset=utf-8") << path;
    EXPECT_EQ(response.body, expected) << path;
  }
  // Only documents carry the policy.
  EXPECT_FALSE(store.serve(QStringLiteral("/assets/app.js")).body.contains("Content-Security"));
}

// The tag name matches in any case and may carry attributes, but "<header>" must not be taken for
// it. Without a head the tag goes to the very front, so the policy is still in the document.
TEST(EmbeddedAssets, PolicyInsertionFindsTheHeadTag) {
  const QByteArray meta = "<meta x>";
  const std::vector<std::pair<QByteArray, QByteArray>> cases{
      {"<html><head><title>t</title>", "<html><head><meta x><title>t</title>"},
      {"<HTML><HEAD lang=\"tr\">x", "<HTML><HEAD lang=\"tr\"><meta x>x"},
      {"<header>a</header><head>b", "<header>a</header><head><meta x>b"},
      {"<p>no head</p>", "<meta x><p>no head</p>"},
  };
  for (const auto& [document, expected] : cases) {
    EXPECT_EQ(insert_after_head(document, meta), expected) << document.toStdString();
  }
}

// An unescaped double quote would end the content attribute early and cut the policy off at that
// point.
TEST(EmbeddedAssets, PolicyIsEscapedInsideTheAttribute) {
  const AssetStore store(fixture_assets(), QStringLiteral("a\"b&c<d"));
  EXPECT_TRUE(store.serve(QStringLiteral("/")).body.contains("content=\"a&quot;b&amp;c&lt;d\">"));
}

// The path is in the table, so this must be a 500 and not a 404: the four bytes are no valid
// stream for the 100 bytes they claim to hold.
TEST(EmbeddedAssets, CorruptStreamIsAServerError) {
  static const unsigned char garbage[] = {0xff, 0xfe, 0xfd, 0xfc};
  const EmbeddedAsset broken{"/broken.js", "text/javascript; charset=utf-8", garbage, 100};
  const EmbeddedAsset table[] = {broken};
  EXPECT_FALSE(decode(broken).has_value());
  EXPECT_EQ(AssetStore(table, {}).serve(QStringLiteral("/broken.js")).status, 500);
}

}  // namespace
}  // namespace mirvest::host::assets

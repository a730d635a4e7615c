/*
 * Checks the helpers behind file transfers: cleaning a file name, decoding a path, building a
 * multipart body, reading uploaded bytes, and turning an HTTP status into a message. Most tests
 * are tables of inputs with exact expected results, so a change in a helper's output shows up
 * here. The last test builds HTTP clients without sending a request.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "commands/file_names.h"
#include "commands/file_transfers.h"
#include "commands/http_client.h"

namespace mirvest::host::commands {
namespace {

// Forbidden characters such as : and ? become underscores, while control characters are dropped
// without a replacement. A name with nothing left after trimming falls back to mirvest-ek. A
// reserved device name counts only as the whole stem before the last dot: con.txt gets an
// underscore in front, a.con does not.
TEST(SanitizeFileName, MakesAnyNameSafeToSave) {
  const std::vector<std::pair<QString, QString>> cases{
      {"  report:v2?.pdf  ", "report_v2_.pdf"},
      {"con.txt", "_con.txt"},
      {"Com1", "_Com1"},
      {"lpt9.tar.gz", "lpt9.tar.gz"},  // the stem is "lpt9.tar"
      {"LPT9.log", "_LPT9.log"},
      {"com0.txt", "com0.txt"},
      {"a.con", "a.con"},
      {"...---", "mirvest-ek"},
      {"-x-.txt. ", "x-.txt"},
      {QString::fromUtf8("\x01\x02\x1f\x7f") + QChar(0x85), "mirvest-ek"},
      {"", "mirvest-ek"},
      {"a/b\\c|d*e\"f<g>h", "a_b_c_d_e_f_g_h"},
      {"tab\there.txt", "tabhere.txt"},
      {QString::fromUtf8("\u3000 rapor şubat.pdf\u3000"), QString::fromUtf8("rapor şubat.pdf")},
      {QString::fromUtf8("ſon.txt"), QString::fromUtf8("ſon.txt")},  // only ASCII case folds
      {". .hidden", "hidden"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(sanitize_file_name(input), expected) << input.toStdString();
  }
}

TEST(TargetPathToString, ReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(target_path_to_string("/home/ayşe/rapor.pdf"),
            QString::fromUtf8("/home/ayşe/rapor.pdf"));
  // The literal is split because a hex escape takes in every hex digit after it, and b is one. The
  // byte 0xff cannot occur in UTF-8, so it comes out as U+FFFD.
  EXPECT_EQ(target_path_to_string("/tmp/a\xff"
                                  "b"),
            QString::fromUtf8("/tmp/a\uFFFDb"));
}

TEST(Multipart, FieldsFirstThenTheFilePartWithItsType) {
  // The explicit length is needed because the data starts with a zero byte, which would end a C
  // string at once: 3 raw bytes plus 4 letters make 7.
  const QByteArray file(
      "\x00\x01\xff"
      "data",
      7);
  // The fixed boundary lets the body be compared byte for byte. Quotes, CR and LF in names must
  // become %22, %0D and %0A, or they would end the quoted value or the header line.
  const MultipartBody body = build_multipart_body(
      {{"key", "uploads/a b.png"}, {"Content-Type", "image/png"}, {"we\"ird\r\n", "v"}},
      "şekil \"1\".png", "image/png", file, "BOUNDARY");
  EXPECT_EQ(body.content_type, "multipart/form-data; boundary=BOUNDARY");
  const QByteArray expected =
      "--BOUNDARY\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\nuploads/a b.png\r\n"
      "--BOUNDARY\r\nContent-Disposition: form-data; name=\"Content-Type\"\r\n\r\nimage/png\r\n"
      "--BOUNDARY\r\nContent-Disposition: form-data; name=\"we%22ird%0D%0A\"\r\n\r\nv\r\n"
      "--BOUNDARY\r\nContent-Disposition: form-data; name=\"file\"; "
      "filename=\"" +
      QString::fromUtf8("şekil %221%22.png").toUtf8() +
      "\"\r\n"
      "Content-Type: image/png\r\n\r\n" +
      file + "\r\n--BOUNDARY--\r\n";
  EXPECT_EQ(body.body, expected);

  // Without a type, the file part carries no Content-Type line.
  const MultipartBody untyped = build_multipart_body({}, "a.bin", {}, "x", "B");
  EXPECT_EQ(untyped.body,
            "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.bin\"\r\n\r\n"
            "x\r\n--B--\r\n");
}

TEST(Multipart, ContentTypeComesFromTheFieldsAndMustBeAMediaType) {
  EXPECT_EQ(content_type_from_fields({{"content-type", "image/png"}}), "image/png");
  EXPECT_EQ(content_type_from_fields({{"Content-Type", "a/b"}, {"content-type", "c/d"}}), "a/b");
  // The lookup knows the two spellings above and does not ignore case in general.
  EXPECT_EQ(content_type_from_fields({{"CONTENT-TYPE", "a/b"}}), std::nullopt);
  for (const char* valid : {"image/png", "application/vnd.api+json", "text/plain; charset=utf-8",
                            "text/plain;charset=\"utf 8\"", "x-a/b-c"}) {
    EXPECT_TRUE(is_valid_media_type(QString::fromLatin1(valid))) << valid;
  }
  // A parameter needs both a name and a value, so a trailing semicolon or a bare charset fails.
  for (const char* invalid : {"not a type", "", "image", "image/", "/png", "image/png;",
                              "image/png; charset", "a b/c", "text/plain\r\nX: y"}) {
    EXPECT_FALSE(is_valid_media_type(QString::fromLatin1(invalid))) << invalid;
  }
}

// No text means success. 299 and 300 pin the upper end of the success range; 413 and 404 have
// their own texts, and the other failures put the number in the message.
TEST(UploadStatus, MapsEveryAnswerToItsText) {
  const std::vector<std::pair<int, std::optional<QString>>> cases{
      {200, std::nullopt},
      {204, std::nullopt},
      {299, std::nullopt},
      {413, "Dosya boyutu izin verilen sınırı aşıyor."},
      {404, "Dosya depolama alanı hazır değil."},
      {403, "Dosya yüklenemedi (403)."},
      {300, "Dosya yüklenemedi (300)."},
      {500, "Dosya yüklenemedi (500)."},
  };
  for (const auto& [status, expected] : cases) {
    EXPECT_EQ(upload_status_error(status), expected) << status;
  }
}

TEST(UploadBytes, ArrayOfByteValuesOrBase64Text) {
  EXPECT_EQ(file_bytes_from_argument(QJsonArray{0, 1, 255}), QByteArray("\x00\x01\xff", 3));
  EXPECT_EQ(file_bytes_from_argument(QJsonArray{}), QByteArray());
  // The four characters stand for 0, 0, 7 and 63, six bits each, which regroup into the bytes 00
  // 01 ff.
  EXPECT_EQ(file_bytes_from_argument(QStringLiteral("AAH/")), QByteArray("\x00\x01\xff", 3));
  // Refused input gives nullopt, which differs from the empty but valid result of an empty array.
  EXPECT_EQ(file_bytes_from_argument(QJsonArray{256}), std::nullopt);
  EXPECT_EQ(file_bytes_from_argument(QJsonArray{-1}), std::nullopt);
  EXPECT_EQ(file_bytes_from_argument(QJsonArray{1.5}), std::nullopt);
  EXPECT_EQ(file_bytes_from_argument(QJsonArray{"1"}), std::nullopt);
  EXPECT_EQ(file_bytes_from_argument(QStringLiteral("not base64!")), std::nullopt);
  EXPECT_EQ(file_bytes_from_argument(QJsonObject{}), std::nullopt);
}

// The flag needs the setting, https and a local host together. The host must match as a whole:
// localhost.example.org only begins like a local one.
TEST(LocalAwareClient, TrustsAnyChainOnlyForLocalHttpsWithTheSetting) {
  const std::vector<std::tuple<QString, bool, bool>> cases{
      {"https://localhost:8443/f", true, true},
      {"https://127.0.0.1/f", true, true},
      {"https://[::1]/f", true, true},
      {"https://host.docker.internal/f", true, true},
      {"https://host.containers.internal/f", true, true},
      {"https://localhost:8443/f", false, false},
      {"https://files.example.org/f", true, false},
      {"https://localhost.example.org/f", true, false},
      {"http://localhost/f", true, false},
  };
  for (const auto& [url, setting, trusts] : cases) {
    const auto client = build_local_aware_http_client(QUrl(url), setting);
    ASSERT_TRUE(client.has_value()) << url.toStdString();
    EXPECT_EQ((*client)->trusts_any_chain(), trusts) << url.toStdString() << " " << setting;
  }
  // Unset first, so that a value from the surrounding environment cannot decide the result.
  qunsetenv("MIRVEST_DEV_ACCEPT_LOCAL_CERTS");
  EXPECT_FALSE(local_self_signed_setting());
}

}  // namespace
}  // namespace mirvest::host::commands

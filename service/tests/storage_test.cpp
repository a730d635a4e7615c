/*
 * Drives the upload storage end to end against a running test service and checks what it accepts,
 * refuses, serves and sweeps away. The fixture tests ask the object store for an upload session,
 * turn its signed fields into a multipart form, post that form and read the file back through a
 * public or a signed address. The session comes first because its fields and declared size decide
 * which form is accepted. The sweep test builds its own service on a temporary directory and goes
 * through the client's HTTP calls instead, while the last test calls the form parser directly.
 * Expiry and age are tested by moving the service's clock, not by waiting.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

#include "storage/multipart.h"
#include "support/test_service.h"
#include "support/uploads.h"

namespace mirvest::service::testing {
namespace {

using storage::Purpose;
using storage::SessionError;
using storage::SessionRequest;
using storage::UploadSession;

// In a body each delimiter is this text with two more dashes in front, while the Content-Type
// header names it without them. The malformed-form cases build on that difference.
const QByteArray kBoundary = "----mirvest-test-boundary";

// The default for `file` lets a plain field be written as {name, value}; only a part with `file`
// set gets a file name and a content type of its own.
struct Part {
  QString name;
  QByteArray value;
  bool file = false;
};

// The line break after each value belongs to the next delimiter, so a ten-byte file still counts
// as ten bytes. The boundary must not occur in a value, since nothing is escaped here.
QByteArray form_body(const QList<Part>& parts, const QByteArray& boundary = kBoundary) {
  QByteArray body;
  for (const Part& part : parts) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + part.name.toUtf8() + "\"";
    // The part's own type is deliberately neutral: the tests expect the type given to the session
    // to come back when the file is served, not this one.
    if (part.file) body += "; filename=\"picture.png\"\r\nContent-Type: application/octet-stream";
    body += "\r\n\r\n" + part.value + "\r\n";
  }
  return body + "--" + boundary + "--\r\n";
}

// Keeps the session's fields in their order and puts the file last. Both matter: a part after the
// file makes the form invalid, and the tampering cases reach the file as the last part.
QList<Part> session_parts(const UploadSession& session, const QByteArray& file) {
  QList<Part> parts;
  for (const auto& [name, value] : session.fields) parts.append({name, value.toUtf8()});
  parts.append({"file", file, true});
  return parts;
}

// GoogleTest builds a new fixture for each test, so every test has its own service and user, and a
// clock moved in one test does not affect the next.
class Storage : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running. The user has to be signed up before
  // the first session, which records the id as its owner.
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    user_id = service.sign_up("uploader").user["id"].toString();
  }

  storage::ObjectStore& store() { return service.service().storage(); }

  // Asks for a session for `size` bytes of the given type. A helper that returns a value cannot
  // use a fatal assertion, so a refusal is recorded as a failure and an empty session is returned,
  // with which the caller goes on.
  UploadSession session(Purpose purpose, qint64 size, const QString& type = "image/png") {
    auto created = store().create_session({purpose, user_id, "scope-1", "picture.png", type, size});
    EXPECT_TRUE(created.ok());
    return created.ok() ? *created : UploadSession{};
  }

  // Passes no bearer token: the signed fields in the form stand in for it. `boundary` goes only
  // into the header, so it has to match the one the body was built with.
  HttpReply upload(const QByteArray& body, const QByteArray& boundary = kBoundary) {
    return service.client().send("POST", "/storage/upload", body,
                                 {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
  }

  // The path of an absolute address of this service.
  static QString path_of(const QString& url) {
    // The test client takes paths, so scheme and host are dropped. The query is kept in its
    // encoded form, because a signed address carries its expiry and signature there.
    const QUrl parsed(url);
    return parsed.path() + (parsed.hasQuery() ? "?" + parsed.query(QUrl::FullyEncoded) : "");
  }

  TestService service;
  QString user_id;
};

TEST_F(Storage, UploadedImageIsServedWithItsTypeAndFoundByItsKey) {
  const QByteArray png = "\x89PNG\r\n\x1a\nnot really an image";
  const UploadSession s = session(Purpose::avatar, png.size());
  EXPECT_EQ(s.upload_url, service.origin() + "/storage/upload");
  EXPECT_TRUE(s.object_key.startsWith("avatars/"));
  const QJsonObject json = s.to_json();
  // The tampering test below edits five fields by name: key, Content-Type, Policy,
  // X-Mirvest-Expires and X-Mirvest-Signature.
  EXPECT_EQ(json["fields"].toObject().keys().size(), 5);
  EXPECT_EQ(json["publicUrl"].toString(), service.origin() + "/storage/files/" + s.object_key);

  // Creating the session already records the object, marked as not uploaded. `ok()` says that the
  // lookup worked, and the optional inside says whether the key is known.
  auto before = store().find(s.object_key);
  ASSERT_TRUE(before.ok() && before->has_value());
  EXPECT_FALSE((*before)->uploaded);

  EXPECT_EQ(upload(form_body(session_parts(s, png))).status, 204);

  // An avatar opens at its public address without a token or signature, unlike the attachments in
  // the next test.
  const HttpReply served = service.client().get(path_of(s.public_url));
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, png);
  EXPECT_EQ(served.header("content-type"), "image/png");
  EXPECT_EQ(served.header("x-content-type-options"), "nosniff");

  auto found = store().find(s.object_key);
  ASSERT_TRUE(found.ok() && found->has_value());
  EXPECT_TRUE((*found)->uploaded);
  EXPECT_EQ((*found)->size, png.size());
  EXPECT_EQ((*found)->owner_id, user_id);
  EXPECT_EQ((*found)->purpose, Purpose::avatar);
  EXPECT_EQ((*found)->scope_id, "scope-1");
  EXPECT_EQ((*found)->content_type, "image/png");

  // A well-formed key that was never issued and a text that is no key at all get the same answer:
  // a successful lookup without a value, not an error.
  auto unknown = store().find("avatars/00000000-0000-0000-0000-000000000000");
  ASSERT_TRUE(unknown.ok());
  EXPECT_FALSE(unknown->has_value());
  auto not_a_key = store().find("../../etc/passwd");
  ASSERT_TRUE(not_a_key.ok());
  EXPECT_FALSE(not_a_key->has_value());
}

TEST_F(Storage, AttachmentsAreReadOnlyThroughShortLivedSignedAddresses) {
  const QByteArray pdf = "%PDF-1.4 three pages";
  // Larger than the router's usual 1 MiB body limit: the form route has its own.
  const QByteArray big(2 * 1024 * 1024, 'x');
  const UploadSession s = session(Purpose::attachment, pdf.size(), "application/pdf");
  const UploadSession large = session(Purpose::attachment, big.size(), "application/zip");
  ASSERT_EQ(upload(form_body(session_parts(s, pdf))).status, 204);
  ASSERT_EQ(upload(form_body(session_parts(large, big))).status, 204);

  // An attachment has a public address too, but it is refused without a signature, and a far-off
  // expiry does not help when the signature was not made for it.
  EXPECT_EQ(service.client().get(path_of(s.public_url)).code(), "storage.access_denied");
  EXPECT_EQ(service.client().get(path_of(s.public_url) + "?expires=9999999999&signature=00").status,
            403);

  const QString signed_url = store().access_url(s.object_key);
  const HttpReply served = service.client().get(path_of(signed_url));
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, pdf);
  EXPECT_EQ(served.header("content-type"), "application/pdf");
  // Not an image: downloaded, never shown as a page of this origin.
  EXPECT_TRUE(served.header("content-disposition").startsWith("attachment"));
  EXPECT_EQ(service.client().get(path_of(store().access_url(large.object_key))).body.size(),
            big.size());

  // The address of one file does not open another.
  QString swapped = path_of(signed_url);
  // Only the key changes, while expiry and signature stay. The large file was uploaded and opened
  // just above, so the 403 comes from the signature not fitting the key and not from a missing
  // file.
  swapped.replace(s.object_key, large.object_key);
  EXPECT_EQ(service.client().get(swapped).status, 403);

  // One second past the lifetime. The same address answered 200 earlier, so time is all that
  // differs.
  service.clock().advance(storage::ObjectStore::kAccessSeconds + 1);
  EXPECT_EQ(service.client().get(path_of(signed_url)).status, 403);
}

TEST_F(Storage, OnlyPlainPicturesAreShownInlineEverythingElseIsADownloadThatCannotRun) {
  struct Case {
    const char* type;
    QByteArray body;
    bool inline_shown;
  };
  // SVG is an image by type but can carry script, so it is expected as a download along with HTML
  // and XHTML. The type decides; the bodies need not be complete files.
  const Case cases[] = {
      {"image/png", "\x89PNG\r\n\x1a\n", true},
      {"image/jpeg", "\xff\xd8\xff", true},
      {"image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>",
       false},
      {"text/html", "<html><script>alert(document.cookie)</script></html>", false},
      {"application/xhtml+xml", "<html xmlns='http://www.w3.org/1999/xhtml'/>", false},
      {"application/pdf", "%PDF-1.4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Attachments are used because they accept types such as PDF that the picture purposes refuse.
    const UploadSession s = session(Purpose::attachment, c.body.size(), c.type);
    ASSERT_EQ(upload(form_body(session_parts(s, c.body))).status, 204);
    const HttpReply served = service.client().get(path_of(store().access_url(s.object_key)));
    ASSERT_EQ(served.status, 200);
    EXPECT_EQ(served.body, c.body);
    EXPECT_EQ(served.header("x-content-type-options"), "nosniff");
    // The policy and nosniff headers are expected for every type, including the pictures shown
    // inline; only the disposition differs between the cases.
    EXPECT_TRUE(served.header("content-security-policy").contains("default-src 'none'"));
    EXPECT_TRUE(served.header("content-security-policy").contains("sandbox"));
    EXPECT_EQ(served.header("content-disposition").startsWith("attachment"), !c.inline_shown);
  }
}

TEST_F(Storage, TamperedLateOrOversizedFormsAreRefused) {
  const QByteArray file = "GIF89a-ten";
  struct Case {
    const char* name;
    std::function<QByteArray(QList<Part>&)> tamper;  // answers a boundary when it changes it
    // Runs after the form's parts are built and before they are sent. It is empty in most cases,
    // and calling an empty std::function throws, hence the check in the loop.
    std::function<void(TestService&)> before;
    int status;
    const char* code;
  };
  // Answers a reference into the list, so that assigning to it edits the form about to be sent.
  // The static value only gives the function something to refer to when no part has the name.
  const auto field = [](QList<Part>& parts, const QString& name) -> QByteArray& {
    for (Part& part : parts) {
      if (part.name == name) return part.value;
    }
    static QByteArray none;
    return none;
  };
  const std::vector<Case> cases = {
      {"signature changed",
       [&](QList<Part>& p) {
         // Replaces the first character with one that is sure to differ: 'a' becomes 'b' and
         // anything else becomes 'a'. The length stays the same.
         QByteArray& signature = field(p, "X-Mirvest-Signature");
         signature[0] = signature[0] == 'a' ? 'b' : 'a';
         return QByteArray();
       },
       {},
       403,
       "storage.signature_invalid"},
      {"policy changed",
       [&](QList<Part>& p) {
         // Changing the policy breaks its signature. In the next three cases policy and signature
         // are untouched and still agree, but a plain field no longer matches the policy, hence
         // the other code.
         field(p, "Policy").append("AA");
         return QByteArray();
       },
       {},
       403,
       "storage.signature_invalid"},
      {"key changed",
       [&](QList<Part>& p) {
         field(p, "key") = "avatars/00000000-0000-0000-0000-000000000000";
         return QByteArray();
       },
       {},
       403,
       "storage.policy_mismatch"},
      {"content type changed",
       [&](QList<Part>& p) {
         field(p, "Content-Type") = "text/html";
         return QByteArray();
       },
       {},
       403,
       "storage.policy_mismatch"},
      {"expiry changed",
       [&](QList<Part>& p) {
         field(p, "X-Mirvest-Expires") = "9999999999";
         return QByteArray();
       },
       {},
       403,
       "storage.policy_mismatch"},
      {"session expired", [](QList<Part>&) { return QByteArray(); },
       [](TestService& s) { s.clock().advance(storage::ObjectStore::kSessionSeconds + 1); }, 403,
       "storage.upload_expired"},
      {"file larger than the session",
       [](QList<Part>& p) {
         // The session is for the ten bytes of "GIF89a-ten"; the added character makes eleven, one
         // more than declared.
         p.last().value += "!";
         return QByteArray();
       },
       {},
       413,
       "storage.file_too_large"},
      {"empty file",
       [](QList<Part>& p) {
         p.last().value.clear();
         return QByteArray();
       },
       {},
       400,
       "storage.file_empty"},
      {"field missing",
       [](QList<Part>& p) {
         p.removeAt(0);
         return QByteArray();
       },
       {},
       400,
       "storage.form_invalid"},
      {"file not last",
       [](QList<Part>& p) {
         p.append(Part{"extra", "1"});
         return QByteArray();
       },
       {},
       400,
       "storage.form_invalid"},
      {"no file",
       [](QList<Part>& p) {
         p.removeLast();
         return QByteArray();
       },
       {},
       400,
       "storage.form_invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new session. That also keeps the expiry case from spoiling later ones: the
    // clock stays moved, but the next session starts from the new time.
    const UploadSession s = session(Purpose::emoji, file.size(), "image/gif");
    QList<Part> parts = session_parts(s, file);
    c.tamper(parts);
    if (c.before) c.before(service);
    const HttpReply reply = upload(form_body(parts));
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.code(), c.code);
    // Whatever the reason for the refusal, nothing may be readable at the session's address
    // afterwards.
    EXPECT_EQ(service.client().get(path_of(s.public_url)).status, 404);
  }

  // One file per session.
  const UploadSession once = session(Purpose::emoji, file.size(), "image/gif");
  ASSERT_EQ(upload(form_body(session_parts(once, file))).status, 204);
  // The second form is identical and its signature still fits, so it is refused only because the
  // object has already been uploaded.
  EXPECT_EQ(upload(form_body(session_parts(once, file))).code(), "storage.object_exists");
}

TEST_F(Storage, MalformedFormsAreAnswered400) {
  const UploadSession s = session(Purpose::avatar, 4);
  const QByteArray good = form_body(session_parts(s, "abcd"));
  struct Case {
    const char* name;
    QByteArray content_type;
    QByteArray body;
  };
  // A multipart boundary may have at most 70 characters, so 71 is the first length that is too
  // long. The case without a closing boundary cuts the good form at its last delimiter. The
  // garbage starts with a zero byte, so its length of 10 is given explicitly; otherwise the text
  // would end before its first byte.
  const std::vector<Case> cases = {
      {"not multipart", "application/json", "{}"},
      {"no boundary", "multipart/form-data", good},
      {"boundary too long", "multipart/form-data; boundary=" + QByteArray(71, 'b'), good},
      {"boundary with a bad character", "multipart/form-data; boundary=a\"b;c", good},
      {"other boundary", "multipart/form-data; boundary=elsewhere", good},
      {"truncated", "multipart/form-data; boundary=" + kBoundary, good.left(good.size() / 2)},
      {"no closing boundary", "multipart/form-data; boundary=" + kBoundary,
       good.left(good.lastIndexOf("--" + kBoundary))},
      {"empty", "multipart/form-data; boundary=" + kBoundary, ""},
      {"header without colon", "multipart/form-data; boundary=" + kBoundary,
       "--" + kBoundary + "\r\nbroken header\r\n\r\nx\r\n--" + kBoundary + "--"},
      {"part without a name", "multipart/form-data; boundary=" + kBoundary,
       "--" + kBoundary + "\r\nContent-Disposition: form-data\r\n\r\nx\r\n--" + kBoundary + "--"},
      {"garbage", "multipart/form-data; boundary=" + kBoundary,
       QByteArray("\x00\xff--\r\n\r\n--", 10) + kBoundary + "\r\n\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = service.client().send("POST", "/storage/upload", c.body,
                                                  {{"Content-Type", c.content_type}});
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.code(), "storage.form_invalid");
  }
  // The same session still takes its well-formed form afterwards.
  EXPECT_EQ(upload(good).status, 204);
}

TEST_F(Storage, SessionsFollowThePurposeRules) {
  struct Case {
    Purpose purpose;
    QString file_name;
    QString type;
    qint64 size;
    // No value means that the session must be granted.
    std::optional<SessionError> error;
  };
  // 26214400 is 25 * 1024 * 1024, the largest attachment accepted, and one byte more is refused.
  // The limits depend on the purpose: 600 * 1024 = 614400 bytes is already too much for an emoji.
  // So do the types: PDF is refused for an avatar and JPEG for an emoji.
  const std::vector<Case> cases = {
      {Purpose::attachment, "notes.txt", "text/plain", 26214400, std::nullopt},
      {Purpose::attachment, "notes.txt", "text/plain", 26214401, SessionError::too_large},
      {Purpose::attachment, "notes.txt", "text/plain", 0, SessionError::size_invalid},
      {Purpose::attachment, "   ", "text/plain", 10, SessionError::file_name_invalid},
      {Purpose::attachment, "notes.txt", "not a type", 10, SessionError::content_type_invalid},
      {Purpose::avatar, "me.pdf", "application/pdf", 10, SessionError::content_type_invalid},
      {Purpose::server_icon, "icon.webp", "image/webp", 10, std::nullopt},
      {Purpose::server_background, "bg.svg", "image/svg+xml", 10,
       SessionError::content_type_invalid},
      {Purpose::emoji, "party.gif", "IMAGE/GIF", 10, std::nullopt},
      {Purpose::emoji, "party.jpg", "image/jpeg", 10, SessionError::content_type_invalid},
      {Purpose::emoji, "party.png", "image/png", 600 * 1024, SessionError::too_large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.file_name + " " + c.type).toStdString());
    auto created =
        store().create_session({c.purpose, user_id, "scope", c.file_name, c.type, c.size});
    if (c.error) {
      ASSERT_FALSE(created.ok());
      EXPECT_EQ(created.error(), *c.error);
    } else {
      ASSERT_TRUE(created.ok());
      // Relies on the content type being the session's second field. It must come back in lower
      // case, so "IMAGE/GIF" is accepted and becomes "image/gif".
      EXPECT_EQ(created->fields[1].second, c.type.toLower());
    }
  }
}

// Uploads made through the client's calls; a day later the sweep takes what nothing uses.
TEST(UploadSweep, RemovesUnusedUploadsAndKeepsReferencedOnes) {
  // Declared before the service so that it is destroyed after it: the database and the stored
  // files stay in place until the service is gone.
  QTemporaryDir data;
  // Tokens outlive the day the test moves the clock by.
  TestService service([&](app::Options& o) {
    o.database_path = data.filePath("service.sqlite");
    o.access_token_ttl = 7 * 24 * 3600;
  });
  ASSERT_TRUE(service.started()) << service.start_error().toStdString();
  const Headers auth = bearer(service.sign_up("keeper").access_token);
  const QString server =
      "/api/servers/" +
      service.client().post("/api/servers", {{"name", "Kept"}}, auth).json()["id"].toString();
  // Takes the first channel that a new server comes with. The answer is a JSON array, so its body
  // is parsed here as a document.
  const QString channel =
      "/api/channels/" +
      QJsonDocument::fromJson(service.client().get(server + "/channels", auth).body)
          .array()
          .at(0)["id"]
          .toString();
  const QByteArray png = "\x89PNG\r\n\x1a\nsmall";
  // The session's key; the file is sent unless `send_file` is false.
  const auto upload = [&](const QString& session_path, const QString& type, bool send_file = true) {
    const HttpReply session = service.client().post(
        session_path, {{"fileName", "file.png"}, {"contentType", type}, {"size", png.size()}},
        auth);
    EXPECT_EQ(session.status, 200) << session.body.toStdString();
    if (send_file) {
      EXPECT_EQ(upload_file(service, session.json(), png).status, 204);
    }
    return session.json()["objectKey"].toString();
  };
  const QString attachments = channel + "/messages/attachments/upload-session";
  const QString attached = upload(attachments, "image/png");
  const QString avatar = upload("/api/users/me/avatar/upload-session", "image/png");
  const QString icon = upload(server + "/icon/upload-session", "image/png");
  const QString unused = upload(attachments, "image/png");
  const QString never_sent = upload(attachments, "image/png", false);
  // This message and the two completion calls below are what make the first three uploads
  // referenced. Nothing refers to `unused`, and `never_sent` is a session whose file was not
  // posted.
  ASSERT_EQ(service.client()
                .post(channel + "/messages",
                      {{"content", "see"},
                       {"attachments", QJsonArray{QJsonObject{{"objectKey", attached}}}}},
                      auth)
                .status,
            201);
  ASSERT_EQ(
      service.client().post("/api/users/me/avatar/complete", {{"objectKey", avatar}}, auth).status,
      200);
  ASSERT_EQ(service.client().post(server + "/icon/complete", {{"objectKey", icon}}, auth).status,
            200);

  // One second more than a day, so everything uploaded so far is old enough to be swept. `fresh`
  // has to be made after the move: it is unreferenced too, and only its age keeps it.
  service.clock().advance(24 * 60 * 60 + 1);
  const QString fresh = upload(attachments, "image/png");
  const QDir files(data.filePath("service.sqlite.files"));
  // Six sessions but five files: attached, avatar, icon, unused and fresh. `never_sent` has a
  // record and nothing on disk.
  ASSERT_EQ(files.entryList(QDir::Files).size(), 5);

  const auto kept = [&](const QString& key) {
    auto found = service.service().storage().find(key);
    return found.ok() && found->has_value();
  };
  auto swept = service.service().sweep_uploads();
  ASSERT_TRUE(swept.ok()) << swept.error().text.toStdString();
  // The count is of records, not files: `unused` and `never_sent` both go, yet the directory only
  // shrinks from five files to four.
  EXPECT_EQ(*swept, 2);
  for (const QString& key : {attached, avatar, icon, fresh})
    EXPECT_TRUE(kept(key)) << key.toStdString();
  for (const QString& key : {unused, never_sent}) EXPECT_FALSE(kept(key)) << key.toStdString();
  EXPECT_EQ(files.entryList(QDir::Files).size(), 4) << "the unused file left the disk";
  EXPECT_EQ(service.client().get(QUrl(service.service().storage().public_url(icon)).path()).status,
            200);

  // A picture that is taken down is no longer referred to, and goes at the next sweep.
  ASSERT_EQ(service.client().send("DELETE", server + "/icon", {}, auth).status, 200);
  swept = service.service().sweep_uploads();
  ASSERT_TRUE(swept.ok());
  // The icon is already more than a day old, so it goes as soon as its reference is gone, with no
  // further move of the clock.
  EXPECT_EQ(*swept, 1);
  EXPECT_FALSE(kept(icon));
  EXPECT_TRUE(kept(fresh)) << "younger than a day";
}

TEST(Multipart, ReadsFieldsAndFilesInOrder) {
  // Text before the first delimiter is skipped, and a semicolon inside a quoted file name does not
  // split the header. The file's data begins with a line break and two dashes, but "n" follows
  // where the boundary "b" would have to be, so it is read as data. Only "\r\n--b--" ends it.
  const QByteArray body =
      "preamble\r\n--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\none\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x;y.bin\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n\r\n--not-the-end\r\n--b--";
  auto parts = storage::parse_form(body, "b");
  ASSERT_TRUE(parts.ok()) << parts.error().toStdString();
  ASSERT_EQ(parts->size(), 2);
  EXPECT_EQ((*parts)[0].name, "a");
  EXPECT_EQ((*parts)[0].data, "one");
  EXPECT_TRUE((*parts)[1].is_file);
  EXPECT_EQ((*parts)[1].file_name, "x;y.bin");
  EXPECT_EQ((*parts)[1].data, "\r\n--not-the-end");

  // The forty parts are well formed and the form is closed properly, so their number is the only
  // reason to refuse it.
  QByteArray many;
  for (int i = 0; i < 40; ++i)
    many += "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nv\r\n";
  EXPECT_EQ(storage::parse_form(many + "--b--", "b").error(), "too_many_parts");
}

}  // namespace
}  // namespace mirvest::service::testing

/*
 * Hands out signed upload forms, takes the posted files, keeps them in one flat folder and serves
 * them back. create_session inserts a row in storage_objects and signs a policy; accept_upload
 * checks that signature, writes the file and then marks the row as uploaded; serve reads only rows
 * marked that way. Row and file are tied together by the object key alone. One secret signs both
 * policies and attachment addresses, so changing it voids the forms and addresses already given
 * out. set_origin has to run before create_session and the address methods, which paste the origin
 * in as it stands.
 */
#include "storage/object_store.h"

#include <sodium.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include "common/secrets.h"
#include "http/api_error.h"
#include "http/response.h"
#include "storage/multipart.h"

namespace mirvest::service::storage {
namespace {

using http::ApiError;
using http::Response;

// Counted by QString::size in UTF-16 units, so a character outside the basic plane counts as two.
// The file on disk is named after the key, not after this name.
constexpr int kMaxFileNameLength = 255;
// Room for the form's fields and part headers around the file.
constexpr qint64 kFormOverheadBytes = 64 * 1024;

// create_session fills the form under these names and accept_upload looks them up with exact case,
// so a renamed field breaks forms that are still open.
const QString kFieldKey = QStringLiteral("key");
const QString kFieldType = QStringLiteral("Content-Type");
const QString kFieldExpires = QStringLiteral("X-Mirvest-Expires");
const QString kFieldPolicy = QStringLiteral("Policy");
const QString kFieldSignature = QStringLiteral("X-Mirvest-Signature");
const QString kFilePart = QStringLiteral("file");

bool valid_key(const QString& key) {
  // The prefixes repeat those of key_prefix by hand. A purpose added there but not here would get
  // sessions whose keys find answers as unknown. The hex digits are lower case because QUuid
  // prints them so.
  static const QRegularExpression pattern(
      "^(attachments|avatars|server-icons|server-backgrounds|emojis)/"
      "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
  return pattern.match(key).hasMatch();
}

// "type/subtype" in lower case without parameters, or empty when it is not one.
QString media_type(const QString& text) {
  // Each half is one letter or digit plus up to 126 further characters, so 127 at most.
  static const QRegularExpression pattern(
      "^[a-z0-9][a-z0-9!#$&^_.+-]{0,126}/[a-z0-9][a-z0-9!#$&^_.+-]{0,126}$");
  // Lowering comes before the match because the pattern knows lower case only: "Image/PNG; q=1"
  // becomes "image/png", while "image" fails for want of a slash.
  const QString type = text.section(u';', 0, 0).trimmed().toLower();
  return pattern.match(type).hasMatch() ? type : QString();
}

ApiError form_invalid(const QString& reason) {
  return ApiError::of(400, "storage.form_invalid", {{"reason", reason}});
}

QByteArray hex(const QByteArray& data) { return data.toHex(); }

// Pictures a browser only ever decodes. Anything else (an SVG or HTML page among them) could
// run as a document of this origin when opened, so it is handed out as a download.
bool is_plain_raster(const QString& type) {
  static const QStringList kRaster = {"image/png",  "image/jpeg", "image/gif",
                                      "image/webp", "image/avif", "image/bmp"};
  // An exact comparison is enough, since create_session stores the type as media_type returned it:
  // lower case and without parameters.
  return kRaster.contains(type);
}

// Everything that may refer to a stored object: columns holding its key, and columns holding its
// address or a JSON record that contains the key (the key is unique text, so finding it in the
// value is enough).
struct Reference {
  const char* table;
  const char* column;
  // True when the column holds the bare key and can be compared; false when the key has to be
  // searched for inside a longer text.
  bool exact;
};
// sweep deletes what no column listed here mentions. A new column that keeps a key or an address
// has to be added, or its files disappear once they are old enough.
constexpr Reference kReferences[] = {
    {"message_attachments", "object_key", true},
    {"custom_emojis", "object_key", true},
    {"users", "avatar_url", false},
    {"servers", "icon_url", false},
    {"servers", "background_url", false},
    {"message_reactions", "custom_emoji_image_url", false},
    {"conversation_messages", "attachments", false},
    {"conversation_reactions", "custom_emoji", false},
};

// Builds one EXISTS test per entry and joins them with OR. The tests name the outer row "o", so
// the query they are pasted into has to give storage_objects that alias. The second entry becomes
// EXISTS (SELECT 1 FROM custom_emojis WHERE object_key = o.object_key).
QString referenced_clause() {
  QStringList tests;
  for (const Reference& r : kReferences) {
    tests.append(
        QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE %2)")
            .arg(QLatin1String(r.table),
                 r.exact
                     ? QStringLiteral("%1 = o.object_key").arg(QLatin1String(r.column))
                     : QStringLiteral("instr(%1, o.object_key) > 0").arg(QLatin1String(r.column))));
  }
  return u'(' + tests.join(QStringLiteral(" OR ")) + u')';
}

}  // namespace

QJsonObject UploadSession::to_json() const {
  QJsonObject form;
  // QJsonObject keeps its keys sorted, so the order of the list is not carried over. accept_upload
  // takes the fields in any order, as long as the file comes last.
  for (const auto& [name, value] : fields) form.insert(name, value);
  return {{"uploadUrl", upload_url},
          {"fields", form},
          {"objectKey", object_key},
          {"publicUrl", public_url}};
}

ObjectStore::ObjectStore(db::Database& database, const common::Clock& clock, QByteArray key,
                         QString folder)
    : database_(database), clock_(clock), key_(std::move(key)), folder_(std::move(folder)) {
  // The QTemporaryDir removes the folder and its files when the store is destroyed, so it has to
  // live as long as the store does.
  if (folder_.isEmpty()) {
    temporary_ = std::make_unique<QTemporaryDir>();
    folder_ = temporary_->path();
  }
  // Owner only: uploads can be private attachments.
  QDir().mkpath(folder_);
  // Set at every start, because mkpath leaves the permissions of an existing folder as they are.
  QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The attachment limit is the largest, so this gives 25 MiB + 64 KiB = 26,279,936 bytes. It runs
// while kRoutes in storage_routes.cpp is initialised, when the QString globals of this file may
// not exist yet, so it must not use them. A new purpose with a higher limit has to join the list.
qint64 ObjectStore::max_form_bytes() {
  qint64 largest = 0;
  for (Purpose purpose : {Purpose::attachment, Purpose::avatar, Purpose::server_icon,
                          Purpose::server_background, Purpose::emoji}) {
    largest = std::max(largest, rules_of(purpose).max_bytes);
  }
  return largest + kFormOverheadBytes;
}

// HMAC-SHA256 as 32 raw bytes, which the callers turn into 64 hex digits. The init, update and
// final calls take a key of any length, unlike libsodium's one-step function, which reads a fixed
// 32 bytes.
QByteArray ObjectStore::sign(const QByteArray& data) const {
  QByteArray mac(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key_.constData()),
                              static_cast<size_t>(key_.size()));
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(data.constData()),
                                static_cast<unsigned long long>(data.size()));
  crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(mac.data()));
  return mac;
}

QString ObjectStore::file_path(const QString& object_key) const {
  // Keys are checked against a fixed pattern first, so this never leaves the folder.
  QString name = object_key;
  // "avatars/<uuid>" becomes "avatars_<uuid>", so no subfolders are needed. No prefix contains an
  // underscore, so two valid keys cannot end up with one name.
  name.replace(u'/', u'_');
  return QDir(folder_).filePath(name);
}

common::Result<UploadSession, SessionError> ObjectStore::create_session(
    const SessionRequest& request) {
  const QString file_name = request.file_name.trimmed();
  if (file_name.isEmpty() || file_name.size() > kMaxFileNameLength ||
      file_name.contains(QChar(0))) {
    return common::fail(SessionError::file_name_invalid);
  }
  if (request.size < 1) return common::fail(SessionError::size_invalid);
  const PurposeRules rules = rules_of(request.purpose);
  if (request.size > rules.max_bytes) return common::fail(SessionError::too_large);
  const QString type = media_type(request.content_type);
  if (type.isEmpty()) return common::fail(SessionError::content_type_invalid);
  if (!rules.content_types.isEmpty() && !rules.content_types.contains(type)) {
    return common::fail(SessionError::content_type_invalid);
  }

  const QString object_key =
      key_prefix(request.purpose) + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
  const qint64 now = clock_.now_seconds();
  const qint64 expires = now + kSessionSeconds;
  // The row has to exist before the form goes out, because accept_upload looks the key up and
  // answers 404 without it.
  auto stored = database_.exec(
      "INSERT INTO storage_objects (object_key, purpose, owner_id, scope_id, file_name, "
      "content_type, max_size, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {object_key, key_prefix(request.purpose), request.owner_id, request.scope_id, file_name, type,
       request.size, now, expires});
  if (!stored) return common::fail(SessionError::unavailable);

  // maxSize is the size the client declared, not the limit of the purpose: an avatar declared with
  // 1000 bytes is refused at 1001, although avatars may have 8 MiB. The signature covers the
  // Base64 text, so the check never has to rebuild the same JSON.
  const QByteArray policy =
      common::base64url_encode(QJsonDocument(QJsonObject{{"key", object_key},
                                                         {"contentType", type},
                                                         {"maxSize", request.size},
                                                         {"expires", expires}})
                                   .toJson(QJsonDocument::Compact));
  UploadSession session;
  session.upload_url = origin_ + "/storage/upload";
  session.object_key = object_key;
  session.public_url = public_url(object_key);
  session.fields = {{kFieldKey, object_key},
                    {kFieldType, type},
                    {kFieldExpires, QString::number(expires)},
                    {kFieldPolicy, QString::fromLatin1(policy)},
                    {kFieldSignature, QString::fromLatin1(hex(sign(policy)))}};
  return session;
}

db::DbResult<std::optional<StoredObject>> ObjectStore::find(const QString& object_key) {
  // serve passes text from the request path, so this test stands between that text and file_path.
  // A malformed key is answered like an unknown one, without a query.
  if (!valid_key(object_key)) return std::optional<StoredObject>();
  auto query = database_.exec(
      "SELECT object_key, purpose, owner_id, scope_id, file_name, content_type, size, "
      "uploaded_at IS NOT NULL FROM storage_objects WHERE object_key = ?",
      {object_key});
  if (!query) return common::fail(query.error());
  if (!query->next()) return std::optional<StoredObject>();
  StoredObject object;
  object.object_key = query->value(0).toString();
  // An unknown prefix counts as an attachment, the one purpose for which serve demands a
  // signature.
  object.purpose = purpose_of_prefix(query->value(1).toString()).value_or(Purpose::attachment);
  object.owner_id = query->value(2).toString();
  object.scope_id = query->value(3).toString();
  object.file_name = query->value(4).toString();
  object.content_type = query->value(5).toString();
  object.size = query->value(6).toLongLong();
  object.uploaded = query->value(7).toInt() != 0;
  return std::optional<StoredObject>(std::move(object));
}

QString ObjectStore::public_url(const QString& object_key) const {
  return origin_ + "/storage/files/" + object_key;
}

QString ObjectStore::access_url(const QString& object_key, qint64 seconds) const {
  const qint64 expires = clock_.now_seconds() + seconds;
  // Signs the key, a newline and the expiry in decimal. At time 1700000000 with the default of 300
  // seconds the signed text ends in 1700000300. serve rebuilds the same text, so both places have
  // to change together.
  const QByteArray signature = hex(sign(object_key.toUtf8() + '\n' + QByteArray::number(expires)));
  return public_url(object_key) + "?expires=" + QString::number(expires) +
         "&signature=" + QString::fromLatin1(signature);
}

// An age below kSessionSeconds would also take sessions that are still open, and their upload
// would then end in 404.
db::DbResult<int> ObjectStore::sweep(qint64 older_than_seconds) {
  // A file counts from its arrival, a session that never got one from its start.
  auto left = database_.exec(
      "SELECT o.object_key FROM storage_objects o "
      "WHERE COALESCE(o.uploaded_at, o.created_at) < ? AND NOT " +
          referenced_clause(),
      {clock_.now_seconds() - older_than_seconds});
  if (!left) return common::fail(left.error());
  QStringList keys;
  while (left->next()) keys.append(left->value(0).toString());
  // All keys are read and the query is finished first, so no read of the table is still open while
  // its rows are deleted.
  left->finish();
  for (const QString& key : keys) {
    // The row goes before the file: a stop in between leaves a file that serve no longer reaches,
    // rather than a row without its file. A failed delete ends the sweep, and the keys not reached
    // are left for a later one.
    auto removed = database_.change("DELETE FROM storage_objects WHERE object_key = ?", {key});
    if (!removed) return common::fail(removed.error());
    // Keys in the table match the key pattern, so the path stays inside the folder.
    if (valid_key(key)) QFile::remove(file_path(key));
  }
  return static_cast<int>(keys.size());
}

http::Outcome ObjectStore::accept_upload(const http::Request& request) {
  auto boundary = form_boundary(request.header("content-type"));
  if (!boundary) return form_invalid(boundary.error());
  auto parts = parse_form(request.body, *boundary);
  if (!parts) return form_invalid(parts.error());

  // The fields, each once, then the file as the last part.
  QHash<QString, QString> fields;
  const FormPart* file = nullptr;
  for (const FormPart& part : *parts) {
    // With the file last, all fields have been collected once the loop gets there.
    if (file) return form_invalid("part_after_file");
    if (part.name == kFilePart) {
      if (!part.is_file) return form_invalid("file_part_expected");
      file = &part;
      continue;
    }
    if (part.is_file) return form_invalid("unexpected_file_part");
    if (fields.contains(part.name)) return form_invalid("field_repeated");
    fields.insert(part.name, QString::fromUtf8(part.data));
  }
  // Only missing fields are an error here; a plain field with another name is accepted and
  // ignored.
  for (const QString& name :
       {kFieldKey, kFieldType, kFieldExpires, kFieldPolicy, kFieldSignature}) {
    if (!fields.contains(name)) {
      return ApiError::of(400, "storage.form_invalid",
                          {{"reason", "field_missing"}, {"field", name}});
    }
  }
  if (!file) return form_invalid("file_missing");

  const QByteArray policy = fields.value(kFieldPolicy).toLatin1();
  const QByteArray signature = QByteArray::fromHex(fields.value(kFieldSignature).toLatin1());
  // The signature is checked over the policy text as posted, before anything in it is decoded or
  // used.
  if (!common::constant_time_equals(signature, sign(policy))) {
    return ApiError::of(403, "storage.signature_invalid");
  }
  // Signed by this service, so what follows is the service's own policy.
  const auto decoded = common::base64url_decode(policy);
  const QJsonObject terms = QJsonDocument::fromJson(decoded.data).object();
  const QString key = terms.value("key").toString();
  const qint64 expires = terms.value("expires").toInteger();
  const qint64 max_size = terms.value("maxSize").toInteger();
  // The plain fields repeat the signed terms, and an edited one no longer agrees with them. The
  // expiry is compared as text, so "0100" does not pass for 100.
  if (!decoded.ok || key != fields.value(kFieldKey) ||
      terms.value("contentType").toString() != fields.value(kFieldType) ||
      QString::number(expires) != fields.value(kFieldExpires)) {
    return ApiError::of(403, "storage.policy_mismatch");
  }
  // The second of the expiry itself still counts as in time.
  if (clock_.now_seconds() > expires) return ApiError::of(403, "storage.upload_expired");
  if (file->data.isEmpty()) return ApiError::of(400, "storage.file_empty");
  if (file->data.size() > max_size) {
    return ApiError::of(413, "storage.file_too_large", {{"limitBytes", max_size}});
  }

  auto object = find(key);
  if (!object) return http::errors::internal(object.error().text);
  if (!object->has_value()) return ApiError::of(404, "storage.object_not_found");
  // A form stays valid until it expires, so this is what turns away a second post after a
  // successful one.
  if ((*object)->uploaded) return ApiError::of(409, "storage.object_exists");

  // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
  // partial file under the key.
  QSaveFile target(file_path(key));
  if (!target.open(QIODevice::WriteOnly) || target.write(file->data) != file->data.size() ||
      !target.commit()) {
    return http::errors::internal(
        QStringLiteral("cannot store %1: %2").arg(key, target.errorString()));
  }
  // The row is marked after the file is in place, so serve does not meet an uploaded row whose
  // file is still being written. If this fails, the row stays open and the same form can be posted
  // again. The size recorded is the real one, which may be below the declared size.
  auto recorded = database_.change(
      "UPDATE storage_objects SET size = ?, uploaded_at = ? "
      "WHERE object_key = ? AND uploaded_at IS NULL",
      {file->data.size(), clock_.now_seconds(), key});
  if (!recorded) return http::errors::internal(recorded.error().text);
  if (*recorded == 0) return ApiError::of(409, "storage.object_exists");
  return Response::empty(204);
}

http::Outcome ObjectStore::serve(const http::Request& request, const QString& object_key) {
  auto object = find(object_key);
  if (!object) return http::errors::internal(object.error().text);
  if (!object->has_value() || !(*object)->uploaded) {
    return ApiError::of(404, "storage.object_not_found");
  }
  const StoredObject& stored = **object;
  const bool is_attachment = stored.purpose == Purpose::attachment;
  if (is_attachment) {
    // Attachments are private to the channel: only a signed address that is still valid reads
    // them.
    const QString expires_text = request.query.queryItemValue("expires");
    bool ok = false;
    const qint64 expires = expires_text.toLongLong(&ok);
    const QByteArray given =
        QByteArray::fromHex(request.query.queryItemValue("signature").toLatin1());
    // The signature covers the expiry text exactly as it stands in the address. With the key in it
    // as well, a signature for one attachment does not open another.
    const QByteArray expected = sign(object_key.toUtf8() + '\n' + expires_text.toUtf8());
    if (!ok || !common::constant_time_equals(given, expected)) {
      return ApiError::of(403, "storage.access_denied");
    }
    // Tested after the signature, so the reason "expired" is told only for an address that was
    // really signed.
    if (clock_.now_seconds() > expires) {
      return ApiError::of(403, "storage.access_denied", {{"reason", "expired"}});
    }
  }
  QFile file(file_path(object_key));
  if (!file.open(QIODevice::ReadOnly)) return ApiError::of(404, "storage.object_not_found");
  Response response;
  response.status = 200;
  response.content_type = stored.content_type.toUtf8();
  response.body = file.readAll();
  // The files come from users: never let a browser run them as a page of this origin.
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
  // Browsers may keep an attachment for 300 seconds but shared caches may not; the other purposes
  // may be cached anywhere for an hour.
  response.set_header("Cache-Control",
                      is_attachment ? "private, max-age=300" : "public, max-age=3600");
  if (!is_plain_raster(stored.content_type)) {
    // Percent-encoding turns "my page.svg" into "my%20page.svg", so quotes or line breaks in a
    // user's file name cannot alter the header.
    response.set_header("Content-Disposition", "attachment; filename*=UTF-8''" +
                                                   QUrl::toPercentEncoding(stored.file_name));
  }
  return response;
}

}  // namespace mirvest::service::storage

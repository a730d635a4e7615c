// The service's own object storage: upload sessions (a signed form the client posts to the
// storage endpoint), the stored files on disk, their lookup for the modules that finish an
// upload, and signed addresses for reading attachments.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "common/clock.h"
#include "common/result.h"
#include "db/database.h"
#include "http/outcome.h"
#include "http/request.h"
#include "storage/upload_purpose.h"

namespace mirvest::service::storage {

struct SessionRequest {
  Purpose purpose = Purpose::attachment;
  QString owner_id;
  QString scope_id;  // what the upload belongs to: a channel for attachments, a server for icons
  QString file_name;
  QString content_type;
  qint64 size = 0;
};

// Why a session was refused; the calling module turns it into its own error code.
enum class SessionError {
  file_name_invalid,     // blank, or longer than 255 characters
  size_invalid,          // below 1 byte
  too_large,             // above the purpose's limit
  content_type_invalid,  // not allowed for the purpose, or not a media type at all
  unavailable,           // the database or the disk failed
};

struct UploadSession {
  QString upload_url;
  QList<QPair<QString, QString>> fields;  // in the order the form must send them
  QString object_key;
  QString public_url;

  QJsonObject to_json() const;
};

struct StoredObject {
  QString object_key;
  Purpose purpose = Purpose::attachment;
  QString owner_id;
  QString scope_id;
  QString file_name;
  QString content_type;
  qint64 size = 0;
  bool uploaded = false;  // false while the session waits for its file
};

class ObjectStore {
 public:
  static constexpr qint64 kSessionSeconds = 15 * 60;
  static constexpr qint64 kAccessSeconds = 5 * 60;

  // `folder` holds the files; empty means a temporary folder that goes with the store.
  ObjectStore(db::Database& database, const common::Clock& clock, QByteArray key, QString folder);

  // The origin the addresses are built on, known once the service listens.
  void set_origin(const QString& origin) { origin_ = origin; }

  common::Result<UploadSession, SessionError> create_session(const SessionRequest& request);
  // Any session's object, uploaded or not; nullopt for an unknown key.
  db::DbResult<std::optional<StoredObject>> find(const QString& object_key);

  // Where a stored file is read. Attachments need a signature: see access_url.
  QString public_url(const QString& object_key) const;
  // A signed address valid for `seconds`.
  QString access_url(const QString& object_key, qint64 seconds = kAccessSeconds) const;

  // The storage endpoint's two sides (see storage_routes.h).
  http::Outcome accept_upload(const http::Request& request);
  http::Outcome serve(const http::Request& request, const QString& object_key);

  // The largest form body the endpoint accepts: the largest file plus room for the fields.
  static qint64 max_form_bytes();

  // Removes what was left behind more than `older_than_seconds` ago: sessions whose file never
  // came, and stored files that nothing refers to (no message, avatar, server picture, emoji or
  // reaction). Answers how many went.
  db::DbResult<int> sweep(qint64 older_than_seconds);

 private:
  QString file_path(const QString& object_key) const;
  QByteArray sign(const QByteArray& data) const;

  db::Database& database_;
  const common::Clock& clock_;
  QByteArray key_;
  std::unique_ptr<QTemporaryDir> temporary_;
  QString folder_;
  QString origin_;
};

}  // namespace mirvest::service::storage

// The legal documents a new account accepts, each at its current version, and the record of
// who accepted which version.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "common/clock.h"
#include "db/database.h"

namespace mirvest::service::legal {

struct LegalDocument {
  QString slug;
  QString version;
  QString title;
  QString summary;
  QString eyebrow;
  QString updated_at;  // shown as the version line
  bool required_for_registration = false;
  QJsonArray sections;  // {title, paragraphs?, bullets?}

  QJsonObject to_json() const;
};

struct Acceptance {
  QString slug;
  QString version;
};

class LegalCatalog {
 public:
  LegalCatalog(db::Database& database, const common::Clock& clock)
      : database_(database), clock_(clock) {}

  // Adds the built-in documents that the database does not have yet; a document already
  // present keeps its (possibly newer) version.
  common::Status<db::DbError> install_defaults();

  db::DbResult<QList<LegalDocument>> documents();

  // True when `accepted` names every required document at its current version.
  db::DbResult<bool> covers_required(const QList<Acceptance>& accepted);
  common::Status<db::DbError> record(const QString& user_id, const QList<Acceptance>& accepted);

  // Replaces a document's version (and its version line); nothing when the slug is unknown.
  db::DbResult<std::optional<LegalDocument>> publish_version(const QString& slug,
                                                             const QString& version,
                                                             const QString& updated_at);

 private:
  db::Database& database_;
  const common::Clock& clock_;
};

// The documents a fresh database starts with.
QList<LegalDocument> default_documents();

}  // namespace mirvest::service::legal

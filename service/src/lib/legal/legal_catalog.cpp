/*
 * Keeps the legal documents and the users' acceptances in the database. The built-in documents are
 * installed first, and the other methods then work from the stored rows, so a published version
 * takes effect without a restart. Checking an acceptance and recording it are separate calls:
 * covers_required only answers yes or no, and record writes without asking whether the set is
 * complete.
 */
#include "legal/legal_catalog.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <algorithm>

namespace mirvest::service::legal {

QJsonObject LegalDocument::to_json() const {
  return {
      {"slug", slug},
      {"version", version},
      {"title", title},
      {"summary", summary},
      {"eyebrow", eyebrow},
      {"updatedAt", updated_at},
      {"requiredForRegistration", required_for_registration},
      {"sections", sections},
  };
}

common::Status<db::DbError> LegalCatalog::install_defaults() {
  int position = 0;
  // The position advances even when a row is ignored, so a document keeps its place in the
  // built-in list whether or not the ones before it were new.
  for (const LegalDocument& document : default_documents()) {
    auto inserted = database_.exec(
        "INSERT OR IGNORE INTO legal_documents (slug, position, version, title, summary, "
        "eyebrow, updated_at, required_for_registration, sections) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {document.slug, position++, document.version, document.title, document.summary,
         document.eyebrow, document.updated_at, document.required_for_registration ? 1 : 0,
         QString::fromUtf8(QJsonDocument(document.sections).toJson(QJsonDocument::Compact))});
    if (!inserted) return common::fail(inserted.error());
  }
  return common::done;
}

// The slug breaks ties between equal positions, which can arise when a later built-in list puts a
// new document where an old one stood.
db::DbResult<QList<LegalDocument>> LegalCatalog::documents() {
  MIRVEST_TRY(
      query,
      database_.exec(
          "SELECT slug, version, title, summary, eyebrow, updated_at, required_for_registration, "
          "sections FROM legal_documents ORDER BY position, slug"));
  QList<LegalDocument> documents;
  while (query->next()) {
    documents.append({
        query->value(0).toString(),
        query->value(1).toString(),
        query->value(2).toString(),
        query->value(3).toString(),
        query->value(4).toString(),
        query->value(5).toString(),
        query->value(6).toInt() != 0,
        QJsonDocument::fromJson(query->value(7).toString().toUtf8()).array(),
    });
  }
  return documents;
}

db::DbResult<bool> LegalCatalog::covers_required(const QList<Acceptance>& accepted) {
  MIRVEST_TRY(all, documents());
  // Extra or repeated acceptances do no harm, and with no required documents the answer is true.
  // Accepting "2025-03-01" stops counting once another version is published.
  for (const LegalDocument& document : *all) {
    if (!document.required_for_registration) continue;
    const bool covered = std::any_of(accepted.begin(), accepted.end(), [&](const Acceptance& a) {
      return a.slug == document.slug && a.version == document.version;
    });
    if (!covered) return false;
  }
  return true;
}

common::Status<db::DbError> LegalCatalog::record(const QString& user_id,
                                                 const QList<Acceptance>& accepted) {
  for (const Acceptance& acceptance : accepted) {
    // Selecting from legal_documents means that an unknown slug or an outdated version inserts
    // nothing and raises no error.
    auto inserted = database_.exec(
        "INSERT OR IGNORE INTO legal_acceptances (user_id, slug, version, accepted_at) "
        "SELECT ?, slug, version, ? FROM legal_documents WHERE slug = ? AND version = ?",
        {user_id, clock_.now_millis(), acceptance.slug, acceptance.version});
    if (!inserted) return common::fail(inserted.error());
  }
  return common::done;
}

db::DbResult<std::optional<LegalDocument>> LegalCatalog::publish_version(
    const QString& slug, const QString& version, const QString& updated_at) {
  // Only the version and its date change; title and sections stay as stored.
  auto changed =
      database_.change("UPDATE legal_documents SET version = ?, updated_at = ? WHERE slug = ?",
                       {version, updated_at, slug});
  if (!changed) return common::fail(changed.error());
  if (*changed == 0) return std::optional<LegalDocument>{};
  MIRVEST_TRY(all, documents());
  for (const LegalDocument& document : *all) {
    if (document.slug == slug) return std::optional<LegalDocument>{document};
  }
  return std::optional<LegalDocument>{};
}

}  // namespace mirvest::service::legal

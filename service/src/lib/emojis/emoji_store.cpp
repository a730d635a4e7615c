/*
 * Runs the SQL behind custom emojis and turns rows into JSON for the emoji calls, or into a small
 * reference struct for message reactions. The JSON reads share one select text and one row mapper,
 * so both have to change together. Writes go straight to the table: names are not checked here and
 * neither is a limit on how many a server holds, so callers do that beforehand with the count and
 * name lookups. The free functions at the end build a short-lived store around a database for code
 * that has none.
 */
#include "emojis/emoji_store.h"

#include <QSqlQuery>
#include <QUuid>

namespace mirvest::service::emojis {
namespace {

// The column order is a contract with emoji_from, which reads by position. The text ends in a
// space so that callers can append a further JOIN, WHERE or ORDER BY directly.
const QString kEmojiSelect = QStringLiteral(
    "SELECT e.id, e.name, e.image_url, e.is_animated, e.server_id, s.name FROM custom_emojis e "
    "JOIN servers s ON s.id = e.server_id ");

// Whether an emoji is external is not stored in the row; it depends on the query being answered,
// so the caller passes it in.
QJsonObject emoji_from(const QSqlQuery& row, bool external) {
  return {
      {"id", row.value(0).toString()},
      {"name", row.value(1).toString()},
      {"imageUrl", row.value(2).toString()},
      {"isAnimated", row.value(3).toInt() != 0},
      {"isExternal", external},
      {"serverId", row.value(4).toString()},
      {"sourceServerName", row.value(5).toString()},
  };
}

// The tail in sql is appended to kEmojiSelect and its placeholders are filled from values in
// order. No matching rows gives an empty array, not an error.
db::DbResult<QJsonArray> emojis_json(db::Database& database, const QString& sql,
                                     const QVariantList& values, bool external) {
  MIRVEST_TRY(query, database.exec(kEmojiSelect + sql, values));
  QJsonArray emojis;
  while (query->next()) emojis.append(emoji_from(*query, external));
  return emojis;
}

}  // namespace

db::DbResult<QJsonArray> EmojiStore::server_emojis_json(const QString& server_id) {
  return emojis_json(database_, "WHERE e.server_id = ? ORDER BY lower(e.name), e.id", {server_id},
                     false);
}

// Joining on membership limits the result to servers the user belongs to. The join's placeholder
// comes before the one in the WHERE, so user_id must stay first in the value list.
db::DbResult<QJsonArray> EmojiStore::member_emojis_json(const QString& user_id,
                                                        const QString& except_server_id,
                                                        bool external) {
  const QString joined =
      QStringLiteral("JOIN server_members m ON m.server_id = e.server_id AND m.user_id = ? ");
  // Lower-casing makes the order ignore case, and the id breaks ties so that the order is stable
  // between calls.
  const QString order = QStringLiteral("ORDER BY lower(s.name), lower(e.name), e.id");
  if (except_server_id.isEmpty())
    return emojis_json(database_, joined + order, {user_id}, external);
  return emojis_json(database_, joined + "WHERE e.server_id <> ? " + order,
                     {user_id, except_server_id}, external);
}

db::DbResult<std::optional<QJsonObject>> EmojiStore::emoji_json(const QString& emoji_id) {
  auto query = database_.exec(kEmojiSelect + "WHERE e.id = ?", {emoji_id});
  if (!query) return common::fail(query.error());
  // A missing row is a successful empty optional, which keeps it apart from a failed query.
  if (!query->next()) return std::optional<QJsonObject>();
  return std::optional<QJsonObject>(emoji_from(*query, false));
}

db::DbResult<int> EmojiStore::count_in(const QString& server_id) {
  auto query =
      database_.exec("SELECT COUNT(*) FROM custom_emojis WHERE server_id = ?", {server_id});
  if (!query) return common::fail(query.error());
  return query->next() ? query->value(0).toInt() : 0;
}

db::DbResult<bool> EmojiStore::exists_in(const QString& server_id, const QString& emoji_id) {
  auto query = database_.exec("SELECT 1 FROM custom_emojis WHERE server_id = ? AND id = ?",
                              {server_id, emoji_id});
  if (!query) return common::fail(query.error());
  return query->next();
}

// NOCASE makes "Wave" and "wave" collide within one server. Passing the emoji's own id as
// except_id lets a rename change only the case of its name.
db::DbResult<bool> EmojiStore::name_taken(const QString& server_id, const QString& name,
                                          const QString& except_id) {
  auto query = database_.exec(
      "SELECT 1 FROM custom_emojis WHERE server_id = ? AND name = ? COLLATE NOCASE AND id <> ?",
      {server_id, name, except_id});
  if (!query) return common::fail(query.error());
  return query->next();
}

db::DbResult<QString> EmojiStore::insert(const NewEmoji& emoji) {
  // QUuid writes the id in lower case, which is the form find searches for.
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  auto inserted = database_.exec(
      "INSERT INTO custom_emojis (id, server_id, name, object_key, image_url, is_animated, "
      "creator_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {id, emoji.server_id, emoji.name, emoji.object_key, emoji.image_url, emoji.animated ? 1 : 0,
       emoji.creator_id, emoji.created_at});
  if (!inserted) return common::fail(inserted.error());
  return id;
}

common::Status<db::DbError> EmojiStore::rename(const QString& emoji_id, const QString& name) {
  auto updated = database_.exec("UPDATE custom_emojis SET name = ? WHERE id = ?", {name, emoji_id});
  if (!updated) return common::fail(updated.error());
  return common::done;
}

// Deletes the row alone; the picture stored under object_key is not touched here, so a caller that
// needs the key must read it first.
common::Status<db::DbError> EmojiStore::remove(const QString& emoji_id) {
  auto deleted = database_.exec("DELETE FROM custom_emojis WHERE id = ?", {emoji_id});
  if (!deleted) return common::fail(deleted.error());
  return common::done;
}

// A failed query and an unknown id both give nullopt, so callers can't tell them apart. The id is
// lower-cased first because insert stores lower-case ids.
std::optional<messages::CustomEmojiRef> EmojiStore::find(const QString& emoji_id) {
  auto query = database_.exec(
      "SELECT id, server_id, name, image_url, is_animated FROM custom_emojis WHERE id = ?",
      {emoji_id.toLower()});
  if (!query || !query->next()) return std::nullopt;
  return messages::CustomEmojiRef{query->value(0).toString(), query->value(1).toString(),
                                  query->value(2).toString(), query->value(3).toString(),
                                  query->value(4).toInt() != 0};
}

db::DbResult<QString> insert_emoji(db::Database& database, const QString& server_id,
                                   const QString& name, const QString& object_key,
                                   const QString& image_url, bool animated,
                                   const QString& creator_id, qint64 created_at) {
  return EmojiStore(database).insert(
      {server_id, name, object_key, image_url, animated, creator_id, created_at});
}

std::optional<messages::CustomEmojiRef> find_emoji(db::Database& database,
                                                   const QString& emoji_id) {
  return EmojiStore(database).find(emoji_id);
}

}  // namespace mirvest::service::emojis

/*
 * Reads and writes channel messages through SQL and builds the JSON records that readers get.
 * Records start bare in `message_from`, and `decorate` then adds attachments, reactions, pin time
 * and link preview in batches for a whole page. Reaction reads all go through `reaction_groups`,
 * so their order and counts agree. Searches, context and pins give back ids in a fixed order, and
 * `in_order` lines records up with such a list. Message order rests on `seq`, not on the clock,
 * and a deleted message keeps its row, so list reads filter on `deleted_at` themselves. Database
 * errors travel back as results, apart from "no such row", which mostly has a value of its own.
 */
#include "messages/message_store.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QUuid>
#include <limits>

namespace mirvest::service::messages {
namespace {

QString new_id() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// SQL NULL becomes JSON null, while an empty string stays an empty string, so a reader can tell
// "not set" from "set to nothing".
QJsonValue nullable(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(value.toString());
}

// As `nullable`, for a column of milliseconds. The NULL test has to come first, since `toLongLong`
// turns NULL into 0, which would read as a time in 1970.
QJsonValue nullable_time(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(common::iso_time(value.toLongLong()));
}

// A missing value becomes a null variant that still has the string type, which is bound as SQL
// NULL rather than as an empty text.
QVariant variant_of(const std::optional<QString>& value) {
  return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::QString));
}

// "?, ?, ?" for `count` bound values.
QString placeholders(qsizetype count) {
  // A count of 3 gives "?, ?, ?" and 0 gives an empty text. The callers here return early without
  // ids, so `IN ()` is not sent.
  QStringList marks;
  marks.fill(QStringLiteral("?"), count);
  return marks.join(QStringLiteral(", "));
}

// Goes with `placeholders` over the same list: as many values as marks, or the binding does not
// match the statement.
QVariantList values_of(const QStringList& ids) {
  QVariantList values;
  for (const QString& id : ids) values.append(id);
  return values;
}

// One emoji on one message with the people who used it. A user reacts at most once per emoji and
// message (see the conflict rule in `add_reaction`), so the size of `user_ids` is the reaction
// count.
struct ReactionGroup {
  QString key;
  QJsonObject base;  // kind, key and the emoji
  QStringList user_ids;
};

// The groups of the given messages in the order each emoji was first used.
db::DbResult<QHash<QString, QList<ReactionGroup>>> reaction_groups(db::Database& database,
                                                                   const QStringList& ids) {
  // A message without reactions gets no entry in the hash; the callers read with `value()`, which
  // then gives an empty list.
  QHash<QString, QList<ReactionGroup>> groups;
  if (ids.isEmpty()) return groups;
  MIRVEST_TRY(
      query, database.exec(
                 "SELECT message_id, emoji_key, unicode_emoji, custom_emoji_id, custom_emoji_name, "
                 "custom_emoji_image_url, custom_emoji_animated, user_id FROM message_reactions "
                 "WHERE message_id IN (" +
                     placeholders(ids.size()) + ") ORDER BY seq",
                 values_of(ids)));
  while (query->next()) {
    // Rows come in `seq` order over all the messages, so rows of different messages may alternate.
    // Picking the list by message id on every row keeps them apart, and each list still grows in
    // order of first use.
    QList<ReactionGroup>& list = groups[query->value(0).toString()];
    const QString key = query->value(1).toString();
    auto group = std::find_if(list.begin(), list.end(),
                              [&](const ReactionGroup& g) { return g.key == key; });
    // The first row of a key fixes the name, image and animation shown for the group. Later rows
    // with the same key add their user but do not change these, even if they stored a different
    // name.
    if (group == list.end()) {
      QJsonObject base{{"key", key}};
      // A NULL `unicode_emoji` marks a custom emoji. Both kinds carry both fields, with JSON null
      // in the one that does not apply.
      if (query->value(2).isNull()) {
        base.insert("kind", "custom");
        base.insert("unicodeEmoji", QJsonValue());
        base.insert("customEmoji", QJsonObject{{"id", query->value(3).toString()},
                                               {"name", query->value(4).toString()},
                                               {"imageUrl", query->value(5).toString()},
                                               {"isAnimated", query->value(6).toInt() != 0}});
      } else {
        base.insert("kind", "unicode");
        base.insert("unicodeEmoji", query->value(2).toString());
        base.insert("customEmoji", QJsonValue());
      }
      list.append({key, base, {}});
      // Appending may move the list's storage and so invalidates `group`; it is taken again before
      // the user is added below.
      group = list.end() - 1;
    }
    group->user_ids.append(query->value(7).toString());
  }
  return groups;
}

// The groups are the same for all readers; the viewer changes nothing but `reactedByCurrentUser`.
// No groups give an empty array rather than null.
QJsonArray summaries(const QList<ReactionGroup>& groups, const QString& viewer_id) {
  QJsonArray result;
  for (const ReactionGroup& group : groups) {
    QJsonObject summary = group.base;
    summary.insert("count", group.user_ids.size());
    summary.insert("reactedByCurrentUser", group.user_ids.contains(viewer_id));
    result.append(summary);
  }
  return result;
}

}  // namespace

// Walks the ids rather than the hash, whose own order is arbitrary. An id listed twice yields its
// record twice.
QJsonArray in_order(const QStringList& ids, const QHash<QString, QJsonObject>& by_id) {
  QJsonArray result;
  for (const QString& id : ids) {
    if (by_id.contains(id)) result.append(by_id.value(id));
  }
  return result;
}

// Has three outcomes: a database error, an empty optional, or the row. A message of another
// channel counts as not found, while a deleted one is found with `deleted` set, so callers must
// look at that flag.
db::DbResult<std::optional<MessageStore::MessageRow>> MessageStore::find_message(
    const QString& channel_id, const QString& message_id) {
  auto query = database_.exec(
      "SELECT id, author_id, seq, deleted_at IS NOT NULL FROM messages "
      "WHERE channel_id = ? AND id = ?",
      {channel_id, message_id});
  if (!query) return common::fail(query.error());
  if (!query->next()) return std::optional<MessageRow>();
  return std::optional<MessageRow>(
      MessageRow{query->value(0).toString(), query->value(1).toString(),
                 query->value(2).toLongLong(), query->value(3).toInt() != 0});
}

// `seq` is not among the inserted columns: the database assigns it, and that number, not
// `created_at`, is what pages and searches are ordered by. Returns the new id.
db::DbResult<QString> MessageStore::add_message(const QString& channel_id, const QString& author_id,
                                                const QString& content,
                                                const std::optional<QString>& reply_to_id) {
  const QString id = new_id();
  auto inserted = database_.exec(
      "INSERT INTO messages (id, channel_id, author_id, content, reply_to_id, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {id, channel_id, author_id, content, variant_of(reply_to_id), clock_.now_millis()});
  if (!inserted) return common::fail(inserted.error());
  return id;
}

// `edited_at` is set on every call, even when the text is unchanged. An id without a row is not an
// error here, as an update that touches nothing still succeeds. The stored link preview is left as
// it was.
common::Status<db::DbError> MessageStore::edit_message(const QString& message_id,
                                                       const QString& content) {
  auto updated = database_.exec("UPDATE messages SET content = ?, edited_at = ? WHERE id = ?",
                                {content, clock_.now_millis(), message_id});
  if (!updated) return common::fail(updated.error());
  return common::done;
}

// Empties the text and marks the row. Attachments, reactions and the pin time are not touched
// here; `clear_reactions` is a separate call, and `pinned_ids` skips deleted messages by itself.
common::Status<db::DbError> MessageStore::delete_message(const QString& message_id) {
  // The row stays so that replies can still say what they answered.
  auto updated = database_.exec("UPDATE messages SET content = '', deleted_at = ? WHERE id = ?",
                                {clock_.now_millis(), message_id});
  if (!updated) return common::fail(updated.error());
  return common::done;
}

namespace {

// The columns are read by position in `message_from`, so a column added in the middle shifts every
// number after it. The answered message and its author use LEFT JOIN, as most messages may have
// none; a plain JOIN would drop every message that is not a reply. The trailing space lets callers
// append their WHERE.
const QString kMessageSelect = QStringLiteral(
    "SELECT m.id, m.channel_id, m.author_id, u.username, u.display_name, u.avatar_url, "
    "m.content, m.created_at, m.edited_at, m.deleted_at IS NOT NULL, "
    "r.id, r.author_id, ru.display_name, ru.avatar_url, r.content, r.deleted_at IS NOT NULL "
    "FROM messages m JOIN users u ON u.id = m.author_id "
    "LEFT JOIN messages r ON r.id = m.reply_to_id LEFT JOIN users ru ON ru.id = r.author_id ");

// Expects a row of `kMessageSelect` and uses the same column numbers, 0 to 9 for the message and
// 10 to 15 for the one it answers.
QJsonObject message_from(const QSqlQuery& row) {
  QJsonValue reply;
  // Column 10 is the answered message's id, NULL when there is none, and `replyTo` then stays
  // null. A deleted one still gives an object, with empty content and `isDeleted` true.
  if (!row.value(10).isNull()) {
    reply = QJsonObject{{"authorId", row.value(11).toString()},
                        {"authorDisplayName", row.value(12).toString()},
                        {"authorAvatarUrl", nullable(row.value(13))},
                        {"content", row.value(14).toString()},
                        {"isDeleted", row.value(15).toInt() != 0}};
  }
  // The last four fields are placeholders that give the record its full shape; `decorate` replaces
  // them.
  return {
      {"id", row.value(0).toString()},
      {"channelId", row.value(1).toString()},
      {"authorId", row.value(2).toString()},
      {"authorUsername", row.value(3).toString()},
      {"authorDisplayName", row.value(4).toString()},
      {"authorAvatarUrl", nullable(row.value(5))},
      {"content", row.value(6).toString()},
      {"createdAt", common::iso_time(row.value(7).toLongLong())},
      {"editedAt", nullable_time(row.value(8))},
      {"isDeleted", row.value(9).toInt() != 0},
      {"replyTo", reply},
      {"reactions", QJsonArray()},
      {"attachments", QJsonArray()},
      {"linkPreview", QJsonValue()},
      {"pinnedAt", QJsonValue()},
  };
}

}  // namespace

// A `before_seq` of 0 switches the bound off, which is why it is bound twice. With messages 1 to
// 5, `before_seq` 4 and `limit` 2, the query reads 3 then 2 and the result is 2, 3.
db::DbResult<QJsonArray> MessageStore::messages_json(const QString& channel_id, qint64 before_seq,
                                                     int limit) {
  auto query =
      database_.exec(kMessageSelect +
                         "WHERE m.channel_id = ? AND m.deleted_at IS NULL AND (? = 0 OR m.seq < ?) "
                         "ORDER BY m.seq DESC LIMIT ?",
                     {channel_id, before_seq, before_seq, limit});
  if (!query) return common::fail(query.error());
  QJsonArray newest_first;
  while (query->next()) newest_first.append(message_from(*query));
  QJsonArray messages;
  // The query has to run newest first, or LIMIT would keep the oldest messages of the channel. The
  // order is turned round here.
  for (qsizetype i = newest_first.size() - 1; i >= 0; --i) messages.append(newest_first[i]);
  return messages;
}

// Deleted messages are returned too, with `isDeleted` set. Unlike `find_message`, a missing row is
// an error, so this suits ids that are known to exist.
db::DbResult<QJsonObject> MessageStore::message_json(const QString& message_id) {
  auto query = database_.exec(kMessageSelect + "WHERE m.id = ?", {message_id});
  if (!query) return common::fail(query.error());
  if (!query->next()) return common::fail(db::DbError{"the message is gone"});
  return message_from(*query);
}

// Runs the batch version on an array of one. The array holds a copy, so the result has to be taken
// back out; on an error `message` stays as it was.
common::Status<db::DbError> MessageStore::decorate(QJsonObject& message, const QString& viewer_id) {
  QJsonArray one{message};
  auto done = decorate(one, viewer_id);
  if (!done) return done;
  message = one[0].toObject();
  return common::done;
}

// Takes three queries for the whole page, however many messages it has, and joins their rows by
// message id in memory. The records are changed in the last loop, after all three reads, so a
// failed read leaves them untouched.
common::Status<db::DbError> MessageStore::decorate(QJsonArray& messages, const QString& viewer_id) {
  QStringList ids;
  for (const QJsonValue& message : messages) ids.append(message["id"].toString());
  if (ids.isEmpty()) return common::done;

  QHash<QString, QJsonArray> attachments;
  // Type and size come from the stored object, not from the attachment row, and an attachment
  // without such an object is left out by the JOIN. Sorting by position alone mixes the messages,
  // but the rows of any one message stay in their order.
  MIRVEST_TRY(
      files, database_.exec(
                 "SELECT a.message_id, a.id, a.file_name, o.content_type, o.size, a.object_key "
                 "FROM message_attachments a JOIN storage_objects o ON o.object_key = a.object_key "
                 "WHERE a.message_id IN (" +
                     placeholders(ids.size()) + ") ORDER BY a.position",
                 values_of(ids)));
  while (files->next()) {
    const QString type = files->value(3).toString();
    attachments[files->value(0).toString()].append(QJsonObject{
        {"id", files->value(1).toString()},
        {"fileName", files->value(2).toString()},
        {"contentType", type},
        {"sizeBytes", files->value(4).toLongLong()},
        {"isImage", type.startsWith(u"image/")},
        // Attachments are private: the address carries a signature and runs out.
        {"url", storage_.access_url(files->value(5).toString(), 3600)},
    });
  }

  QHash<QString, QPair<QJsonValue, QJsonValue>> extras;  // pinnedAt, linkPreview
  MIRVEST_TRY(rows,
              database_.exec("SELECT id, pinned_at, link_preview FROM messages WHERE id IN (" +
                                 placeholders(ids.size()) + ")",
                             values_of(ids)));
  while (rows->next()) {
    QJsonValue pinned = rows->value(1).isNull()
                            ? QJsonValue()
                            : QJsonValue(common::iso_time(rows->value(1).toLongLong()));
    QJsonValue preview;
    // The preview was written as JSON text by `set_link_preview`. NULL leaves JSON null; text that
    // does not parse to an object would give an empty object.
    if (!rows->value(2).isNull()) {
      preview = QJsonDocument::fromJson(rows->value(2).toString().toUtf8()).object();
    }
    extras.insert(rows->value(0).toString(), {pinned, preview});
  }

  MIRVEST_TRY(groups, reaction_groups(database_, ids));

  // Array elements are read out as copies, so each record is changed and then written back.
  // `value()` supplies the defaults for messages without rows: an empty attachment list, no
  // reactions, null for pin and preview.
  for (qsizetype i = 0; i < messages.size(); ++i) {
    QJsonObject message = messages[i].toObject();
    const QString id = message["id"].toString();
    message.insert("attachments", attachments.value(id));
    message.insert("reactions", summaries(groups->value(id), viewer_id));
    message.insert("pinnedAt", extras.value(id).first);
    message.insert("linkPreview", extras.value(id).second);
    messages[i] = message;
  }
  return common::done;
}

// The index in the list becomes the stored position, 0 for the first, which is the order
// `decorate` shows them in. Stops at the first insert that fails. An empty list does nothing and
// succeeds.
common::Status<db::DbError> MessageStore::add_attachments(const QString& message_id,
                                                          const QList<NewAttachment>& attachments) {
  for (qsizetype i = 0; i < attachments.size(); ++i) {
    auto added = database_.exec(
        "INSERT INTO message_attachments (id, message_id, object_key, file_name, position) "
        "VALUES (?, ?, ?, ?, ?)",
        {new_id(), message_id, attachments[i].object_key, attachments[i].file_name, i});
    if (!added) return common::fail(added.error());
  }
  return common::done;
}

// Looks at all messages, whatever the channel. Attachments of a deleted message count as well,
// since `delete_message` leaves their rows.
db::DbResult<bool> MessageStore::attachment_used(const QString& object_key) {
  auto query =
      database_.exec("SELECT 1 FROM message_attachments WHERE object_key = ?", {object_key});
  if (!query) return common::fail(query.error());
  return query->next();
}

// Both ids must match, so an attachment asked for under another message is not found, which is an
// empty optional and not an error.
db::DbResult<std::optional<MessageStore::AttachmentRow>> MessageStore::find_attachment(
    const QString& message_id, const QString& attachment_id) {
  auto query = database_.exec(
      "SELECT object_key, file_name FROM message_attachments WHERE message_id = ? AND id = ?",
      {message_id, attachment_id});
  if (!query) return common::fail(query.error());
  if (!query->next()) return std::optional<AttachmentRow>();
  return std::optional<AttachmentRow>(
      AttachmentRow{query->value(0).toString(), query->value(1).toString()});
}

// Stores the preview as compact JSON text, the form `decorate` parses; without a preview the
// column is set to NULL, which removes an earlier one. `edited_at` does not change, so a preview
// does not make a message look edited.
common::Status<db::DbError> MessageStore::set_link_preview(
    const QString& message_id, const std::optional<QJsonObject>& preview) {
  auto updated = database_.exec(
      "UPDATE messages SET link_preview = ? WHERE id = ?",
      {preview ? QVariant(QString::fromUtf8(QJsonDocument(*preview).toJson(QJsonDocument::Compact)))
               : QVariant(),
       message_id});
  if (!updated) return common::fail(updated.error());
  return common::done;
}

// COALESCE keeps the first pin time: pinned at 1000 and again at 2000, the message stays at 1000
// and keeps its place in `pinned_ids`. After an unpin the column is NULL, so the next pin takes a
// new time.
common::Status<db::DbError> MessageStore::set_pinned(const QString& message_id, bool pinned) {
  auto updated =
      pinned ? database_.exec("UPDATE messages SET pinned_at = COALESCE(pinned_at, ?) WHERE id = ?",
                              {clock_.now_millis(), message_id})
             : database_.exec("UPDATE messages SET pinned_at = NULL WHERE id = ?", {message_id});
  if (!updated) return common::fail(updated.error());
  return common::done;
}

db::DbResult<bool> MessageStore::add_reaction(const QString& message_id, const QString& user_id,
                                              const ReactionKey& reaction) {
  // The fallback allows `custom.is_animated` to be read below for a unicode emoji, where it stores
  // 0. One of `unicode` and `custom` must be set, because `key()` reads the custom id when there
  // is no unicode emoji.
  const CustomEmojiRef custom = reaction.custom.value_or(CustomEmojiRef{});
  auto added = database_.change(
      "INSERT INTO message_reactions (message_id, user_id, emoji_key, unicode_emoji, "
      "custom_emoji_id, custom_emoji_name, custom_emoji_image_url, custom_emoji_animated, "
      "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
      "ON CONFLICT (message_id, emoji_key, user_id) DO NOTHING",
      {message_id, user_id, reaction.key(),
       reaction.unicode ? QVariant(*reaction.unicode) : QVariant(),
       reaction.custom ? QVariant(custom.id) : QVariant(),
       reaction.custom ? QVariant(custom.name) : QVariant(),
       reaction.custom ? QVariant(custom.image_url) : QVariant(), custom.is_animated ? 1 : 0,
       clock_.now_millis()});
  if (!added) return common::fail(added.error());
  // A repeated reaction runs into the conflict rule and changes no row, which gives false. The
  // caller can tell from it whether there is anything to announce.
  return *added > 0;
}

// `emoji_key` is the prefixed form made by `ReactionKey::key()`, such as "c:" and the custom
// emoji's id, not the bare emoji.
db::DbResult<bool> MessageStore::remove_reaction(const QString& message_id, const QString& user_id,
                                                 const QString& emoji_key) {
  auto removed = database_.change(
      "DELETE FROM message_reactions WHERE message_id = ? AND user_id = ? AND emoji_key = ?",
      {message_id, user_id, emoji_key});
  if (!removed) return common::fail(removed.error());
  return *removed > 0;
}

common::Status<db::DbError> MessageStore::clear_reactions(const QString& message_id) {
  auto removed = database_.exec("DELETE FROM message_reactions WHERE message_id = ?", {message_id});
  if (!removed) return common::fail(removed.error());
  return common::done;
}

// A message without reactions, or an unknown id, gives an empty array.
db::DbResult<QJsonArray> MessageStore::reactions_json(const QString& message_id,
                                                      const QString& viewer_id) {
  auto groups = reaction_groups(database_, {message_id});
  if (!groups) return common::fail(groups.error());
  return summaries(groups->value(message_id), viewer_id);
}

// Does the same read as `reactions_json` but leaves out the reader's own flag, keeping the users
// as sets for quick lookups. Both lists are filled in step: `counted_[i]` and `users_[i]` describe
// the same group, and `mark_of` and `summaries` depend on that.
db::DbResult<MessageStore::ReactionsFor> MessageStore::reactions_for_readers(
    const QString& message_id) {
  auto groups = reaction_groups(database_, {message_id});
  if (!groups) return common::fail(groups.error());
  ReactionsFor reactions;
  for (const ReactionGroup& group : groups->value(message_id)) {
    QJsonObject summary = group.base;
    summary.insert("count", group.user_ids.size());
    reactions.counted_.append(summary);
    reactions.users_.append(QSet<QString>(group.user_ids.cbegin(), group.user_ids.cend()));
  }
  return reactions;
}

// One character per group, in group order. With three groups, a reader who used the first and the
// third gets "101"; one who used none gets "000".
QString MessageStore::ReactionsFor::mark_of(const QString& viewer_id) const {
  QString mark(users_.size(), u'0');
  for (qsizetype i = 0; i < users_.size(); ++i) {
    if (users_[i].contains(viewer_id)) mark[i] = u'1';
  }
  return mark;
}

// The mark must come from `mark_of` on the same object, since its positions mean nothing for other
// reactions. A mark that is too short counts as "not reacted" for the groups beyond its end.
QJsonArray MessageStore::ReactionsFor::summaries(const QString& mark) const {
  QJsonArray result;
  for (qsizetype i = 0; i < counted_.size(); ++i) {
    QJsonObject summary = counted_[i];
    summary.insert("reactedByCurrentUser", i < mark.size() && mark[i] == u'1');
    result.append(summary);
  }
  return result;
}

// Takes the groups first and then runs one more query per group for the names of its users, listed
// in the order they reacted. A key that nobody used gives an empty array, not an error.
db::DbResult<QJsonArray> MessageStore::reaction_details(const QString& message_id,
                                                        const QString& viewer_id,
                                                        const std::optional<QString>& emoji_key) {
  auto groups = reaction_groups(database_, {message_id});
  if (!groups) return common::fail(groups.error());
  QJsonArray details;
  for (const ReactionGroup& group : groups->value(message_id)) {
    if (emoji_key && group.key != *emoji_key) continue;
    auto users = database_.exec(
        "SELECT u.id, u.display_name, u.username, u.avatar_url FROM message_reactions r "
        "JOIN users u ON u.id = r.user_id WHERE r.message_id = ? AND r.emoji_key = ? "
        "ORDER BY r.seq",
        {message_id, group.key});
    if (!users) return common::fail(users.error());
    QJsonArray list;
    while (users->next()) {
      list.append(QJsonObject{
          {"userId", users->value(0).toString()},
          {"displayName", users->value(1).toString()},
          {"username", users->value(2).toString()},
          {"avatarUrl", users->value(3).isNull() ? QJsonValue() : users->value(3).toString()},
          {"isCurrentUser", users->value(0).toString() == viewer_id},
      });
    }
    QJsonObject entry = group.base;
    entry.insert("count", group.user_ids.size());
    entry.insert("users", list);
    details.append(entry);
  }
  return details;
}

// One report per user and message: a second one changes no row, returns false, and the first
// reason stays.
db::DbResult<bool> MessageStore::add_report(const QString& message_id, const QString& reporter_id,
                                            const std::optional<QString>& reason) {
  auto added = database_.change(
      "INSERT INTO message_reports (id, message_id, reporter_id, reason, created_at) "
      "VALUES (?, ?, ?, ?, ?) ON CONFLICT (message_id, reporter_id) DO NOTHING",
      {new_id(), message_id, reporter_id, reason ? QVariant(*reason) : QVariant(),
       clock_.now_millis()});
  if (!added) return common::fail(added.error());
  return *added > 0;
}

// The message at `seq` belongs to the second half, hence `>=` and `after + 1`. With messages 1 to
// 10, `seq` 5 and two on either side, the older read gives 4, 3, 2; the extra one shows that there
// is more and is dropped, and the result is 3, 4, 5, 6, 7. `has_older` must not be null and is set
// once the older read succeeds.
db::DbResult<QStringList> MessageStore::ids_around(const QString& channel_id, qint64 seq,
                                                   int before, int after, bool* has_older) {
  QStringList ids;
  auto older = database_.exec(
      "SELECT id FROM messages WHERE channel_id = ? AND deleted_at IS NULL AND seq < ? "
      "ORDER BY seq DESC LIMIT ?",
      {channel_id, seq, before + 1});
  if (!older) return common::fail(older.error());
  while (older->next()) ids.prepend(older->value(0).toString());
  *has_older = ids.size() > before;
  // The rows were prepended, so the extra one, the oldest, stands first.
  if (*has_older) ids.removeFirst();
  auto newer = database_.exec(
      "SELECT id FROM messages WHERE channel_id = ? AND deleted_at IS NULL AND seq >= ? "
      "ORDER BY seq LIMIT ?",
      {channel_id, seq, after + 1});
  if (!newer) return common::fail(newer.error());
  while (newer->next()) ids.append(newer->value(0).toString());
  return ids;
}

// A search walks the channel newest first and tests each text with LIKE; that stops early when
// the text is common, but reads the whole channel when it is rare. The full-text index names the
// messages of all channels whose trigrams hold the text: few for a rare text, wherever it is.
// So the search takes turns: it reads the next messages of the channel, then asks the index for
// at most a number of matches below the last one read. When the index names no more than that,
// those messages (tested again with LIKE, in this channel, live and by the author) are the rest
// of the answer; otherwise both amounts double and the channel is read on. Either way the work
// stays within a small multiple of the cheaper of the two, and the answer is the walk's own.
db::DbResult<QStringList> MessageStore::search(const QString& channel_id, const QString& text,
                                               const std::optional<QString>& author_id,
                                               qint64 before_seq, int limit) {
  // The text is matched literally: LIKE's wildcards in it are escaped.
  QString escaped = text;
  // The backslash goes first; done later, it would double the backslashes just added for the
  // wildcards. "50%_a" becomes "50\%\_a".
  escaped.replace(u'\\', QStringLiteral("\\\\"))
      .replace(u'%', QStringLiteral("\\%"))
      .replace(u'_', QStringLiteral("\\_"));
  const QString pattern = u'%' + escaped + u'%';
  // With an author the reads go through the author's own messages of the channel.
  const QString by_author = author_id ? QStringLiteral(" AND author_id = ?") : QString();
  // Adds the author's value where the `by_author` condition stands. In all three queries below it
  // follows the channel id directly, hence index 1; a query with another parameter before it needs
  // another index.
  const auto with_author = [&](QVariantList values, qsizetype at) {
    if (author_id) values.insert(at, *author_id);
    return values;
  };
  QStringList ids;
  // A negative LIMIT means no limit in SQLite, so such a value must not reach the queries.
  if (limit <= 0) return ids;

  // The index folds case more widely than LIKE (beyond ASCII) and needs three characters
  // (not UTF-16 units); what it names is tested with LIKE again, so it only ever adds
  // candidates, never answers. Its query text ends at a NUL, so such a text is only walked.
  const bool indexed = text.toUcs4().size() >= 3 && !text.contains(QChar(0));
  // Quoting makes the index take the text as one phrase instead of query syntax such as AND or
  // `*`. Quotes inside are doubled: `say "hi"` becomes `"say ""hi"""`.
  const QString phrase = u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';

  // `upper` is exclusive. Without a starting point it is the largest number, so the newest
  // messages are included.
  qint64 upper = before_seq > 0 ? before_seq : std::numeric_limits<qint64>::max();
  qint64 channel_rows = indexed ? search_steps_.channel_rows : std::numeric_limits<int>::max();
  qint64 index_rows = search_steps_.index_rows;
  // At the start of each round `ids` holds the matches from `upper` up to the starting point,
  // newest first, and fewer than `limit` of them. A round reads from `lower` up to, but not
  // including, `upper`. A text that is not indexed leaves `lower` at 0 and so returns in the first
  // round.
  for (;;) {
    // The oldest of the next `channel_rows` messages to read (an index read only), so that the
    // read itself hands over its matches alone and stops as soon as the page is full.
    qint64 lower = 0;
    if (indexed) {
      auto bound =
          database_.exec("SELECT seq FROM messages WHERE channel_id = ? AND deleted_at IS NULL" +
                             by_author + " AND seq < ? ORDER BY seq DESC LIMIT 1 OFFSET ?",
                         with_author({channel_id, upper, channel_rows - 1}, 1));
      if (!bound) return common::fail(bound.error());
      // With messages 90, 80, 70 and 60 below `upper` and `channel_rows` 3, the offset of 2 finds
      // 70. When fewer than `channel_rows` are left there is no row, and `lower` stays 0, meaning
      // the rest of the channel.
      if (bound->next()) lower = bound->value(0).toLongLong();
    }
    auto walk = database_.exec(
        "SELECT id FROM messages WHERE channel_id = ? AND deleted_at IS NULL" + by_author +
            " AND seq < ? AND seq >= ? AND content LIKE ? ESCAPE '\\' ORDER BY seq DESC LIMIT ?",
        with_author({channel_id, upper, lower, pattern, limit - ids.size()}, 1));
    if (!walk) return common::fail(walk.error());
    while (walk->next()) ids.append(walk->value(0).toString());
    if (ids.size() == limit || lower == 0) return ids;  // a full page, or the channel read
    // `lower` was included in the walk and `upper` is exclusive, so no message is read twice or
    // left out between rounds.
    upper = lower;

    // The conditions sit in a CASE and not in the WHERE because the number of rows matters:
    // messages the index names but that do not belong to the answer must still be counted, and
    // come back as NULL. The inner query asks for one row more than allowed, to see whether the
    // index has further matches.
    auto named = database_.exec(
        "SELECT CASE WHEN m.channel_id = ? AND m.deleted_at IS NULL" + by_author +
            " AND m.content LIKE ? ESCAPE '\\' THEN m.id END "
            "FROM (SELECT rowid AS seq FROM messages_fts WHERE messages_fts MATCH ? AND rowid < ? "
            "ORDER BY rowid DESC LIMIT ?) AS c JOIN messages m ON m.seq = c.seq ORDER BY c.seq "
            "DESC",
        with_author({channel_id, pattern, phrase, upper, index_rows + 1}, 1));
    if (!named) return common::fail(named.error());
    QStringList found;
    qint64 count = 0;
    while (named->next()) {
      ++count;
      if (!named->value(0).isNull()) found.append(named->value(0).toString());
    }
    // With `index_rows` 16 the query asks for 17. Up to 16 rows mean the index has named
    // everything below `upper`, so `found` completes the answer, cut to the space left on the
    // page. With 17 there may be more, and `found` is dropped as the walk will reach those
    // messages itself.
    if (count <= index_rows) {
      ids.append(found.mid(0, limit - ids.size()));
      return ids;
    }
    channel_rows *= 2;
    index_rows *= 2;
  }
}

// Messages pinned in the same millisecond are ordered by `seq`, which keeps the list stable
// between reads.
db::DbResult<QStringList> MessageStore::pinned_ids(const QString& channel_id) {
  auto query = database_.exec(
      "SELECT id FROM messages WHERE channel_id = ? AND deleted_at IS NULL "
      "AND pinned_at IS NOT NULL ORDER BY pinned_at DESC, seq DESC",
      {channel_id});
  if (!query) return common::fail(query.error());
  QStringList ids;
  while (query->next()) ids.append(query->value(0).toString());
  return ids;
}

}  // namespace mirvest::service::messages

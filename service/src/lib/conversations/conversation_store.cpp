/*
 * Stores conversations, members, messages, reactions and reports in SQL tables and turns their
 * rows into JSON. Message JSON takes one path: page() runs kMessageSelect with a caller's clause,
 * message_from() shapes each row, and page() then adds reactions and attachment links. The methods
 * that return messages pass their own clause to page(), and summary_json() reaches it through
 * message_json() for the last message. Members, messages and reactions are ordered by their seq
 * numbers, not by timestamps. Database errors travel back as failed results; a lookup that finds
 * nothing gives nullopt or false, but summary_json() and message_json() fail when their row is
 * gone.
 */
#include "conversations/conversation_store.h"

#include <QHash>
#include <QJsonDocument>
#include <QSqlQuery>

#include "db/transaction.h"
#include "servers/server_store.h"
#include "users/user_cards.h"

namespace mirvest::service::conversations {
namespace {

// SQL NULL becomes JSON null here, so a missing name or avatar stays distinct from an empty
// string.
QJsonValue text_or_null(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(value.toString());
}

// Reads a stored millisecond count; NULL means the event never happened, as with editedAt on a
// message nobody has edited.
QJsonValue time_or_null(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(common::iso_time(value.toLongLong()));
}

// An absent value becomes an invalid QVariant, which Qt binds as SQL NULL. An empty but present
// string stays an empty string.
QVariant bound(const std::optional<QString>& value) {
  return value ? QVariant(*value) : QVariant();
}

// message_from() reads these columns by position, so a column added or moved here must be matched
// there. `r` is the message replied to and `ru` its author; both are left joins, so a message that
// replies to nothing still comes out. The text ends in a space because page() appends the WHERE
// clause directly.
const QString kMessageSelect = QStringLiteral(
    "SELECT m.id, m.conversation_id, m.author_id, u.username, u.display_name, u.avatar_url, "
    "m.content, m.created_at, m.edited_at, m.deleted_at, m.reply_to_id, r.author_id, "
    "ru.display_name, ru.avatar_url, r.content, r.deleted_at, m.link_preview, m.attachments, "
    "m.seq "
    "FROM conversation_messages m JOIN users u ON u.id = m.author_id "
    "LEFT JOIN conversation_messages r ON r.id = m.reply_to_id "
    "LEFT JOIN users ru ON ru.id = r.author_id ");

// Shapes the current row of a kMessageSelect query without moving the cursor. The result is not
// ready to hand out: reactions are empty and attachments still carry their objectKey until page()
// completes them.
QJsonObject message_from(const QSqlQuery& row) {
  QJsonValue reply;
  // Column 10 is the reply id and column 11 the author found through the join. Both are needed: a
  // reply id whose message no longer has a row leaves column 11 null, and then replyTo stays null.
  if (!row.value(10).isNull() && !row.value(11).isNull()) {
    // A deleted message that was replied to still names its author, but its text is withheld and
    // isDeleted tells the reader why it is empty.
    const bool reply_deleted = !row.value(15).isNull();
    reply = QJsonObject{{"authorId", row.value(11).toString()},
                        {"authorDisplayName", row.value(12).toString()},
                        {"authorAvatarUrl", text_or_null(row.value(13))},
                        {"content", reply_deleted ? QString() : row.value(14).toString()},
                        {"isDeleted", reply_deleted}};
  }
  // Deleting only stamps deleted_at, so the text is still in the row and has to be blanked here.
  const bool deleted = !row.value(9).isNull();
  const QJsonValue preview =
      row.value(16).isNull()
          ? QJsonValue()
          : QJsonValue(QJsonDocument::fromJson(row.value(16).toByteArray()).object());
  const QJsonArray attachments = row.value(17).isNull()
                                     ? QJsonArray()
                                     : QJsonDocument::fromJson(row.value(17).toByteArray()).array();
  return {
      {"id", row.value(0).toString()},
      {"conversationId", row.value(1).toString()},
      {"authorId", row.value(2).toString()},
      {"authorUsername", row.value(3).toString()},
      {"authorDisplayName", row.value(4).toString()},
      {"authorAvatarUrl", text_or_null(row.value(5))},
      {"content", deleted ? QString() : row.value(6).toString()},
      {"createdAt", common::iso_time(row.value(7).toLongLong())},
      {"editedAt", time_or_null(row.value(8))},
      {"isDeleted", deleted},
      {"replyTo", reply},
      {"reactions", QJsonArray()},
      {"attachments", attachments},
      {"linkPreview", preview},
      {"pinnedAt", QJsonValue()},
  };
}

// Builds the inside of an SQL IN list, so a count of 3 gives "?,?,?". The caller must bind exactly
// as many values.
QString placeholders(qsizetype count) {
  QStringList marks;
  marks.reserve(count);
  for (qsizetype i = 0; i < count; ++i) marks.append(QStringLiteral("?"));
  return marks.join(u',');
}

// The reaction groups of each of the given messages, each message's in the order its emojis were
// first used: one query for a whole page instead of one per message.
db::DbResult<QHash<QString, QJsonArray>> reaction_summaries(db::Database& database,
                                                            const QStringList& message_ids,
                                                            const QString& viewer_id) {
  QHash<QString, QJsonArray> summaries;
  // An empty page needs no query. Messages without reactions get no entry in the result either, so
  // readers must treat a missing id as an empty list.
  if (message_ids.isEmpty()) return summaries;
  QVariantList values;
  values.reserve(message_ids.size());
  for (const QString& id : message_ids) values.append(id);
  MIRVEST_TRY(query, database.exec("SELECT message_id, kind, emoji_key, custom_emoji, user_id "
                                   "FROM conversation_reactions WHERE message_id IN (" +
                                       placeholders(message_ids.size()) + ") ORDER BY seq",
                                   values));
  // Groups are kept in a list per message because a hash has no dependable order. Rows arrive by
  // seq, so a group takes its place when its emoji is first seen.
  QHash<QString, QList<QJsonObject>> groups;
  QHash<QString, qsizetype> index;  // message + kind + key → position in its message's groups
  while (query->next()) {
    const QString message_id = query->value(0).toString();
    const QString kind = query->value(1).toString();
    const QString key = query->value(2).toString();
    QList<QJsonObject>& list = groups[message_id];
    // The message id is part of the slot because rows of different messages are interleaved by
    // seq; without it the same emoji on two messages would share one position. The kind keeps a
    // unicode key apart from an equal custom key.
    const QString slot = message_id + u'\n' + kind + u'\n' + key;
    if (!index.contains(slot)) {
      QJsonObject group{{"kind", kind}, {"count", 0}, {"reactedByCurrentUser", false}};
      if (kind == u"unicode") {
        group.insert("unicodeEmoji", key);
      } else {
        // The emoji record is taken from the first row of the group; later rows with the same key
        // only raise the count.
        group.insert("customEmoji",
                     QJsonDocument::fromJson(query->value(3).toByteArray()).object());
      }
      // The size is read before the append, so it is the position the new group is about to take.
      index.insert(slot, list.size());
      list.append(group);
    }
    // Taken only after a possible append, since appending may move the list's elements. For rows 👍
    // by A, 👎 by B and 👍 by C, the third row finds slot 0 again and the groups end as 👍 with 2 and
    // 👎 with 1.
    QJsonObject& group = list[index.value(slot)];
    group.insert("count", group.value("count").toInt() + 1);
    if (query->value(4).toString() == viewer_id) group.insert("reactedByCurrentUser", true);
  }
  for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
    QJsonArray list;
    for (const QJsonObject& group : it.value()) list.append(group);
    summaries.insert(it.key(), list);
  }
  return summaries;
}

}  // namespace

// An unknown id is a successful result holding nullopt; only a failed query is an error. A NULL
// name or owner also stays nullopt, so callers can tell an unnamed group from one with an empty
// name.
db::DbResult<std::optional<ConversationRow>> ConversationStore::find(
    const QString& conversation_id) {
  auto query = database_.exec("SELECT id, type, name, owner_id FROM conversations WHERE id = ?",
                              {conversation_id});
  if (!query) return common::fail(query.error());
  if (!query->next()) return std::optional<ConversationRow>();
  ConversationRow row{query->value(0).toString(), query->value(1).toString(), std::nullopt,
                      std::nullopt};
  if (!query->value(2).isNull()) row.name = query->value(2).toString();
  if (!query->value(3).isNull()) row.owner_id = query->value(3).toString();
  return std::optional<ConversationRow>(row);
}

// Any matching row is enough, so the answer is simply whether the cursor can step onto one.
db::DbResult<bool> ConversationStore::is_member(const QString& conversation_id,
                                                const QString& user_id) {
  auto query =
      database_.exec("SELECT 1 FROM conversation_members WHERE conversation_id = ? AND user_id = ?",
                     {conversation_id, user_id});
  if (!query) return common::fail(query.error());
  return query->next();
}

// Sorted by seq, that is, in the order members were added. remove_member() relies on this order
// when it takes the first id as the next owner.
db::DbResult<QStringList> ConversationStore::member_ids(const QString& conversation_id) {
  auto query = database_.exec(
      "SELECT user_id FROM conversation_members WHERE conversation_id = ? ORDER BY seq",
      {conversation_id});
  if (!query) return common::fail(query.error());
  QStringList ids;
  while (query->next()) ids.append(query->value(0).toString());
  return ids;
}

// Looks the conversation up by the key create_direct() stores, so both must build it with
// pair_key().
db::DbResult<std::optional<QString>> ConversationStore::direct_between(const QString& a,
                                                                       const QString& b) {
  auto query =
      database_.exec("SELECT id FROM conversations WHERE direct_key = ?", {users::pair_key(a, b)});
  if (!query) return common::fail(query.error());
  if (!query->next()) return std::optional<QString>();
  return std::optional<QString>(query->value(0).toString());
}

// Gives one more than the highest number in use: members at 1, 2 and 4 give 5, and a conversation
// without members gives 1 because COALESCE turns the NULL maximum into 0. Nothing is reserved, so
// the number must be used before it is asked for again.
db::DbResult<qint64> ConversationStore::next_member_seq(const QString& conversation_id) {
  auto query = database_.exec(
      "SELECT COALESCE(MAX(seq), 0) + 1 FROM conversation_members WHERE conversation_id = ?",
      {conversation_id});
  if (!query) return common::fail(query.error());
  return query->next() ? query->value(0).toLongLong() : 1;
}

// The conversation row and both memberships are committed together, so no reader finds a direct
// conversation with only one of its members. No name or owner is given.
db::DbResult<QString> ConversationStore::create_direct(const QString& a, const QString& b) {
  const QString id = users::new_uuid();
  const qint64 now = clock_.now_millis();
  db::Transaction transaction(database_);
  if (auto inserted =
          database_.exec("INSERT INTO conversations (id, type, direct_key, created_at, updated_at) "
                         "VALUES (?, 'direct', ?, ?, ?)",
                         {id, users::pair_key(a, b), now, now});
      !inserted) {
    return common::fail(inserted.error());
  }
  // Runs inside the transaction opened above; a failure returns before the commit.
  if (auto added = add_members(id, {a, b}); !added) return common::fail(added.error());
  if (auto committed = transaction.commit(); !committed) return common::fail(committed.error());
  return id;
}

// Works like create_direct(), but records an owner and an optional name, and sets no direct key.
db::DbResult<QString> ConversationStore::create_group(const QString& owner_id,
                                                      const QStringList& members,
                                                      const std::optional<QString>& name) {
  const QString id = users::new_uuid();
  const qint64 now = clock_.now_millis();
  db::Transaction transaction(database_);
  if (auto inserted = database_.exec(
          "INSERT INTO conversations (id, type, name, owner_id, created_at, updated_at) "
          "VALUES (?, 'group', ?, ?, ?, ?)",
          {id, bound(name), owner_id, now, now});
      !inserted) {
    return common::fail(inserted.error());
  }
  // The owner goes first and so receives seq 1, ahead of the other members in every list ordered
  // by seq.
  if (auto added = add_members(id, QStringList{owner_id} + members); !added) {
    return common::fail(added.error());
  }
  if (auto committed = transaction.commit(); !committed) return common::fail(committed.error());
  return id;
}

// Opens no transaction of its own; the create methods call it inside theirs. An empty list adds
// nobody but still updates the conversation's time.
common::Status<db::DbError> ConversationStore::add_members(const QString& conversation_id,
                                                           const QStringList& user_ids) {
  for (const QString& user_id : user_ids) {
    // Asked anew for each user, because the row just inserted raises the maximum. Three users
    // added to an empty conversation get 1, 2 and 3.
    MIRVEST_TRY(seq, next_member_seq(conversation_id));
    // OR IGNORE skips a row that would break a uniqueness constraint instead of failing the whole
    // call, and the row already there keeps its joined_at and seq.
    if (auto inserted = database_.exec(
            "INSERT OR IGNORE INTO conversation_members (conversation_id, user_id, joined_at, seq) "
            "VALUES (?, ?, ?, ?)",
            {conversation_id, user_id, clock_.now_millis(), *seq});
        !inserted) {
      return common::fail(inserted.error());
    }
  }
  return touch(conversation_id);
}

// Moves updated_at, which list_json() falls back on for conversations without a message to show.
// An unknown id changes no row and still counts as done.
common::Status<db::DbError> ConversationStore::touch(const QString& conversation_id) {
  auto updated = database_.exec("UPDATE conversations SET updated_at = ? WHERE id = ?",
                                {clock_.now_millis(), conversation_id});
  if (!updated) return common::fail(updated.error());
  return common::done;
}

// Passing nullopt clears the name to NULL, which summary_json() reports as a null name. updated_at
// is set in the same statement, so touch() is not needed.
common::Status<db::DbError> ConversationStore::rename(const QString& conversation_id,
                                                      const std::optional<QString>& name) {
  auto updated = database_.exec("UPDATE conversations SET name = ?, updated_at = ? WHERE id = ?",
                                {bound(name), clock_.now_millis(), conversation_id});
  if (!updated) return common::fail(updated.error());
  return common::done;
}

// Removes the membership, then either drops the conversation or hands it on, all in one
// transaction so that it is never seen ownerless or empty in between.
common::Status<db::DbError> ConversationStore::remove_member(const QString& conversation_id,
                                                             const QString& user_id) {
  db::Transaction transaction(database_);
  if (auto removed = database_.exec(
          "DELETE FROM conversation_members WHERE conversation_id = ? AND user_id = ?",
          {conversation_id, user_id});
      !removed) {
    return common::fail(removed.error());
  }
  // Read after the delete, so the leaving user can neither keep the conversation alive nor be
  // picked as the next owner.
  MIRVEST_TRY(left, member_ids(conversation_id));
  if (left->isEmpty()) {
    // Nobody is left who could open the conversation, so its row goes too.
    if (auto dropped = database_.exec("DELETE FROM conversations WHERE id = ?", {conversation_id});
        !dropped) {
      return common::fail(dropped.error());
    }
  } else if (auto passed =
                 database_.exec("UPDATE conversations SET owner_id = ?, updated_at = ? "
                                "WHERE id = ? AND (owner_id IS NULL OR owner_id = ?)",
                                {left->first(), clock_.now_millis(), conversation_id, user_id});
             !passed) {
    return common::fail(passed.error());
  }
  if (auto committed = transaction.commit(); !committed) return common::fail(committed.error());
  return common::done;
}

// Joins the conversation, its member cards and its last message into one object. viewer_id affects
// only the last message, where it decides reactedByCurrentUser.
db::DbResult<QJsonObject> ConversationStore::summary_json(const QString& conversation_id,
                                                          const QString& viewer_id) {
  auto query = database_.exec(
      "SELECT c.id, c.type, c.name, c.owner_id, c.created_at, c.updated_at, "
      " (SELECT m.id FROM conversation_messages m WHERE m.conversation_id = c.id "
      "  AND m.deleted_at IS NULL ORDER BY m.seq DESC LIMIT 1) "
      "FROM conversations c WHERE c.id = ?",
      {conversation_id});
  if (!query) return common::fail(query.error());
  // Here a missing row is an error rather than nullopt, since callers pass an id they expect to
  // exist.
  if (!query->next()) return common::fail(db::DbError{"the conversation is gone"});
  // A NULL owner reads as an empty string, which the isOwner test below rules out explicitly.
  const QString owner = query->value(3).toString();
  QJsonObject summary{
      {"id", query->value(0).toString()},
      {"type", query->value(1).toString()},
      {"name", text_or_null(query->value(2))},
      {"ownerId", text_or_null(query->value(3))},
      {"createdAt", common::iso_time(query->value(4).toLongLong())},
      {"updatedAt", common::iso_time(query->value(5).toLongLong())},
  };
  // The newest message that is not deleted, by seq. It is null when nothing was written or
  // everything was deleted, so deleting the latest message brings the one before it forward.
  const QVariant last_id = query->value(6);

  auto members = database_.exec("SELECT " + users::card_columns("u") +
                                    " FROM conversation_members cm JOIN users u ON u.id = "
                                    "cm.user_id WHERE cm.conversation_id = ? ORDER BY cm.seq",
                                {conversation_id});
  if (!members) return common::fail(members.error());
  QJsonArray list;
  while (members->next()) {
    // The 0 is the column where the card starts; it holds because card_columns() supplies the
    // whole select list.
    QJsonObject member = users::card_from(*members, 0);
    member.insert("isOwner", !owner.isEmpty() && member.value("userId").toString() == owner);
    list.append(member);
  }
  summary.insert("members", list);

  // Both keys are present even without a message, and list_json() tests lastMessageAt for being a
  // string.
  if (last_id.isNull()) {
    summary.insert("lastMessage", QJsonValue());
    summary.insert("lastMessageAt", QJsonValue());
  } else {
    MIRVEST_TRY(last, message_json(last_id.toString(), viewer_id));
    summary.insert("lastMessage", *last);
    summary.insert("lastMessageAt", last->value("createdAt"));
  }
  return summary;
}

// Collects the viewer's conversation ids first and then builds one summary after another, so the
// cost grows with the number of conversations. One summary that fails makes the whole list fail.
db::DbResult<QJsonArray> ConversationStore::list_json(const QString& viewer_id) {
  auto query = database_.exec(
      "SELECT c.id FROM conversations c JOIN conversation_members cm "
      " ON cm.conversation_id = c.id AND cm.user_id = ? "
      "ORDER BY COALESCE((SELECT MAX(m.seq) FROM conversation_messages m "
      "  WHERE m.conversation_id = c.id AND m.deleted_at IS NULL), 0) DESC, "
      " c.updated_at DESC, c.id",
      {viewer_id});
  if (!query) return common::fail(query.error());
  QStringList ids;
  while (query->next()) ids.append(query->value(0).toString());
  QList<QJsonObject> summaries;
  for (const QString& id : ids) {
    MIRVEST_TRY(summary, summary_json(id, viewer_id));
    summaries.append(*summary);
  }
  // Newest activity first: the last message's time, else the last change.
  std::stable_sort(
      summaries.begin(), summaries.end(), [](const QJsonObject& a, const QJsonObject& b) {
        // A conversation whose last message is from 10:00 comes after an empty one changed at
        // 10:05, although the query puts the empty one later with its 0. Conversations with equal
        // times keep the order of the query, because the sort is stable.
        auto when = [](const QJsonObject& summary) {
          const QJsonValue last = summary.value("lastMessageAt");
          return last.isString() ? last.toString() : summary.value("updatedAt").toString();
        };
        // The times are compared as text, so this depends on iso_time() writing them all in one
        // format whose text order is also time order. The comparison must stay strict, as
        // std::stable_sort requires.
        return when(a) > when(b);
      });
  QJsonArray list;
  for (const QJsonObject& summary : summaries) list.append(summary);
  return list;
}

// Stores what it is given and returns the new id; whether the author is a member or the reply
// target belongs here is not checked. The new row counts as the conversation's latest change
// through touch().
db::DbResult<QString> ConversationStore::add_message(const QString& conversation_id,
                                                     const QString& author_id,
                                                     const QString& content,
                                                     const std::optional<QString>& reply_to_id,
                                                     const QJsonValue& link_preview,
                                                     const QJsonArray& attachments) {
  const QString id = users::new_uuid();
  const qint64 now = clock_.now_millis();
  // Anything but a JSON object, null included, is stored as NULL, which message_from() turns back
  // into a null linkPreview. Attachments differ: an empty list is stored as "[]".
  const QVariant preview =
      link_preview.isObject()
          ? QVariant(QString::fromUtf8(
                QJsonDocument(link_preview.toObject()).toJson(QJsonDocument::Compact)))
          : QVariant();
  auto inserted = database_.exec(
      "INSERT INTO conversation_messages (id, conversation_id, author_id, content, reply_to_id, "
      "link_preview, attachments, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      // A null text binds as NULL; a message of attachments only has empty content.
      {id, conversation_id, author_id, content.isNull() ? QStringLiteral("") : content,
       bound(reply_to_id), preview,
       QString::fromUtf8(QJsonDocument(attachments).toJson(QJsonDocument::Compact)), now});
  if (!inserted) return common::fail(inserted.error());
  if (auto touched = touch(conversation_id); !touched) return common::fail(touched.error());
  return id;
}

// The conversation is part of the condition, so an id from another conversation counts as not
// found. Deleted messages are found, with the last field of the row set, and callers must look at
// it.
db::DbResult<std::optional<MessageRow>> ConversationStore::find_message(
    const QString& conversation_id, const QString& message_id) {
  auto query = database_.exec(
      "SELECT id, conversation_id, author_id, seq, deleted_at FROM conversation_messages "
      "WHERE id = ? AND conversation_id = ?",
      {message_id, conversation_id});
  if (!query) return common::fail(query.error());
  if (!query->next()) return std::optional<MessageRow>();
  return std::optional<MessageRow>(
      MessageRow{query->value(0).toString(), query->value(1).toString(), query->value(2).toString(),
                 query->value(3).toLongLong(), !query->value(4).isNull()});
}

// Replaces the text and stamps edited_at; the earlier text is not kept. It matches by id alone,
// and an id without a row still returns done.
common::Status<db::DbError> ConversationStore::edit_message(const QString& message_id,
                                                            const QString& content) {
  auto updated =
      database_.exec("UPDATE conversation_messages SET content = ?, edited_at = ? WHERE id = ?",
                     {content, clock_.now_millis(), message_id});
  if (!updated) return common::fail(updated.error());
  return common::done;
}

// The row stays with deleted_at set, so replies to it can still show its author. Its reactions are
// really removed, in the same transaction, so the mark and the cleared reactions take effect
// together.
common::Status<db::DbError> ConversationStore::delete_message(const QString& message_id) {
  db::Transaction transaction(database_);
  if (auto updated = database_.exec("UPDATE conversation_messages SET deleted_at = ? WHERE id = ?",
                                    {clock_.now_millis(), message_id});
      !updated) {
    return common::fail(updated.error());
  }
  if (auto cleared = clear_reactions(message_id); !cleared) return common::fail(cleared.error());
  if (auto committed = transaction.commit(); !committed) return common::fail(committed.error());
  return common::done;
}

// Shared by everything that returns message JSON. `where` and `order` become SQL text and must be
// fixed strings with their own spacing, while data belongs in `values`, listed in the order of the
// question marks across both parts.
db::DbResult<QJsonArray> ConversationStore::page(const QString& where, const QVariantList& values,
                                                 const QString& order, const QString& viewer_id) {
  MIRVEST_TRY(query, database_.exec(kMessageSelect + where + order, values));
  QList<QJsonObject> messages;
  QStringList ids;
  while (query->next()) {
    messages.append(message_from(*query));
    ids.append(messages.last().value("id").toString());
  }
  // One lookup for all rows read above, which is why the ids are gathered first.
  MIRVEST_TRY(reactions, reaction_summaries(database_, ids, viewer_id));
  QJsonArray list;
  for (QJsonObject& message : messages) {
    QJsonArray attachments;
    for (const QJsonValue& stored : message.value("attachments").toArray()) {
      QJsonObject attachment = stored.toObject();
      // take() also removes the key, so the storage key does not go out as a field of its own; the
      // reader gets a url instead, or null when no attachment_url_ function is set.
      const QString key = attachment.take("objectKey").toString();
      attachment.insert("url", attachment_url_ ? QJsonValue(attachment_url_(key)) : QJsonValue());
      attachments.append(attachment);
    }
    message.insert("attachments", attachments);
    // value() gives an empty array for a message without reactions, so the field is an array on
    // every message.
    message.insert("reactions", reactions->value(message.value("id").toString()));
    list.append(message);
  }
  return list;
}

// A before_seq of 0 asks for the latest page; otherwise the bound itself is excluded. With
// messages 1 to 5 and a limit of 2, a call with 0 gives 4 and 5, and the next call with 4 gives 2
// and 3.
db::DbResult<QJsonArray> ConversationStore::messages_json(const QString& conversation_id,
                                                          qint64 before_seq, int limit,
                                                          const QString& viewer_id) {
  // Two forms rather than "(? = 0 OR m.seq < ?)": SQLite cannot use that as a range of the
  // conversation's index, and every older page would walk back over all newer messages.
  auto newest_first =
      before_seq == 0
          ? page("WHERE m.conversation_id = ? AND m.deleted_at IS NULL ", {conversation_id, limit},
                 "ORDER BY m.seq DESC LIMIT ?", viewer_id)
          : page("WHERE m.conversation_id = ? AND m.deleted_at IS NULL AND m.seq < ? ",
                 {conversation_id, before_seq, limit}, "ORDER BY m.seq DESC LIMIT ?", viewer_id);
  if (!newest_first) return common::fail(newest_first.error());
  // The query has to run newest first, or LIMIT would keep the oldest messages instead of those
  // nearest the bound. The page is turned round here so that it reads from old to new.
  QJsonArray oldest_first;
  for (qsizetype i = newest_first->size() - 1; i >= 0; --i)
    oldest_first.append(newest_first->at(i));
  return oldest_first;
}

// Ascending order already puts the messages nearest the bound first, so nothing is reversed. With
// messages 1 to 5, an after_seq of 3 and a limit of 2 give 4 and 5.
db::DbResult<QJsonArray> ConversationStore::messages_after_json(const QString& conversation_id,
                                                                qint64 after_seq, int limit,
                                                                const QString& viewer_id) {
  return page("WHERE m.conversation_id = ? AND m.deleted_at IS NULL AND m.seq > ? ",
              {conversation_id, after_seq, limit}, "ORDER BY m.seq LIMIT ?", viewer_id);
}

// Skips deleted messages and excludes seq itself, just as messages_json() does, so true means that
// an older page would have something in it.
db::DbResult<bool> ConversationStore::has_messages_before(const QString& conversation_id,
                                                          qint64 seq) {
  auto query = database_.exec(
      "SELECT 1 FROM conversation_messages WHERE conversation_id = ? AND deleted_at IS NULL "
      "AND seq < ? LIMIT 1",
      {conversation_id, seq});
  if (!query) return common::fail(query.error());
  return query->next();
}

// The counterpart for messages_after_json(), with the same filter and an excluded bound.
db::DbResult<bool> ConversationStore::has_messages_after(const QString& conversation_id,
                                                         qint64 seq) {
  auto query = database_.exec(
      "SELECT 1 FROM conversation_messages WHERE conversation_id = ? AND deleted_at IS NULL "
      "AND seq > ? LIMIT 1",
      {conversation_id, seq});
  if (!query) return common::fail(query.error());
  return query->next();
}

// Unlike the paging methods it does not filter out deleted messages: one comes back with empty
// content and isDeleted set. Only an id without a row gives the error.
db::DbResult<QJsonObject> ConversationStore::message_json(const QString& message_id,
                                                          const QString& viewer_id) {
  auto list = page("WHERE m.id = ? ", {message_id}, QString(), viewer_id);
  if (!list) return common::fail(list.error());
  if (list->isEmpty()) return common::fail(db::DbError{"the message is gone"});
  return list->first().toObject();
}

// Returns true only when a row was added. A reaction that collides with an existing one is ignored
// and gives false, so the caller can tell whether anything changed.
db::DbResult<bool> ConversationStore::add_reaction(const QString& message_id,
                                                   const QString& user_id,
                                                   const Reaction& reaction) {
  // The whole record is stored with a custom reaction, so the reaction queries can show the emoji
  // without looking it up. For a unicode reaction the key is the emoji and the column stays NULL.
  const QVariant custom =
      reaction.kind == u"custom"
          ? QVariant(QString::fromUtf8(
                QJsonDocument(reaction.custom_emoji).toJson(QJsonDocument::Compact)))
          : QVariant();
  // The new seq is one above the highest in the whole table, not just for this message: after 41
  // comes 42 wherever it lands. Within one message the numbers still rise, which is all the
  // grouping needs.
  auto inserted = database_.change(
      "INSERT OR IGNORE INTO conversation_reactions (message_id, user_id, kind, emoji_key, "
      "custom_emoji, seq) VALUES (?, ?, ?, ?, ?, "
      "(SELECT COALESCE(MAX(seq), 0) + 1 FROM conversation_reactions))",
      {message_id, user_id, reaction.kind, reaction.key, custom});
  if (!inserted) return common::fail(inserted.error());
  return *inserted > 0;
}

// Kind and key must both match, so a user's other reactions to the message stay. False means there
// was nothing to remove.
db::DbResult<bool> ConversationStore::remove_reaction(const QString& message_id,
                                                      const QString& user_id,
                                                      const Reaction& reaction) {
  auto removed = database_.change(
      "DELETE FROM conversation_reactions WHERE message_id = ? AND user_id = ? AND kind = ? "
      "AND emoji_key = ?",
      {message_id, user_id, reaction.kind, reaction.key});
  if (!removed) return common::fail(removed.error());
  return *removed > 0;
}

// Removes everybody's reactions to the message. It opens no transaction, so delete_message() can
// run it inside its own.
common::Status<db::DbError> ConversationStore::clear_reactions(const QString& message_id) {
  auto removed =
      database_.exec("DELETE FROM conversation_reactions WHERE message_id = ?", {message_id});
  if (!removed) return common::fail(removed.error());
  return common::done;
}

// Groups like reaction_summaries(), but for one message and with the people behind each emoji in
// the order they reacted. With `only` set, the result has at most one group, and is empty when
// nobody used that emoji.
db::DbResult<QJsonArray> ConversationStore::reaction_details_json(
    const QString& message_id, const QString& viewer_id, const std::optional<Reaction>& only) {
  auto query = database_.exec(
      "SELECT r.kind, r.emoji_key, r.custom_emoji, r.user_id, u.display_name, u.avatar_url "
      "FROM conversation_reactions r JOIN users u ON u.id = r.user_id "
      "WHERE r.message_id = ? ORDER BY r.seq",
      {message_id});
  if (!query) return common::fail(query.error());
  QList<QJsonObject> groups;
  QHash<QString, qsizetype> index;  // kind + key → position in `groups`
  while (query->next()) {
    const QString kind = query->value(0).toString();
    const QString key = query->value(1).toString();
    // Rows of other emojis are skipped before a group is created, so they leave no group with a
    // count of 0 behind.
    if (only && (only->kind != kind || only->key != key)) continue;
    const QString slot = kind + u'\n' + key;
    if (!index.contains(slot)) {
      QJsonObject group{
          {"kind", kind}, {"count", 0}, {"reactedByCurrentUser", false}, {"users", QJsonArray()}};
      if (kind == u"unicode") {
        group.insert("unicodeEmoji", key);
      } else {
        group.insert("customEmoji",
                     QJsonDocument::fromJson(query->value(2).toByteArray()).object());
      }
      index.insert(slot, groups.size());
      groups.append(group);
    }
    QJsonObject& group = groups[index.value(slot)];
    const bool mine = query->value(3).toString() == viewer_id;
    group.insert("count", group.value("count").toInt() + 1);
    if (mine) group.insert("reactedByCurrentUser", true);
    // value() returns a copy of the array, so the longer list has to be written back into the
    // group below.
    QJsonArray people = group.value("users").toArray();
    people.append(QJsonObject{{"userId", query->value(3).toString()},
                              {"displayName", query->value(4).toString()},
                              {"avatarUrl", text_or_null(query->value(5))},
                              {"isCurrentUser", mine}});
    group.insert("users", people);
  }
  QJsonArray list;
  for (const QJsonObject& group : groups) list.append(group);
  return list;
}

// Drops the people from the detailed groups, which leaves the same fields that page() puts into a
// message's reactions.
db::DbResult<QJsonArray> ConversationStore::reactions_json(const QString& message_id,
                                                           const QString& viewer_id) {
  MIRVEST_TRY(details, reaction_details_json(message_id, viewer_id, std::nullopt));
  QJsonArray list;
  for (const QJsonValue& value : *details) {
    QJsonObject summary = value.toObject();
    summary.remove("users");
    list.append(summary);
  }
  return list;
}

// A report that collides with a stored one is ignored, so the first reason and time remain and the
// result is false. A missing reason is stored as NULL.
db::DbResult<bool> ConversationStore::report(const QString& message_id, const QString& reporter_id,
                                             const std::optional<QString>& reason) {
  auto inserted = database_.change(
      "INSERT OR IGNORE INTO conversation_message_reports (message_id, reporter_id, reason, "
      "created_at) VALUES (?, ?, ?, ?)",
      {message_id, reporter_id, bound(reason), clock_.now_millis()});
  if (!inserted) return common::fail(inserted.error());
  return *inserted > 0;
}

}  // namespace mirvest::service::conversations

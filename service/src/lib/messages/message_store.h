// Channel messages in the database: the messages themselves (ordered by when they were stored)
// and what the messages area keeps beside their text: attachments, reactions, the pin, the
// link preview and reports; plus the reads that need them (pages decorated for a reader,
// context around a message, search, pins).
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>

#include "common/clock.h"
#include "db/database.h"
#include "messages/emoji_lookup.h"
#include "storage/object_store.h"

namespace mirvest::service::messages {

struct NewAttachment {
  QString object_key;
  QString file_name;
};

// A reaction as the request names it: a unicode emoji or a custom emoji.
struct ReactionKey {
  std::optional<QString> unicode;
  std::optional<CustomEmojiRef> custom;

  QString key() const { return unicode ? "u:" + *unicode : "c:" + custom->id; }
};

class MessageStore {
 public:
  MessageStore(db::Database& database, const common::Clock& clock, storage::ObjectStore& storage)
      : database_(database), clock_(clock), storage_(storage) {}

  struct MessageRow {
    QString id;
    QString author_id;
    qint64 seq = 0;
    bool deleted = false;
  };
  db::DbResult<std::optional<MessageRow>> find_message(const QString& channel_id,
                                                       const QString& message_id);
  db::DbResult<QString> add_message(const QString& channel_id, const QString& author_id,
                                    const QString& content,
                                    const std::optional<QString>& reply_to_id);
  common::Status<db::DbError> edit_message(const QString& message_id, const QString& content);
  // The row stays, emptied, so that replies can still say what they answered.
  common::Status<db::DbError> delete_message(const QString& message_id);
  // `Message` records without their decorations; deleted ones are left out. Up to `limit`
  // before `before_seq` (0: the newest), oldest first.
  db::DbResult<QJsonArray> messages_json(const QString& channel_id, qint64 before_seq, int limit);
  db::DbResult<QJsonObject> message_json(const QString& message_id);

  // Fills `reactions`, `attachments`, `linkPreview` and `pinnedAt` of `Message` records, with
  // `reactedByCurrentUser` for `viewer_id`.
  common::Status<db::DbError> decorate(QJsonArray& messages, const QString& viewer_id);
  common::Status<db::DbError> decorate(QJsonObject& message, const QString& viewer_id);

  common::Status<db::DbError> add_attachments(const QString& message_id,
                                              const QList<NewAttachment>& attachments);
  // Whether the object is already part of a message.
  db::DbResult<bool> attachment_used(const QString& object_key);
  struct AttachmentRow {
    QString object_key;
    QString file_name;
  };
  db::DbResult<std::optional<AttachmentRow>> find_attachment(const QString& message_id,
                                                             const QString& attachment_id);

  common::Status<db::DbError> set_link_preview(const QString& message_id,
                                               const std::optional<QJsonObject>& preview);
  common::Status<db::DbError> set_pinned(const QString& message_id, bool pinned);

  // false when the user had already reacted that way (or had not, for a removal).
  db::DbResult<bool> add_reaction(const QString& message_id, const QString& user_id,
                                  const ReactionKey& reaction);
  db::DbResult<bool> remove_reaction(const QString& message_id, const QString& user_id,
                                     const QString& emoji_key);
  common::Status<db::DbError> clear_reactions(const QString& message_id);
  // `ReactionSummary` records of one message for one reader.
  db::DbResult<QJsonArray> reactions_json(const QString& message_id, const QString& viewer_id);
  // The message's reactions read once and summarised for any reader afterwards: for events
  // with many readers, where only `reactedByCurrentUser` differs between them.
  class ReactionsFor {
   public:
    // Which of the reactions the reader made, as a short text; readers of one mark read the
    // same summaries, so an event is built once per mark rather than once per reader.
    QString mark_of(const QString& viewer_id) const;
    QJsonArray summaries(const QString& mark) const;

   private:
    friend class MessageStore;
    QList<QJsonObject> counted_;  // each group's summary without the reader's own mark
    QList<QSet<QString>> users_;
  };
  db::DbResult<ReactionsFor> reactions_for_readers(const QString& message_id);
  // The reaction groups with their users; only `emoji_key` when given.
  db::DbResult<QJsonArray> reaction_details(const QString& message_id, const QString& viewer_id,
                                            const std::optional<QString>& emoji_key);

  // false when the user had reported the message before.
  db::DbResult<bool> add_report(const QString& message_id, const QString& reporter_id,
                                const std::optional<QString>& reason);

  // Ids of live messages, oldest first: up to `count` stored before / after `seq`.
  db::DbResult<QStringList> ids_around(const QString& channel_id, qint64 seq, int before, int after,
                                       bool* has_older);
  // Ids of live messages whose text holds `text` (plain text, ASCII letters in either case),
  // newest first; `before_seq` 0 for the newest.
  db::DbResult<QStringList> search(const QString& channel_id, const QString& text,
                                   const std::optional<QString>& author_id, qint64 before_seq,
                                   int limit);
  // How a search shares its work between reading the channel and asking the full-text index;
  // see `search`. Tests make them small to reach every step with a few messages.
  struct SearchSteps {
    int channel_rows = 256;  // messages read in the first round; doubled every round
    int index_rows = 16;     // matches the index may name in the first round; doubled too
  };
  void set_search_steps(SearchSteps steps) {
    search_steps_ = {std::max(steps.channel_rows, 1), std::max(steps.index_rows, 1)};
  }
  // Pinned live messages, most recently pinned first.
  db::DbResult<QStringList> pinned_ids(const QString& channel_id);

 private:
  db::Database& database_;
  const common::Clock& clock_;
  storage::ObjectStore& storage_;
  SearchSteps search_steps_;
};

// Message records by id, in the order given (ids that are gone are left out).
QJsonArray in_order(const QStringList& ids, const QHash<QString, QJsonObject>& by_id);

}  // namespace mirvest::service::messages

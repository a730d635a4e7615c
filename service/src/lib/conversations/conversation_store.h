// Direct and group conversations, their members, messages, reactions and reports.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "common/clock.h"
#include "db/database.h"

namespace mirvest::service::conversations {

struct ConversationRow {
  QString id;
  QString type;  // "direct" or "group"
  std::optional<QString> name;
  std::optional<QString> owner_id;

  bool is_direct() const { return type == u"direct"; }
};

struct MessageRow {
  QString id;
  QString conversation_id;
  QString author_id;
  qint64 seq = 0;
  bool deleted = false;
};

struct Reaction {
  QString kind;              // "unicode" or "custom"
  QString key;               // the unicode text or the custom emoji's id
  QJsonObject custom_emoji;  // `customEmoji` for "custom"
};

class ConversationStore {
 public:
  ConversationStore(db::Database& database, const common::Clock& clock)
      : database_(database), clock_(clock) {}

  // Attachments are stored with their `objectKey`; the address a reader gets is made when the
  // message is read (storage addresses of attachments expire). Without it `url` is null.
  void set_attachment_url(std::function<QString(const QString& object_key)> url) {
    attachment_url_ = std::move(url);
  }

  db::DbResult<std::optional<ConversationRow>> find(const QString& conversation_id);
  db::DbResult<bool> is_member(const QString& conversation_id, const QString& user_id);
  // In the order they joined.
  db::DbResult<QStringList> member_ids(const QString& conversation_id);
  db::DbResult<std::optional<QString>> direct_between(const QString& a, const QString& b);

  db::DbResult<QString> create_direct(const QString& a, const QString& b);
  // `members` excludes the owner.
  db::DbResult<QString> create_group(const QString& owner_id, const QStringList& members,
                                     const std::optional<QString>& name);
  common::Status<db::DbError> add_members(const QString& conversation_id,
                                          const QStringList& user_ids);
  common::Status<db::DbError> rename(const QString& conversation_id,
                                     const std::optional<QString>& name);
  // The member leaves; ownership passes to the longest-standing member left, and a group
  // nobody is left in is deleted.
  common::Status<db::DbError> remove_member(const QString& conversation_id, const QString& user_id);

  // `ConversationSummary` as the viewer sees it (reactions of the last message).
  db::DbResult<QJsonObject> summary_json(const QString& conversation_id, const QString& viewer_id);
  // The viewer's conversations, newest activity first.
  db::DbResult<QJsonArray> list_json(const QString& viewer_id);

  db::DbResult<QString> add_message(const QString& conversation_id, const QString& author_id,
                                    const QString& content,
                                    const std::optional<QString>& reply_to_id,
                                    const QJsonValue& link_preview, const QJsonArray& attachments);
  db::DbResult<std::optional<MessageRow>> find_message(const QString& conversation_id,
                                                       const QString& message_id);
  common::Status<db::DbError> edit_message(const QString& message_id, const QString& content);
  common::Status<db::DbError> delete_message(const QString& message_id);
  // Live messages, oldest first: up to `limit` before `before_seq` (0: the newest).
  db::DbResult<QJsonArray> messages_json(const QString& conversation_id, qint64 before_seq,
                                         int limit, const QString& viewer_id);
  // Live messages after `after_seq`, oldest first.
  db::DbResult<QJsonArray> messages_after_json(const QString& conversation_id, qint64 after_seq,
                                               int limit, const QString& viewer_id);
  db::DbResult<bool> has_messages_before(const QString& conversation_id, qint64 seq);
  db::DbResult<bool> has_messages_after(const QString& conversation_id, qint64 seq);
  db::DbResult<QJsonObject> message_json(const QString& message_id, const QString& viewer_id);

  // false when nothing changed (already there / not there).
  db::DbResult<bool> add_reaction(const QString& message_id, const QString& user_id,
                                  const Reaction& reaction);
  db::DbResult<bool> remove_reaction(const QString& message_id, const QString& user_id,
                                     const Reaction& reaction);
  common::Status<db::DbError> clear_reactions(const QString& message_id);
  // `ReactionSummary`s in the order they were first given.
  db::DbResult<QJsonArray> reactions_json(const QString& message_id, const QString& viewer_id);
  // The same with `users` (`userId`, `displayName`, `avatarUrl`, `isCurrentUser`); only the
  // given reaction when one is named.
  db::DbResult<QJsonArray> reaction_details_json(const QString& message_id,
                                                 const QString& viewer_id,
                                                 const std::optional<Reaction>& only);

  // false when the user reported the message before.
  db::DbResult<bool> report(const QString& message_id, const QString& reporter_id,
                            const std::optional<QString>& reason);

 private:
  db::DbResult<QJsonArray> page(const QString& where, const QVariantList& values,
                                const QString& order, const QString& viewer_id);
  db::DbResult<qint64> next_member_seq(const QString& conversation_id);
  common::Status<db::DbError> touch(const QString& conversation_id);

  db::Database& database_;
  const common::Clock& clock_;
  std::function<QString(const QString&)> attachment_url_;
};

}  // namespace mirvest::service::conversations

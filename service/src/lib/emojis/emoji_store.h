// Custom emojis as stored: a server's catalogue, the emojis of a user's servers, and the rows
// the emoji calls add, rename and delete.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "db/database.h"
#include "messages/emoji_lookup.h"

namespace mirvest::service::emojis {

// What an emoji call adds.
struct NewEmoji {
  QString server_id;
  QString name;
  QString object_key;
  QString image_url;
  bool animated = false;
  QString creator_id;
  qint64 created_at = 0;
};

class EmojiStore {
 public:
  explicit EmojiStore(db::Database& database) : database_(database) {}

  // `CustomEmoji`s of the server, by name.
  db::DbResult<QJsonArray> server_emojis_json(const QString& server_id);
  // The emojis of the user's servers other than `except_server_id` (empty: all of them), by
  // server name then emoji name, marked external or not.
  db::DbResult<QJsonArray> member_emojis_json(const QString& user_id,
                                              const QString& except_server_id, bool external);
  // One emoji as the calls answer it; nullopt when it is gone.
  db::DbResult<std::optional<QJsonObject>> emoji_json(const QString& emoji_id);

  db::DbResult<int> count_in(const QString& server_id);
  db::DbResult<bool> exists_in(const QString& server_id, const QString& emoji_id);
  // Whether another emoji of the server (not `except_id`) has the name, without regard to case.
  db::DbResult<bool> name_taken(const QString& server_id, const QString& name,
                                const QString& except_id = {});

  // The new emoji's id; the name must follow the rules.
  db::DbResult<QString> insert(const NewEmoji& emoji);
  common::Status<db::DbError> rename(const QString& emoji_id, const QString& name);
  common::Status<db::DbError> remove(const QString& emoji_id);

  // One emoji of any server by id, for reactions; nullopt when unknown or unreadable.
  std::optional<messages::CustomEmojiRef> find(const QString& emoji_id);

 private:
  db::Database& database_;
};

// Adds an emoji directly (also the seed); the name must follow the rules.
db::DbResult<QString> insert_emoji(db::Database& database, const QString& server_id,
                                   const QString& name, const QString& object_key,
                                   const QString& image_url, bool animated,
                                   const QString& creator_id, qint64 created_at);

// One emoji of any server by id, for reactions; nullopt when unknown or unreadable.
std::optional<messages::CustomEmojiRef> find_emoji(db::Database& database, const QString& emoji_id);

}  // namespace mirvest::service::emojis

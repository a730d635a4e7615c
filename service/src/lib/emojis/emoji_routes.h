// Custom emojis: a server's catalogue (with the emojis of the caller's other servers marked
// external when the caller may use them there), creating from an uploaded picture, renaming,
// deleting, and the set a user may use anywhere.
#pragma once

#include "messages/emoji_lookup.h"
#include "servers/server_access.h"

namespace mirvest::service::emojis {

inline constexpr int kNameMaxLength = 32;
inline constexpr int kEmojisPerServer = 50;

void add_emoji_routes(http::Router& router, servers::AdminContext& context);

// Adds an emoji directly (also the seed); the name must follow the rules.
db::DbResult<QString> insert_emoji(db::Database& database, const QString& server_id,
                                   const QString& name, const QString& object_key,
                                   const QString& image_url, bool animated,
                                   const QString& creator_id, qint64 created_at);

// One emoji of any server by id, for reactions; nullopt when unknown or unreadable.
std::optional<messages::CustomEmojiRef> find_emoji(db::Database& database, const QString& emoji_id);

// Seeds and tests build on the same rule: 2 to 32 letters, digits or underscores.
bool valid_name(const QString& name);

}  // namespace mirvest::service::emojis

// Custom emojis: a server's catalogue (with the emojis of the caller's other servers marked
// external when the caller may use them there), creating from an uploaded picture, renaming,
// deleting, and the set a user may use anywhere.
#pragma once

#include <functional>
#include <optional>

#include "servers/server_access.h"

namespace mirvest::service::emojis {

inline constexpr int kNameMaxLength = 32;
inline constexpr int kEmojisPerServer = 50;
inline constexpr qint64 kImageMaxBytes = 256 * 1024;

// An uploaded file as the file storage knows it.
struct StoredImage {
  QString url;
  QString content_type;
  qint64 size = 0;
};
// Finds the upload `object_key` made by `user_id`; nullopt when there is none.
using ImageLookup =
    std::function<std::optional<StoredImage>(const QString& object_key, const QString& user_id)>;

void add_emoji_routes(http::Router& router, servers::AdminContext& context, ImageLookup images);

// Adds an emoji directly (also the seed); the name must follow the rules.
db::DbResult<QString> insert_emoji(db::Database& database, const QString& server_id,
                                   const QString& name, const QString& object_key,
                                   const QString& image_url, bool animated,
                                   const QString& creator_id, qint64 created_at);

// Seeds and tests build on the same rule: 2 to 32 letters, digits or underscores.
bool valid_name(const QString& name);

}  // namespace mirvest::service::emojis

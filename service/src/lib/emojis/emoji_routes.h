// Custom emojis: a server's catalogue (with the emojis of the caller's other servers marked
// external when the caller may use them there), creating from an uploaded picture, renaming,
// deleting, and the set a user may use anywhere.
#pragma once

#include "emojis/emoji_store.h"
#include "servers/server_access.h"

namespace mirvest::service::emojis {

inline constexpr int kNameMaxLength = 32;
inline constexpr int kEmojisPerServer = 50;

void add_emoji_routes(http::Router& router, servers::AdminContext& context);

// Seeds and tests build on the same rule: 2 to 32 letters, digits or underscores.
bool valid_name(const QString& name);

}  // namespace mirvest::service::emojis

// The custom emojis a reaction may name. The emoji catalogue belongs to the servers area; the
// messages area only asks it for one emoji by id.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace mirvest::service::messages {

struct CustomEmojiRef {
  QString id;
  QString server_id;  // the server the emoji belongs to
  QString name;
  QString image_url;
  bool is_animated = false;
};

// nullopt for an unknown emoji.
using EmojiLookup = std::function<std::optional<CustomEmojiRef>(const QString& emoji_id)>;

}  // namespace mirvest::service::messages

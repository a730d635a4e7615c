// A layout saved by someone who cannot see every channel: the channels hidden from them keep
// their category and their order among themselves, and sit after the item they followed before.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "servers/server_store.h"

namespace mirvest::service::servers {

struct MergedLayout {
  QList<ServerStore::LayoutItem> categories;
  QList<ServerStore::LayoutItem> channels;
};

// `categories` and `channels` are the caller's layout, already checked to name every category
// and exactly the visible channels. Every list comes back renumbered 0, 1, 2 …
MergedLayout merge_hidden_channels(const QList<ServerStore::LayoutEntry>& current,
                                   const QList<ServerStore::LayoutItem>& categories,
                                   const QList<ServerStore::LayoutItem>& channels);

}  // namespace mirvest::service::servers

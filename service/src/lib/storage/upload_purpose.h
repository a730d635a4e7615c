// What an upload is for, and what each purpose accepts: the largest file and the media types.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mirvest::service::storage {

enum class Purpose { attachment, avatar, server_icon, server_background, emoji };

struct PurposeRules {
  qint64 max_bytes = 0;
  QStringList content_types;  // empty: any media type
};

PurposeRules rules_of(Purpose purpose);
// The folder name that starts the object keys of the purpose ("attachments", "avatars", ...).
QString key_prefix(Purpose purpose);
std::optional<Purpose> purpose_of_prefix(const QString& prefix);

}  // namespace mirvest::service::storage

/*
 * Fixes the size limit, media types and key prefix of each upload purpose, and maps a prefix back
 * to its purpose.
 */
#include "storage/upload_purpose.h"

namespace mirvest::service::storage {
namespace {

constexpr qint64 kMiB = 1024 * 1024;

const QStringList& still_and_animated_images() {
  static const QStringList types{"image/png", "image/jpeg", "image/webp", "image/gif"};
  return types;
}

}  // namespace

PurposeRules rules_of(Purpose purpose) {
  // Without a default branch, compilers can warn when a new purpose has no case.
  switch (purpose) {
    case Purpose::attachment:
      return {25 * kMiB, {}};
    case Purpose::avatar:
      return {8 * kMiB, still_and_animated_images()};
    case Purpose::server_icon:
      return {8 * kMiB, still_and_animated_images()};
    case Purpose::server_background:
      return {10 * kMiB, still_and_animated_images()};
    case Purpose::emoji:
      return {512 * 1024, {"image/png", "image/gif", "image/webp"}};
  }
  // Reached only by a value outside the enum. Its limit of 0 makes create_session refuse any size
  // as too large.
  return {};
}

QString key_prefix(Purpose purpose) {
  switch (purpose) {
    case Purpose::attachment:
      return QStringLiteral("attachments");
    case Purpose::avatar:
      return QStringLiteral("avatars");
    case Purpose::server_icon:
      return QStringLiteral("server-icons");
    case Purpose::server_background:
      return QStringLiteral("server-backgrounds");
    case Purpose::emoji:
      return QStringLiteral("emojis");
  }
  return {};
}

std::optional<Purpose> purpose_of_prefix(const QString& prefix) {
  // Reverses key_prefix by trying each purpose, so a new one has to join this list or its prefix
  // gives nullopt.
  for (Purpose purpose : {Purpose::attachment, Purpose::avatar, Purpose::server_icon,
                          Purpose::server_background, Purpose::emoji}) {
    if (key_prefix(purpose) == prefix) return purpose;
  }
  return std::nullopt;
}

}  // namespace mirvest::service::storage

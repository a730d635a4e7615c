// The update manifest the service publishes at "/downloads/desktop/latest.json".
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "updater/common_result.h"

namespace mirvest::host::updater {

// The platform key of this build: operating system and processor joined by a hyphen.
QString current_platform();

struct Release {
  QString version;
  std::optional<QString> notes;
  std::optional<QString> pub_date;  // as `AppUpdateInfo` writes it
  QString url;                      // the bundle of this platform
  QByteArray signature;             // its minisign signature, as text
};

// The release the manifest offers to `platform`, or why it cannot be used.
Expected<Release> parse_manifest(const QByteArray& json, const QString& platform);

// RFC 3339 date-time as date, time with fractional seconds and UTC offset, separated by
// spaces: "2026-12-01T10:00:00Z" → "2026-12-01 10:00:00.0 +00:00:00".
std::optional<QString> format_pub_date(const QString& rfc3339);

// True when `offered` is a newer version than `running`.
Expected<bool> is_newer(const QString& offered, const QString& running);

// The `AppUpdateInfo` record of an offered release.
QJsonObject app_update_info(const Release& release, const QString& running);

}  // namespace mirvest::host::updater

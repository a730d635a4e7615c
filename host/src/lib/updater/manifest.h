// The update manifest the service publishes at "/downloads/desktop/latest.json".
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "mirvest/result.h"

namespace mirvest::host::updater {

// The platform key of this build: operating system and processor joined by a hyphen.
QString current_platform();

// The installer's bundle form (a gzip-compressed tar archive of the program's folder), which a
// manifest may append to the platform key: "linux-x86_64-tar.gz".
inline constexpr char kBundleType[] = "tar.gz";

// What a manifest says about its release before any platform is chosen.
struct Manifest {
  QString version;
  std::optional<QString> notes;
  std::optional<QString> pub_date;  // as `AppUpdateInfo` writes it
  QJsonObject platforms;
};

struct Release {
  QString version;
  std::optional<QString> notes;
  std::optional<QString> pub_date;  // as `AppUpdateInfo` writes it
  QString url;                      // the bundle of this platform
  QByteArray signature;             // its minisign signature, as text
};

// The manifest's version, notes, date and platform entries, or why it cannot be read.
common::Result<Manifest, QString> read_manifest(const QByteArray& json);

// The release for `platform`: the entry under the platform key, else under the key with this
// build's bundle type appended; a failure when there is neither.
common::Result<Release, QString> release_for(const Manifest& manifest, const QString& platform);

// read_manifest, then release_for.
common::Result<Release, QString> parse_manifest(const QByteArray& json, const QString& platform);

// RFC 3339 date-time as date, time with fractional seconds and UTC offset, separated by
// spaces: "2026-12-01T10:00:00Z" → "2026-12-01 10:00:00.0 +00:00:00".
std::optional<QString> format_pub_date(const QString& rfc3339);

// True when `offered` is a newer version than `running`.
common::Result<bool, QString> is_newer(const QString& offered, const QString& running);

// The `AppUpdateInfo` record of an offered release.
QJsonObject app_update_info(const Release& release, const QString& running);

}  // namespace mirvest::host::updater

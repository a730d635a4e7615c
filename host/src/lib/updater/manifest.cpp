/*
 * Turns the JSON update manifest into the release offered to one platform, and says whether its
 * version beats the running one. read_manifest checks the version and date but leaves the platform
 * entries raw; release_for then picks the entry with an address and a signature. Keeping the two
 * apart lets a caller compare versions with is_newer before it asks for a platform entry, while
 * parse_manifest runs both at once. Failures travel as text in the Result.
 */
#include "updater/manifest.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSysInfo>

#include "updater/semver.h"

namespace mirvest::host::updater {

// Maps Qt's names to those of the manifest keys: "winnt" with "arm64" becomes "windows-aarch64",
// while "linux" with "x86_64" passes through unchanged.
QString current_platform() {
  QString arch = QSysInfo::currentCpuArchitecture();
  if (arch == QLatin1String("arm64")) arch = QStringLiteral("aarch64");
  if (arch == QLatin1String("i386")) arch = QStringLiteral("i686");
  QString os = QSysInfo::kernelType();  // "linux", "darwin", "winnt"
  if (os == QLatin1String("winnt")) os = QStringLiteral("windows");
  return os + u'-' + arch;
}

// Rearranges the matched text and converts no time zone: "2026-12-01t09:05:07.250+03:00" becomes
// "2026-12-01 09:05:07.25 +03:00:00".
std::optional<QString> format_pub_date(const QString& rfc3339) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^(\d{4}-\d{2}-\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$)"));
  const auto m = pattern.match(rfc3339.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const int hours = m.captured(2).toInt();
  const int minutes = m.captured(3).toInt();
  const int seconds = m.captured(4).toInt();
  // With a "Z" suffix the offset groups are not captured and read as 0, so the range check below
  // passes. Second 60 is let through as a leap second.
  const int offset_hours = m.captured(8).toInt();
  const int offset_minutes = m.captured(9).toInt();
  if (hours > 23 || minutes > 59 || seconds > 60 || offset_hours > 23 || offset_minutes > 59) {
    return std::nullopt;
  }
  // The pattern guarantees three numeric parts, so the indexing holds; QDate then refuses days the
  // pattern lets through, such as 2026-02-30.
  const QStringList date = m.captured(1).split(u'-');
  if (!QDate(date[0].toInt(), date[1].toInt(), date[2].toInt()).isValid()) return std::nullopt;
  // Trailing zeros go but one digit stays: "250" gives "25", "000" gives "0", and a missing
  // fraction also becomes "0".
  QString fraction = m.captured(5);
  while (fraction.size() > 1 && fraction.endsWith(u'0')) fraction.chop(1);
  if (fraction.isEmpty()) fraction = QStringLiteral("0");
  const QString sign = m.hasCaptured(6) ? QStringLiteral("+") : m.captured(7);
  return QStringLiteral("%1 %2:%3:%4.%5 %6%7:%8:00")
      .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4), fraction, sign,
           m.hasCaptured(6) ? QStringLiteral("00") : m.captured(8),
           m.hasCaptured(6) ? QStringLiteral("00") : m.captured(9));
}

// Only a bad version or an unreadable date string rejects the manifest. Notes of another type are
// ignored, and missing platforms become an empty object, which surfaces later as a failure of
// release_for.
common::Result<Manifest, QString> read_manifest(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    return common::fail(QStringLiteral("the manifest is not a JSON object"));
  }
  const QJsonObject object = document.object();
  const QJsonValue version = object.value(QStringLiteral("version"));
  if (!version.isString() || !parse_semver(version.toString())) {
    return common::fail(QStringLiteral("the manifest has no valid version"));
  }
  Manifest manifest;
  // parse_semver tolerates surrounding blanks, so they are cut here before the version is passed
  // on.
  manifest.version = version.toString().trimmed();
  if (const QJsonValue notes = object.value(QStringLiteral("notes")); notes.isString()) {
    manifest.notes = notes.toString();
  }
  if (const QJsonValue date = object.value(QStringLiteral("pub_date")); date.isString()) {
    manifest.pub_date = format_pub_date(date.toString());
    if (!manifest.pub_date) {
      return common::fail(QStringLiteral("the manifest's pub_date is not RFC 3339"));
    }
  }
  manifest.platforms = object.value(QStringLiteral("platforms")).toObject();
  return manifest;
}

common::Result<Release, QString> release_for(const Manifest& manifest, const QString& platform) {
  // An entry lacking a string address or signature counts as absent, so the longer key still gets
  // its turn. The contents of both strings are not checked here; install_app_update does that
  // before downloading.
  for (const QString& key : {platform, platform + u'-' + QLatin1String(kBundleType)}) {
    const QJsonObject entry = manifest.platforms.value(key).toObject();
    const QJsonValue url = entry.value(QStringLiteral("url"));
    const QJsonValue signature = entry.value(QStringLiteral("signature"));
    if (!url.isString() || !signature.isString()) continue;
    return Release{manifest.version, manifest.notes, manifest.pub_date, url.toString(),
                   signature.toString().toUtf8()};
  }
  return common::fail(
      QStringLiteral("the manifest has no entry for the platform %1").arg(platform));
}

common::Result<Release, QString> parse_manifest(const QByteArray& json, const QString& platform) {
  MIRVEST_TRY(manifest, read_manifest(json));
  return release_for(*manifest, platform);
}

// Equal precedence is not newer: "1.2.0+5" offered to "1.2.0" gives false, as build metadata does
// not count.
common::Result<bool, QString> is_newer(const QString& offered, const QString& running) {
  const auto a = parse_semver(offered);
  const auto b = parse_semver(running);
  if (!a || !b) return common::fail(QStringLiteral("not a semantic version"));
  return compare_semver(*a, *b) > 0;
}

// Missing notes or date are written as null, so all four keys are present in every record.
QJsonObject app_update_info(const Release& release, const QString& running) {
  return QJsonObject{
      {"version", release.version},
      {"currentVersion", running},
      {"notes", release.notes ? QJsonValue(*release.notes) : QJsonValue(QJsonValue::Null)},
      {"pubDate", release.pub_date ? QJsonValue(*release.pub_date) : QJsonValue(QJsonValue::Null)},
  };
}

}  // namespace mirvest::host::updater

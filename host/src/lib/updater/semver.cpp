/*
 * Parses semantic versions and orders them by precedence. parse_semver admits only numbers that
 * fit 64 bits, and compare_semver relies on this when it converts pre-release identifiers without
 * checking for failure.
 */
#include "updater/semver.h"

#include <QRegularExpression>

namespace mirvest::host::updater {
namespace {

// Accepts "0" but refuses "01", an empty string and values beyond 64 bits.
std::optional<quint64> numeric(const QString& text) {
  if (text.isEmpty() || (text.size() > 1 && text.startsWith(u'0'))) return std::nullopt;
  bool ok = false;
  const quint64 value = text.toULongLong(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

bool all_digits(const QString& text) {
  return !text.isEmpty() &&
         std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

// Build metadata must be well formed but is not captured, so it never reaches the SemVer.
std::optional<SemVer> parse_semver(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^(\d+)\.(\d+)\.(\d+)(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?$)"));
  const auto match = pattern.match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  const auto major = numeric(match.captured(1));
  const auto minor = numeric(match.captured(2));
  const auto patch = numeric(match.captured(3));
  if (!major || !minor || !patch) return std::nullopt;
  SemVer version{*major, *minor, *patch, {}};
  if (match.hasCaptured(4)) {
    version.pre_release = match.captured(4).split(u'.');
    for (const QString& identifier : version.pre_release) {
      // "rc.01" is refused while "rc.0a" stays, since the rule binds all-digit identifiers only.
      // Numbers too large for 64 bits are refused here as well.
      if (all_digits(identifier) && !numeric(identifier)) return std::nullopt;  // leading zero
    }
  }
  return version;
}

// Yields for instance 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta < 1.0.0.
int compare_semver(const SemVer& a, const SemVer& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A release ranks above any of its pre-releases.
  if (a.pre_release.isEmpty() || b.pre_release.isEmpty()) {
    // An empty list counts 1: 1.0.0 against 1.0.0-rc gives 1 - 0 = 1, and two releases give 0.
    return int(a.pre_release.isEmpty()) - int(b.pre_release.isEmpty());
  }
  for (qsizetype i = 0; i < std::min(a.pre_release.size(), b.pre_release.size()); ++i) {
    const QString& x = a.pre_release[i];
    const QString& y = b.pre_release[i];
    const bool x_num = all_digits(x);
    const bool y_num = all_digits(y);
    if (x_num && y_num) {
      const quint64 xv = x.toULongLong();
      const quint64 yv = y.toULongLong();
      if (xv != yv) return xv < yv ? -1 : 1;
    } else if (x_num != y_num) {
      // A numeric identifier ranks below an alphanumeric one, so "1" comes before "alpha".
      return x_num ? -1 : 1;
    } else if (const int c = QString::compare(x, y, Qt::CaseSensitive); c != 0) {
      return c < 0 ? -1 : 1;
    }
  }
  // With all shared identifiers equal, the longer list wins: "alpha.1" ranks above "alpha".
  const auto na = a.pre_release.size();
  const auto nb = b.pre_release.size();
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

}  // namespace mirvest::host::updater

// Semantic versions (MAJOR.MINOR.PATCH, optional pre-release and build metadata) and their
// precedence.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mirvest::host::updater {

struct SemVer {
  quint64 major = 0;
  quint64 minor = 0;
  quint64 patch = 0;
  QStringList pre_release;  // empty for a release
};

std::optional<SemVer> parse_semver(const QString& text);

// <0, 0 or >0 by precedence; build metadata does not count.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace mirvest::host::updater

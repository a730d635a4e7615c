/*
 * Decides whether the running program was installed by dpkg, by searching the package file lists
 * for its path.
 */
#include "updater/package_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mirvest::host::updater {

QString package_managed_text() {
  return QStringLiteral("Bu kurulum paket yöneticisiyle güncellenir.");
}

bool is_package_managed(const QString& executable, const QString& info_dir) {
  const QFileInfo program(executable);
  if (!program.exists() || program.ownerId() != 0) return false;
  // The framing newlines keep "/usr/bin/app" from matching "/usr/bin/app-helper". The canonical
  // path is added only when a link makes it differ.
  QList<QByteArray> needles{'\n' + QFile::encodeName(program.absoluteFilePath()) + '\n'};
  const QByteArray canonical = '\n' + QFile::encodeName(program.canonicalFilePath()) + '\n';
  if (canonical != needles.first()) needles.append(canonical);

  // A missing folder gives no entries and so the answer false; a list that cannot be opened is
  // skipped.
  const QDir lists(info_dir, QStringLiteral("*.list"), QDir::Name, QDir::Files);
  for (const QString& name : lists.entryList()) {
    QFile list(lists.filePath(name));
    if (!list.open(QIODevice::ReadOnly)) continue;
    // Each line is one path; framing the content with newlines makes every line a whole match.
    const QByteArray content = '\n' + list.readAll() + '\n';
    for (const QByteArray& needle : needles) {
      if (content.contains(needle)) return true;
    }
  }
  return false;
}

}  // namespace mirvest::host::updater

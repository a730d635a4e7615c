/*
 * Provides the two steps for writing desktop entries: escaping one Exec argument, and replacing a
 * file only when its content changes.
 */
#include "facilities/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace mirvest::host::facilities {

// A percent sign is doubled with or without quotes, as it would otherwise start a field code. An
// empty argument becomes a pair of quotes so that it is not lost.
QString exec_argument(const QString& argument) {
  static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  const bool needs_quotes =
      argument.isEmpty() || std::any_of(argument.cbegin(), argument.cend(),
                                        [](QChar c) { return kReserved.contains(c); });
  QString out;
  for (const QChar c : argument) {
    if (c == u'%') {
      out += QStringLiteral("%%");
    } else if (needs_quotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) {
      out += u'\\';
      out += c;
    } else {
      out += c;
    }
  }
  if (needs_quotes) out = u'"' + out + u'"';
  // The value is a desktop-entry string too, whose own escape doubles each backslash.
  out.replace(u'\\', QStringLiteral("\\\\"));
  return out;
}

bool write_file_if_changed(const QString& path, const QByteArray& content) {
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content) return true;
  existing.close();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  // QSaveFile writes to a temporary file and replaces the target on commit, so a failure leaves
  // the old file intact. Commit also reports an earlier failed write, which is why the write
  // result is not tested.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(content);
  return file.commit();
}

}  // namespace mirvest::host::facilities

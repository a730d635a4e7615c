/*
 * Makes the desktop open the application's links with this executable. It writes a desktop entry
 * that declares the scheme's MIME type, then puts that entry first for the type in the user's
 * mimeapps.list. The list is edited as text, so other lines keep their order and content, and a
 * file that already says the right thing is not rewritten.
 */
#include "facilities/url_scheme_registration.h"

#include <QFile>
#include <QStringList>

#include "app/identity.h"
#include "facilities/desktop_entry.h"

namespace mirvest::host::facilities {
namespace {

QString scheme_mime_type() {
  return QStringLiteral("x-scheme-handler/") + QString::fromLatin1(app::kUrlScheme);
}

bool is_group_header(const QString& line) {
  const QString trimmed = line.trimmed();
  return trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}

}  // namespace

// Only numbered markers are replaced, so %u stays in the Exec line, where the launcher puts the
// link. Passing all three values in one arg call keeps a marker inside the executable path from
// being expanded.
QByteArray url_handler_entry(const QString& executable) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=%1\n"
             "Exec=%2 %u\n"
             "Terminal=false\n"
             "NoDisplay=true\n"
             "MimeType=%3;\n")
      .arg(app::product_name(), exec_argument(executable), scheme_mime_type())
      .toUtf8();
}

QString merge_mimeapps_list(const QString& existing, const QString& mime_type,
                            const QString& desktop_id) {
  static const QString kGroup = QStringLiteral("[Default Applications]");
  const QString wanted = mime_type + u'=' + desktop_id;
  QStringList lines = existing.split(u'\n');
  const bool trailing_newline = existing.endsWith(u'\n');
  // Splitting "a\n" gives "a" and an empty string; the empty one is dropped here and the newline
  // is added back on return.
  if (trailing_newline) lines.removeLast();

  qsizetype group = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines[i].trimmed() == kGroup) {
      group = i;
      break;
    }
  }
  if (group < 0) {
    QString out = existing;
    if (!out.isEmpty() && !out.endsWith(u'\n')) out += u'\n';
    // Separates the new group from earlier text by a blank line: "x" becomes "x\n\n" before the
    // header.
    if (!out.isEmpty() && !out.endsWith(QStringLiteral("\n\n"))) out += u'\n';
    return out + kGroup + u'\n' + wanted + u'\n';
  }

  qsizetype insert_at = group + 1;
  for (qsizetype i = group + 1; i < lines.size() && !is_group_header(lines[i]); ++i) {
    const QString line = lines[i].trimmed();
    // Remembers the place after the last non-blank line of the group. With the header at 0, an
    // entry at 1, a blank at 2 and the next header at 3, the new line goes in at 2, before the
    // blank.
    if (!line.isEmpty()) insert_at = i + 1;
    const auto equals = line.indexOf(u'=');
    if (equals < 0 || line.left(equals).trimmed() != mime_type) continue;
    // The first entry of the list is the default; the rest stay as fallbacks.
    QStringList handlers = line.mid(equals + 1).trimmed().split(u';', Qt::SkipEmptyParts);
    if (!handlers.isEmpty() && handlers.first() == desktop_id) return existing;
    // Moves the id to the front without duplicating it: "old.desktop;app.desktop" becomes
    // "app.desktop;old.desktop" for app.desktop.
    handlers.removeAll(desktop_id);
    handlers.prepend(desktop_id);
    lines[i] = mime_type + u'=' + handlers.join(u';');
    return lines.join(u'\n') + (trailing_newline ? QStringLiteral("\n") : QString());
  }
  lines.insert(insert_at, wanted);
  return lines.join(u'\n') + (trailing_newline ? QStringLiteral("\n") : QString());
}

bool register_url_scheme(const QString& data_dir, const QString& config_dir,
                         const QString& executable) {
  const QString desktop_id = app::bundle_id() + QStringLiteral(".desktop");
  const bool entry_written = write_file_if_changed(
      data_dir + QStringLiteral("/applications/") + desktop_id, url_handler_entry(executable));

  const QString list_path = config_dir + QStringLiteral("/mimeapps.list");
  QString existing;
  QFile list(list_path);
  if (list.open(QIODevice::ReadOnly)) existing = QString::fromUtf8(list.readAll());
  list.close();
  const QString merged = merge_mimeapps_list(existing, scheme_mime_type(), desktop_id);
  // An unchanged list counts as success without a write. This step runs even if the desktop entry
  // could not be written.
  const bool list_written = merged == existing || write_file_if_changed(list_path, merged.toUtf8());
  return entry_written && list_written;
}

}  // namespace mirvest::host::facilities

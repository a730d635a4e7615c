/*
 * Cleans a suggested file name in passes whose order matters: characters first, then the ends,
 * then the fallback and the reserved names, which must be judged on the final text. Also turns
 * native path bytes into text.
 */
#include "commands/file_names.h"

#include <QList>
#include <QStringDecoder>
#include <QStringList>

namespace mirvest::host::commands {
namespace {

// The ASCII controls, DEL and the range 0x80 to 0x9F.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_reserved_device(const QString& stem) {
  // Only ASCII letter case is ignored: toUpper() of anything else must not create a match.
  for (QChar c : stem) {
    if (c.unicode() > 0x7F) return false;
  }
  const QString upper = stem.toUpper();
  static const QStringList fixed{"CON", "PRN", "AUX", "NUL"};
  if (fixed.contains(upper)) return true;
  // "com1" and "LPT9" match; "COM0" and "COM10" do not.
  return upper.size() == 4 && (upper.startsWith(u"COM") || upper.startsWith(u"LPT")) &&
         upper[3] >= u'1' && upper[3] <= u'9';
}

}  // namespace

QString sanitize_file_name(const QString& name) {
  QString cleaned;
  cleaned.reserve(name.size());
  // Whole code points, so a character outside the 16-bit range is not split into surrogates.
  for (char32_t c : name.trimmed().toUcs4()) {
    if (is_control(c)) continue;
    switch (c) {
      case U'"':
      case U'*':
      case U'/':
      case U':':
      case U'<':
      case U'>':
      case U'?':
      case U'\\':
      case U'|':
        cleaned.append(u'_');
        break;
      default:
        cleaned.append(QString::fromUcs4(&c, 1));
    }
  }
  // Trimmed again because dropping control characters can expose new spaces. "-..report." becomes
  // "report"; a dash at the end stays.
  qsizetype start = 0;
  while (start < cleaned.size() &&
         (cleaned[start].isSpace() || cleaned[start] == u'.' || cleaned[start] == u'-')) {
    ++start;
  }
  qsizetype end = cleaned.size();
  while (end > start && (cleaned[end - 1].isSpace() || cleaned[end - 1] == u'.')) --end;
  cleaned = cleaned.mid(start, end - start);
  // Reached by "" and "...", but not by "///", which has become "___".
  if (cleaned.isEmpty()) return QString::fromLatin1(kFallbackFileName);

  const qsizetype dot = cleaned.lastIndexOf(u'.');
  const QString stem = dot < 0 ? cleaned : cleaned.left(dot);
  // "con.txt" has the stem "con" and becomes "_con.txt".
  return is_reserved_device(stem) ? u'_' + cleaned : cleaned;
}

QString target_path_to_string(const QByteArray& native_path) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  return decoder.decode(native_path);
}

}  // namespace mirvest::host::commands

/*
 * Reads multipart/form-data in two steps: form_boundary takes the boundary out of the Content-Type
 * header, and parse_form uses it to cut the body into parts. parse_form moves a single position
 * forward through boundary line, header block and data until it meets the closing boundary. Both
 * share the parameter splitter, since the boundary, the field name and the file name are all
 * header parameters. Problems come back as short error codes, and a failure in one part discards
 * the whole form.
 */
#include "storage/multipart.h"

namespace mirvest::service::storage {
namespace {

using common::fail;

constexpr int kMaxBoundaryLength = 70;

// Characters RFC 2046 allows in a boundary.
bool boundary_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         QByteArrayView("'()+_,-./:=? ").contains(c);
}

QByteArray unquote(QByteArray value) {
  value = value.trimmed();
  if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
    value = value.mid(1, value.size() - 2);
    value.replace("\\\"", "\"");
    value.replace("\\\\", "\\");
  }
  return value;
}

// One "; name=value" parameter of a header value, split with regard to quotes.
QList<QPair<QByteArray, QByteArray>> parameters(const QByteArray& value) {
  QList<QPair<QByteArray, QByteArray>> result;
  QList<QByteArray> pieces;
  QByteArray current;
  bool quoted = false;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Semicolons inside quotes do not split, so form-data; name="f"; filename="a;b.txt" gives
    // three pieces, not four. A quote after a backslash does not end the quoted text.
    if (c == '"' && (i == 0 || value[i - 1] != '\\')) quoted = !quoted;
    if (c == ';' && !quoted) {
      pieces.append(current);
      current.clear();
      continue;
    }
    current.append(c);
  }
  pieces.append(current);
  // Piece 0 is the bare value, such as form-data, so parameters start at 1. Pieces without an
  // equals sign are dropped.
  for (qsizetype i = 1; i < pieces.size(); ++i) {
    const qsizetype equals = pieces[i].indexOf('=');
    if (equals < 0) continue;
    result.append({pieces[i].left(equals).trimmed().toLower(), unquote(pieces[i].mid(equals + 1))});
  }
  return result;
}

struct PartHeaders {
  QByteArray disposition;
  QByteArray content_type;
};

// Keeps two headers and ignores the rest, though every non-empty line still needs a name before
// its colon. If a header is repeated, the last one wins.
common::Result<PartHeaders, QString> read_headers(const QByteArray& block) {
  PartHeaders headers;
  for (const QByteArray& line : block.split('\n')) {
    const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
    if (trimmed.isEmpty()) continue;
    const qsizetype colon = trimmed.indexOf(':');
    if (colon <= 0) return fail(QStringLiteral("part_header_malformed"));
    const QByteArray name = trimmed.left(colon).trimmed().toLower();
    const QByteArray value = trimmed.mid(colon + 1).trimmed();
    if (name == "content-disposition") {
      headers.disposition = value;
    } else if (name == "content-type") {
      headers.content_type = value;
    }
  }
  return headers;
}

}  // namespace

common::Result<QByteArray, QString> form_boundary(const QByteArray& content_type) {
  const qsizetype semicolon = content_type.indexOf(';');
  const QByteArray type = content_type.left(semicolon < 0 ? content_type.size() : semicolon);
  if (type.trimmed().toLower() != "multipart/form-data") {
    return fail(QStringLiteral("multipart_form_expected"));
  }
  // The first boundary parameter decides; later ones are never looked at.
  for (const auto& [name, value] : parameters(content_type)) {
    if (name != "boundary") continue;
    if (value.isEmpty() || value.size() > kMaxBoundaryLength || value.endsWith(' ')) {
      return fail(QStringLiteral("boundary_invalid"));
    }
    for (char c : value) {
      if (!boundary_char(c)) return fail(QStringLiteral("boundary_invalid"));
    }
    return value;
  }
  return fail(QStringLiteral("boundary_missing"));
}

common::Result<QList<FormPart>, QString> parse_form(const QByteArray& body,
                                                    const QByteArray& boundary,
                                                    const MultipartLimits& limits) {
  if (boundary.isEmpty()) return fail(QStringLiteral("boundary_missing"));
  const QByteArray opening = "--" + boundary;
  // The line break before a boundary belongs to the delimiter, not to the data, so a part's
  // content ends just ahead of it. Only a boundary at the very start of the body may lack it.
  const QByteArray delimiter = "\r\n--" + boundary;
  // A preamble before the first boundary is allowed by the format; clients send none, and
  // skipping it costs nothing.
  qsizetype position = body.startsWith(opening) ? 0 : body.indexOf(delimiter);
  if (position < 0) return fail(QStringLiteral("boundary_not_found"));
  position += position == 0 && body.startsWith(opening) ? opening.size() : delimiter.size();

  QList<FormPart> parts;
  while (true) {
    // After a boundary: "--" ends the form, otherwise the line must end.
    if (body.mid(position, 2) == "--") return parts;
    while (position < body.size() && (body[position] == ' ' || body[position] == '\t')) ++position;
    // Also rejects a longer token that merely begins with the boundary: with boundary abc, the
    // line --abcd leaves a d here.
    if (body.mid(position, 2) != "\r\n") return fail(QStringLiteral("boundary_line_malformed"));
    position += 2;
    // Checked after the closing test above, so a form with exactly max_parts parts passes and the
    // next opening boundary fails.
    if (parts.size() >= limits.max_parts) return fail(QStringLiteral("too_many_parts"));

    const qsizetype header_end = body.indexOf("\r\n\r\n", position);
    // A blank line right after the boundary means an empty header block. It is tested separately
    // because header_end could then point at a blank line inside the data. Such a part still fails
    // below for want of a disposition.
    const bool no_headers = body.mid(position, 2) == "\r\n";
    if (!no_headers && (header_end < 0 || header_end - position > limits.max_header_bytes)) {
      return fail(QStringLiteral("part_header_malformed"));
    }
    const QByteArray header_block =
        no_headers ? QByteArray() : body.mid(position, header_end - position);
    // Without headers only the one line break is skipped; otherwise the four bytes that end the
    // block.
    position = no_headers ? position + 2 : header_end + 4;

    const qsizetype next = body.indexOf(delimiter, position);
    if (next < 0) return fail(QStringLiteral("closing_boundary_missing"));

    auto headers = read_headers(header_block);
    if (!headers) return fail(headers.error());
    const qsizetype semicolon = headers->disposition.indexOf(';');
    if (headers->disposition.left(semicolon).trimmed().toLower() != "form-data") {
      return fail(QStringLiteral("part_disposition_invalid"));
    }
    FormPart part;
    bool named = false;
    // A filename parameter, even an empty one, makes the part a file. If a parameter is repeated,
    // the last value stands.
    for (const auto& [name, value] : parameters(headers->disposition)) {
      if (name == "name") {
        part.name = QString::fromUtf8(value);
        named = true;
      } else if (name == "filename") {
        part.file_name = QString::fromUtf8(value);
        part.is_file = true;
      }
    }
    if (!named || part.name.isEmpty()) return fail(QStringLiteral("part_name_missing"));
    part.content_type = headers->content_type;
    part.data = body.mid(position, next - position);
    // The limit covers plain fields only; this function does not restrict the size of file parts.
    if (!part.is_file && part.data.size() > limits.max_field_bytes) {
      return fail(QStringLiteral("field_too_large"));
    }
    parts.append(std::move(part));
    // Leaves position just behind the boundary text, where the loop expects either the closing
    // dashes or the end of the line.
    position = next + delimiter.size();
  }
}

}  // namespace mirvest::service::storage

#include "http/static_site.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace mirvest::service::http {
namespace {

// The page learns the API's origin from the document it was served in, so that it works
// same-origin on whatever port the service listens. The origin is the one the browser asked
// for; a Host header that is not a plain host[:port] gets no meta element at all.
QByteArray with_api_origin(QByteArray document, const QByteArray& host) {
  static const QRegularExpression plain_host(
      QStringLiteral("^[A-Za-z0-9.\\-]+(:[0-9]{1,5})?$|^\\[[0-9A-Fa-f:.]+\\](:[0-9]{1,5})?$"));
  if (!plain_host.match(QString::fromLatin1(host)).hasMatch()) return document;
  const QByteArray meta = "<meta name=\"mirvest-api-origin\" content=\"http://" + host + "\">";
  const qsizetype head = document.indexOf("<head>");
  if (head < 0) return meta + document;
  document.insert(head + 6, meta);
  return document;
}

}  // namespace

StaticSite::StaticSite(const QString& root) : root_(QFileInfo(root).canonicalFilePath()) {}

std::optional<Response> StaticSite::serve(const Request& request) const {
  if (root_.isEmpty()) return std::nullopt;
  for (const QString& segment : request.segments) {
    if (segment == u".." || segment == u"." || segment.contains(u'/') ||
        segment.contains(QChar(0))) {
      return std::nullopt;
    }
  }
  const QString relative = request.segments.join(u'/');
  if (!relative.isEmpty() && relative != u"index.html") {
    if (auto response = file_response(root_ + u'/' + relative)) return response;
    if (request.segments.last().contains(u'.')) return std::nullopt;
  }
  auto response = file_response(root_ + QStringLiteral("/index.html"));
  if (!response) return response;
  // The document names hashed assets, so it must be fetched again after every build.
  response->set_header("Cache-Control", "no-cache");
  response->body = with_api_origin(response->body, request.header("host"));
  return response;
}

std::optional<Response> StaticSite::file_response(const QString& path) const {
  const QFileInfo info(path);
  if (!info.isFile()) return std::nullopt;
  // A symbolic link inside the folder must not lead out of it.
  const QString canonical = info.canonicalFilePath();
  if (!canonical.startsWith(root_ + u'/')) return std::nullopt;
  QFile file(canonical);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return Response{200, content_type_for(canonical), file.readAll(), {}};
}

QByteArray content_type_for(const QString& file_name) {
  static const QHash<QString, QByteArray> types{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"txt", "text/plain; charset=utf-8"},
      {"json", "application/json; charset=utf-8"},
      {"map", "application/json; charset=utf-8"},
      {"webmanifest", "application/manifest+json; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"ico", "image/x-icon"},
      {"wav", "audio/wav"},
      {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},
      {"webm", "video/webm"},
      {"mp4", "video/mp4"},
      {"wasm", "application/wasm"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
  };
  const QString suffix = QFileInfo(file_name).suffix().toLower();
  return types.value(suffix, "application/octet-stream");
}

}  // namespace mirvest::service::http

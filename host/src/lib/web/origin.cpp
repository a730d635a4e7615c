/*
 * Builds the interface's own URL and reduces URLs to comparable origins.
 */
#include "web/origin.h"

namespace mirvest::host::web {
namespace {

// -1 for a scheme without a known default, app among them; an explicit port on such a scheme is
// then kept in its origin.
int default_port(const QString& scheme) {
  if (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) return 80;
  if (scheme == QLatin1String("https") || scheme == QLatin1String("wss")) return 443;
  return -1;
}

}  // namespace

QUrl app_url(const QString& path) {
  QUrl url;
  url.setScheme(QString::fromLatin1(kAppScheme));
  url.setHost(QString::fromLatin1(kAppHost));
  url.setPath(path);
  return url;
}

QString origin_of(const QUrl& url) {
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  QString origin = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower();
  const int port = url.port();
  if (port != -1 && port != default_port(scheme)) origin += u':' + QString::number(port);
  return origin;
}

bool same_origin(const QUrl& a, const QUrl& b) {
  const QString origin = origin_of(a);
  return !origin.isEmpty() && origin == origin_of(b);
}

}  // namespace mirvest::host::web

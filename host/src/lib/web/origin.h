// The page's own origin and origin comparison. The embedded interface lives at app://localhost;
// in development mode a local development server's origin takes its place.
#pragma once

#include <QString>
#include <QUrl>

namespace mirvest::host::web {

inline constexpr char kAppScheme[] = "app";
inline constexpr char kAppHost[] = "localhost";

// app://localhost/<path>
QUrl app_url(const QString& path = QStringLiteral("/index.html"));

// "scheme://host[:port]", lower case, without the port when it is absent or the scheme's default;
// empty for a URL without scheme or host.
QString origin_of(const QUrl& url);

bool same_origin(const QUrl& a, const QUrl& b);

}  // namespace mirvest::host::web

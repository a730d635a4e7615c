// Reads a page's preview texts from its head: og: and twitter: meta tags, the description
// meta tag and <title>.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QUrl>

namespace mirvest::service::previews {

// `LinkPreview` of the page at `page_url` (relative image addresses are resolved against it);
// `url` is set to `shown_url`.
QJsonObject preview_of(const QByteArray& html, const QUrl& page_url, const QString& shown_url);

}  // namespace mirvest::service::previews

// Serves the embedded interface files: looks a path up in the table, decodes the brotli stream
// and, for HTML documents, inserts the content-security policy as a meta element (the scheme
// reply of this Qt version cannot carry response headers).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "assets/embedded_asset.h"

namespace mirvest::host::assets {

struct AssetResponse {
  int status = 404;  // 200, 404, or 500 when a stored stream does not decode
  QByteArray content_type;
  QByteArray body;
};

class AssetStore {
 public:
  // `policy` is inserted into every HTML document; empty means none.
  AssetStore(AssetTable table, QString policy);

  // `path` is the decoded URL path; "/" and "" mean "/index.html".
  AssetResponse serve(const QString& path) const;

 private:
  const EmbeddedAsset* find(const QString& path) const;

  AssetTable table_;
  QByteArray meta_element_;
};

// Decodes one entry; empty on a corrupt stream or a size that differs from the recorded one.
std::optional<QByteArray> decode(const EmbeddedAsset& asset);

// Places `meta` right after the opening <head> tag (at the start when there is none).
QByteArray insert_after_head(const QByteArray& document, const QByteArray& meta);

}  // namespace mirvest::host::assets

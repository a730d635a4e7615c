/*
 * Turns a URL path into a complete response in three steps: find the entry, decompress it, and add
 * the policy element if it is HTML. The table view and the ready-made element are set in the
 * constructor and stay unchanged, and nothing decoded is kept, so each request decompresses its
 * file again.
 */
#include "assets/asset_store.h"

#include <brotli/decode.h>

#include <QRegularExpression>
#include <optional>

namespace mirvest::host::assets {
namespace {

QByteArray html_attribute_escape(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

bool is_html(const EmbeddedAsset& asset) { return asset.content_type.starts_with("text/html"); }

}  // namespace

std::optional<QByteArray> decode(const EmbeddedAsset& asset) {
  // The buffer can stay uninitialized because the check below accepts it only when the decoder has
  // filled it to the last byte.
  QByteArray out(static_cast<qsizetype>(asset.original_size), Qt::Uninitialized);
  // Goes in as the room available and comes back as the number of bytes written.
  std::size_t decoded = asset.original_size;
  const auto result =
      BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded,
                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.original_size) {
    return std::nullopt;
  }
  return out;
}

QByteArray insert_after_head(const QByteArray& document, const QByteArray& meta) {
  // After "<head" comes either whitespace or ">", so <head lang="tr"> matches and <header> does
  // not.
  static const QRegularExpression head(QStringLiteral("<head(\\s[^>]*)?>"),
                                       QRegularExpression::CaseInsensitiveOption);
  // Matching on Latin-1 keeps byte offsets equal to character offsets.
  const auto match = head.match(QString::fromLatin1(document));
  if (!match.hasMatch()) return meta + document;
  QByteArray out = document;
  // In "<html><head><title>" the match ends at offset 12, just before <title>. A policy in a meta
  // element does not govern what precedes it, hence the earliest place in the head.
  out.insert(match.capturedEnd(), meta);
  return out;
}

// The table is a span, so the entries it points to must outlive the store.
AssetStore::AssetStore(AssetTable table, QString policy) : table_(table) {
  if (!policy.isEmpty()) {
    // Escaping keeps a double quote in the policy from ending the attribute.
    meta_element_ = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                    html_attribute_escape(policy) + "\">";
  }
}

const EmbeddedAsset* AssetStore::find(const QString& path) const {
  // A named local, since the string views compared below point into its bytes.
  const QByteArray key =
      (path.isEmpty() || path == QLatin1String("/")) ? QByteArray("/index.html") : path.toUtf8();
  for (const auto& asset : table_) {
    if (asset.path == std::string_view(key.constData(), static_cast<std::size_t>(key.size()))) {
      return &asset;
    }
  }
  return nullptr;
}

AssetResponse AssetStore::serve(const QString& path) const {
  const EmbeddedAsset* asset = find(path);
  // A default response already carries status 404.
  if (asset == nullptr) return {};
  auto body = decode(*asset);
  if (!body) return {500, {}, {}};
  AssetResponse response;
  response.status = 200;
  response.content_type =
      QByteArray(asset->content_type.data(), static_cast<qsizetype>(asset->content_type.size()));
  response.body = (is_html(*asset) && !meta_element_.isEmpty())
                      ? insert_after_head(*body, meta_element_)
                      : std::move(*body);
  return response;
}

}  // namespace mirvest::host::assets

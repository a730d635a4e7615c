/*
 * Builds the JSON of a link preview by pattern matching on the page's HTML, without a document
 * tree. The meta tags go into a map first, then the title, description, site name and image are
 * each chosen from a list of keys in order of preference. The chosen texts pass through entity
 * decoding, whitespace collapsing and a length cut, while the image address is resolved against
 * the page. No state is kept between calls except the patterns and the entity table, which are
 * built once.
 */
#include "previews/page_meta.h"

#include <QHash>
#include <QRegularExpression>

namespace mirvest::service::previews {
namespace {

constexpr int kTitleMax = 300;
constexpr int kDescriptionMax = 1000;
constexpr int kSiteNameMax = 200;

// Works in a single pass, so decoded output is not decoded again: "&amp;lt;" becomes "&lt;" and
// not "<". An unknown name such as "&copy;" stays in the text as written.
QString decode_entities(const QString& text) {
  static const QRegularExpression entity("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});");
  static const QHash<QString, QString> named{{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                                             {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
  QString result;
  qsizetype last = 0;
  auto it = entity.globalMatch(text);
  while (it.hasNext()) {
    const auto match = it.next();
    result += text.mid(last, match.capturedStart() - last);
    const QString body = match.captured(1);
    QString replacement = match.captured(0);
    if (body.startsWith(u'#')) {
      bool ok = false;
      const uint code = body.startsWith(u"#x", Qt::CaseInsensitive) ? body.mid(2).toUInt(&ok, 16)
                                                                    : body.mid(1).toUInt(&ok, 10);
      // Zero, the surrogate range and values above 0x10FFFF are not characters, so "&#xD800;"
      // keeps its literal text. Seven decimal digits reach at most 9999999, which fits a uint.
      if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
        const char32_t character = code;
        replacement = QString::fromUcs4(&character, 1);
      }
    } else if (named.contains(body.toLower())) {
      replacement = named.value(body.toLower());
    }
    result += replacement;
    last = match.capturedEnd();
  }
  return result + text.mid(last);
}

// The order matters: decoding first lets spaces that came from entities collapse too, and cutting
// last makes the limit apply to the final text.
QString clean(const QString& text, int max) { return decode_entities(text).simplified().left(max); }

// The attributes of one tag, names lower-cased.
QHash<QString, QString> attributes(const QString& tag) {
  static const QRegularExpression attribute(
      "([a-zA-Z_:][-a-zA-Z0-9_:.]*)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))");
  QHash<QString, QString> result;
  auto it = attribute.globalMatch(tag);
  while (it.hasNext()) {
    const auto match = it.next();
    const QString name = match.captured(1).toLower();
    // The first of two attributes with the same name wins, as in HTML.
    if (result.contains(name)) continue;
    // A group that took no part in the match is null, while an empty quoted value is empty but not
    // null. This is how content="" is told apart from a value in the other quoting style.
    result.insert(name, !match.captured(2).isNull()   ? match.captured(2)
                        : !match.captured(3).isNull() ? match.captured(3)
                                                      : match.captured(4));
  }
  return result;
}

}  // namespace

QJsonObject preview_of(const QByteArray& html, const QUrl& page_url, const QString& shown_url) {
  const QString text = QString::fromUtf8(html);
  QHash<QString, QString> meta;  // first value of each property or name
  static const QRegularExpression meta_tag("<meta\\b[^>]*>",
                                           QRegularExpression::CaseInsensitiveOption);
  auto it = meta_tag.globalMatch(text);
  while (it.hasNext()) {
    const auto tag = attributes(it.next().captured(0));
    // A tag that has both attributes is filed under its property, and name counts when property is
    // absent. Lower-casing lets "OG:Title" meet the key "og:title".
    const QString key =
        (tag.contains("property") ? tag.value("property") : tag.value("name")).trimmed().toLower();
    if (key.isEmpty() || !tag.contains("content") || meta.contains(key)) continue;
    meta.insert(key, tag.value("content"));
  }
  static const QRegularExpression title_tag(
      "<title\\b[^>]*>(.*?)</title>",
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  // Blank values are skipped, so an og:title made of spaces still lets twitter:title supply the
  // text.
  const auto first = [&](std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
      const QString value = meta.value(key).trimmed();
      if (!value.isEmpty()) return value;
    }
    return QString();
  };
  QString title = first({"og:title", "twitter:title"});
  // Used when neither meta title has text. Without a title element the capture is empty and the
  // answer carries null.
  if (title.isEmpty()) title = title_tag.match(text).captured(1);
  const QString description = first({"og:description", "twitter:description", "description"});
  const QString site = first({"og:site_name", "application-name"});
  QJsonValue image;
  // Decoded before parsing because "&" in an address is written "&amp;" in HTML attributes. There
  // is no length cut here, since a shortened address would point elsewhere.
  const QString image_text = decode_entities(first({"og:image", "og:image:url", "twitter:image"}));
  if (!image_text.isEmpty()) {
    // For a page at /a/b the value "c.png" gives /a/c.png on the same host. A data: address or
    // another scheme leaves the image null.
    const QUrl resolved = page_url.resolved(QUrl(image_text.trimmed()));
    if (resolved.isValid() && (resolved.scheme() == u"http" || resolved.scheme() == u"https")) {
      image = resolved.toString(QUrl::FullyEncoded);
    }
  }
  const auto or_null = [](const QString& value) {
    return value.isEmpty() ? QJsonValue() : QJsonValue(value);
  };
  return {{"url", shown_url},
          {"siteName", or_null(clean(site, kSiteNameMax))},
          {"title", or_null(clean(title, kTitleMax))},
          {"description", or_null(clean(description, kDescriptionMax))},
          {"imageUrl", image}};
}

}  // namespace mirvest::service::previews

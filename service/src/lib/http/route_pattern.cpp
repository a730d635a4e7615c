/*
 * Splits a route path once into literal and capturing segments, then compares them one to one with
 * a request's decoded segments.
 */
#include "http/route_pattern.h"

namespace mirvest::service::http {

RoutePattern::RoutePattern(const QString& pattern) {
  for (const QString& part : pattern.split(u'/', Qt::SkipEmptyParts)) {
    if (part.startsWith(u'{') && part.endsWith(u'}')) {
      // "{id}" has size 4, so mid(1, 2) stores "id".
      segments_.append({part.mid(1, part.size() - 2), true});
    } else {
      segments_.append({part, false});
    }
  }
}

std::optional<QHash<QString, QString>> RoutePattern::match(const QStringList& segments) const {
  if (segments.size() != segments_.size()) return std::nullopt;
  QHash<QString, QString> captured;
  for (qsizetype i = 0; i < segments.size(); ++i) {
    const Segment& expected = segments_[i];
    if (expected.capture) {
      if (segments[i].isEmpty()) return std::nullopt;
      captured.insert(expected.text, segments[i]);
    } else if (segments[i] != expected.text) {
      return std::nullopt;
    }
  }
  // A pattern without captures gives an empty hash here, which still counts as a match.
  return captured;
}

}  // namespace mirvest::service::http

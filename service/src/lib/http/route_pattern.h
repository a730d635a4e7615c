// A route path such as "/api/admin/users/{username}/platform-ban": literal segments, and
// "{name}" segments that capture one whole decoded segment.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirvest::service::http {

class RoutePattern {
 public:
  explicit RoutePattern(const QString& pattern);

  // The captured segments by name, or nothing when `segments` do not match.
  std::optional<QHash<QString, QString>> match(const QStringList& segments) const;

 private:
  struct Segment {
    QString text;
    bool capture = false;
  };
  QList<Segment> segments_;
};

}  // namespace mirvest::service::http

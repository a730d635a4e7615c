// The link previews this service fetched itself, by the address a client asked for. A message
// carries a preview only as it was fetched here: what a sender sends along names the link, never
// the texts or the picture shown to others.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace mirvest::service::previews {

// The preview fetched for an address, or nullopt when none was (or it is too old).
using FetchedPreviewLookup = std::function<std::optional<QJsonObject>(const QString& url)>;

class FetchedPreviews {
 public:
  explicit FetchedPreviews(int capacity = 2000, qint64 lifetime_ms = 6 * 60 * 60 * 1000);

  void remember(const QString& url, const QJsonObject& preview);
  std::optional<QJsonObject> find(const QString& url) const;

 private:
  struct Entry {
    QJsonObject preview;
    qint64 fetched_at = 0;
  };
  int capacity_;
  qint64 lifetime_ms_;
  QHash<QString, Entry> entries_;
};

}  // namespace mirvest::service::previews

/*
 * Keeps a bounded, in-memory map from a requested address to its preview and the time it was
 * fetched; age is judged on reading.
 */
#include "previews/fetched_previews.h"

#include <limits>

namespace mirvest::service::previews {

FetchedPreviews::FetchedPreviews(int capacity, qint64 lifetime_ms)
    : capacity_(capacity), lifetime_ms_(lifetime_ms) {}

void FetchedPreviews::remember(const QString& url, const QJsonObject& preview) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // An address already held is overwritten without evicting another, since the count does not
  // grow.
  if (entries_.size() >= capacity_ && !entries_.contains(url)) {
    // Full: the oldest fetch makes room. A linear pass is cheap next to the fetch itself.
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->fetched_at < oldest->fetched_at) oldest = it;
    }
    entries_.erase(oldest);
  }
  entries_.insert(url, Entry{preview, now});
}

std::optional<QJsonObject> FetchedPreviews::find(const QString& url) const {
  const auto found = entries_.constFind(url);
  if (found == entries_.constEnd()) return std::nullopt;
  // An entry that is too old is reported as missing but stays until it is overwritten or evicted.
  if (QDateTime::currentMSecsSinceEpoch() - found->fetched_at > lifetime_ms_) return std::nullopt;
  return found->preview;
}

}  // namespace mirvest::service::previews

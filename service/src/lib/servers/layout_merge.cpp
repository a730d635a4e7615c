/*
 * Merges a saved layout with the channels its author could not see. The items are sorted into one
 * list for the top level and one for each category, once for the wanted layout and once for the
 * current one. Hidden channels are then inserted into the wanted lists beside their old
 * neighbours, and positions are numbered afresh.
 */
#include "servers/layout_merge.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace mirvest::service::servers {
namespace {

struct Slot {
  QString id;
  bool is_category = false;
  qint64 position = 0;
};

// The top level is keyed by the empty string, a category by its id.
using Lists = QHash<QString, QList<Slot>>;

// Equal positions fall back to the id, so the same input gives the same order.
void sort_list(QList<Slot>& list) {
  std::stable_sort(list.begin(), list.end(), [](const Slot& a, const Slot& b) {
    return a.position != b.position ? a.position < b.position : a.id < b.id;
  });
}

}  // namespace

MergedLayout merge_hidden_channels(const QList<ServerStore::LayoutEntry>& current,
                                   const QList<ServerStore::LayoutItem>& categories,
                                   const QList<ServerStore::LayoutItem>& channels) {
  Lists wanted;
  for (const auto& item : categories) wanted[QString()].append({item.id, true, item.position});
  for (const auto& item : channels) {
    wanted[item.category_id.value_or(QString())].append({item.id, false, item.position});
  }
  for (auto& list : wanted) sort_list(list);

  Lists before;
  for (const auto& item : current) {
    before[item.category_id.value_or(QString())].append({item.id, item.is_category, item.position});
  }
  // Categories are left out even when not visible, because the caller's layout already names them
  // and they would appear twice.
  QSet<QString> hidden;
  for (const auto& item : current) {
    if (!item.visible && !item.is_category) hidden.insert(item.id);
  }

  for (auto it = before.begin(); it != before.end(); ++it) {
    QList<Slot> old_order = it.value();
    sort_list(old_order);
    // Creates the list when the caller left this category without channels, so its hidden ones
    // still have a place.
    QList<Slot>& target = wanted[it.key()];
    // Going forward lets a hidden channel placed earlier serve as the anchor for the next. With a,
    // h1, h2, b before and b, a wanted, h1 goes after a and h2 after h1: b, a, h1, h2.
    for (qsizetype i = 0; i < old_order.size(); ++i) {
      if (!hidden.contains(old_order[i].id)) continue;
      // Right after the nearest earlier item that is still in this list; else first.
      qsizetype at = 0;
      for (qsizetype j = i - 1; j >= 0; --j) {
        const QString& anchor = old_order[j].id;
        const auto found = std::find_if(target.begin(), target.end(),
                                        [&anchor](const Slot& slot) { return slot.id == anchor; });
        if (found != target.end()) {
          at = (found - target.begin()) + 1;
          break;
        }
      }
      target.insert(at, old_order[i]);
    }
  }

  MergedLayout merged;
  // Categories and channels at the top level share one numbering: a channel followed by a category
  // get 0 and 1, though they land in separate lists. The hash has no set order, so rely on the
  // positions, not on the order of the result across categories.
  for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
    const std::optional<QString> category =
        it.key().isEmpty() ? std::nullopt : std::optional<QString>(it.key());
    for (qsizetype i = 0; i < it.value().size(); ++i) {
      const Slot& slot = it.value()[i];
      if (slot.is_category) {
        merged.categories.append({slot.id, std::nullopt, i});
      } else {
        merged.channels.append({slot.id, category, i});
      }
    }
  }
  return merged;
}

}  // namespace mirvest::service::servers

#include "common/clock.h"

#include <QDateTime>

namespace mirvest::service::common {

qint64 SystemClock::now_millis() const { return QDateTime::currentMSecsSinceEpoch(); }

QString iso_time(qint64 millis) {
  return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).toString(Qt::ISODateWithMs);
}

}  // namespace mirvest::service::common

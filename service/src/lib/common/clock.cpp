#include "common/clock.h"

#include <QDateTime>

namespace mirvest::service::common {

qint64 SystemClock::now_seconds() const { return QDateTime::currentSecsSinceEpoch(); }

}  // namespace mirvest::service::common

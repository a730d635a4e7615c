// The service's notion of "now". Stored times are milliseconds since the epoch, so that two
// events of the same second still order and compare apart; token lifetimes and code expiry
// count whole seconds. Both read this interface so that tests can move time instead of waiting.
#pragma once

#include <QString>
#include <QtGlobal>

namespace mirvest::service::common {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual qint64 now_millis() const = 0;
  qint64 now_seconds() const { return now_millis() / 1000; }
};

class SystemClock final : public Clock {
 public:
  qint64 now_millis() const override;
};

// A stored time as the wire carries it: ISO 8601 in UTC with milliseconds.
QString iso_time(qint64 millis);

}  // namespace mirvest::service::common

// The service's notion of "now", in whole seconds since the epoch. Token lifetimes and code
// expiry read it through this interface so that tests can move time instead of waiting.
#pragma once

#include <QtGlobal>

namespace mirvest::service::common {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual qint64 now_seconds() const = 0;
};

class SystemClock final : public Clock {
 public:
  qint64 now_seconds() const override;
};

}  // namespace mirvest::service::common

// A clock that only moves when a test moves it.
#pragma once

#include "common/clock.h"

namespace mirvest::service::testing {

class ManualClock final : public common::Clock {
 public:
  explicit ManualClock(qint64 start_seconds = 1'750'000'000) : now_(start_seconds * 1000) {}
  qint64 now_millis() const override { return now_; }
  void advance(qint64 seconds) { now_ += seconds * 1000; }
  void advance_millis(qint64 millis) { now_ += millis; }

 private:
  qint64 now_;
};

}  // namespace mirvest::service::testing

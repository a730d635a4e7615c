// A clock that only moves when a test moves it.
#pragma once

#include "common/clock.h"

namespace mirvest::service::testing {

class ManualClock final : public common::Clock {
 public:
  explicit ManualClock(qint64 start = 1'750'000'000) : now_(start) {}
  qint64 now_seconds() const override { return now_; }
  void advance(qint64 seconds) { now_ += seconds; }

 private:
  qint64 now_;
};

}  // namespace mirvest::service::testing

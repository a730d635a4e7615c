// Small helpers shared by the host tests.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace mirvest::host::testing {

// Runs the event loop until `done` holds or the deadline passes; returns `done()`.
inline bool wait_until(const std::function<bool()>& done, int deadline_ms = 10000) {
  QDeadlineTimer deadline(deadline_ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

}  // namespace mirvest::host::testing

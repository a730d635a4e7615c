// Ends the event loop with exit code 0 on SIGINT or SIGTERM. The handler only writes a byte to
// a pipe; the quit itself happens on the main thread when the notifier reads it.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace mirvest::host::app {

class SignalQuit : public QObject {
  Q_OBJECT
 public:
  SignalQuit();
  ~SignalQuit() override;
  SignalQuit(const SignalQuit&) = delete;
  SignalQuit& operator=(const SignalQuit&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace mirvest::host::app

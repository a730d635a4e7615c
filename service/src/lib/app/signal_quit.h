// Ends the event loop on SIGINT or SIGTERM, so that the service closes its database and
// sockets in order. The handler only writes a byte to a socket pair; the quit happens on the
// main thread when the notifier reads it.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace mirvest::service::app {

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

}  // namespace mirvest::service::app

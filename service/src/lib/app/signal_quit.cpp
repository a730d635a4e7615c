/*
 * Turns a signal into a normal end of the event loop, through a socket pair that lives from the
 * constructor to the destructor.
 */
#include "app/signal_quit.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

namespace mirvest::service::app {
namespace {

// The handler writes to [0], the notifier watches [1]. A signal handler gets no object pointer,
// hence the globals, and hence one SignalQuit at a time.
int g_pair[2] = {-1, -1};

void on_signal(int) {
  const char byte = 1;
  // A full socket means a quit is already pending.
  [[maybe_unused]] const auto written = ::write(g_pair[0], &byte, 1);
}

void set_handler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

SignalQuit::SignalQuit() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pair) != 0) {
    qWarning("[service] no signal socket; SIGINT and SIGTERM keep their default action");
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(g_pair[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [] {
    char buffer[16];
    // Empties the socket so that the notifier does not fire again; being non-blocking, read()
    // returns -1 at the end.
    while (::read(g_pair[1], buffer, sizeof buffer) > 0) {
    }
    QCoreApplication::exit(0);
  });
  // Last, once the pair and its reader exist.
  set_handler(on_signal);
}

SignalQuit::~SignalQuit() {
  if (!notifier_) return;
  // Before the sockets close, so a later signal does not write to a closed descriptor.
  set_handler(SIG_DFL);
  notifier_.reset();
  ::close(g_pair[0]);
  ::close(g_pair[1]);
  g_pair[0] = g_pair[1] = -1;
}

}  // namespace mirvest::service::app

// mirvest-service: the local Mirvest service. Prints "listening on http://HOST:PORT" once it
// accepts connections, and runs until SIGINT or SIGTERM.
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <cstdio>

#include "app/options.h"
#include "app/service.h"
#include "app/signal_quit.h"
#include "common/clock.h"

int main(int argc, char** argv) {
  // Hundreds of hub sockets: Qt's own event dispatcher does less work per wake-up for each of them
  // than the GLib one (a message fanned out to 500 connections cost a third more with GLib).
  if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
  QCoreApplication application(argc, argv);
  QCoreApplication::setOrganizationName("mirvest");
  QCoreApplication::setApplicationName("mirvest-service");

  using namespace mirvest::service;
  auto options =
      app::parse_options(QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment());
  if (!options) {
    std::fprintf(stderr, "mirvest-service: %s\n", qPrintable(options.error()));
    return 2;
  }
  if (!options->help.isEmpty()) {
    std::fputs(qPrintable(options->help), stdout);
    return 0;
  }

  const common::SystemClock clock;
  app::SignalQuit signal_quit;
  auto service = app::Service::start(*options, clock);
  if (!service) {
    std::fprintf(stderr, "mirvest-service: %s\n", qPrintable(service.error()));
    return 1;
  }
  std::printf("listening on %s\n", qPrintable((*service)->origin()));
  std::fflush(stdout);
  return QCoreApplication::exec();
}

// One running process per user: a second start hands its deep-link URLs to the running one over
// a local socket and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <memory>

namespace mirvest::host::facilities {

// <runtime dir>/<bundle id>.sock; the runtime dir follows XDG_RUNTIME_DIR.
QString single_instance_socket_path();

// Client side: true when a running instance took the start over. It receives `urls` (possibly
// none) and shows its window when `show` is set.
bool hand_off_to_running_instance(const QString& socket_path, const QStringList& urls, bool show);

// Server side, kept by the first process.
class SingleInstanceServer : public QObject {
  Q_OBJECT
 public:
  SingleInstanceServer();

  // Takes over a socket left behind by a process that died. False when listening failed.
  bool listen(const QString& socket_path);

 signals:
  // A second start arrived, with the URLs it was given.
  void activated(const QStringList& urls, bool show);

 private:
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace mirvest::host::facilities

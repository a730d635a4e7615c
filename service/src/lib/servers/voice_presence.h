// What server administration asks of whoever keeps the voice rooms. The voice area builds on
// servers (a join needs the caller's standing), so servers only name this interface and the
// app hands the rooms in.
#pragma once

#include <QString>

namespace mirvest::service::servers {

class VoicePresence {
 public:
  virtual ~VoicePresence() = default;
  // The user out of whichever room of that server holds them (left, kicked, banned, timed out).
  virtual void leave_server(const QString& server_id, const QString& user_id) = 0;
  // Everyone out of every room of the server (deleted).
  virtual void close_server(const QString& server_id) = 0;
};

}  // namespace mirvest::service::servers

// Which addresses the service may fetch pages from for link previews: public ones only, so a
// preview can never be used to read the machine's own services or the local network.
#pragma once

#include <QHostAddress>

namespace mirvest::service::previews {

// `allow_loopback` admits 127.0.0.0/8 and ::1 (a development setting for pages served on
// this machine).
bool may_fetch_from(const QHostAddress& address, bool allow_loopback);

}  // namespace mirvest::service::previews

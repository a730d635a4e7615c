// Puts the bridge into a page: Qt's QWebChannel script at document creation (so
// `window.QWebChannel` and `qt.webChannelTransport` exist before the page's own scripts) and a
// web channel carrying the host object.
#pragma once

#include <QWebChannel>
#include <QWebEnginePage>
#include <memory>

#include "bridge/host_object.h"

namespace mirvest::host::bridge {

// The channel is returned to the caller, who keeps it as long as the page.
std::unique_ptr<QWebChannel> attach_bridge(QWebEnginePage& page, HostObject& host);

}  // namespace mirvest::host::bridge

// Process environment the web engine reads at start, so it must be set before QApplication.
#pragma once

#include <QByteArray>

namespace mirvest::host::app {

// Chromium flags the host needs on top of whatever the user gave: the page's timers, the hub
// and voice keep running at full rate while the window is hidden.
QByteArray chromium_flags_with_host_flags(const QByteArray& existing);

// Appends the host's Chromium flags to QTWEBENGINE_CHROMIUM_FLAGS and, when running as root
// (where Chromium's sandbox cannot start), sets QTWEBENGINE_DISABLE_SANDBOX unless given.
void prepare_web_engine_environment();

}  // namespace mirvest::host::app

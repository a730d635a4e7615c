// Process environment the web engine reads at start, so it must be set before QApplication.
#pragma once

#include <QByteArray>
#include <QString>

namespace mirvest::host::app {

// Chromium flags the host needs on top of whatever the user gave: the page's timers, the hub
// and voice keep running at full rate while the window is hidden.
QByteArray chromium_flags_with_host_flags(const QByteArray& existing);

// Whether the machine offers a graphics device to render with: a DRM node under `dev_root`/dri
// (every Mesa, AMD, Intel and virtual GPU driver makes one) or a proprietary NVIDIA device node.
bool gpu_device_present(const QString& dev_root = QStringLiteral("/dev"));

// How the window composes the page. Without a graphics device, OpenGL would run in software
// emulation inside both the window and the web engine's GPU process, which costs more time and
// memory than drawing in software directly; the user's own QT_QUICK_BACKEND always wins.
enum class GraphicsChoice { kDefault, kSoftware };
GraphicsChoice choose_graphics(bool gpu_present, const QByteArray& quick_backend_setting);

// Appends the host's Chromium flags to QTWEBENGINE_CHROMIUM_FLAGS and, when running as root
// (where Chromium's sandbox cannot start), sets QTWEBENGINE_DISABLE_SANDBOX unless given; on a
// machine without a graphics device, switches the window's scene graph to software, which also
// keeps the web engine on software compositing.
void prepare_web_engine_environment();

}  // namespace mirvest::host::app

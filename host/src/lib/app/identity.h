// The application's identity and the service origins, both fixed at build time.
#pragma once

#include <QString>

#include "web/content_policy.h"

namespace mirvest::host::app {

QString product_name();  // "Mirvest": window title, tray tooltip
QString version();       // the CMake project version (version.cpp: a test program links its own)
QString bundle_id();     // names the desktop entries, the data folder and the instance socket

inline constexpr char kUrlScheme[] = "mirvest";

web::ServiceOrigins configured_service_origins();

}  // namespace mirvest::host::app

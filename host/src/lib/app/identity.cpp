/*
 * Converts the UTF-8 build_config constants to Qt strings, afresh on each call.
 */
#include "app/identity.h"

#include "app/build_config.h"

namespace mirvest::host::app {

QString product_name() { return QString::fromUtf8(build_config::kProductName); }
QString bundle_id() { return QString::fromUtf8(build_config::kBundleId); }

web::ServiceOrigins configured_service_origins() {
  // The media origins are one semicolon-separated constant; "a;;b;" gives two entries.
  return {QString::fromUtf8(build_config::kWebOrigin), QString::fromUtf8(build_config::kApiOrigin),
          QString::fromUtf8(build_config::kMediaOrigins).split(u';', Qt::SkipEmptyParts)};
}

}  // namespace mirvest::host::app

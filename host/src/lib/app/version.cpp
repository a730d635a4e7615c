// On its own in the library, so that a program linking the library can define its own version:
// the update tests build the same program with a higher one.
#include "app/build_config.h"
#include "app/identity.h"

namespace mirvest::host::app {

QString version() { return QString::fromUtf8(build_config::kVersion); }

}  // namespace mirvest::host::app

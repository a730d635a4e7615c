// The program of this build under the next patch version: the update tests serve it as the
// release that replaces the installed one, and tell the two apart by the version they report.
#include "app/identity.h"

namespace mirvest::host::app {

QString version() { return QStringLiteral(MIRVEST_NEXT_VERSION); }

}  // namespace mirvest::host::app

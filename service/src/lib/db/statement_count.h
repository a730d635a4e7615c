// How many statements the process has run through `Database::exec`, on every connection
// together: the tests read it before and after a call to see what the call costs.
#pragma once

#include <QtGlobal>

namespace mirvest::service::db {

quint64 statements_run();

}  // namespace mirvest::service::db

// The service names the shared result type in its own common namespace.
#pragma once

#include "mirvest/result.h"

namespace mirvest::service::common {

using mirvest::common::Done;
using mirvest::common::done;
using mirvest::common::fail;
using mirvest::common::Failure;
using mirvest::common::Result;
using mirvest::common::Status;

}  // namespace mirvest::service::common

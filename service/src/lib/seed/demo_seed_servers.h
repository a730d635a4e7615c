// The demo's second community and the custom emojis of both demo servers.
#pragma once

#include "seed/demo_seed.h"

namespace mirvest::service::seed {

common::Status<QString> seed_demo_servers(SeedDependencies dependencies);

}  // namespace mirvest::service::seed

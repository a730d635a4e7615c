// The social part of the demo seed: friendships, requests, a block, conversations with messages
// and a few notifications among the demo accounts.
#pragma once

#include "seed/demo_seed.h"

namespace mirvest::service::seed {

// Adds them once: a later run finds ada and bora friends already and changes nothing.
common::Status<QString> seed_social(SeedDependencies dependencies);

}  // namespace mirvest::service::seed

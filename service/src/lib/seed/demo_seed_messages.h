// Messages for the seed sets: a few hundred in the demo lounge (`--seed demo`), and the large
// community of the benchmarks (`--seed bench`).
#pragma once

#include "common/result.h"
#include "seed/demo_seed.h"

namespace mirvest::service::seed {

// Adds the lounge's conversation history once: replies, mentions, reactions and a pin, the
// same every time. Nothing happens when the lounge already has messages.
common::Status<QString> seed_demo_messages(SeedDependencies dependencies);

// 1,000 members ("bench0" to "bench999", password "bench-password"), one server owned by
// bench0 with 200 text channels and 100,000 messages. Added once.
common::Status<QString> seed_bench(SeedDependencies dependencies);

}  // namespace mirvest::service::seed

// Messages for the seed sets: a few hundred in the demo lounge (`--seed demo`), and the large
// community of the benchmarks (`--seed bench`, and `--seed bench-archive` with one large
// channel more).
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

// The bench community plus one more text channel, "bench-archive", that holds 60,000 messages
// of its own ("Archive entry <n> about <topic>", fifty topics, fifty authors), for the costs that
// grow with one channel's size. Added once.
common::Status<QString> seed_bench_archive(SeedDependencies dependencies);

}  // namespace mirvest::service::seed

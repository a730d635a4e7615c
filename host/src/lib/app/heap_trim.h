// Start-up decodes the interface's files, builds the bridge and reads the keyring; most of what
// that allocated is freed again, but the C allocator keeps the freed pages of its heap for later.
// Handing them back once the page has settled keeps the idle footprint at what is actually in use.
#pragma once

#include <QObject>

namespace mirvest::host::app {

// Returns the allocator's free pages to the system `delay_ms` after the page's first load
// finished (once; later loads are reloads of the same interface). A no-op where the C library
// offers no such call.
void trim_heap_after_first_load(QObject& page, int delay_ms);

// Returns the allocator's free pages to the system now.
void trim_heap();

}  // namespace mirvest::host::app

// Start-up decodes the interface's files, builds the bridge and reads the keyring; most of what
// that allocated is freed again, but the C allocator keeps the freed pages of its heap for later.
// Handing them back once the page has settled keeps the idle footprint at what is actually in use.
#pragma once

class QWebEnginePage;

namespace mirvest::host::app {

// Returns the allocator's free pages to the system `delay_ms` after the page's first load
// finished (once; later loads are reloads of the same interface). A no-op where the C library
// offers no such call.
void trim_heap_after_first_load(QWebEnginePage& page, int delay_ms);

// Keeps large blocks (window-sized images, decoded interface files) outside the allocator's
// heap, so that freeing one gives its memory back at once. The C library otherwise raises that
// limit whenever such a block is freed, and later ones land in the heap, where start-up's short
// lived copies leave partly used pages behind. Call before anything allocates much.
void keep_large_blocks_apart();

}  // namespace mirvest::host::app

// Start-up of the host process, in order: argument scan, web-engine environment, the app
// scheme, the single-instance hand-off, the facilities, the window and its page, and the event
// loop.
#pragma once

#include "assets/embedded_asset.h"

namespace mirvest::host::app {

// Runs the host and returns the process exit code.
int run(int argc, char** argv, assets::AssetTable assets);

}  // namespace mirvest::host::app

// Content types of the embedded interface files, decided by file extension. Shared by the
// build-time packer and the run-time scheme handler, so it stays free of Qt.
#pragma once

#include <string_view>

namespace mirvest::host::assets {

// The Content-Type for a path such as "/assets/index-1a2b.js"; text types carry a charset.
// Unknown extensions are application/octet-stream.
std::string_view content_type_for_path(std::string_view path);

}  // namespace mirvest::host::assets

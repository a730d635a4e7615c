// One file of the interface build as the packer compiled it into the executable.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace mirvest::host::assets {

struct EmbeddedAsset {
  std::string_view path;                      // "/index.html", always with a leading slash
  std::string_view content_type;              // from content_type_for_path at build time
  std::span<const unsigned char> compressed;  // brotli stream
  std::size_t original_size;
};

using AssetTable = std::span<const EmbeddedAsset>;

// Generated at build time from the interface build output.
AssetTable embedded_assets();

}  // namespace mirvest::host::assets

/*
 * Maps a path to a content type by its last extension, without regard to ASCII letter case. The
 * result is a view of a string literal, so callers may keep it without copying.
 */
#include "assets/content_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace mirvest::host::assets {
namespace {

// Extensions must be lower case here, because the lookup lowers only the path's side. The array
// size has to grow with each added entry, or the code does not compile.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kTypes{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"map", "application/json; charset=utf-8"},
    {"webmanifest", "application/manifest+json; charset=utf-8"},
    {"svg", "image/svg+xml; charset=utf-8"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"ico", "image/x-icon"},
    {"wav", "audio/wav"},
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"webm", "video/webm"},
    {"mp4", "video/mp4"},
    {"wasm", "application/wasm"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
}};

}  // namespace

std::string_view content_type_for_path(std::string_view path) {
  const auto slash = path.find_last_of('/');
  // Cutting the folders off first keeps their dots out: "/v1.2/readme" has no extension, while
  // "/assets/app.min.JS" gives "js".
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  // Covers both a name without a dot and one that ends in a dot.
  if (dot == std::string_view::npos || dot + 1 == name.size()) {
    return "application/octet-stream";
  }
  std::string extension(name.substr(dot + 1));
  // std::tolower is undefined for negative values, which a plain char above 0x7F can be; hence the
  // unsigned parameter.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kTypes) {
    if (known == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace mirvest::host::assets

#pragma once

// The form of an embedded file table as the embed-assets tool writes it:
// entries sorted by path (byte order), each holding its zlib stream and the
// size of the plain bytes. The tables are constant data; nothing is decoded
// before a lookup asks for it.

#include <cstddef>
#include <string_view>

namespace veltro::assets {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/index-B8Hq0-jD.js"
  std::string_view packed;
  std::size_t plain_size = 0;
};

struct AssetTable {
  const EmbeddedFile* files = nullptr;
  std::size_t count = 0;
};

}  // namespace veltro::assets

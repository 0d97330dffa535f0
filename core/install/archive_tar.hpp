#pragma once

// The tar reader for tar.xz and tar.gz: libarchive reads the headers (ustar,
// GNU long names, pax records); the kind of every entry is judged here from
// the header's own type flag.

#include <filesystem>

#include <tl/expected.hpp>

#include "install/archive_context.hpp"
#include "install/archive_tar_stream.hpp"

namespace veltro {

tl::expected<void, ArchiveError> extract_tar(ExtractContext& ctx, const std::filesystem::path& archive,
                                             TarCompression compression);

}  // namespace veltro

#pragma once

// The zip reader: stored and deflate entries through libzip, which hands out
// what the central directory says of every entry (the raw name bytes, the
// made-by system, the external attributes, both sizes).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "install/archive_context.hpp"

namespace veltro {

tl::expected<void, ArchiveError> extract_zip(ExtractContext& ctx, const std::filesystem::path& archive);

// A raw zip name as text: valid UTF-8 unchanged, anything else read as code page 437.
std::string decode_zip_name(std::string_view raw);

// The Unix mode that an entry's made-by system and 32-bit external
// attributes stand for, or none.
std::optional<std::uint32_t> zip_unix_mode(std::uint8_t made_by_system, std::uint32_t external_attributes);

}  // namespace veltro

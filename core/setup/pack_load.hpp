#pragma once

// Loading the setup packs shipped in the folder "packs" of the resource
// folder: every direct sub-folder with a regular file pack.json is one pack.
// Each is read and validated completely; a broken pack becomes a problem with
// its folder name and message and never affects the others. Loading only
// reads.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "setup/pack.hpp"

namespace veltro {

// The pack folders below `packs_dir`, sorted by name (byte order). A missing
// or unlistable folder gives none.
std::vector<std::filesystem::path> list_pack_dirs(const std::filesystem::path& packs_dir);

// The path of a pack source ("/"-separated, relative to the pack folder), or
// none when it is empty, absolute, holds ":" or "\", or leaves the packs
// folder. Lexical only; whether it exists is the caller's check.
std::optional<std::filesystem::path> resolve_pack_source(const std::filesystem::path& pack_dir,
                                                         const std::filesystem::path& packs_dir,
                                                         std::string_view src);

// Reads and validates one pack; stops at the first rule that fails.
tl::expected<SetupPack, SetupError> load_setup_pack(const std::filesystem::path& pack_dir,
                                                    const std::filesystem::path& packs_dir);

// Every pack in folder order, with one problem (and one warning in the log)
// per pack that failed. Never fails.
LoadedPacks load_setup_packs(const std::filesystem::path& packs_dir);

}  // namespace veltro

#pragma once

// The checks around choosing a library root: the sync tool that mirrors it,
// the first reason it cannot serve, and the collections a new library gets.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "error/core_error.hpp"
#include "error/enums.hpp"
#include "library/model.hpp"

namespace veltro::library {

enum class SyncTool : std::uint8_t { Syncthing, Nextcloud, Dropbox, GoogleDrive, OneDrive, ICloud, Unknown };
std::string_view sync_tool_json(SyncTool tool);

// From marker files in the root itself, then from words in its path. Never
// Unknown; every file-system error counts as an absent marker.
std::optional<SyncTool> detect_sync_tool(const std::filesystem::path& root);

// The four application folders in the order data, configuration, cache, logs.
struct AppFolders {
  std::filesystem::path data, config, cache, logs;
};

// None when the folder can serve as root, else RootInvalid with the first
// problem: notADirectory, systemDirectory, insideAppData, notWritable.
std::optional<LibraryError> probe_library_root(const std::filesystem::path& root, const AppFolders& folders, Os os,
                                               const std::vector<std::filesystem::path>& program_files);

std::vector<Collection> default_collections();

}  // namespace veltro::library

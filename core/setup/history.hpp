#pragma once

// Every setup ever applied to one scope of one pack, newest first; only the
// newest one that is not undone can be undone.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/manifest_store.hpp"

namespace veltro {

std::vector<SetupRecord> setup_history_records(const std::vector<Manifest>& manifests, std::string_view pack_id,
                                               std::string_view scope_id,
                                               const std::optional<std::filesystem::path>& home);

// A compact JSON array.
std::string serialize_setup_history(const std::vector<SetupRecord>& records);

}  // namespace veltro

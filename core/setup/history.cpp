/*
 * Narrows a sorted manifest list to one pack and scope, turns each match into a record and writes
 * the records as a JSON array.
 */
#include "setup/history.hpp"

#include "json/writer.hpp"

namespace veltro {

std::vector<SetupRecord> setup_history_records(const std::vector<Manifest>& manifests, std::string_view pack_id,
                                               std::string_view scope_id,
                                               const std::optional<std::filesystem::path>& home) {
  const auto newest = newest_active_manifest(manifests, pack_id, scope_id);
  std::vector<SetupRecord> records;
  // The input must be ascending, as list_manifests leaves it, for the reverse walk to give newest
  // first. Undone setups stay in the list.
  for (auto it = manifests.rbegin(); it != manifests.rend(); ++it) {
    if (it->pack_id != pack_id || it->scope_id != scope_id) continue;
    records.push_back(manifest_to_record(*it, newest && newest->setup_id == it->setup_id, home));
  }
  return records;
}

std::string serialize_setup_history(const std::vector<SetupRecord>& records) {
  json::Writer w;
  w.begin_array();
  for (const auto& record : records) write_setup_record(w, record);
  w.end_array();
  return w.take();
}

}  // namespace veltro

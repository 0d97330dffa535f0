/*
 * Writes the outcome of an update check as one JSON object, either into a writer the caller is
 * already filling, so it can sit inside a larger document, or as a string of its own.
 */
#include "update/check_result.hpp"

#include "json/optional_text.hpp"

namespace veltro {

void write_update_check_result(json::Writer& w, const UpdateCheckResult& r) {
  w.begin_object();
  w.member("available", r.available);
  w.member("currentVersion", r.current_version);
  json::write_optional_member(w, "version", r.version);
  json::write_optional_member(w, "date", r.date);
  json::write_optional_member(w, "notes", r.notes);
  w.member("checkedAt", r.checked_at);
  w.end_object();
}

std::string serialize_update_check_result(const UpdateCheckResult& result) {
  json::Writer w;
  write_update_check_result(w, result);
  return w.take();
}

}  // namespace veltro

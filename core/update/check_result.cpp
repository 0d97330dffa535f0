#include "update/check_result.hpp"

namespace veltro {

namespace {

void optional_member(json::Writer& w, std::string_view key, const std::optional<std::string>& value) {
  w.key(key);
  if (value) {
    w.string(*value);
  } else {
    w.null();
  }
}

}  // namespace

void write_update_check_result(json::Writer& w, const UpdateCheckResult& r) {
  w.begin_object();
  w.member("available", r.available);
  w.member("currentVersion", r.current_version);
  optional_member(w, "version", r.version);
  optional_member(w, "date", r.date);
  optional_member(w, "notes", r.notes);
  w.member("checkedAt", r.checked_at);
  w.end_object();
}

std::string serialize_update_check_result(const UpdateCheckResult& result) {
  json::Writer w;
  write_update_check_result(w, result);
  return w.take();
}

}  // namespace veltro

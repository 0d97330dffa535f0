/*
 * Turns the remembered failure of an update check into a JSON object whose single key
 * `lastFailure` is written even when there is nothing to tell.
 */
#include "update/check_failure.hpp"

#include "json/writer.hpp"

namespace veltro {

std::string serialize_update_check_status(const std::optional<UpdateCheckFailure>& last_failure) {
  json::Writer w;
  w.begin_object();
  w.key("lastFailure");
  if (last_failure) {
    w.begin_object();
    w.member("at", last_failure->at);
    w.key("error");
    write_app_error(w, last_failure->error);
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
  return w.take();
}

}  // namespace veltro

/*
 * Records a fatal GLib message in the program's log, then passes it on to GLib's default handling.
 * One hook serves the structured API and one the old g_log() API; both use the same test for fatal
 * and forward messages of every level.
 */
#include "gtk/glib_log.hpp"

#include <mutex>
#include <string_view>

#include "crash_hook.hpp"

namespace veltro::shell {

namespace {

// A field's text: a string field has length -1; others carry their bytes.
std::string_view field_text(const GLogField& field) {
  if (field.value == nullptr) return {};
  const char* text = static_cast<const char*>(field.value);
  return field.length < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(field.length));
}

void old_api_handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer user_data) {
  if (glib_message_is_fatal(level)) {
    desktop::log_fatal_message(domain ? domain : "", message ? message : "");
  }
  g_log_default_handler(domain, level, message, user_data);
}

}  // namespace

bool glib_message_is_fatal(GLogLevelFlags level) {
  // Either bit is enough: a critical message counts only with the fatal flag, an error also
  // without it.
  return (level & (G_LOG_FLAG_FATAL | G_LOG_LEVEL_ERROR)) != 0;
}

GLogWriterOutput write_glib_log(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer user_data) {
  if (glib_message_is_fatal(level)) {
    std::string_view domain;
    std::string_view message;
    // The fields have no fixed order, so the whole array is read.
    for (gsize i = 0; i < n_fields; ++i) {
      const std::string_view key = fields[i].key ? fields[i].key : "";
      if (key == "GLIB_DOMAIN") domain = field_text(fields[i]);
      if (key == "MESSAGE") message = field_text(fields[i]);
    }
    desktop::log_fatal_message(domain, message);
  }
  return g_log_writer_default(level, fields, n_fields, user_data);
}

void install_glib_log() {
  static std::once_flag once;
  // GLib accepts a writer function only once per process, so a repeated install must not reach
  // this call.
  std::call_once(once, [] {
    g_log_set_writer_func(write_glib_log, nullptr, nullptr);
    g_log_set_default_handler(old_api_handler, nullptr);
  });
}

}  // namespace veltro::shell

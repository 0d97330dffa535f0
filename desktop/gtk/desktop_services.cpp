/*
 * Starts from the process's own desktop services and puts GIO versions in place of two of them: a
 * synchronous D-Bus call and a URI launch. Both turn a GError into the error text of their result
 * through take_error.
 */
#include "gtk/desktop_services.hpp"

#include <gio/gio.h>

#include <string>

namespace veltro::shell {

namespace {

// A GError's message, freeing it.
std::string take_error(GError* error) {
  // The message is copied before g_error_free releases it; a null error still yields a text.
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unbekannter Fehler";
  if (error != nullptr) g_error_free(error);
  return text;
}

tl::expected<void, std::string> show_items(const std::string& uri) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) return tl::unexpected(take_error(error));
  // The "^as" part of the format reads a null-terminated array, hence the trailing nullptr.
  const gchar* uris[] = {uri.c_str(), nullptr};
  // Blocks the calling thread for at most 5000 ms.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) return tl::unexpected(take_error(error));
  g_variant_unref(reply);
  return {};
}

tl::expected<void, std::string> launch_uri(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return tl::unexpected(take_error(error));
  return {};
}

}  // namespace

DesktopServices gio_desktop_services() {
  DesktopServices services = process_desktop_services();
  services.show_items = show_items;
  services.launch_uri = launch_uri;
  return services;
}

}  // namespace veltro::shell

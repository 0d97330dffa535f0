/*
 * Turns core events and the progress of running commands into JSON text and sends it to the page.
 * A core event runs from the sink of forward_core_event through EventForwarder::forward and
 * emit_app_event to the port's broadcast, while progress goes straight to the Channel of one call.
 * Both roads catch what is thrown on the way, so a failure costs the message and not the work that
 * reported it. The forwarder's mutex guards its port: forwarding holds it shared, attach and
 * detach hold it alone.
 */
#include "events.hpp"

#include <exception>
#include <mutex>
#include <string>

#include <spdlog/spdlog.h>

#include "commands/table.hpp"

namespace veltro::shell {

// Explicit ASCII ranges keep the result independent of the locale. "files:dropped" passes, "files
// dropped" fails at the space, and the bytes of an umlaut fail too.
bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void emit_app_event(ShellPort& port, const AppEvent& event) {
  // Taken outside the try block because the handlers below log it.
  const std::string_view name = app_event_name(event);
  try {
    if (!is_valid_event_name(name)) {
      spdlog::warn("Ereignis {} nicht gesendet: {}", name, "ungültiger Ereignisname");
      return;
    }
    port.broadcast(name, app_event_payload(event).dump());
  } catch (const std::exception& e) {
    spdlog::warn("Ereignis {} nicht gesendet: {}", name, e.what());
  } catch (...) {
    spdlog::warn("Ereignis {} nicht gesendet: {}", name, "unbekannter Fehler");
  }
}

void EventForwarder::attach(std::shared_ptr<ShellPort> port) {
  std::unique_lock lock(mutex_);
  port_ = std::move(port);
}

void EventForwarder::detach() {
  // Declared outside the locked block, so a last reference is released after the mutex is free and
  // the port's destructor does not run under it.
  std::shared_ptr<ShellPort> old;
  {
    std::unique_lock lock(mutex_);
    old = std::move(port_);
  }
}

bool EventForwarder::attached() const {
  std::shared_lock lock(mutex_);
  return port_ != nullptr;
}

void EventForwarder::forward(const AppEvent& event) const {
  // Broadcasting under the shared lock keeps detach() waiting until no
  // broadcast uses the port any more.
  std::shared_lock lock(mutex_);
  if (!port_) {
    spdlog::debug("Ereignis {} verworfen: noch kein Fenster", app_event_name(event));
    return;
  }
  // The shared lock is still held here: a port that called attach() or detach() from inside its
  // broadcast would wait for its own thread.
  emit_app_event(*port_, event);
}

EventSink forward_core_event(std::shared_ptr<EventForwarder> forwarder) {
  // The sink shares ownership, so the forwarder lives as long as the sink does. An empty pointer
  // drops the events.
  return make_event_sink([forwarder = std::move(forwarder)](AppEvent event) {
    if (forwarder) forwarder->forward(event);
  });
}

void send_install_event(const Channel& channel, InstallEvent event) {
  try {
    channel.send(install_event_json(event));
  } catch (const std::exception& e) {
    spdlog::debug("Fortschritt nicht gesendet: {}", e.what());
  } catch (...) {
    spdlog::debug("Fortschritt nicht gesendet: {}", "unbekannter Fehler");
  }
}

InstallEventSink install_event_channel_sink(const Channel& channel) {
  return [&channel](InstallEvent event) { send_install_event(channel, std::move(event)); };
}

void send_setup_event(const Channel& channel, const SetupEvent& event) {
  try {
    channel.send(serialize_setup_event(event));
  } catch (const std::exception& e) {
    spdlog::debug("Fortschritt nicht gesendet: {}", e.what());
  } catch (...) {
    spdlog::debug("Fortschritt nicht gesendet: {}", "unbekannter Fehler");
  }
}

// The sink keeps a reference and not a copy, so it must be gone before the channel is.
SetupEventSink setup_event_channel_sink(const Channel& channel) {
  return [&channel](const SetupEvent& event) { send_setup_event(channel, event); };
}

void send_print_export_event(const Channel& channel, const PrintExportEvent& event) {
  try {
    channel.send(print_export_event_json(event));
  } catch (const std::exception& e) {
    spdlog::debug("Fortschritt nicht gesendet: {}", e.what());
  } catch (...) {
    spdlog::debug("Fortschritt nicht gesendet: {}", "unbekannter Fehler");
  }
}

void send_bgremove_event(const Channel& channel, const BgRemoveEvent& event) {
  try {
    channel.send(bgremove_event_json(event));
  } catch (const std::exception& e) {
    spdlog::debug("Fortschritt nicht gesendet: {}", e.what());
  } catch (...) {
    spdlog::debug("Fortschritt nicht gesendet: {}", "unbekannter Fehler");
  }
}

BgRemoveEventSink bgremove_event_channel_sink(const Channel& channel) {
  return [&channel](const BgRemoveEvent& event) { send_bgremove_event(channel, event); };
}

PrintExportProgress print_export_channel_progress(const Channel& channel) {
  return [&channel](const PrintExportEvent& event) { send_print_export_event(channel, event); };
}

}  // namespace veltro::shell

#pragma once

// Broadcasting core events to the page. emit_app_event turns one AppEvent into
// its name and compact JSON payload and hands both to the window layer; the
// EventForwarder is the sink the core gets at open_app, before any window
// exists.

#include <memory>
#include <shared_mutex>
#include <string_view>

#include "app/bgremove_ops.hpp"
#include "events/events.hpp"
#include "install/events.hpp"
#include "setup/apply.hpp"
#include "printcheck/export_pipeline.hpp"
#include "shell_port.hpp"

namespace veltro::shell {

// Event names are letters, digits and "-", "/", ":", "_"; never empty.
bool is_valid_event_name(std::string_view name);

// Broadcasts `event` through `port`. Never fails toward the caller: a bad name
// or a throwing port is logged as "Ereignis {} nicht gesendet: {}" and the
// event is dropped.
void emit_app_event(ShellPort& port, const AppEvent& event);

// Holds the port that events go to once the window layer has one. Events sent
// while no port is attached (during start-up, after the window is gone) are
// dropped, not queued: an event only reaches the listeners that exist when it
// is sent, and the page fetches the current state when it loads anyway.
class EventForwarder {
 public:
  // The port must stay alive until detach() has returned.
  void attach(std::shared_ptr<ShellPort> port);
  // Waits for broadcasts in progress; later events are dropped.
  void detach();
  bool attached() const;

  // Emits through the attached port, or drops the event.
  void forward(const AppEvent& event) const;

 private:
  mutable std::shared_mutex mutex_;
  std::shared_ptr<ShellPort> port_;
};

// The sink handed to open_app: calls forwarder->forward on the sending thread.
EventSink forward_core_event(std::shared_ptr<EventForwarder> forwarder);

class Channel;

// Sends one install event as compact JSON on the command's "onEvent" channel.
// A refused message is logged at debug level ("Fortschritt nicht gesendet: {}")
// and dropped: the install goes on without its dialog.
void send_install_event(const Channel& channel, InstallEvent event);

// send_install_event as the last link of an install's event sink; `channel`
// must outlive it.
InstallEventSink install_event_channel_sink(const Channel& channel);

// The same for a setup apply's events: one compact JSON message per event, a
// refused one logged at debug level and dropped.
void send_setup_event(const Channel& channel, const SetupEvent& event);
SetupEventSink setup_event_channel_sink(const Channel& channel);
// One print-export message as compact JSON on the "onEvent" channel; a refused
// message is logged at debug level ("Fortschritt nicht gesendet: {}") and dropped.
void send_print_export_event(const Channel& channel, const PrintExportEvent& event);
// send_print_export_event as the export's progress callback; `channel` must
// outlive it.
PrintExportProgress print_export_channel_progress(const Channel& channel);
// One cut-out message the same way; the sink form must not outlive `channel`.
void send_bgremove_event(const Channel& channel, const BgRemoveEvent& event);
BgRemoveEventSink bgremove_event_channel_sink(const Channel& channel);

}  // namespace veltro::shell

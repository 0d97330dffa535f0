#pragma once

// Events the core hands to the shell, which broadcasts them to every view.
// Each kind is one alternative of AppEvent; more kinds join as their senders
// arrive, each with its name and payload below.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobs/records.hpp"

namespace veltro {

// The running jobs changed: a job started, reported progress past the
// throttle, or finished (then `finished` holds its record).
struct JobsChanged {
  static constexpr std::string_view name = "jobs:changed";
  std::vector<JobInfo> active;  // in start order
  std::optional<JobRecord> finished;
};

using AppEvent = std::variant<JobsChanged>;

// The callback that takes one event and broadcasts it; it reports nothing
// back. Shared between everything that sends events.
using EventSink = std::shared_ptr<const std::function<void(AppEvent)>>;

EventSink make_event_sink(std::function<void(AppEvent)> callback);

// Hands the event to the sink; an empty sink drops it. A sink that throws is
// logged as "Ereignis {} nicht gesendet: {}" and the sender carries on.
void send_event(const EventSink& sink, AppEvent event);

// The broadcast name of an event ("jobs:changed", ...).
std::string_view app_event_name(const AppEvent& event);

// The payload as a value tree: every object's keys come out in byte order.
nlohmann::json app_event_payload(const AppEvent& event);

// {"active": [JobInfo...], "finished": record or null}.
nlohmann::json jobs_changed_payload(const JobsChanged& event);

}  // namespace veltro

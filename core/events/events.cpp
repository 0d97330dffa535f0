/*
 * Delivers core events to the shared sink and turns each event into its broadcast name and JSON
 * payload. Name and payload are both found by visiting the AppEvent variant: the name comes from a
 * static member of the alternative, the payload from an overload chosen by its type. Delivery
 * contains exceptions from the sink, so a sender does not have to handle them. The reason strings
 * and payload keys are what the receiving views see, so changing one changes that contract.
 */
#include "events/events.hpp"

#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

namespace veltro {

// Wrapping an empty callback still gives a non-null pointer, which is why send_event tests both
// the pointer and the function behind it.
EventSink make_event_sink(std::function<void(AppEvent)> callback) {
  return std::make_shared<const std::function<void(AppEvent)>>(std::move(callback));
}

void send_event(const EventSink& sink, AppEvent event) {
  if (!sink || !*sink) return;
  // Taken before the event is moved into the sink. The view refers to a static literal of the
  // event type, not to the event, so it stays valid in the handlers below.
  const std::string_view name = app_event_name(event);
  // Senders are often on their way out (a job handle's destructor), so a
  // failing sink must not unwind through them.
  try {
    (*sink)(std::move(event));
  } catch (const std::exception& e) {
    spdlog::warn("Ereignis {} nicht gesendet: {}", name, e.what());
  } catch (...) {
    spdlog::warn("Ereignis {} nicht gesendet: {}", name, "unbekannter Fehler");
  }
}

std::string_view app_event_name(const AppEvent& event) {
  // decltype(e) is a const reference; decay_t strips it down to the plain event type, whose static
  // name can then be read.
  return std::visit([](const auto& e) { return std::decay_t<decltype(e)>::name; }, event);
}

nlohmann::json jobs_changed_payload(const JobsChanged& event) {
  nlohmann::json active = nlohmann::json::array();
  for (const auto& info : event.active) active.push_back(job_info_to_value(info));
  nlohmann::json payload = nlohmann::json::object();
  payload["active"] = std::move(active);
  // The key is present even when no job finished, with null as its value, so a reader need not
  // tell a missing key from an empty one.
  payload["finished"] = event.finished ? job_record_to_value(*event.finished) : nlohmann::json(nullptr);
  return payload;
}

std::string_view programs_change_reason_json(ProgramsChangeReason reason) {
  switch (reason) {
    case ProgramsChangeReason::Installed: return "installed";
    case ProgramsChangeReason::Removed: return "removed";
    case ProgramsChangeReason::Rescanned: return "rescanned";
    case ProgramsChangeReason::SetupChanged: return "setupChanged";
    case ProgramsChangeReason::PreferredChanged: return "preferredChanged";
    case ProgramsChangeReason::CatalogChanged: return "catalogChanged";
  }
  // Fallback for a value outside the enumeration; it matches the default reason of
  // ProgramsChanged.
  return "rescanned";
}

std::string_view library_change_reason_json(LibraryChangeReason reason) {
  switch (reason) {
    case LibraryChangeReason::Watcher: return "watcher";
    case LibraryChangeReason::Import: return "import";
    case LibraryChangeReason::Scan: return "scan";
    case LibraryChangeReason::Meta: return "meta";
    case LibraryChangeReason::PackImport: return "packImport";
    case LibraryChangeReason::RootChanged: return "rootChanged";
  }
  // Matches the default reason of LibraryChanged, and is likewise reached only for a value outside
  // the enumeration.
  return "scan";
}

namespace {

nlohmann::json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json payload(const CatalogUpdated& e) { return catalog_status_to_value(e.status); }

nlohmann::json payload(const ProgramsChanged& e) {
  // The double braces matter: nlohmann::json reads a list of pairs that start with a string as an
  // object. With single braces this would become the array ["reason", ...].
  return nlohmann::json{{"reason", programs_change_reason_json(e.reason)}};
}

nlohmann::json payload(const LibraryChanged& e) {
  return nlohmann::json{{"changedCount", e.changed_count}, {"reason", library_change_reason_json(e.reason)}};
}

nlohmann::json payload(const ProjectsChanged& e) { return nlohmann::json{{"projectId", optional_text(e.project_id)}}; }

nlohmann::json payload(const PrintFileChanged& e) { return nlohmann::json{{"handleId", e.handle_id}}; }

nlohmann::json payload(const FilesDropped& e) {
  nlohmann::json handles = nlohmann::json::array();
  for (const auto& h : e.handles) handles.push_back(file_handle_info_to_value(h));
  // The inner list of pairs becomes a nested object by the same rule: x = 10 and y = 20 give
  // "position": {"x": 10.0, "y": 20.0}.
  return nlohmann::json{{"handles", std::move(handles)}, {"position", {{"x", e.x}, {"y", e.y}}}};
}

nlohmann::json payload(const UpdateAvailable& e) { return update_check_result_to_value(e.result); }

nlohmann::json payload(const AppCloseRequested& e) {
  nlohmann::json active = nlohmann::json::array();
  for (const auto& info : e.active_jobs) active.push_back(job_info_to_value(info));
  return nlohmann::json{{"activeJobs", std::move(active)}};
}

nlohmann::json payload(const JobsChanged& e) { return jobs_changed_payload(e); }

}  // namespace

nlohmann::json update_check_result_to_value(const UpdateCheckResult& r) {
  return nlohmann::json{{"available", r.available},   {"checkedAt", r.checked_at},
                        {"currentVersion", r.current_version}, {"date", optional_text(r.date)},
                        {"notes", optional_text(r.notes)},     {"version", optional_text(r.version)}};
}

nlohmann::json app_event_payload(const AppEvent& event) {
  // One overload per kind; a new kind without one does not compile.
  return std::visit([](const auto& e) { return payload(e); }, event);
}

}  // namespace veltro

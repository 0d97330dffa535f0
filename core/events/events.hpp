#pragma once

// Events the core hands to the shell, which broadcasts them to every view.
// Each kind is one alternative of AppEvent with its broadcast name; the
// payload builders below give every key, absent values as null.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalog/store.hpp"
#include "files/handles.hpp"
#include "jobs/records.hpp"
#include "update/check_result.hpp"

namespace veltro {

// A refresh swapped in a newer catalog.
struct CatalogUpdated {
  static constexpr std::string_view name = "catalog:updated";
  CatalogStatus status;
};

enum class ProgramsChangeReason : std::uint8_t {
  Installed,
  Removed,
  Rescanned,
  SetupChanged,
  PreferredChanged,
  CatalogChanged,
};
std::string_view programs_change_reason_json(ProgramsChangeReason reason);

struct ProgramsChanged {
  static constexpr std::string_view name = "programs:changed";
  ProgramsChangeReason reason = ProgramsChangeReason::Rescanned;
};

enum class LibraryChangeReason : std::uint8_t { Watcher, Import, Scan, Meta, PackImport, RootChanged };
std::string_view library_change_reason_json(LibraryChangeReason reason);

struct LibraryChanged {
  static constexpr std::string_view name = "library:changed";
  std::uint32_t changed_count = 0;  // 0 when the sender does not count
  LibraryChangeReason reason = LibraryChangeReason::Scan;
};

struct ProjectsChanged {
  static constexpr std::string_view name = "projects:changed";
  std::optional<std::string> project_id;
};

// The file of a print check changed on disk after it was checked.
struct PrintFileChanged {
  static constexpr std::string_view name = "printcheck:fileChanged";
  std::string handle_id;
};

// Files dropped on the main window; the position is in logical pixels.
struct FilesDropped {
  static constexpr std::string_view name = "files:dropped";
  std::vector<FileHandleInfo> handles;  // in the order of the dropped paths
  double x = 0;
  double y = 0;
};

struct UpdateAvailable {
  static constexpr std::string_view name = "update:available";
  UpdateCheckResult result;
};

// The main window was asked to close while jobs run.
struct AppCloseRequested {
  static constexpr std::string_view name = "app:closeRequested";
  std::vector<JobInfo> active_jobs;  // in start order
};

// The running jobs changed: a job started, reported progress past the
// throttle, or finished (then `finished` holds its record).
struct JobsChanged {
  static constexpr std::string_view name = "jobs:changed";
  std::vector<JobInfo> active;  // in start order
  std::optional<JobRecord> finished;
};

using AppEvent = std::variant<CatalogUpdated, ProgramsChanged, LibraryChanged, ProjectsChanged, PrintFileChanged,
                              FilesDropped, UpdateAvailable, AppCloseRequested, JobsChanged>;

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

// {"available","checkedAt","currentVersion","date","notes","version"}.
nlohmann::json update_check_result_to_value(const UpdateCheckResult& result);

// {"active": [JobInfo...], "finished": record or null}.
nlohmann::json jobs_changed_payload(const JobsChanged& event);

}  // namespace veltro

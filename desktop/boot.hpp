#pragma once

// The start-up hook: the per-user folders, the log, the crash hook, the facts
// about the machine, the built-in catalog key, App, and the two background
// tasks. Runs once on the main thread before the page is served. Window-free:
// what it needs of the window layer (the failure message box) comes through
// BootHost, so the hook is tested without a display.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "boot_task.hpp"
#include "dispatcher.hpp"
#include "events.hpp"
#include "logging.hpp"
#include "platform/known_folders.hpp"
#include "runtime.hpp"
#include "shell_state.hpp"
#include "update_check_task.hpp"

namespace veltro::shell {

inline constexpr std::string_view kProductName = "Veltro Studio";
inline constexpr std::string_view kStartupFailureHeading = "Veltro Studio konnte nicht starten.";
// Written when the operating system names no version.
inline constexpr std::string_view kUnknownOsVersion = "unbekannt";

// What the hook needs of the window layer.
class BootHost {
 public:
  virtual ~BootHost() = default;
  // Shows an error message box with one OK button and returns at once; when
  // the box is closed the process ends with exit code 1.
  virtual void show_startup_failure(std::string title, std::string text) = 0;
};

// The facts about the machine that program detection and the setup packs
// need. Gathered here; detection and setup take them over when they join.
struct BootEnvironment {
  std::string os_version;  // kUnknownOsVersion when the system names none
  // INKSCAPE_PROFILE_DIR; none when unset or empty.
  std::optional<std::filesystem::path> inkscape_profile_dir;
  // PATH split at ":"; empty when unset. Empty entries are dropped.
  std::vector<std::filesystem::path> search_path;
};

// The long name and version of the system from the text of os-release:
// PRETTY_NAME, else NAME and VERSION, else VERSION_ID; quotes removed. None
// when the text names none of them.
std::optional<std::string> os_version_from_os_release(std::string_view text);

// /etc/os-release (then /usr/lib/os-release) read through
// os_version_from_os_release; kUnknownOsVersion when neither tells.
std::string current_os_version();

// The environment facts from `env` and the os version text.
BootEnvironment collect_boot_environment(const platform::EnvLookup& env, std::string os_version);

// The folder of the running executable (/proc/self/exe); empty when unknown.
// Shipped content ("packs") lies beside it.
std::filesystem::path executable_resource_dir();

struct BootInputs {
  // The system's known folders, or a test's.
  std::shared_ptr<const platform::KnownFolders> folders;
  // Empty when the shell cannot name one.
  std::filesystem::path resource_dir;
  std::string version = VELTRO_VERSION;
  platform::EnvLookup env = platform::process_env();
  std::string os_version;  // empty: current_os_version()
  // The trusted catalog key texts; none: the built-in list.
  std::optional<std::vector<std::string>> catalog_key_texts;
  // The update key (base64, as in the build settings); none: the built-in one.
  std::optional<std::string> update_public_key;
  // Time-outs, address rule and trust of the HTTPS clients; production keeps
  // the defaults.
  HttpClientOptions http_options;
  // Off in tests, which must not install the process-wide logger.
  bool start_logging = true;
  // The update check of the self-update; without one no automatic check is
  // scheduled.
  CheckForUpdate check_for_update;
  // The background start-up work; none: default_boot_plan.
  std::optional<BootPlan> boot_plan;
  // The file probe of program detection; none: the real one over the whole
  // machine.
  std::shared_ptr<const DetectFs> detect_fs;
};

struct BootOutcome {
  // Set when App was built and handed to the dispatcher.
  std::shared_ptr<ShellState> state;
  // The log writer's guard, to be kept until the process ends.
  std::optional<desktop::LogGuard> log_guard;
  // The failure's display text, when the start failed (the box is showing).
  std::optional<std::string> failure;
  BootEnvironment environment;
};

// The hook. On success the dispatcher holds the state and boot_task, then the
// automatic update check are spawned on the runtime. On failure "Start
// fehlgeschlagen: {e}" is logged (when the log exists), the log is flushed
// and closed, and the host shows "Veltro Studio konnte nicht starten.\n\n{e}".
BootOutcome boot_setup(BootInputs inputs, Dispatcher& dispatcher, Runtime& runtime,
                       std::shared_ptr<EventForwarder> events, BootHost& host);

// "Veltro Studio konnte nicht starten.\n\n{e}".
std::string startup_failure_text(std::string_view error_text);

}  // namespace veltro::shell

/*
 * Carries the program from its start inputs to a running App, or to a failure box. boot_setup
 * works strictly forward: folders, log, machine facts, catalog keys, App, shared state, background
 * tasks, with later stages using what earlier ones left behind. A stage that cannot go on returns
 * through the local `fail` lambda, which closes the log and informs the host. The os-release and
 * PATH helpers treat a gap as an empty value or the fallback text, not as a reason to stop.
 */
#include "boot.hpp"

#include <unistd.h>

#include <span>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

#include "boot_task.hpp"
#include "catalog/builtin.hpp"
#include "download/policy.hpp"
#include "error/core_error.hpp"
#include "folders.hpp"
#include "util/fs.hpp"
#include "verify/minisign.hpp"

namespace veltro::shell {

namespace {

// The result is a view into the caller's text, which must outlive it. Cutting \r at the end lets
// \r\n lines parse.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// An os-release value: quotes removed, the shell escapes \" \\ \$ \` undone.
std::string unquote(std::string_view value) {
  value = trim(value);
  // The size test keeps a lone quote from counting as its own partner: it is both front and back,
  // yet there is no pair to remove.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    if (quote == '\'') return std::string(value);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
      // Skips the backslash so that the next character is copied as it is: a\$b becomes a$b. A
      // backslash in last place has nothing to escape and is kept.
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      out.push_back(value[i]);
    }
    return out;
  }
  return std::string(value);
}

// The key texts as the parser takes them; the built-in list when none given.
tl::expected<std::vector<TrustedKey>, CoreError> trusted_catalog_keys(
    const std::optional<std::vector<std::string>>& texts) {
  // Only an absent list selects the built-in keys; a given but empty list still goes to the
  // parser.
  if (!texts) {
    auto keys = builtin_catalog_keys();
    if (!keys) return tl::unexpected(CoreError{keys.error()});
    return std::move(*keys);
  }
  auto keys = parse_minisign_public_key(std::span<const std::string>(*texts));
  if (!keys) return tl::unexpected(CoreError{CatalogError{CatalogError::Parse{"ungültiger Schlüssel: " + keys.error()}}});
  return std::move(*keys);
}

}  // namespace

std::optional<std::string> os_version_from_os_release(std::string_view text) {
  std::optional<std::string> pretty;
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> version_id;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // The last line may lack a newline. npos + 1 would wrap to 0 and yield the same text forever,
    // so the rest is emptied to end the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    std::string value = unquote(line.substr(eq + 1));
    // An empty value counts as not given: PRETTY_NAME="" falls through to the next choice and
    // cannot wipe a value read earlier.
    if (value.empty()) continue;
    if (key == "PRETTY_NAME") pretty = std::move(value);
    else if (key == "NAME") name = std::move(value);
    else if (key == "VERSION") version = std::move(value);
    else if (key == "VERSION_ID") version_id = std::move(value);
  }
  if (pretty) return pretty;
  // Needs both parts: NAME=Debian with VERSION="12 (bookworm)" gives "Debian 12 (bookworm)", while
  // NAME alone leaves the choice to VERSION_ID.
  if (name && version) return *name + " " + *version;
  if (version_id) return version_id;
  return std::nullopt;
}

std::string current_os_version() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    if (auto text = read_file(path)) {
      if (auto version = os_version_from_os_release(*text)) return *version;
    }
  }
  return std::string(kUnknownOsVersion);
}

BootEnvironment collect_boot_environment(const platform::EnvLookup& env, std::string os_version) {
  BootEnvironment facts;
  facts.os_version = os_version.empty() ? std::string(kUnknownOsVersion) : std::move(os_version);
  if (auto inkscape = env("INKSCAPE_PROFILE_DIR"); inkscape && !inkscape->empty()) {
    facts.inkscape_profile_dir = std::filesystem::path(*inkscape);
  }
  if (auto path = env("PATH")) {
    std::string_view rest = *path;
    // An entry is stored before the test for a further colon, so the last one needs none after it:
    // "/usr/bin::/bin" gives /usr/bin and /bin.
    while (true) {
      const auto colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      if (!entry.empty()) facts.search_path.emplace_back(std::string(entry));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return facts;
}

std::filesystem::path executable_resource_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path();
}

std::string startup_failure_text(std::string_view error_text) {
  std::string text(kStartupFailureHeading);
  text += "\n\n";
  text += error_text;
  return text;
}

BootOutcome boot_setup(BootInputs inputs, Dispatcher& dispatcher, Runtime& runtime,
                       std::shared_ptr<EventForwarder> events, BootHost& host) {
  BootOutcome outcome;
  // Becomes true only when this call installed the logger, so `fail` does not write to one set up
  // elsewhere.
  bool logger_ours = false;

  auto fail = [&](std::string error_text) {
    if (logger_ours) spdlog::error("Start fehlgeschlagen: {}", error_text);
    if (outcome.log_guard) {
      // The guard goes before the box is shown, since closing the box ends the process; the
      // returned outcome then holds no guard.
      outcome.log_guard->release();
      outcome.log_guard.reset();
    }
    host.show_startup_failure(std::string(kProductName), startup_failure_text(error_text));
    outcome.failure = std::move(error_text);
    // outcome is captured by reference, so a plain return would copy it. Afterwards it is spent,
    // which is why `fail` is called only as `return fail(...)`.
    return std::move(outcome);
  };

  // Folders: a missing known folder or an uncreatable logs folder ends the start.
  if (!inputs.folders) return fail(io_error_text(desktop::missing_home_error()));
  auto paths = desktop::prepare_app_paths(*inputs.folders, inputs.resource_dir);
  if (!paths) return fail(io_error_text(paths.error()));

  // The log is best effort: without it the program runs silently.
  if (inputs.start_logging) {
    outcome.log_guard = desktop::start_logging(paths->logs_dir);
    logger_ours = outcome.log_guard.has_value();
  }
  spdlog::info("Veltro Studio {} startet", inputs.version);

  // Facts about the machine.
  const std::filesystem::path packs_dir =
      inputs.resource_dir.empty() ? std::filesystem::path() : inputs.resource_dir / "packs";
  std::string os_version = inputs.os_version.empty() ? current_os_version() : inputs.os_version;
  outcome.environment = collect_boot_environment(inputs.env, std::move(os_version));

  auto keys = trusted_catalog_keys(inputs.catalog_key_texts);
  if (!keys) return fail(core_error_text(keys.error()));

  AppOpenParams params;
  params.paths = *paths;
  params.app_version = inputs.version;
  params.host = current_host(outcome.environment.os_version);
  params.assets_dir = packs_dir;
  params.build_channel = BuildChannel::Stable;
  params.catalog_keys = std::move(*keys);
  params.download_policy = std::make_shared<const DownloadPolicy>(builtin_download_policy());
  params.http_options = std::move(inputs.http_options);
  if (inputs.detect_fs) {
    // Copies the regular detection environment and swaps only its file probe; params.host must be
    // set by now.
    auto detect_env = std::make_shared<DetectEnv>(*make_detect_env(params.host.os, params.host.os_version));
    detect_env->fs = std::move(inputs.detect_fs);
    params.detect_env = std::move(detect_env);
  }

  auto app = open_app(std::move(params), forward_core_event(events));
  if (!app) return fail(core_error_text(app.error()));

  // Hand over; from here every command finds App.
  outcome.state = std::make_shared<ShellState>(*app);
  outcome.state->update_public_key = std::move(inputs.update_public_key);
  // Must precede the update check, which looks the state up through the dispatcher when it asks.
  // That lambda holds the dispatcher by reference, so the dispatcher has to outlive the task.
  dispatcher.set_state(outcome.state);

  // Background work, in this order; nobody waits for either.
  if (inputs.boot_plan) {
    boot_task(runtime, *app, std::move(*inputs.boot_plan));
  } else {
    boot_task(runtime, *app);
  }
  if (inputs.check_for_update) {
    auto_update_check_task(
        runtime, [&dispatcher] { return dispatcher.state(); }, events, std::move(inputs.check_for_update));
  }
  return outcome;
}

}  // namespace veltro::shell

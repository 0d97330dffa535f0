#include "launch/launch.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <spdlog/spdlog.h>

#include "detect/env.hpp"
#include "detect/text_path.hpp"
#include "util/overloaded.hpp"
#include "util/text.hpp"
#include "util/time.hpp"
#include "util/unicode.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/spawn_posix.hpp"

extern char** environ;
#endif

namespace veltro {

namespace {

constexpr std::string_view kBlenderId = "blender";

tl::unexpected<LaunchError> not_launchable(std::string message) {
  return tl::unexpected(LaunchError{LaunchError::NotLaunchable{std::move(message)}});
}

std::string os_string(const std::filesystem::path& path) {
#ifdef _WIN32
  return path_text(path);
#else
  return path.string();
#endif
}

std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& path, Os os) {
  auto parent = path_parent(path_text(path), path_flavour_for(os));
  if (!parent) return std::nullopt;
  return fs_path_from_text(*parent);
}

bool same_name(std::string_view a, std::string_view b, Os os) { return os == Os::Windows ? ascii_iequal(a, b) : a == b; }

using EnvList = std::vector<std::pair<std::string, std::string>>;

EnvList::iterator find_var(EnvList& env, std::string_view name, Os os) {
  return std::find_if(env.begin(), env.end(), [&](const auto& kv) { return same_name(kv.first, name, os); });
}

bool is_executable_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
#ifdef _WIN32
  return true;
#else
  return ::access(path.c_str(), X_OK) == 0;
#endif
}

}  // namespace

void write_launch_record(json::Writer& w, const LaunchRecord& record) {
  w.begin_object();
  w.member("programId", record.program_id);
  w.member("installationId", record.installation_id);
  w.key("pid");
  if (record.pid) {
    w.number(*record.pid);
  } else {
    w.null();
  }
  w.member("startedAt", record.started_at);
  w.end_object();
}

std::string launch_record_json(const LaunchRecord& record) {
  json::Writer w;
  write_launch_record(w, record);
  return w.take();
}

LaunchHost process_launch_host(Os os) {
  LaunchHost host;
  host.os = os;
  host.env = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  host.find_executable = [os](std::string_view name) -> std::optional<std::filesystem::path> {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::vector<std::string> extensions{""};
    if (os == Os::Windows) {
      const char* pathext = std::getenv("PATHEXT");
      std::string_view list = pathext != nullptr ? pathext : ".COM;.EXE;.BAT;.CMD";
      std::size_t start = 0;
      while (start <= list.size()) {
        const auto end = std::min(list.find(';', start), list.size());
        if (end > start) extensions.emplace_back(list.substr(start, end - start));
        start = end + 1;
      }
    }
    for (const auto& dir : split_path_list(path, os)) {
      for (const auto& ext : extensions) {
        auto candidate = dir / fs_path_from_text(std::string(name) + ext);
        if (is_executable_file(candidate)) return candidate;
      }
    }
    return std::nullopt;
  };
  return host;
}

LaunchTarget launch_target(const InstallationView& installation, const std::optional<StoredInstallation>& stored,
                           const std::optional<std::filesystem::path>& home) {
  if (stored) {
    const auto& base = stored->path;
    return std::visit(Overloaded{
                          [&](const StoredLauncher::Exe& l) { return LaunchTarget{LaunchTarget::Exe{join_slash_path(base, l.rel_exe)}}; },
                          [&](const StoredLauncher::MacApp& l) {
                            return LaunchTarget{LaunchTarget::MacApp{join_slash_path(base, l.rel_bundle)}};
                          },
                          [&](const StoredLauncher::AppImage& l) {
                            if (l.rel_app_run) return LaunchTarget{LaunchTarget::AppRun{join_slash_path(base, *l.rel_app_run)}};
                            return LaunchTarget{LaunchTarget::AppImage{join_slash_path(base, l.rel_file)}};
                          },
                      },
                      stored->launcher.v);
  }
  switch (installation.kind) {
    case InstallSource::Flatpak:
      return LaunchTarget{LaunchTarget::Flatpak{installation.location}};
    case InstallSource::Snap: {
      auto name = path_file_name(installation.location, PathFlavour::Windows);
      return LaunchTarget{LaunchTarget::Snap{name ? *name : installation.location}};
    }
    case InstallSource::MsStore:
      return LaunchTarget{LaunchTarget::MsStore{installation.location}};
    default:
      break;
  }
  auto path = expand_home(installation.location, home);
  const std::string text = path_text(path);
  if (text.ends_with(".app")) return LaunchTarget{LaunchTarget::MacApp{std::move(path)}};
  if (unicode_lower(text).ends_with(".appimage")) return LaunchTarget{LaunchTarget::AppImage{std::move(path)}};
  return LaunchTarget{LaunchTarget::Exe{std::move(path)}};
}

tl::expected<LaunchCommand, LaunchError> build_launch_command(const LaunchTarget& target, std::string_view program_id,
                                                              const std::vector<std::filesystem::path>& files,
                                                              LaunchMode mode, const LaunchHost& host) {
  std::vector<std::string> extra;
  if (mode == LaunchMode::BlenderAppTemplate && program_id != kBlenderId) {
    return not_launchable("das App-Template gibt es nur für Blender");
  }
  // Files from elsewhere may carry scripts that Blender would run on open.
  if (program_id == kBlenderId && !files.empty()) extra.emplace_back("--disable-autoexec");
  if (mode == LaunchMode::BlenderAppTemplate) {
    extra.emplace_back("--app-template");
    extra.emplace_back("veltro_ps2");
  }
  std::vector<std::string> file_args;
  for (const auto& file : files) file_args.push_back(os_string(file));

  LaunchCommand cmd;
  for (const auto name : STRIPPED_ENV_VARS) cmd.env_remove.emplace_back(name);
  auto append = [](std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
  };
  auto plain = [&](const std::filesystem::path& path) {
    cmd.program = path;
    append(cmd.args, extra);
    append(cmd.args, file_args);
    cmd.working_dir = parent_folder(path, host.os);
  };

  const bool ok = std::visit(
      Overloaded{
          [&](const LaunchTarget::Exe& t) {
            plain(t.path);
            return true;
          },
          [&](const LaunchTarget::AppRun& t) {
            plain(t.file);
            return true;
          },
          [&](const LaunchTarget::AppImage& t) {
            plain(t.file);
            cmd.env_set.emplace_back("APPIMAGE_EXTRACT_AND_RUN", "1");
            return true;
          },
          [&](const LaunchTarget::MacApp& t) {
            if (host.os != Os::Macos) return false;
            cmd.program = "/usr/bin/open";
            cmd.args = {"-n", "-a", os_string(t.bundle)};
            append(cmd.args, file_args);
            if (!extra.empty()) {
              cmd.args.emplace_back("--args");
              append(cmd.args, extra);
            }
            return true;
          },
          [&](const LaunchTarget::Flatpak& t) {
            auto flatpak = host.find_executable ? host.find_executable("flatpak") : std::nullopt;
            if (!flatpak) return false;
            cmd.program = *flatpak;
            cmd.args = {"run", t.app_id};
            append(cmd.args, extra);
            append(cmd.args, file_args);
            return true;
          },
          [&](const LaunchTarget::Snap& t) {
            cmd.program = std::filesystem::path("/snap/bin") / fs_path_from_text(t.name);
            append(cmd.args, extra);
            append(cmd.args, file_args);
            return true;
          },
          [&](const LaunchTarget::MsStore& t) {
            std::string windows = "C:\\Windows";
            if (auto root = host.env ? host.env("SystemRoot") : std::nullopt) {
              if (!root->empty() && path_is_absolute(*root, PathFlavour::Windows)) windows = *root;
            }
            cmd.program = fs_path_from_text(join_path_text(windows, "explorer.exe", PathFlavour::Windows));
            cmd.args = {"shell:AppsFolder\\" + t.app_id};
            return true;
          },
      },
      target.v);
  if (!ok) {
    if (std::holds_alternative<LaunchTarget::MacApp>(target.v)) return not_launchable(".app läuft nur auf macOS");
    return not_launchable("flatpak nicht gefunden");
  }
  return cmd;
}

std::vector<std::pair<std::string, std::string>> child_environment(
    const std::vector<std::pair<std::string, std::string>>& parent, const LaunchCommand& command, Os os) {
  EnvList env = parent;
  for (const auto& name : command.env_remove) {
    std::erase_if(env, [&](const auto& kv) { return same_name(kv.first, name, os); });
  }
  std::erase_if(env, [](const auto& kv) { return kv.first.starts_with("WEBKIT_"); });

  // Inside an AppImage the search paths point into its mount; the child must
  // not pick up the image's libraries and data.
  EnvList original = parent;
  auto appdir = find_var(original, "APPDIR", os);
  if (appdir != original.end() && !appdir->second.empty()) {
    const std::string prefix = appdir->second;
    for (const char* name : {"PATH", "XDG_DATA_DIRS"}) {
      auto var = find_var(env, name, os);
      if (var == env.end() || lossy_utf8(var->second) != var->second) continue;
      std::string kept;
      bool first = true;
      std::string_view value = var->second;
      std::size_t start = 0;
      while (start <= value.size()) {
        const auto end = std::min(value.find(':', start), value.size());
        const std::string_view entry = value.substr(start, end - start);
        if (!entry.starts_with(prefix)) {
          if (!first) kept.push_back(':');
          kept.append(entry);
          first = false;
        }
        start = end + 1;
      }
      var->second = std::move(kept);
    }
  }
  for (const auto& [name, value] : command.env_set) {
    auto var = find_var(env, name, os);
    if (var != env.end()) {
      var->second = value;
    } else {
      env.emplace_back(name, value);
    }
  }
  return env;
}

#ifndef _WIN32

std::vector<std::pair<std::string, std::string>> process_environment() {
  EnvList out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    out.emplace_back(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return out;
}

tl::expected<std::uint32_t, LaunchError> spawn_detached(const LaunchCommand& command, Os os) {
  const auto env = child_environment(process_environment(), command, os);
  std::vector<std::string> env_entries;
  for (const auto& [name, value] : env) env_entries.push_back(name + "=" + value);
  const platform::SpawnStrings envp(std::move(env_entries));

  const std::string program = command.program.string();
  const platform::SpawnStrings argv = platform::spawn_argv(program, command.args);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::error_code ec;
  if (command.working_dir && std::filesystem::is_directory(*command.working_dir, ec)) {
    posix_spawn_file_actions_addchdir_np(&actions, command.working_dir->c_str());
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own: closing the application's terminal or group does
  // not reach the program.
  platform::set_default_child_signals(attr, POSIX_SPAWN_SETSID);

  pid_t pid = -1;
  const bool bare = program.find('/') == std::string::npos;
  int rc = platform::close_inherited_descriptors(actions);
  if (rc == 0) {
    rc = bare ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data())
              : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // The page says the reason in German; the C library's words go to the log.
    const OsError error = OsError::from_errno(rc);
    spdlog::info("Start von {} fehlgeschlagen: {}", path_text(command.program), error.text());
    return tl::unexpected(LaunchError{LaunchError::Spawn{path_text(command.program), error.user_text()}});
  }
  // One waiter per child collects its exit status, so it leaves no zombie;
  // the program itself stays untracked.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return static_cast<std::uint32_t>(pid);
}

#endif  // !_WIN32

Result<LaunchRecord> launch_installation(const InstallationView& installation,
                                         const std::optional<StoredInstallation>& stored,
                                         const std::optional<std::filesystem::path>& home, Os os,
                                         const std::vector<std::filesystem::path>& files, LaunchMode mode) {
  if (!installation.launchable) return fail(CoreError{LaunchError{LaunchError::NotLaunchable{"Die Startdatei fehlt"}}});
  auto command = build_launch_command(launch_target(installation, stored, home), installation.program_id, files, mode,
                                      process_launch_host(os));
  if (!command) return fail(CoreError{std::move(command.error())});
  const std::string program = path_text(command->program);
  const auto flavour = path_flavour_for(os);
  if (!path_is_absolute(program, flavour) && path_components(program, flavour).size() >= 2) {
    return fail(CoreError{LaunchError{LaunchError::NotLaunchable{"Programmpfad ist nicht absolut"}}});
  }
  auto pid = spawn_detached(*command, os);
  if (!pid) return fail(CoreError{std::move(pid.error())});
  return LaunchRecord{installation.program_id, installation.id, *pid, now_rfc3339()};
}

}  // namespace veltro

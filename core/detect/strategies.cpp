/*
 * Looks for installations of one program, using the hints its ProgramSpec holds for each platform.
 * The three detect functions return an empty list when their platform has no hints; otherwise they
 * run their strategies in a fixed order, and these append to one shared vector. Files, registry
 * and child processes are reached through DetectEnv, and nothing is kept between calls. A source
 * that can't be read or a probe that fails is skipped without an error, so an empty result does
 * not prove that the program is absent. Findings are not compared across strategies, so one
 * executable can appear twice.
 */
#include "detect/strategies.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <plist/plist.h>

#include "detect/glob.hpp"
#include "detect/text_path.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

// The flavour is handed to the path helpers explicitly, so Windows hints follow Windows path rules
// whatever system this runs on.
constexpr PathFlavour kWin = PathFlavour::Windows;
constexpr PathFlavour kPosix = PathFlavour::Posix;

// Strips ASCII white space alone, independent of the locale. The result is a view into the
// argument and must not outlive it.
std::string_view trim(std::string_view s) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Removes every quote at both ends, paired or not, so a value with just an opening quote is
// cleaned as well.
std::string_view trim_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

// Splits at line feeds and drops a carriage return in front of one. Empty lines in the middle are
// kept, but a final line feed adds no empty line: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!last || !line.empty()) out.emplace_back(line);
    if (last) break;
    start = end + 1;
  }
  return out;
}

// Runs of white space count as one separator, so no field is empty. The fields are views into `s`,
// which has to stay alive as long as they are used.
std::vector<std::string_view> split_whitespace(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < s.size()) {
    while (i < s.size() && is_space(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !is_space(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::string text_of(const std::filesystem::path& p) { return path_text(p); }

// The standard output of a run that exited with 0, decoded; nothing otherwise.
std::optional<std::string> run_ok(const DetectEnv& env, const std::filesystem::path& program,
                                  const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
  auto run = env.runner->run_with_timeout(program, args, timeout);
  // Covers a failed start or time-out, a run without an exit code, and any code but 0.
  if (!run || !run->exit_code || *run->exit_code != 0) return std::nullopt;
  return lossy_utf8(run->out);
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Patterns that don't compile are dropped, so a list of bad patterns ends up the same as an empty
// one.
std::vector<GlobPattern> compile_all(const std::vector<std::string>& patterns) {
  std::vector<GlobPattern> out;
  for (const auto& p : patterns) {
    if (auto g = GlobPattern::compile(p)) out.push_back(std::move(*g));
  }
  return out;
}

// --- Windows ----------------------------------------------------------------

std::optional<std::string> icon_folder(std::string_view icon) {
  std::string_view s = trim(icon);
  // The icon index goes first, because the closing quote stands before the comma:
  // "C:\App\app.exe",0 loses its ",0", then its quotes, and the parent C:\App is returned. Without
  // a comma the whole text stays.
  s = s.substr(0, s.find(','));
  s = trim_quotes(trim(s));
  auto parent = path_parent(s, kWin);
  if (!parent || parent->empty()) return std::nullopt;
  return parent;
}

void windows_uninstall(const DetectEnv& env, const ProgramSpec& program, const WindowsDetect& hints,
                       std::vector<DetectedInstallation>& out) {
  // Without prefixes nothing could match, so the registry is not read at all.
  if (hints.uninstall_display_name_prefixes.empty()) return;
  for (const auto& entry : env.registry->read_uninstall_entries()) {
    const bool matches = std::any_of(hints.uninstall_display_name_prefixes.begin(),
                                     hints.uninstall_display_name_prefixes.end(), [&](const std::string& prefix) {
                                       // Every name starts with an empty prefix, so one empty hint
                                       // would claim all entries. The comparison is
                                       // case-sensitive.
                                       return !prefix.empty() && entry.display_name.starts_with(prefix);
                                     });
    if (!matches) continue;
    // Candidates in order of preference: the install location, then the folder of the icon. The
    // first that holds one of the executables wins and ends the search, so an entry yields at most
    // one installation.
    std::vector<std::string> folders;
    if (entry.install_location) folders.emplace_back(trim_quotes(*entry.install_location));
    if (entry.display_icon) {
      if (auto folder = icon_folder(*entry.display_icon)) folders.push_back(std::move(*folder));
    }
    for (const auto& folder : folders) {
      auto exe = find_exe_in_dir(env, folder, hints.exe_names);
      if (!exe) continue;
      std::optional<std::string> version = entry.display_version;
      // The registry's own version has priority; the name of the folder is the fallback.
      if (!version) {
        if (auto name = path_file_name(folder, kWin)) version = extract_version(*name);
      }
      out.push_back(DetectedInstallation{program.id, std::move(*exe), std::move(version), true, InstallSource::System});
      break;
    }
  }
}

// For programs that carry the version in their folder name: for C:\Apps\Tool 4.2\tool.exe the text
// "Tool 4.2" is searched.
std::optional<std::string> version_of_parent(std::string_view path, PathFlavour flavour) {
  auto parent = path_parent(path, flavour);
  if (!parent) return std::nullopt;
  auto name = path_file_name(*parent, flavour);
  if (!name) return std::nullopt;
  return extract_version(*name);
}

// Works in two passes: collect the library folders, then look in each for the manifest of this app
// id. The manifest names the install folder, and the executable must exist there before anything
// is reported.
void windows_steam(const DetectEnv& env, const ProgramSpec& program, const WindowsDetect& hints,
                   std::vector<DetectedInstallation>& out) {
  if (!hints.steam_app_id) return;
  std::vector<std::string> libraries;
  for (const auto& root : env.system_dirs.program_files) {
    const std::string steam = join_path_text(text_of(root), "Steam", kWin);
    const std::string list = join_path_text(join_path_text(steam, "steamapps", kWin), "libraryfolders.vdf", kWin);
    if (auto text = env.fs->fs_read_text(fs_path_from_text(list))) {
      for (auto& value : vdf_values(lossy_utf8(*text), "path")) libraries.push_back(std::move(value));
    }
    // The Steam folder is itself a library and is added even when the list file is missing. It may
    // also stand in that list, which the check for duplicates further down absorbs.
    libraries.push_back(steam);
  }
  const std::string manifest_name = "appmanifest_" + std::to_string(*hints.steam_app_id) + ".acf";
  std::vector<std::string> found;
  for (const auto& library : libraries) {
    const std::string apps = join_path_text(library, "steamapps", kWin);
    auto manifest = env.fs->fs_read_text(fs_path_from_text(join_path_text(apps, manifest_name, kWin)));
    // No manifest means that the app is not installed in this library.
    if (!manifest) continue;
    auto dirs = vdf_values(lossy_utf8(*manifest), "installdir");
    if (dirs.empty()) continue;
    // `installdir` is a bare folder name, relative to steamapps\common of the same library.
    const std::string folder = join_path_text(join_path_text(apps, "common", kWin), dirs.front(), kWin);
    auto exe = find_exe_in_dir(env, folder, hints.exe_names);
    if (!exe) continue;
    // Compares by path components and not as raw text, since the same library can be reached
    // through differently written paths.
    const bool seen = std::any_of(found.begin(), found.end(),
                                  [&](const std::string& f) { return path_equal_components(f, *exe, kWin); });
    if (!seen) found.push_back(std::move(*exe));
  }
  for (auto& exe : found) {
    out.push_back(DetectedInstallation{program.id, std::move(exe), std::nullopt, true, InstallSource::Steam});
  }
}

// --- Linux ------------------------------------------------------------------

void linux_flatpak(const DetectEnv& env, const ProgramSpec& program, const LinuxDetect& hints,
                   std::vector<DetectedInstallation>& out) {
  // Leaves before any process is started when the catalogue has no ids for this program.
  if (hints.flatpak_ids.empty()) return;
  auto flatpak = find_on_path(env, "flatpak");
  if (!flatpak) return;
  auto text = run_ok(env, *flatpak, {"list", "--app", "--columns=application,version,installation"},
                     kLinuxProbeTimeout);
  if (!text) return;
  for (const auto& line : lines_of(*text)) {
    std::vector<std::string> columns;
    std::size_t start = 0;
    // Splits at tabs and keeps empty columns, so the positions stay those of the --columns
    // argument. At least one column results even from an empty line, which makes columns[0] below
    // valid.
    while (true) {
      const auto tab = line.find('\t', start);
      columns.emplace_back(trim(std::string_view(line).substr(start, tab == std::string::npos ? tab : tab - start)));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (!contains(hints.flatpak_ids, columns[0])) continue;
    std::optional<std::string> version;
    if (columns.size() >= 2 && !columns[1].empty()) version = columns[1];
    // The application id stands where the other strategies put a path, and this is the one place
    // that passes false for the flag after the version.
    out.push_back(DetectedInstallation{program.id, columns[0], std::move(version), false, InstallSource::Flatpak});
  }
}

void linux_snap(const DetectEnv& env, const ProgramSpec& program, const LinuxDetect& hints,
                std::vector<DetectedInstallation>& out) {
  if (hints.snap_names.empty()) return;
  auto snap = find_on_path(env, "snap");
  if (!snap) return;
  auto text = run_ok(env, *snap, {"list"}, kLinuxProbeTimeout);
  if (!text) return;
  const auto lines = lines_of(*text);
  // Starts at 1 because the first line of `snap list` holds the column titles. With no lines at
  // all the loop doesn't run.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto fields = split_whitespace(lines[i]);
    if (fields.empty() || !contains(hints.snap_names, fields[0])) continue;
    std::optional<std::string> version;
    if (fields.size() >= 2) version = extract_version(fields[1]);
    // The path is composed from the snap name and not looked up on disk.
    out.push_back(DetectedInstallation{program.id, "/snap/bin/" + std::string(fields[0]), std::move(version), true,
                                       InstallSource::Snap});
  }
}

// Each name found on the search path gives its own entry, so two hints can report two executables
// of one program.
void linux_path(const DetectEnv& env, const ProgramSpec& program, const LinuxDetect& hints,
                std::vector<DetectedInstallation>& out) {
  for (const auto& name : hints.bin_names) {
    auto found = find_on_path(env, name);
    if (!found) continue;
    std::optional<std::string> version;
    // The probe runs the program itself, so it needs the hint's consent. If it fails or times out,
    // the installation is still reported, without a version.
    if (hints.version_probe) {
      if (auto text = run_ok(env, *found, {"--version"}, kLinuxProbeTimeout)) version = extract_version(*text);
    }
    out.push_back(DetectedInstallation{program.id, text_of(*found), std::move(version), true, InstallSource::System});
  }
}

void linux_appimages(const DetectEnv& env, const ProgramSpec& program, const LinuxDetect& hints,
                     std::vector<DetectedInstallation>& out) {
  if (!env.system_dirs.home) return;
  // Compiled once ahead of the directory loop; with no usable pattern the folder is not listed.
  const auto patterns = compile_all(hints.app_image_globs);
  if (patterns.empty()) return;
  for (const auto& entry : env.fs->fs_list_dir(*env.system_dirs.home / "Applications")) {
    if (!entry.has_filename()) continue;
    const std::string name = text_of(entry.filename());
    for (const auto& pattern : patterns) {
      if (!pattern.matches(name)) continue;
      out.push_back(DetectedInstallation{program.id, text_of(entry), extract_version(name), true, InstallSource::System});
      // One file gives one entry, even when several patterns match its name.
      break;
    }
  }
}

// The dot must not be the first character, so a file named just ".desktop" is refused while
// "a.b.desktop" passes. Upper-case spellings don't match.
bool has_desktop_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "desktop";
}

// Finds the program a desktop entry starts, and returns it only if its file name is among
// `bin_names`; entries of other programs give nothing.
std::optional<std::filesystem::path> desktop_entry_target(const DetectEnv& env, std::string_view content,
                                                          const std::vector<std::string>& bin_names) {
  std::optional<std::string_view> exec;
  for (std::size_t start = 0; start <= content.size();) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string_view line = trim(content.substr(start, end - start));
    // The first Exec line wins and ends the scan.
    if (line.starts_with("Exec=")) {
      exec = line.substr(5);
      break;
    }
    start = end + 1;
  }
  if (!exec) return std::nullopt;
  std::vector<std::string_view> tokens;
  for (auto token : split_whitespace(*exec)) tokens.push_back(trim_quotes(token));
  if (tokens.empty()) return std::nullopt;
  std::size_t pick = 0;
  // Skips an env prefix with its assignments: in "env LANG=C tool %U" the index moves past
  // "LANG=C" and picks "tool". If nothing follows the assignments there is no target.
  if (tokens[0] == "env") {
    pick = 1;
    while (pick < tokens.size() && tokens[pick].find('=') != std::string_view::npos) ++pick;
    if (pick >= tokens.size()) return std::nullopt;
  }
  const std::string_view token = tokens[pick];
  // A leading "%" marks a field code such as %U, which stands for arguments and not for a program.
  if (token.empty() || token.front() == '%') return std::nullopt;
  auto name = path_file_name(token, kPosix);
  if (!name || !contains(bin_names, *name)) return std::nullopt;
  // An absolute path is returned without a look at the disk; the caller tests that it exists.
  // Other names are resolved through the search path.
  if (path_is_absolute(token, kPosix)) return fs_path_from_text(token);
  return find_on_path(env, token);
}

void linux_desktop_entries(const DetectEnv& env, const ProgramSpec& program, const LinuxDetect& hints,
                           std::vector<DetectedInstallation>& out) {
  std::vector<std::filesystem::path> folders;
  // The user's own entries come first, then the two system folders.
  if (auto data = xdg_data_dir(env.system_dirs)) folders.push_back(*data / "applications");
  folders.emplace_back("/usr/share/applications");
  folders.emplace_back("/usr/local/share/applications");
  for (const auto& folder : folders) {
    for (const auto& entry : env.fs->fs_list_dir(folder)) {
      if (!entry.has_filename() || !has_desktop_extension(text_of(entry.filename()))) continue;
      auto bytes = env.fs->fs_read_text(entry);
      if (!bytes) continue;
      // The decoded text is a temporary that lives until this call returns, so the target has to
      // be an owning path and not a view into it.
      auto target = desktop_entry_target(env, lossy_utf8(*bytes), hints.bin_names);
      if (!target || !env.fs->fs_exists(*target)) continue;
      out.push_back(DetectedInstallation{program.id, text_of(*target), std::nullopt, true, InstallSource::System});
    }
  }
}

}  // namespace

// The folder itself is tried with all names before its "bin" subfolder. With the names a.exe and
// b.exe, folder\b.exe therefore wins over folder\bin\a.exe.
std::optional<std::string> find_exe_in_dir(const DetectEnv& env, std::string_view folder,
                                           const std::vector<std::string>& exe_names) {
  for (const auto& base : {std::string(folder), join_path_text(folder, "bin", kWin)}) {
    for (const auto& name : exe_names) {
      std::string candidate = join_path_text(base, name, kWin);
      if (env.fs->fs_exists(fs_path_from_text(candidate))) return candidate;
    }
  }
  return std::nullopt;
}

// A line-based reading of Valve's key-value text, not a full parser: nesting is ignored, so `key`
// matches at any depth. The values come back in file order.
std::vector<std::string> vdf_values(std::string_view text, std::string_view key) {
  std::vector<std::string> out;
  for (const auto& line : lines_of(text)) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
      const auto quote = line.find('"', start);
      const std::string_view piece =
          std::string_view(line).substr(start, quote == std::string::npos ? std::string::npos : quote - start);
      // Cutting "path" "D:\\Games" at its quotes also yields the blanks between and around them.
      // These are dropped, which leaves the key first and the value second; a line with an empty
      // value ends up with one piece and is skipped.
      if (!trim(piece).empty()) pieces.push_back(piece);
      if (quote == std::string::npos) break;
      start = quote + 1;
    }
    if (pieces.size() < 2 || pieces[0] != key) continue;
    std::string value;
    const std::string_view raw = pieces[1];
    for (std::size_t i = 0; i < raw.size(); ++i) {
      value.push_back(raw[i]);
      // A doubled backslash becomes one, so D:\\Games turns into D:\Games. Other escapes stay as
      // they are.
      if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') ++i;
    }
    out.push_back(std::move(value));
  }
  return out;
}

// Turns a template into existing paths in two stages: fill in the placeholder, then resolve
// wildcards one component at a time.
std::vector<std::string> expand_known_path(const DetectEnv& env, std::string_view path_template) {
  auto replace_all = [](std::string text, std::string_view from, const std::string& to) {
    // The search resumes behind the inserted text. Starting over would never end if the
    // replacement contained the placeholder.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  std::vector<std::string> texts;
  // One text for each Program Files root; with no root known, the template gives nothing.
  // {LocalAppData} gives at most one text, and a template without placeholder is used as it
  // stands.
  if (path_template.find("{ProgramFiles}") != std::string_view::npos) {
    for (const auto& root : env.system_dirs.program_files) {
      texts.push_back(replace_all(std::string(path_template), "{ProgramFiles}", text_of(root)));
    }
  } else if (path_template.find("{LocalAppData}") != std::string_view::npos) {
    if (env.system_dirs.local_appdata) {
      texts.push_back(replace_all(std::string(path_template), "{LocalAppData}", text_of(*env.system_dirs.local_appdata)));
    }
  } else {
    texts.emplace_back(path_template);
  }

  std::vector<std::string> out;
  for (const auto& text : texts) {
    // Holds the paths built so far, beginning with one empty path. For C:\Apps\Tool *\tool.exe it
    // stays at one path up to C:\Apps, grows to two if "Tool 1" and "Tool 2" match, and then gets
    // tool.exe added to both.
    std::vector<std::string> current{std::string()};
    bool valid = true;
    for (const auto& component : path_components(text, kWin)) {
      if (!has_glob_chars(component)) {
        for (auto& p : current) p = join_path_text(p, component, kWin);
        continue;
      }
      auto pattern = GlobPattern::compile(component);
      // A pattern that doesn't compile discards this text alone; those of other roots go on.
      if (!pattern) {
        valid = false;
        break;
      }
      // If no entry matches, the set becomes empty and the remaining components have nothing to
      // extend.
      std::vector<std::string> next;
      for (const auto& p : current) {
        for (const auto& entry : env.fs->fs_list_dir(fs_path_from_text(p))) {
          const std::string entry_text = text_of(entry);
          auto name = path_file_name(entry_text, kWin);
          if (name && pattern->matches(*name)) next.push_back(join_path_text(p, *name, kWin));
        }
      }
      current = std::move(next);
    }
    if (!valid) continue;
    std::vector<std::string> existing;
    for (auto& p : current) {
      // Literal components were added without touching the disk, so the finished paths still have
      // to be checked.
      if (env.fs->fs_exists(fs_path_from_text(p))) existing.push_back(std::move(p));
    }
    // Makes the result independent of the order in which a directory is listed. Sorting is done
    // per root, so the order of the roots is kept.
    std::stable_sort(existing.begin(), existing.end(),
                     [](const std::string& a, const std::string& b) { return path_less_components(a, b, kWin); });
    for (auto& p : existing) out.push_back(std::move(p));
  }
  return out;
}

// The first directory that has the name wins, as in a shell. Existence is the sole test; the
// execute permission is not looked at.
std::optional<std::filesystem::path> find_on_path(const DetectEnv& env, std::string_view name) {
  for (const auto& dir : env.path_dirs) {
    auto candidate = dir / fs_path_from_text(name);
    if (env.fs->fs_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

std::vector<DetectedInstallation> detect_windows(const DetectEnv& env, const ProgramSpec& program) {
  std::vector<DetectedInstallation> out;
  if (!program.detect.windows) return out;
  const auto& hints = *program.detect.windows;
  windows_uninstall(env, program, hints, out);
  for (const auto& path_template : hints.known_paths) {
    for (auto& path : expand_known_path(env, path_template)) {
      // Has to come before the next line, which moves `path` away.
      auto version = version_of_parent(path, kWin);
      out.push_back(DetectedInstallation{program.id, std::move(path), std::move(version), true, InstallSource::System});
    }
  }
  windows_steam(env, program, hints, out);
  return out;
}

std::vector<DetectedInstallation> detect_linux(const DetectEnv& env, const ProgramSpec& program) {
  std::vector<DetectedInstallation> out;
  if (!program.detect.linux) return out;
  const auto& hints = *program.detect.linux;
  linux_flatpak(env, program, hints, out);
  linux_snap(env, program, hints, out);
  linux_path(env, program, hints, out);
  linux_appimages(env, program, hints, out);
  linux_desktop_entries(env, program, hints, out);
  return out;
}

// Collects bundle folders first, by name in the two Applications folders and then by bundle id,
// and reads the versions afterwards in one pass.
std::vector<DetectedInstallation> detect_macos(const DetectEnv& env, const ProgramSpec& program) {
  std::vector<DetectedInstallation> out;
  if (!program.detect.macos) return out;
  const auto& hints = *program.detect.macos;
  std::vector<std::filesystem::path> roots{"/Applications"};
  if (env.system_dirs.home) roots.push_back(*env.system_dirs.home / "Applications");
  std::vector<std::filesystem::path> found;
  for (const auto& root : roots) {
    for (const auto& name : hints.app_names) {
      auto candidate = root / fs_path_from_text(name);
      if (env.fs->fs_is_dir(candidate)) found.push_back(std::move(candidate));
    }
  }
  for (const auto& id : hints.bundle_ids) {
    // Asks Spotlight for the bundle id, which also finds apps that were renamed or stored
    // elsewhere. If the query fails, the next id is tried.
    auto text = run_ok(env, "/usr/bin/mdfind", {"kMDItemCFBundleIdentifier == '" + id + "'"}, kMdfindTimeout);
    if (!text) continue;
    for (const auto& raw : lines_of(*text)) {
      const std::string_view line = trim(raw);
      if (!line.ends_with(".app")) continue;
      auto candidate = fs_path_from_text(line);
      if (!env.fs->fs_is_dir(candidate)) continue;
      // An app already found by its name, or through another id, must not be listed twice.
      const bool seen = std::any_of(found.begin(), found.end(), [&](const auto& f) { return f == candidate; });
      if (!seen) found.push_back(std::move(candidate));
    }
  }
  for (const auto& bundle : found) {
    auto info = read_info_plist(*env.fs, bundle / "Contents" / "Info.plist");
    // A missing or unreadable Info.plist costs the version, not the installation.
    std::optional<std::string> version = info ? info->version : std::nullopt;
    out.push_back(DetectedInstallation{program.id, text_of(bundle), std::move(version), true, InstallSource::System});
  }
  return out;
}

// Gives nothing when the file can't be read, is empty, doesn't parse or has no dictionary at its
// root. A dictionary without the wanted keys still gives a BundleInfo with empty fields.
std::optional<BundleInfo> read_info_plist(const DetectFs& fs, const std::filesystem::path& plist_path) {
  auto bytes = fs.fs_read_text(plist_path);
  if (!bytes || bytes->empty()) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes->data(), static_cast<std::uint32_t>(bytes->size()), &root);
  // `root` was set to null beforehand, so a parse that produced no tree is recognised here without
  // the return code.
  if (root == nullptr) return std::nullopt;
  std::optional<BundleInfo> out;
  if (plist_get_node_type(root) == PLIST_DICT) {
    auto string_entry = [&](const char* key) -> std::optional<std::string> {
      // The node belongs to `root` and must not be freed on its own.
      plist_t node = plist_dict_get_item(root, key);
      if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
      char* value = nullptr;
      plist_get_string_val(node, &value);
      if (value == nullptr) return std::nullopt;
      std::string text = lossy_utf8(value);
      // plist_get_string_val hands out a copy that the caller has to free; the text is taken over
      // before that.
      std::free(value);
      return text;
    };
    BundleInfo info;
    info.bundle_identifier = string_entry("CFBundleIdentifier");
    info.version = string_entry("CFBundleShortVersionString");
    // CFBundleShortVersionString is the release number shown to users; the build version steps in
    // when it is missing or not a string.
    if (!info.version) info.version = string_entry("CFBundleVersion");
    out = std::move(info);
  }
  // Every path with a parsed tree passes here, and `out` holds its own copies of the strings by
  // then.
  plist_free(root);
  return out;
}

}  // namespace veltro

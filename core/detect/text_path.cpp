/*
 * Splits path text into a prefix, a root flag and names, and works on those parts instead of the
 * raw string. The component list, normalising, parent, file name and comparisons all go through
 * the same parse step, so repeated separators and, on Windows, mixed slashes do not affect them.
 * Joining and the POSIX absolute check look at the raw text directly. Nothing here keeps state or
 * looks at the disk.
 */
#include "detect/text_path.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace veltro {

namespace {

bool is_sep(char c, PathFlavour flavour) { return c == '/' || (flavour == PathFlavour::Windows && c == '\\'); }

bool is_drive(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// The root is kept apart from the prefix because "C:dir" is relative to the drive's current folder
// while "C:\dir" is not. names never holds an empty string.
struct Parsed {
  std::string prefix;  // "C:" or "\\server\share", Windows only
  bool root = false;
  std::vector<std::string> names;
};

Parsed parse(std::string_view path, PathFlavour flavour) {
  Parsed out;
  std::size_t pos = 0;
  if (flavour == PathFlavour::Windows) {
    if (is_drive(path)) {
      out.prefix = std::string(path.substr(0, 2));
      pos = 2;
    } else if (path.size() >= 2 && is_sep(path[0], flavour) && is_sep(path[1], flavour)) {
      // \\server\share: the prefix runs to the end of the share name.
      std::size_t cut = 2;
      // The first round stops after the server name and steps over one separator, the second stops
      // after the share: "//srv/data/x" gives the prefix "\\srv\data", then the root, then "x".
      for (int part = 0; part < 2 && cut < path.size(); ++part) {
        while (cut < path.size() && !is_sep(path[cut], flavour)) ++cut;
        if (part == 0 && cut < path.size()) ++cut;
      }
      std::string prefix(path.substr(0, cut));
      std::replace(prefix.begin(), prefix.end(), '/', '\\');
      out.prefix = std::move(prefix);
      pos = cut;
    }
  }
  if (pos < path.size() && is_sep(path[pos], flavour)) out.root = true;
  while (pos < path.size()) {
    while (pos < path.size() && is_sep(path[pos], flavour)) ++pos;
    const std::size_t start = pos;
    while (pos < path.size() && !is_sep(path[pos], flavour)) ++pos;
    if (pos > start) out.names.emplace_back(path.substr(start, pos - start));
  }
  return out;
}

std::string build(const Parsed& parsed, PathFlavour flavour) {
  std::string out = parsed.prefix;
  const char sep = path_separator(flavour);
  // No separator follows a prefix without a root, so "C:dir" does not turn into "C:\dir".
  if (parsed.root) out.push_back(sep);
  for (std::size_t i = 0; i < parsed.names.size(); ++i) {
    if (i > 0) out.push_back(sep);
    out += parsed.names[i];
  }
  return out;
}

}  // namespace

PathFlavour path_flavour_for(Os os) { return os == Os::Windows ? PathFlavour::Windows : PathFlavour::Posix; }

char path_separator(PathFlavour flavour) { return flavour == PathFlavour::Windows ? '\\' : '/'; }

std::vector<std::string> path_components(std::string_view path, PathFlavour flavour) {
  Parsed parsed = parse(path, flavour);
  std::vector<std::string> out;
  if (!parsed.prefix.empty()) out.push_back(parsed.prefix);
  // The root is a component of its own, so "/a" and "a" compare as different.
  if (parsed.root) out.emplace_back(1, path_separator(flavour));
  for (auto& name : parsed.names) out.push_back(std::move(name));
  return out;
}

std::string join_path_text(std::string_view base, std::string_view name, PathFlavour flavour) {
  const char sep = path_separator(flavour);
  // A lone separator is the root component. It is not doubled, so joining "C:", "\" and "dir" in
  // turn gives "C:\dir".
  if (name.size() == 1 && is_sep(name[0], flavour)) {
    if (!base.empty() && is_sep(base.back(), flavour)) return std::string(base);
    return std::string(base) + sep;
  }
  if (base.empty()) return std::string(name);
  if (is_sep(base.back(), flavour)) return std::string(base) + std::string(name);
  return std::string(base) + sep + std::string(name);
}

std::string normalize_path_text(std::string_view path, PathFlavour flavour) {
  Parsed parsed = parse(path, flavour);
  std::vector<std::string> names;
  // "./a/./b" keeps its first dot and becomes "./a/b", while "/./a" becomes "/a".
  const bool anchored = parsed.root || !parsed.prefix.empty();
  for (auto& name : parsed.names) {
    // A leading "." of a relative path is what the path is; elsewhere it is noise.
    if (name == "." && (anchored || !names.empty())) continue;
    names.push_back(std::move(name));
  }
  parsed.names = std::move(names);
  return build(parsed, flavour);
}

std::optional<std::string> path_file_name(std::string_view path, PathFlavour flavour) {
  Parsed parsed = parse(path, flavour);
  if (parsed.names.empty() || parsed.names.back() == "..") return std::nullopt;
  return parsed.names.back();
}

std::optional<std::string> path_parent(std::string_view path, PathFlavour flavour) {
  Parsed parsed = parse(path, flavour);
  if (parsed.names.empty()) return std::nullopt;
  parsed.names.pop_back();
  std::string out = build(parsed, flavour);
  // A single relative name such as "a" has no parent, whereas "/a" gives "/" and "C:a" gives "C:".
  if (out.empty()) return std::nullopt;
  return out;
}

bool path_is_absolute(std::string_view path, PathFlavour flavour) {
  if (flavour == PathFlavour::Posix) return !path.empty() && path[0] == '/';
  Parsed parsed = parse(path, flavour);
  // A drive prefix is exactly two characters, so a longer one comes from the UNC branch and needs
  // no root.
  if (parsed.prefix.size() > 2) return true;  // UNC
  return !parsed.prefix.empty() && parsed.root;
}

bool path_is_within(std::string_view folder, std::string_view path, PathFlavour flavour) {
  const auto outer = path_components(folder, flavour);
  const auto inner = path_components(path, flavour);
  // The size test must come first, since std::equal reads as many inner components as there are
  // outer ones. Whole components are compared, so "/opt/app" does not contain "/opt/apple".
  if (outer.empty() || outer.size() > inner.size()) return false;
  return std::equal(outer.begin(), outer.end(), inner.begin());
}

bool path_equal_components(std::string_view a, std::string_view b, PathFlavour flavour) {
  return path_components(a, flavour) == path_components(b, flavour);
}

bool path_less_components(std::string_view a, std::string_view b, PathFlavour flavour) {
  return path_components(a, flavour) < path_components(b, flavour);
}

std::string fs_path_to_text(const std::filesystem::path& path) {
#ifdef _WIN32
  return path_text(path);
#else
  return path.native();
#endif
}

std::filesystem::path fs_path_from_text(std::string_view text) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
#else
  return std::filesystem::path(std::string(text));
#endif
}

std::string utf8_lossy(std::string_view bytes) { return lossy_utf8(bytes); }

}  // namespace veltro

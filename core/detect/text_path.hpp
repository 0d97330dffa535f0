#pragma once

// Paths handled as UTF-8 text with an explicit flavour. Detection and launching
// reason about Windows paths on every system (the strategies are tested with
// Windows-style paths on Linux), so they cannot lean on std::filesystem, whose
// separators are those of the machine it runs on.
//
// Components: an optional prefix (Windows: "C:" or "\\server\share"), an
// optional root (written as the flavour's separator), then the names between
// separators; empty names (repeated or trailing separators) are not components.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/enums.hpp"
#include "paths/rel_path.hpp"  // PathFlavour

namespace veltro {

PathFlavour path_flavour_for(Os os);
char path_separator(PathFlavour flavour);

std::vector<std::string> path_components(std::string_view path, PathFlavour flavour);

// Appends one component: a root component adds the separator, a name is
// joined with one separator unless the base already ends in one.
std::string join_path_text(std::string_view base, std::string_view name, PathFlavour flavour);

// The path rebuilt from its components: the flavour's separator throughout,
// no repeated or trailing separators, no "." after the first component;
// ".." stays.
std::string normalize_path_text(std::string_view path, PathFlavour flavour);

// The last component when it is a name (not a prefix, root or ".."), as the
// text of the path shows it.
std::optional<std::string> path_file_name(std::string_view path, PathFlavour flavour);

// The path without its last name; none when nothing is left.
std::optional<std::string> path_parent(std::string_view path, PathFlavour flavour);

// Windows: a drive with root ("C:\") or a UNC prefix; POSIX: a leading "/".
bool path_is_absolute(std::string_view path, PathFlavour flavour);

// True when `folder`'s components are a leading part of `path`'s (the folder
// itself counts); compared component by component, exactly.
bool path_is_within(std::string_view folder, std::string_view path, PathFlavour flavour);

bool path_equal_components(std::string_view a, std::string_view b, PathFlavour flavour);

// Orders by components, each compared byte by byte.
bool path_less_components(std::string_view a, std::string_view b, PathFlavour flavour);

// Text <-> std::filesystem::path without loss where the system allows it: the
// path's bytes on POSIX, UTF-8 of its UTF-16 on Windows (where an unpaired
// surrogate, which no UTF-8 text can hold, becomes U+FFFD).
std::string fs_path_to_text(const std::filesystem::path& path);
std::filesystem::path fs_path_from_text(std::string_view text);

// UTF-8 text with invalid sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace veltro

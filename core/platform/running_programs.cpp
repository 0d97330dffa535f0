/*
 * Decides whether any running executable lies inside a folder by comparing paths as text,
 * component by component. The public function takes a fresh process snapshot and hands it to the
 * detail version, which tries the folder both as given and in canonical form. The comparison
 * itself never touches the disk; only the canonical form needs the folder to exist.
 */
#include "platform/running_programs.hpp"

#include <string>
#include <system_error>

#include "util/text.hpp"

namespace veltro::platform {

namespace fs = std::filesystem;

namespace {

bool is_separator(char c, PathFlavour flavour) {
  return c == '/' || (flavour == PathFlavour::Windows && c == '\\');
}

// Runs of separators count as one and trailing ones vanish, so "/opt//app/" gives "/", "opt",
// "app". The views point into `text`, which must outlive the result.
std::vector<std::string_view> components(std::string_view text, PathFlavour flavour) {
  std::vector<std::string_view> out;
  if (!text.empty() && is_separator(text.front(), flavour)) out.push_back("/");
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i], flavour)) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_separator(text[i], flavour)) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

bool is_drive(std::string_view part) {
  if (part.size() != 2 || part[1] != ':') return false;
  const char c = part[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_component(std::string_view a, std::string_view b, bool first, PathFlavour flavour) {
  // Only a drive letter in first place ignores case: "c:" equals "C:", but "apps" and "Apps"
  // differ even for Windows paths.
  if (first && flavour == PathFlavour::Windows && is_drive(a) && is_drive(b)) {
    return lower_ascii(a[0]) == lower_ascii(b[0]);
  }
  return a == b;
}

}  // namespace

namespace detail {

// Comparing whole components keeps /opt/app2/x out of /opt/app, which a plain text prefix would
// let in. A path equal to the folder counts as lying under it.
bool path_lies_under(std::string_view path, std::string_view folder, PathFlavour flavour) {
  const auto folder_parts = components(folder, flavour);
  const auto path_parts = components(path, flavour);
  if (folder_parts.empty() || folder_parts.size() > path_parts.size()) return false;
  for (std::size_t i = 0; i < folder_parts.size(); ++i) {
    if (!same_component(path_parts[i], folder_parts[i], i == 0, flavour)) return false;
  }
  return true;
}

bool is_program_running_under(const fs::path& folder, const std::vector<fs::path>& executables) {
  std::vector<std::string> forms{path_text(folder)};
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  // When the folder cannot be resolved, for example because it does not exist, the given form
  // alone is compared.
  if (!ec) {
    std::string text = path_text(simplify_verbatim_path(canonical));
    if (text != forms.front()) forms.push_back(std::move(text));
  }
  for (const auto& executable : executables) {
    const std::string text = path_text(executable);
    for (const auto& form : forms) {
      if (path_lies_under(text, form, kNativeFlavour)) return true;
    }
  }
  return false;
}

}  // namespace detail

bool is_program_running_under(const fs::path& folder) {
  return detail::is_program_running_under(folder, running_executables());
}

}  // namespace veltro::platform

/*
 * Turns the text of a URI list into local paths. parse_uri_list cuts and trims the lines and
 * passes each candidate to file_uri_to_path, which yields a path or nothing, so one unusable item
 * does not end the list.
 */
#include "gtk/drop_uris.hpp"

#include <string>

#include "util/percent.hpp"
#include "util/text.hpp"

namespace veltro::shell {

namespace {

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  // substr stops at the end of a short text, so no length check is needed first.
  return ascii_iequal(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::optional<std::filesystem::path> file_uri_to_path(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!starts_with_ci(uri, scheme)) return std::nullopt;
  std::string_view rest = uri.substr(scheme.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !starts_with_ci(host, "localhost")) return std::nullopt;
  // The prefix test alone would accept "localhost.example"; the host must also be exactly nine
  // characters long.
  if (!host.empty() && host.size() != std::string_view("localhost").size()) return std::nullopt;
  std::string_view path = rest.substr(slash);
  // Query and fragment are no part of a file's name once encoded; a raw "#"
  // or "?" would have been escaped by a well-formed list.
  if (const auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
  auto decoded = percent_decode_bytes(path);
  if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
  return std::filesystem::path(*decoded);
}

std::vector<std::filesystem::path> parse_uri_list(std::string_view text) {
  std::vector<std::filesystem::path> paths;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a further line feed the rest becomes empty, which ends the loop after this line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    if (auto path = file_uri_to_path(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace veltro::shell

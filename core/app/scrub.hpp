#pragma once

// Taking the user's home folder and names out of texts that leave the
// machine (the diagnostics archive): home-folder paths become "~", names
// "<benutzer>". Pure: the caller gathers what to look for.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltro {

inline constexpr std::string_view kScrubbedHome = "~";
inline constexpr std::string_view kScrubbedName = "<benutzer>";

struct ScrubData {
  // The home folder as text; further spellings of the same folder (its
  // resolved form) after it.
  std::vector<std::string> homes;
  // The values of USERNAME, USER and LOGNAME, in this order.
  std::vector<std::string> user_names;
  // The profile's display name, then each of its words.
  std::vector<std::string> profile_names;
};

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The home folder (and its resolved form where links make it differ), the
// values of USERNAME, USER and LOGNAME that are set and not empty, then the
// display name and each of its blank-separated words.
ScrubData gather_scrub_data(const std::filesystem::path& home, std::string_view display_name, const EnvLookup& env);

// Every spelling of the home folders, longest first: as given, with "\" or
// "/" throughout, JSON-escaped, percent-encoded, and the 8.3 short names.
std::vector<std::string> home_forms(const ScrubData& data);

// The names to replace as whole words, longest first: the user names, the
// last part of each home folder and the profile names, those of at least four
// characters without "\" or "/", each also percent-encoded and JSON-escaped
// where that differs.
std::vector<std::string> name_forms(const ScrubData& data);

// First every home form (ASCII letters compared without case), then every
// name where it stands as a word of its own.
std::string scrub_text(const ScrubData& data, std::string_view text);

}  // namespace veltro

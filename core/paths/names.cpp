#include "paths/names.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "platform/platform.hpp"
#include "util/text.hpp"
#include "util/visible_text.hpp"
#include "util/unicode.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxSanitizedBytes = 120;
constexpr std::string_view kUnnamed = "Unbenannt";

// Code points of a UTF-8 text; each invalid byte reads as U+FFFD.
std::u32string decode(std::string_view text) {
  const std::string valid = lossy_utf8(text);
  const auto* s = reinterpret_cast<const uint8_t*>(valid.data());
  const auto length = static_cast<int32_t>(valid.size());
  std::u32string out;
  out.reserve(valid.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    out.push_back(static_cast<char32_t>(c < 0 ? 0xFFFD : c));
  }
  return out;
}

std::size_t utf8_length(char32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

std::string encode(const std::u32string& text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

bool is_forbidden(char32_t c) {
  switch (c) {
    case U'"':
    case U'*':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|':
      return true;
    default:
      return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  }
}

bool is_white_space(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

void trim_white_space(std::u32string& text) {
  std::size_t begin = 0;
  while (begin < text.size() && is_white_space(text[begin])) ++begin;
  std::size_t end = text.size();
  while (end > begin && is_white_space(text[end - 1])) --end;
  text = text.substr(begin, end - begin);
}

void trim_trailing_dots_and_spaces(std::u32string& text) {
  while (!text.empty() && (text.back() == U'.' || text.back() == U' ')) text.pop_back();
}

std::string to_nfc(std::string_view text) {
  const std::string valid = lossy_utf8(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return valid;
  icu::UnicodeString normal = nfc->normalize(icu::UnicodeString::fromUTF8(valid), status);
  if (U_FAILURE(status)) return valid;
  std::string out;
  normal.toUTF8String(out);
  return out;
}

void backslashes_to_slashes(std::string& text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
}

void trim_trailing_slashes(std::string& text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
}

// True when `text` is `dir` or lies below it.
bool is_at_or_below(std::string_view text, std::string_view dir) {
  if (text == dir) return true;
  return text.size() > dir.size() && text.substr(0, dir.size()) == dir && text[dir.size()] == '/';
}

constexpr std::array<std::string_view, 12> kUnixSystemDirs = {
    "/bin",  "/boot", "/dev", "/etc", "/lib",    "/lib64",
    "/proc", "/sbin", "/sys", "/usr", "/System", "/Library",
};

constexpr std::array<std::string_view, 4> kWindowsSystemDirs = {
    "c:/windows",
    "c:/program files",
    "c:/program files (x86)",
    "c:/programdata",
};

// --- Display paths ---

enum class TokenKind : std::uint8_t { Prefix, Root, Name };

struct Token {
  TokenKind kind;
  std::string key;  // what the comparison sees
  std::size_t begin = 0, end = 0;
};

bool is_separator(char c, PathFlavour flavour) {
  return c == '/' || (flavour == PathFlavour::Windows && c == '\\');
}

// The components of a path as the platform compares them: repeated
// separators and "." components vanish; on Windows a leading drive letter
// compares regardless of case.
std::vector<Token> tokenize(std::string_view text, PathFlavour flavour) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  if (flavour == PathFlavour::Windows) {
    if (text.size() >= 2 && is_separator(text[0], flavour) && is_separator(text[1], flavour)) {
      // UNC, verbatim and device paths: the double separator is their prefix.
      tokens.push_back({TokenKind::Prefix, "\\\\", 0, 2});
      i = 2;
    } else if (text.size() >= 2 && text[1] == ':' &&
               ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
      std::string drive{static_cast<char>(text[0] & ~0x20), ':'};
      tokens.push_back({TokenKind::Prefix, drive, 0, 2});
      i = 2;
    }
  }
  if (i < text.size() && is_separator(text[i], flavour) && (tokens.empty() || tokens[0].key != "\\\\")) {
    tokens.push_back({TokenKind::Root, "/", i, i + 1});
    ++i;
  }
  while (i < text.size()) {
    if (is_separator(text[i], flavour)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !is_separator(text[end], flavour)) ++end;
    std::string_view name = text.substr(i, end - i);
    if (name != ".") tokens.push_back({TokenKind::Name, std::string(name), i, end});
    i = end;
  }
  return tokens;
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  std::u32string name = decode(text);
  for (char32_t& c : name) {
    if (is_forbidden(c)) c = U'-';
  }
  trim_white_space(name);
  trim_trailing_dots_and_spaces(name);
  std::size_t dots = 0;
  while (dots < name.size() && name[dots] == U'.') ++dots;
  name.erase(0, dots);

  std::size_t bytes = 0;
  for (char32_t c : name) bytes += utf8_length(c);
  while (bytes > kMaxSanitizedBytes) {
    bytes -= utf8_length(name.back());
    name.pop_back();
  }
  trim_white_space(name);
  trim_trailing_dots_and_spaces(name);
  if (name.empty()) return std::string(kUnnamed);

  std::string out = encode(name);
  // What is left can only fail as a device name; the prefix makes it none.
  if (!check_path_component(out)) return "_" + out;
  return out;
}

bool is_app_reserved_path(std::string_view rel) {
  const std::string text = to_nfc(rel);
  std::size_t begin = 0;
  while (begin < text.size() && (text[begin] == '/' || text[begin] == '\\')) ++begin;
  if (begin == text.size()) return false;
  std::size_t end = begin;
  while (end < text.size() && text[end] != '/' && text[end] != '\\') ++end;
  std::string top = ascii_lower(std::string_view(text).substr(begin, end - begin));
  while (!top.empty() && (top.back() == '.' || top.back() == ' ')) top.pop_back();
  if (top.empty()) return false;
  if (top == ".veltro") return true;
  constexpr std::string_view kAlias = "veltro~";
  if (top.size() <= kAlias.size() || top.compare(0, kAlias.size(), kAlias) != 0) return false;
  for (std::size_t i = kAlias.size(); i < top.size(); ++i) {
    if (top[i] < '0' || top[i] > '9') return false;
  }
  return true;
}

bool is_system_dir(std::string_view path, Os os, const std::vector<std::string>& further) {
  std::string text = lossy_utf8(path);
  backslashes_to_slashes(text);

  if (os != Os::Windows) {
    trim_trailing_slashes(text);
    if (text.empty()) return true;
    for (std::string_view dir : kUnixSystemDirs) {
      if (is_at_or_below(text, dir)) return true;
    }
    return false;
  }

  constexpr std::string_view kVerbatim = "//?/";
  while (text.compare(0, kVerbatim.size(), kVerbatim) == 0) text.erase(0, kVerbatim.size());
  trim_trailing_slashes(text);
  text = unicode_lower(text);
  if (text.empty() || (text.size() == 2 && text[1] == ':')) return true;

  for (std::string_view dir : kWindowsSystemDirs) {
    if (is_at_or_below(text, dir)) return true;
  }
  for (const auto& extra : further) {
    std::string dir = lossy_utf8(extra);
    backslashes_to_slashes(dir);
    trim_trailing_slashes(dir);
    dir = unicode_lower(dir);
    // An empty entry would make every rooted path a system folder.
    if (dir.empty()) continue;
    if (is_at_or_below(text, dir)) return true;
  }
  return false;
}

bool is_system_dir(const fs::path& path, Os os, const std::vector<fs::path>& further) {
  std::vector<std::string> texts;
  texts.reserve(further.size());
  for (const auto& dir : further) texts.push_back(path_text(dir));
  return is_system_dir(path_text(path), os, texts);
}

std::string display_path(std::string_view path, std::optional<std::string_view> home, PathFlavour flavour) {
  std::string text = visible_text(path);
  if (!home) return text;
  const std::vector<Token> home_tokens = tokenize(lossy_utf8(*home), flavour);
  if (home_tokens.empty()) return text;
  const std::vector<Token> tokens = tokenize(text, flavour);
  if (tokens.size() < home_tokens.size()) return text;
  for (std::size_t i = 0; i < home_tokens.size(); ++i) {
    if (tokens[i].kind != home_tokens[i].kind || tokens[i].key != home_tokens[i].key) return text;
  }

  std::size_t first = home_tokens.size();
  while (first < tokens.size() && tokens[first].kind != TokenKind::Name) ++first;
  if (first == tokens.size()) return "~";
  const std::size_t begin = tokens[first].begin;
  const std::size_t end = tokens.back().end;
  const char separator = flavour == PathFlavour::Windows ? '\\' : '/';
  return std::string("~") + separator + text.substr(begin, end - begin);
}

std::string display_path(const fs::path& path, const std::optional<fs::path>& home) {
  if (!home) return display_path(path_text(path), std::nullopt, kNativeFlavour);
  const std::string home_text = path_text(*home);
  return display_path(path_text(path), std::optional<std::string_view>(home_text), kNativeFlavour);
}

std::vector<std::string> paths_for_display(const std::vector<fs::path>& paths,
                                           const std::optional<fs::path>& home) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const auto& path : paths) out.push_back(display_path(path, home));
  return out;
}

namespace {

std::optional<fs::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

}  // namespace

SystemDirs collect_system_dirs() {
  SystemDirs dirs;
  for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
    auto dir = env_path(name);
    if (!dir) continue;
    bool known = false;
    for (const auto& seen : dirs.program_files) known = known || seen == *dir;
    if (!known) dirs.program_files.push_back(std::move(*dir));
  }
  dirs.appdata = env_path("APPDATA");
  dirs.local_appdata = env_path("LOCALAPPDATA");
  dirs.xdg_config_home = env_path("XDG_CONFIG_HOME");
  dirs.xdg_data_home = env_path("XDG_DATA_HOME");
  dirs.home = platform::home_dir();
  return dirs;
}

Os host_os() {
#if defined(_WIN32)
  return Os::Windows;
#elif defined(__APPLE__)
  return Os::Macos;
#else
  return Os::Linux;
#endif
}

}  // namespace veltro

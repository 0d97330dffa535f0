/*
 * Carries out requests to open an address, a folder or an item by calling the functions held in
 * DesktopServices. Outside Windows, reveal_item tries show_items first and falls back to xdg-open
 * on the containing folder, while open_folder goes straight to xdg-open. Failures come back as
 * text and nothing is retried later. file_uri is built on every system and prepares the argument
 * for show_items.
 */
#include "launch/system_opener.hpp"

#include <system_error>

#include <fmt/format.h>

#include "launch/launch.hpp"
#include "util/text.hpp"

namespace veltro {

namespace fs = std::filesystem;

std::string file_uri(const fs::path& absolute) {
  std::string text = path_text(absolute);
#ifdef _WIN32
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  if (!text.starts_with("/")) text.insert(text.begin(), '/');
#endif
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char ch : text) {
    // Where char is signed, a byte such as 0xC3 is negative and would index kHex out of range; as
    // unsigned it gives "%C3".
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  return out;
}

#ifndef _WIN32

namespace {

tl::expected<void, std::string> refuse_missing(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return tl::unexpected(fmt::format("nicht vorhanden: {}", path_text(path)));
  return {};
}

}  // namespace

tl::expected<void, std::string> DesktopOpener::xdg_open(const std::string& argument) {
  const auto program = services_.find_program ? services_.find_program("xdg-open") : std::nullopt;
  if (!program) return tl::unexpected(std::string("xdg-open nicht gefunden"));
  if (!services_.spawn) return tl::unexpected(std::string("Programmstart nicht möglich"));
  return services_.spawn({program->string(), argument});
}

tl::expected<void, std::string> DesktopOpener::open_url(const std::string& url) {
  // Only checked absolute addresses arrive; one that could read as an option
  // never goes on a command line.
  if (!url.starts_with("https://")) return tl::unexpected(std::string("keine https-Adresse"));
  // When launch_uri is set its result is final: an error is returned without trying xdg-open.
  if (services_.launch_uri) return services_.launch_uri(url);
  return xdg_open(url);
}

tl::expected<void, std::string> DesktopOpener::open_folder(const fs::path& folder) {
  if (auto present = refuse_missing(folder); !present) return present;
  // An absolute path starts with a slash, so a folder named "-x" cannot be read as an option.
  return xdg_open(fs::absolute(folder).string());
}

tl::expected<void, std::string> DesktopOpener::reveal_item(const fs::path& item) {
  if (auto present = refuse_missing(item); !present) return present;
  const fs::path absolute = fs::absolute(item);
  std::string bus_error;
  if (services_.show_items) {
    auto shown = services_.show_items(file_uri(absolute));
    if (shown) return {};
    // Kept so that, if xdg-open fails too, the user sees both reasons; a successful fallback drops
    // it.
    bus_error = shown.error();
  }
  const fs::path parent = absolute.parent_path();
  auto opened = xdg_open((parent.empty() ? absolute : parent).string());
  if (!opened && !bus_error.empty()) return tl::unexpected(fmt::format("{}; {}", bus_error, opened.error()));
  return opened;
}

DesktopServices process_desktop_services() {
  DesktopServices services;
  const LaunchHost host = process_launch_host(Os::Linux);
  services.find_program = host.find_executable;
  services.spawn = [](const std::vector<std::string>& argv) -> tl::expected<void, std::string> {
    // front() and begin() + 1 below need at least one element.
    if (argv.empty()) return tl::unexpected(std::string("kein Programm"));
    LaunchCommand command;
    command.program = argv.front();
    command.args.assign(argv.begin() + 1, argv.end());
    auto started = spawn_detached(command, Os::Linux);
    if (!started) return tl::unexpected(diagnostic(started.error()));
    return {};
  };
  return services;
}

SystemOpener& default_system_opener() {
  static DesktopOpener opener(process_desktop_services());
  return opener;
}

#endif

}  // namespace veltro

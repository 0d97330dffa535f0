#pragma once

// The system's own viewers: the default browser for a web address and the
// file manager for folders and files. Replaceable, so the commands that use
// it can be tested without starting anything.

#include <filesystem>
#include <functional>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace veltro {

// Every call hands the request over and returns; the error is a short text
// for the user ("nicht vorhanden: …", the system's own message).
class SystemOpener {
 public:
  virtual ~SystemOpener() = default;
  // An absolute https address, already checked, in the default browser.
  virtual tl::expected<void, std::string> open_url(const std::string& url) = 0;
  // A folder's content in the file manager.
  virtual tl::expected<void, std::string> open_folder(const std::filesystem::path& folder) = 0;
  // The containing folder with `item` selected.
  virtual tl::expected<void, std::string> reveal_item(const std::filesystem::path& item) = 0;
};

// "file://" plus the absolute path, each byte outside [A-Za-z0-9-._~/] as
// %XX; on Windows "file:///C:/…" with forward slashes.
std::string file_uri(const std::filesystem::path& absolute);

#ifndef _WIN32
// How a free desktop is asked. Each member may be empty.
struct DesktopServices {
  // The file manager's D-Bus interface (org.freedesktop.FileManager1
  // ShowItems) for one file URI.
  std::function<tl::expected<void, std::string>(const std::string& uri)> show_items;
  // The default handler of a URI, started without a shell.
  std::function<tl::expected<void, std::string>(const std::string& uri)> launch_uri;
  // Starts a program (absolute path first) detached, without a shell.
  std::function<tl::expected<void, std::string>(const std::vector<std::string>& argv)> spawn;
  // The absolute path of a program on PATH.
  std::function<std::optional<std::filesystem::path>(std::string_view name)> find_program;
};

// The opener of a free desktop: a folder goes to "xdg-open"; an item to the
// file manager's ShowItems, and when that is missing or fails, its folder to
// "xdg-open"; an address to launch_uri, else to "xdg-open" as one argument.
// A path that does not exist is refused before anything starts.
class DesktopOpener final : public SystemOpener {
 public:
  explicit DesktopOpener(DesktopServices services) : services_(std::move(services)) {}
  tl::expected<void, std::string> open_url(const std::string& url) override;
  tl::expected<void, std::string> open_folder(const std::filesystem::path& folder) override;
  tl::expected<void, std::string> reveal_item(const std::filesystem::path& item) override;

 private:
  tl::expected<void, std::string> xdg_open(const std::string& argument);
  DesktopServices services_;
};

// Detached start (posix_spawn, null streams) and PATH search of this process.
DesktopServices process_desktop_services();
#endif

// This system's opener without a window layer: on Windows the shell's
// ShellExecuteExW and SHOpenFolderAndSelectItems, elsewhere DesktopOpener over
// process_desktop_services() (no D-Bus).
SystemOpener& default_system_opener();

}  // namespace veltro

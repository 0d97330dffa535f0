#pragma once

// What the window layer offers the rest of the shell: broadcasting to the
// page, progress channels, native dialogs and ending the process. The GTK layer
// implements it; tests use a fake. Every method may be called from any thread;
// the GTK implementation posts to the main loop and keeps the order of calls.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "error/app_error.hpp"
#include "launch/system_opener.hpp"

namespace veltro::shell {

// One file-dialog filter: display name and extensions without the dot.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

using DialogResult = tl::expected<std::optional<std::filesystem::path>, AppError>;
using MultiDialogResult = tl::expected<std::vector<std::filesystem::path>, AppError>;

// Where a channel message goes: the channel the page passed as "onEvent" and
// the page that passed it, as the window layer counts the pages it loads.
// Every page numbers its channels from 1, so an id alone would also name a
// channel of the page loaded after it.
struct ChannelAddress {
  std::uint64_t page = 0;
  std::uint64_t id = 0;
};

class ShellPort {
 public:
  virtual ~ShellPort() = default;

  // One broadcast event to every page: its name and compact JSON payload.
  virtual void broadcast(std::string_view name, std::string payload_json) = 0;

  // One message on the progress channel the page passed as "onEvent"; once
  // that page is gone the message is dropped.
  virtual void send_channel(ChannelAddress channel, std::string message_json) = 0;

  // Native dialogs, modal to the main window when it exists. They block the
  // calling thread until closed, so callers run them on the blocking pool.
  // Nothing when the user cancelled.
  // `proposed_name` is a file name, or a whole path whose folder the dialog
  // opens in with that file selected.
  virtual DialogResult save_file_dialog(std::string title, std::string proposed_name, FileFilter filter) = 0;
  virtual DialogResult pick_folder_dialog(std::string title) = 0;
  // One existing local file; the first filter is the one shown first, and no
  // filters show every file.
  virtual DialogResult open_file_dialog(std::string title, std::vector<FileFilter> filters) = 0;
  // Several existing local files, in the dialog's order; an empty list when
  // the user cancelled. Where a port offers no multi-select dialog, the
  // single-file one stands in.
  virtual MultiDialogResult open_files_dialog(std::string title, std::vector<FileFilter> filters) {
    auto one = open_file_dialog(std::move(title), std::move(filters));
    if (!one) return tl::unexpected(std::move(one.error()));
    std::vector<std::filesystem::path> paths;
    if (*one) paths.push_back(std::move(**one));
    return paths;
  }

  // The default browser and the file manager. Without a window layer: the
  // system's plain opener (no D-Bus).
  virtual SystemOpener& system_opener() { return default_system_opener(); }

  // Brings the main window to the front.
  virtual void focus_main_window() = 0;

  // Ends the event loop and the process with `code`.
  virtual void exit(int code) = 0;
};

}  // namespace veltro::shell

#pragma once

// The save-file and pick-folder dialogs for command bodies. A native dialog
// blocks the thread that shows it, so it runs on the blocking pool while the
// calling task waits; the main thread keeps running the page.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runtime.hpp"
#include "settings/commands.hpp"
#include "shell_port.hpp"

namespace veltro::shell {

// The chosen path exactly as the dialog gives it, nothing on cancel, or the
// dialog's own error. A blocking task that did not complete gives the internal
// error "Dialog: {}" with a new correlation id, not logged.
DialogResult save_file_dialog(Runtime& runtime, ShellPort& port, std::string_view title,
                              std::string_view proposed_name, FileFilter filter);
DialogResult pick_folder_dialog(Runtime& runtime, ShellPort& port, std::string_view title);

// The folder picker of settings_choose_dir over pick_folder_dialog. The start
// folder is not passed on: the dialog opens where the system chooses.
class PortFolderDialog final : public FolderDialog {
 public:
  PortFolderDialog(Runtime& runtime, ShellPort& port) : runtime_(runtime), port_(port) {}
  tl::expected<std::optional<std::filesystem::path>, AppError> pick_folder(
      std::string_view title, const std::optional<std::filesystem::path>& start) override;

 private:
  Runtime& runtime_;
  ShellPort& port_;
};

}  // namespace veltro::shell

#pragma once

// The save-file, open-file and pick-folder dialogs for command bodies. A native dialog
// blocks the thread that shows it, so it runs on the blocking pool while the
// calling task waits; the main thread keeps running the page.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/programs.hpp"
#include "error/enums.hpp"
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
DialogResult open_file_dialog(Runtime& runtime, ShellPort& port, std::string_view title,
                              std::vector<FileFilter> filters);

// The multi-select open dialog on the blocking pool; an empty list on cancel.
MultiDialogResult open_files_dialog(Runtime& runtime, ShellPort& port, std::string_view title,
                                    std::vector<FileFilter> filters);
// The filters of the program-file dialog on `os`: "Programm" with "exe" on
// Windows and "app" on macOS. None on Linux, where programs are AppImages or
// files without an extension that no pattern would show.
std::vector<FileFilter> program_file_filters(Os os);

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

// The program-file picker of program_add_manual over open_file_dialog, with
// the filters of the system the program runs on.
class PortProgramFileDialog final : public commands::ProgramFileDialog {
 public:
  PortProgramFileDialog(Runtime& runtime, ShellPort& port, Os os) : runtime_(runtime), port_(port), os_(os) {}
  tl::expected<std::optional<std::filesystem::path>, AppError> pick_program_file(std::string_view title) override;

 private:
  Runtime& runtime_;
  ShellPort& port_;
  Os os_;
};

}  // namespace veltro::shell

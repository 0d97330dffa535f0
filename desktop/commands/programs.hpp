#pragma once

// The programs commands: list, rescan, preferred installation, manual
// installation and launch. Plain bodies; the dispatcher runs them off the
// window thread.

#include <filesystem>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "app/app.hpp"
#include "commands/command.hpp"
#include "error/app_error.hpp"

namespace veltro::commands {

// The shell's open-file dialog for a program file: one file, the title given,
// a filter "Programm" for the system's program files ("exe" on Windows, "app"
// on macOS; none on Linux, where AppImages and binaries often have no
// extension). Nothing when the user closed
// it without a choice; the dialog's own failure ("Dialog: {}") otherwise.
class ProgramFileDialog {
 public:
  virtual ~ProgramFileDialog() = default;
  virtual tl::expected<std::optional<std::filesystem::path>, AppError> pick_program_file(std::string_view title) = 0;
};

Reply programs_list(App& app);
Reply programs_rescan(App& app);
Reply program_set_preferred(App& app, std::string_view req_json);
// The answer is the added installation, or null when the dialog was cancelled.
Reply program_add_manual(App& app, std::string_view req_json, ProgramFileDialog& dialog);
Reply program_launch(App& app, std::string_view req_json);

}  // namespace veltro::commands

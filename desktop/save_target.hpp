#pragma once

// Where a save road writes when the export gives the dialog's answer its own
// extension. The dialog asked about replacing only the name as the user
// typed it; a file of the extended name is replaced only once the dialog has
// asked about that very name.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "shell_port.hpp"

namespace veltro::shell {

// A save dialog given the proposed name: a file name, or a whole path when
// the dialog is offered again for a file it did not ask about.
using SaveDialog = std::function<DialogResult(std::string_view proposed)>;
// The road's own naming: the path it writes for the dialog's answer.
using SaveName = std::function<std::filesystem::path(const std::filesystem::path& chosen)>;

// The path to write, or nothing on cancel, or the dialog's error. An answer
// the road keeps as it is comes back unchanged; a changed name (an extension
// appended) comes back when nothing stands there yet, and otherwise the
// dialog is offered again with that whole path, so its own question about
// replacing covers it.
DialogResult choose_save_target(const SaveDialog& dialog, std::string proposed, const SaveName& named);

}  // namespace veltro::shell

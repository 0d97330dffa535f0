/*
 * Runs native dialogs on the blocking pool and makes the calling task wait for the answer. The
 * free functions copy their text arguments into a closure, spawn it and join it; the two port
 * classes adapt them to the picker interfaces of other commands. Callers see a failed task and a
 * dialog's own error in the same error type.
 */
#include "dialogs.hpp"

#include <string>
#include <utility>

#include "util/id.hpp"

namespace veltro::shell {
namespace {

// Two results are nested here: the outer one says whether the task completed, the inner one is the
// dialog's own path, cancel or error, passed on unchanged.
DialogResult joined_dialog(BlockingTask<DialogResult> task) {
  auto joined = task.join();
  if (!joined) {
    // Not logged: the caller rejects its command with it and the user sees the id.
    return tl::unexpected(AppError{AppError::Internal{"Dialog: " + joined.error(), new_id()}});
  }
  return std::move(*joined);
}

}  // namespace

DialogResult save_file_dialog(Runtime& runtime, ShellPort& port, std::string_view title,
                              std::string_view proposed_name, FileFilter filter) {
  // The title and name are copied because a string_view does not own its text. The port is
  // captured by reference, which holds because the join keeps this call waiting until the task is
  // done.
  return joined_dialog(runtime.spawn_blocking(
      [&port, title = std::string(title), name = std::string(proposed_name), filter = std::move(filter)]() mutable {
        return port.save_file_dialog(std::move(title), std::move(name), std::move(filter));
      }));
}

DialogResult pick_folder_dialog(Runtime& runtime, ShellPort& port, std::string_view title) {
  return joined_dialog(runtime.spawn_blocking(
      [&port, title = std::string(title)]() mutable { return port.pick_folder_dialog(std::move(title)); }));
}

MultiDialogResult open_files_dialog(Runtime& runtime, ShellPort& port, std::string_view title,
                                    std::vector<FileFilter> filters) {
  auto joined = runtime
                    .spawn_blocking([&port, title = std::string(title), filters = std::move(filters)]() mutable {
                      return port.open_files_dialog(std::move(title), std::move(filters));
                    })
                    .join();
  // The join is spelled out again because joined_dialog takes only tasks that yield a single
  // DialogResult.
  if (!joined) return tl::unexpected(AppError{AppError::Internal{"Dialog: " + joined.error(), new_id()}});
  return std::move(*joined);
}

DialogResult open_file_dialog(Runtime& runtime, ShellPort& port, std::string_view title,
                              std::vector<FileFilter> filters) {
  return joined_dialog(runtime.spawn_blocking([&port, title = std::string(title), filters = std::move(filters)]() mutable {
    return port.open_file_dialog(std::move(title), std::move(filters));
  }));
}

std::vector<FileFilter> program_file_filters(Os os) {
  switch (os) {
    case Os::Windows:
      return {FileFilter{"Programm", {"exe"}}};
    case Os::Macos:
      return {FileFilter{"Programm", {"app"}}};
    case Os::Linux:
      break;
  }
  // Linux leaves the switch and gets an empty list, meaning no filter.
  return {};
}

tl::expected<std::optional<std::filesystem::path>, AppError> PortProgramFileDialog::pick_program_file(
    std::string_view title) {
  return open_file_dialog(runtime_, port_, title, program_file_filters(os_));
}

tl::expected<std::optional<std::filesystem::path>, AppError> PortFolderDialog::pick_folder(
    std::string_view title, const std::optional<std::filesystem::path>&) {
  return pick_folder_dialog(runtime_, port_, title);
}

}  // namespace veltro::shell

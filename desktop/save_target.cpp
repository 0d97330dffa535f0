#include "save_target.hpp"

#include <system_error>
#include <utility>

#include "detect/text_path.hpp"

namespace veltro::shell {

namespace fs = std::filesystem;

namespace {

// Anything there, a dangling link too; a path that cannot be looked at
// counts as taken, so nothing unseen is replaced.
bool nothing_at(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  return status.type() == fs::file_type::not_found;
}

}  // namespace

DialogResult choose_save_target(const SaveDialog& dialog, std::string proposed, const SaveName& named) {
  while (true) {
    auto chosen = dialog(proposed);
    if (!chosen || !*chosen) return chosen;
    fs::path target = named(**chosen);
    if (target == **chosen || nothing_at(target)) return target;
    proposed = fs_path_to_text(target);
  }
}

}  // namespace veltro::shell

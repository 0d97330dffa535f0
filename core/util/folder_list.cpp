#include "util/folder_list.hpp"

#include <system_error>

#include "util/fs.hpp"

namespace veltro {

tl::expected<std::vector<std::filesystem::path>, FolderListError> list_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return tl::unexpected(FolderListError{false, os_error_from(ec)});
  std::vector<std::filesystem::path> out;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    out.push_back(it->path());
  }
  if (ec) return tl::unexpected(FolderListError{true, os_error_from(ec)});
  return out;
}

}  // namespace veltro

#include "util/folder_list.hpp"

#include "util/fs.hpp"

namespace veltro {

namespace {

class RealFolderOpener final : public FolderOpener {
 public:
  std::filesystem::directory_iterator open(const std::filesystem::path& folder, std::error_code& ec) override {
    return std::filesystem::directory_iterator(folder, ec);
  }
};

// Told by the code alone: the iterator gives no sign whether the folder did
// not open or its first entry could not be read.
bool is_missing(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

}  // namespace

FolderOpener& real_folder_opener() {
  static RealFolderOpener opener;
  return opener;
}

tl::expected<std::vector<std::filesystem::path>, FolderListError> list_folder(const std::filesystem::path& folder,
                                                                             FolderOpener& opener) {
  std::error_code ec;
  std::filesystem::directory_iterator it = opener.open(folder, ec);
  if (ec) return tl::unexpected(FolderListError{is_missing(ec), os_error_from(ec)});
  std::vector<std::filesystem::path> out;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    out.push_back(it->path());
  }
  if (ec) return tl::unexpected(FolderListError{false, os_error_from(ec)});
  return out;
}

}  // namespace veltro

// The file-system probe on Windows: attributes and reparse tags of an entry
// itself (links are not followed), the final path of what a path opens, and
// single folders. Built only for Windows.
#ifdef _WIN32

#include <windows.h>

#include <string>

#include "paths/rel_path.hpp"

namespace veltro {

namespace {

// A handle that only reads attributes; folders need backup semantics to be
// opened at all, and FILE_FLAG_OPEN_REPARSE_POINT opens a link itself.
class EntryHandle {
 public:
  EntryHandle(const std::filesystem::path& path, bool follow_links)
      : handle_(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                            nullptr)) {}
  EntryHandle(const EntryHandle&) = delete;
  EntryHandle& operator=(const EntryHandle&) = delete;
  ~EntryHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

class WinFsProbe final : public FsProbe {
 public:
  tl::expected<EntryAttributes, OsError> symlink_attributes(const std::filesystem::path& path) override {
    const EntryHandle entry(path, false);
    if (!entry.is_open()) return tl::unexpected(OsError::last_windows());
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &info, sizeof info)) {
      return tl::unexpected(OsError::last_windows());
    }
    EntryAttributes out;
    out.attributes = info.FileAttributes;
    if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) out.reparse_tag = info.ReparseTag;
    return out;
  }

  // The final path comes with the verbatim prefix (\\?\C:\..., \\?\UNC\...);
  // resolve_in_root compares it to a root read the same way and simplifies it.
  tl::expected<std::filesystem::path, OsError> canonicalize(const std::filesystem::path& path) override {
    const EntryHandle entry(path, true);
    if (!entry.is_open()) return tl::unexpected(OsError::last_windows());
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          GetFinalPathNameByHandleW(entry.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (length == 0) return tl::unexpected(OsError::last_windows());
      // Too small a buffer gives the size needed, the terminating null included.
      if (length < buffer.size()) {
        buffer.resize(length);
        return std::filesystem::path(std::move(buffer));
      }
      buffer.resize(length);
    }
  }

  tl::expected<void, OsError> create_dir(const std::filesystem::path& path) override {
    // ERROR_ALREADY_EXISTS reads as kind AlreadyExists.
    if (!CreateDirectoryW(path.c_str(), nullptr)) return tl::unexpected(OsError::last_windows());
    return {};
  }
};

}  // namespace

FsProbe& real_fs_probe() {
  static WinFsProbe probe;
  return probe;
}

}  // namespace veltro

#endif  // _WIN32

#pragma once

// Relative paths from outside (front end, packs, catalog, archives, the URI
// schemes) are validated component by component and resolved inside a root
// without following symbolic links or junctions.
//
// The text layer never touches the file system. The file-system layer reads
// through an FsProbe so the Windows rules (reparse points, junctions, verbatim
// prefixes) can be exercised on any system with a fake.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"

namespace veltro {

inline constexpr std::size_t kMaxComponentBytes = 240;

// File attributes as Windows reports them; the real probe on other systems
// maps a symbolic link to a name-surrogate reparse point and a folder to the
// directory attribute.
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrReparsePoint = 0x400;
inline constexpr std::uint32_t kReparseTagNameSurrogate = 0x20000000;
inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;
inline constexpr std::uint32_t kReparseTagMountPoint = 0xA0000003;  // junction

struct EntryAttributes {
  std::uint32_t attributes = 0;
  std::uint32_t reparse_tag = 0;

  bool is_dir() const { return (attributes & kAttrDirectory) != 0; }
  // A symbolic link or junction (a name surrogate); other reparse points, such
  // as cloud placeholders, are ordinary entries.
  bool is_link() const {
    return (attributes & kAttrReparsePoint) != 0 && (reparse_tag & kReparseTagNameSurrogate) != 0;
  }
};

// The platform operations the file-system layer needs.
class FsProbe {
 public:
  virtual ~FsProbe() = default;
  // Attributes of an entry without following it. Kind NotFound when missing.
  virtual tl::expected<EntryAttributes, OsError> symlink_attributes(const std::filesystem::path& path) = 0;
  // Follows every link and returns the final absolute path.
  virtual tl::expected<std::filesystem::path, OsError> canonicalize(const std::filesystem::path& path) = 0;
  // Creates one folder (not its parents); kind AlreadyExists when an entry of
  // that name exists.
  virtual tl::expected<void, OsError> create_dir(const std::filesystem::path& path) = 0;
};

// The probe over this machine's file system.
FsProbe& real_fs_probe();

struct RootPathError {
  std::variant<RelPathError, IoError> v;
  bool operator==(const RootPathError&) const = default;
};

CoreError to_core_error(const RootPathError& error);

template <class T>
using RootResult = tl::expected<T, RootPathError>;

// --- Text layer ----------------------------------------------------------------

tl::expected<void, RelPathError> check_path_component(std::string_view component);
tl::expected<std::vector<std::string>, RelPathError> split_rel_path(std::string_view rel);
tl::expected<std::filesystem::path, RelPathError> join_rel_path(const std::filesystem::path& root,
                                                                std::string_view rel);

// The key under which two relative paths name the same target on a
// case-insensitive, normalising file system: every backslash made "/", the text in
// Unicode composed form (NFC), then lower-cased.
std::string normalize_rel_path(std::string_view rel);

// --- Verbatim prefixes ---------------------------------------------------------

enum class PathFlavour : std::uint8_t { Posix, Windows };

#ifdef _WIN32
inline constexpr PathFlavour kNativeFlavour = PathFlavour::Windows;
#else
inline constexpr PathFlavour kNativeFlavour = PathFlavour::Posix;
#endif

// "\\?\C:\x" -> "C:\x", "\\?\UNC\srv\share" -> "\\srv\share" for texts shorter
// than 250 bytes; everything else unchanged. The text form is the rule itself;
// the path form applies it only where the system has such prefixes.
std::string simplify_verbatim_text(std::string_view text);
std::filesystem::path simplify_verbatim_path(const std::filesystem::path& path);

// --- File-system layer -----------------------------------------------------------

RootResult<void> ensure_no_links(const std::filesystem::path& root, const std::filesystem::path& path,
                                 FsProbe& probe = real_fs_probe());
RootResult<std::filesystem::path> resolve_in_root(const std::filesystem::path& root,
                                                  const std::filesystem::path& path,
                                                  FsProbe& probe = real_fs_probe());
RootResult<std::filesystem::path> create_dirs_in_root(const std::filesystem::path& root, std::string_view rel_dir,
                                                      FsProbe& probe = real_fs_probe());
RootResult<std::filesystem::path> prepare_target_in_root(const std::filesystem::path& root, std::string_view rel,
                                                         FsProbe& probe = real_fs_probe());
RootResult<std::filesystem::path> write_file_in_root(const std::filesystem::path& root, std::string_view rel,
                                                     std::string_view bytes, FsProbe& probe = real_fs_probe());
RootResult<void> ensure_path_in_root(const std::filesystem::path& root, const std::filesystem::path& path,
                                     FsProbe& probe = real_fs_probe());

}  // namespace veltro

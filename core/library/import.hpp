#pragma once

// Copying picked or dropped files into the open library: a free name in the
// folder of their kind (or the one asked for), the content hash taken while
// copying, a sidecar and an index entry each.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "library/entry_view.hpp"
#include "library/model.hpp"
#include "library/state.hpp"

namespace veltro::library {

inline constexpr std::size_t kMaxImportNames = 1000;
inline constexpr std::string_view kImportTempPrefix = ".veltro-import-";

struct ImportMeta {
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> author;
  std::optional<std::string> collection;
  std::optional<MetaStatus> status;
};

// Seams for the moments a sync tool can interfere.
struct ImportHooks {
  // Just before the copy is published under `target`.
  std::function<void(const std::filesystem::path& target)> before_publish;
  // Just after it was published, before its size and time are read.
  std::function<void(const std::filesystem::path& target)> after_publish;
  // Whether a name is taken: no error when an entry exists; unset: lstat.
  std::function<std::error_code(const std::filesystem::path& target)> probe;
};

// The target folder of a file of `kind` when none is asked for.
std::string_view default_import_folder(LibraryKind kind);

// In order; the collection and the tags are checked before anything is
// copied. A name counts as free only when nothing is there (ENOENT); the
// copy is published without replacing, and a name taken meanwhile moves on
// to the next. A failure stops at that file: those before it stay, the
// index cache is not written. The caller holds the write lock.
tl::expected<std::vector<LibraryEntry>, LibraryError> import_files(Library& library,
                                                                   const std::vector<std::filesystem::path>& sources,
                                                                   const std::optional<std::string>& subfolder,
                                                                   const ImportMeta& meta,
                                                                   const std::string& default_author,
                                                                   const ImportHooks& hooks = {});

}  // namespace veltro::library

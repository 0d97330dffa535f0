#pragma once

// What the 7z and tar readers share of libarchive: owning the read handle,
// its error text, an entry's data as an EntryReader, and UTF-8 entry names.

#ifndef _WIN32
#include <locale.h>
#endif

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <archive.h>
#include <archive_entry.h>

#include "install/archive_context.hpp"

namespace veltro {

struct ArchiveReadFree {
  void operator()(struct archive* handle) const { archive_read_free(handle); }
};
using ArchiveReadHandle = std::unique_ptr<struct archive, ArchiveReadFree>;

// libarchive's text for the handle's last error.
std::string libarchive_message(struct archive* handle);

// The German reason our own read callback gave when it failed; libarchive
// only passes it on.
struct CallbackFailure {
  std::optional<std::string> text;
};

// A libarchive failure as the user sees it: the callback's own reason when
// the read callback failed, else `fallback`. libarchive's English text goes
// to the log only.
std::string libarchive_failure(struct archive* handle, const CallbackFailure& own, std::string_view fallback);

// Entry names as UTF-8, whatever the process locale is. POSIX: libarchive
// converts names into the character set of the calling thread's locale, so
// while this lives that locale is C.UTF-8. Windows: libarchive keeps wide
// names and converts them to UTF-8 itself, so this does nothing there.
class Utf8NamesScope {
 public:
  Utf8NamesScope();
  Utf8NamesScope(const Utf8NamesScope&) = delete;
  Utf8NamesScope& operator=(const Utf8NamesScope&) = delete;
  ~Utf8NamesScope();

 private:
#ifndef _WIN32
  locale_t previous_ = nullptr;
#endif
};

// The entry's name and its link target as UTF-8, read while a Utf8NamesScope
// lives; null when the entry has none or it does not convert.
const char* entry_name_utf8(struct archive_entry* entry);
const char* entry_link_target_utf8(struct archive_entry* entry);

// The data of the entry libarchive stands at.
class LibarchiveEntryReader final : public EntryReader {
 public:
  LibarchiveEntryReader(struct archive* handle, const CallbackFailure& own) : handle_(handle), own_(own) {}
  tl::expected<std::size_t, std::string> read(std::span<char> into) override;

 private:
  struct archive* handle_;
  const CallbackFailure& own_;
};

}  // namespace veltro

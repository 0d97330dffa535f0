#pragma once

// What the 7z and tar readers share of libarchive: owning the read handle,
// its error text, an entry's data as an EntryReader, and UTF-8 entry names.

#include <locale.h>

#include <memory>
#include <string>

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

// libarchive converts entry names into the character set of the calling
// thread's locale. While this lives the thread's locale is C.UTF-8, so names
// come out as UTF-8 whatever the process locale is.
class Utf8NamesScope {
 public:
  Utf8NamesScope();
  Utf8NamesScope(const Utf8NamesScope&) = delete;
  Utf8NamesScope& operator=(const Utf8NamesScope&) = delete;
  ~Utf8NamesScope();

 private:
  locale_t previous_ = nullptr;
};

// The data of the entry libarchive stands at.
class LibarchiveEntryReader final : public EntryReader {
 public:
  explicit LibarchiveEntryReader(struct archive* handle) : handle_(handle) {}
  tl::expected<std::size_t, std::string> read(std::span<char> into) override;

 private:
  struct archive* handle_;
};

}  // namespace veltro

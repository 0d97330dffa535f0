/*
 * Adapts libarchive to the readers' conventions. Errors come out as German text while libarchive's
 * own wording goes to the log, names come out as UTF-8, and entry data is pulled through read().
 * On POSIX the name functions depend on a live Utf8NamesScope on the same thread, because they use
 * libarchive's locale-dependent getters.
 */
#include "install/archive_libarchive.hpp"

#include <spdlog/spdlog.h>

namespace veltro {

#ifndef _WIN32
namespace {

locale_t utf8_locale() {
  // Made once and kept for the life of the process, so a scope can switch to it without owning it.
  // If neither spelling of the name exists this stays null and the scope leaves the thread's
  // locale alone.
  static const locale_t locale = [] {
    locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (made == static_cast<locale_t>(0)) made = ::newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
    return made;
  }();
  return locale;
}

}  // namespace
#endif

std::string libarchive_message(struct archive* handle) {
  const char* text = handle != nullptr ? archive_error_string(handle) : nullptr;
  return text != nullptr ? std::string(text) : std::string("unbekannter Fehler");
}

std::string libarchive_failure(struct archive* handle, const CallbackFailure& own, std::string_view fallback) {
  if (own.text) return *own.text;
  spdlog::warn("Archivbibliothek meldet: {} ({})", libarchive_message(handle), fallback);
  return std::string(fallback);
}

#ifdef _WIN32
Utf8NamesScope::Utf8NamesScope() = default;
Utf8NamesScope::~Utf8NamesScope() = default;

const char* entry_name_utf8(struct archive_entry* entry) { return archive_entry_pathname_utf8(entry); }
const char* entry_link_target_utf8(struct archive_entry* entry) { return archive_entry_symlink_utf8(entry); }
#else
Utf8NamesScope::Utf8NamesScope() {
  if (const locale_t locale = utf8_locale(); locale != static_cast<locale_t>(0)) previous_ = ::uselocale(locale);
}

Utf8NamesScope::~Utf8NamesScope() {
  // previous_ is null when the constructor switched nothing, so there is nothing to put back.
  if (previous_ != nullptr) ::uselocale(previous_);
}

const char* entry_name_utf8(struct archive_entry* entry) { return archive_entry_pathname(entry); }
const char* entry_link_target_utf8(struct archive_entry* entry) { return archive_entry_symlink(entry); }
#endif

tl::expected<std::size_t, std::string> LibarchiveEntryReader::read(std::span<char> into) {
  const la_ssize_t got = archive_read_data(handle_, into.data(), into.size());
  if (got < 0) return tl::unexpected(libarchive_failure(handle_, own_, "Daten beschädigt"));
  return static_cast<std::size_t>(got);
}

}  // namespace veltro

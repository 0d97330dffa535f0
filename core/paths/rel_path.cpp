#include "paths/rel_path.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "util/fs.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

// Code points of a UTF-8 text; an invalid sequence reads as U+FFFD.
template <class F>
void for_each_code_point(std::string_view text, F&& f) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    f(c < 0 ? UChar32{0xFFFD} : c);
  }
}

bool is_control(UChar32 c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_forbidden_in_component(UChar32 c) {
  switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      return is_control(c);
  }
}

constexpr std::array<std::string_view, 27> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM0", "COM1", "COM2",   "COM3",   "COM4",
    "COM5", "COM6", "COM7", "COM8", "COM9", "LPT0", "LPT1",   "LPT2",   "LPT3",
    "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CLOCK$", "CONOUT$",
};

// The stem before the first dot, white space cut from its end, compared in
// form KC and upper case so full-width letters and superscript digits count.
bool is_device_name(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(lossy_utf8(stem));
  int32_t end = text.length();
  while (end > 0) {
    const UChar32 c = text.char32At(end - 1);
    if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    end = text.getChar32Start(end - 1);
  }
  text.truncate(end);
  if (text.isEmpty()) return false;

  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return false;
  icu::UnicodeString normal = nfkc->normalize(text, status);
  if (U_FAILURE(status)) return false;
  normal.toUpper(icu::Locale::getRoot());
  // Every device name is at most 7 ASCII characters.
  if (normal.length() > 7) return false;
  std::string upper;
  normal.toUTF8String(upper);
  for (std::string_view name : kDeviceNames) {
    if (upper == name) return true;
  }
  return false;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

tl::unexpected<RootPathError> path_failure(RelPathError error) {
  return tl::unexpected<RootPathError>(RootPathError{error});
}

tl::unexpected<RootPathError> io_failure(IoOp op, const fs::path& path, OsError source) {
  return tl::unexpected<RootPathError>(RootPathError{IoError{op, path, std::move(source)}});
}

// The elements of a path without the empty one a trailing separator leaves.
std::vector<fs::path> elements(const fs::path& path) {
  std::vector<fs::path> out;
  for (const auto& element : path) {
    if (!element.empty()) out.push_back(element);
  }
  return out;
}

// Component-wise prefix test; `rest` receives what follows the prefix.
bool starts_with(const fs::path& path, const fs::path& prefix, std::vector<fs::path>* rest = nullptr) {
  const auto p = elements(path);
  const auto q = elements(prefix);
  if (q.size() > p.size()) return false;
  for (std::size_t i = 0; i < q.size(); ++i) {
    if (p[i] != q[i]) return false;
  }
  if (rest != nullptr) rest->assign(p.begin() + static_cast<std::ptrdiff_t>(q.size()), p.end());
  return true;
}

bool is_plain_name(const fs::path& element) {
  return !element.empty() && element != "." && element != ".." && !element.has_root_name() &&
         !element.has_root_directory();
}

#ifndef _WIN32
// The Windows probe is in fs_probe_win.cpp.
class RealFsProbe final : public FsProbe {
 public:
  tl::expected<EntryAttributes, OsError> symlink_attributes(const fs::path& path) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return tl::unexpected(OsError::from_errno(errno));
    EntryAttributes out;
    if (S_ISLNK(st.st_mode)) {
      out.attributes = kAttrReparsePoint;
      out.reparse_tag = kReparseTagSymlink;
    } else if (S_ISDIR(st.st_mode)) {
      out.attributes = kAttrDirectory;
    }
    return out;
  }

  tl::expected<fs::path, OsError> canonicalize(const fs::path& path) override {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return tl::unexpected(OsError::from_errno(errno));
    fs::path out(resolved);
    std::free(resolved);
    return out;
  }

  tl::expected<void, OsError> create_dir(const fs::path& path) override {
    if (::mkdir(path.c_str(), 0777) != 0) return tl::unexpected(OsError::from_errno(errno));
    return {};
  }
};
#endif

}  // namespace

#ifndef _WIN32
FsProbe& real_fs_probe() {
  static RealFsProbe probe;
  return probe;
}
#endif

CoreError to_core_error(const RootPathError& error) {
  return std::visit([](const auto& inner) { return CoreError{inner}; }, error.v);
}

// --- Text layer ----------------------------------------------------------------

tl::expected<void, RelPathError> check_path_component(std::string_view component) {
  if (component.empty()) return tl::unexpected(RelPathError::CurrentDirOrEmpty);
  if (component == "..") return tl::unexpected(RelPathError::ParentTraversal);
  if (component == ".") return tl::unexpected(RelPathError::CurrentDirOrEmpty);
  bool forbidden = false;
  for_each_code_point(component, [&](UChar32 c) { forbidden = forbidden || is_forbidden_in_component(c); });
  if (forbidden) return tl::unexpected(RelPathError::InvalidChars);
  if (component.size() > kMaxComponentBytes) return tl::unexpected(RelPathError::TooLong);
  if (component.back() == '.' || component.back() == ' ')
    return tl::unexpected(RelPathError::TrailingDotOrSpace);
  if (is_device_name(component)) return tl::unexpected(RelPathError::ReservedName);
  return {};
}

tl::expected<std::vector<std::string>, RelPathError> split_rel_path(std::string_view rel) {
  if (rel.empty()) return tl::unexpected(RelPathError::Empty);
  bool control = false;
  for_each_code_point(rel, [&](UChar32 c) { control = control || is_control(c); });
  if (control) return tl::unexpected(RelPathError::InvalidChars);
  if (rel.front() == '/' || rel.front() == '\\') return tl::unexpected(RelPathError::Absolute);
  if (rel.size() >= 2 && is_ascii_letter(rel[0]) && rel[1] == ':')
    return tl::unexpected(RelPathError::DriveOrUnc);

  std::vector<std::string> parts;
  std::string name;
  for (char c : rel) {
    if (c == '/' || c == '\\') {
      parts.push_back(std::move(name));
      name.clear();
    } else {
      name += c;
    }
  }
  parts.push_back(std::move(name));
  for (const auto& part : parts) {
    if (auto ok = check_path_component(part); !ok) return tl::unexpected(ok.error());
  }
  return parts;
}

tl::expected<fs::path, RelPathError> join_rel_path(const fs::path& root, std::string_view rel) {
  auto parts = split_rel_path(rel);
  if (!parts) return tl::unexpected(parts.error());
  fs::path out = root;
  for (const auto& part : *parts) out /= fs::u8path(part);
  return out;
}

std::string normalize_rel_path(std::string_view rel) {
  std::string text = lossy_utf8(rel);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString normal = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_SUCCESS(status)) {
      text.clear();
      normal.toUTF8String(text);
    }
  }
  return unicode_lower(text);
}

// --- Verbatim prefixes ---------------------------------------------------------

std::string simplify_verbatim_text(std::string_view text) {
  constexpr std::size_t kMaxSimplified = 250;
  if (text.size() >= kMaxSimplified) return std::string(text);
  if (text.size() >= 8 && text.substr(0, 8) == "\\\\?\\UNC\\") return "\\\\" + std::string(text.substr(8));
  if (text.size() >= 6 && text.substr(0, 4) == "\\\\?\\" && is_ascii_letter(text[4]) && text[5] == ':') {
    return std::string(text.substr(4));
  }
  return std::string(text);
}

fs::path simplify_verbatim_path(const fs::path& path) {
#ifdef _WIN32
  const std::string text = path_text(path);
  std::string simple = simplify_verbatim_text(text);
  if (simple == text) return path;
  return fs::u8path(simple);
#else
  return path;
#endif
}

// --- File-system layer -----------------------------------------------------------

RootResult<void> ensure_no_links(const fs::path& root, const fs::path& path, FsProbe& probe) {
  std::vector<fs::path> rest;
  if (!starts_with(path, root, &rest)) return path_failure(RelPathError::Escapes);
  // Every name is checked before the walk: the walk stops at the first
  // missing entry, and a ".." behind it must not pass unseen.
  for (const auto& name : rest) {
    if (!is_plain_name(name)) return path_failure(RelPathError::Escapes);
  }
  fs::path running = root;
  for (const auto& name : rest) {
    running /= name;
    auto attributes = probe.symlink_attributes(running);
    if (!attributes) {
      // Nothing below a missing entry can exist.
      if (attributes.error().kind == OsErrorKind::NotFound) return {};
      return io_failure(IoOp::Metadata, running, attributes.error());
    }
    if (attributes->is_link()) return path_failure(RelPathError::LinkInPath);
  }
  return {};
}

RootResult<fs::path> resolve_in_root(const fs::path& root, const fs::path& path, FsProbe& probe) {
  auto canonical_root = probe.canonicalize(root);
  if (!canonical_root) return io_failure(IoOp::Metadata, root, canonical_root.error());

  fs::path ancestor = path;
  while (ancestor.has_relative_path() && !ancestor.has_filename()) ancestor = ancestor.parent_path();
  std::vector<fs::path> removed;
  fs::path canonical;
  for (;;) {
    auto resolved = probe.canonicalize(ancestor);
    if (resolved) {
      canonical = std::move(*resolved);
      break;
    }
    if (resolved.error().kind != OsErrorKind::NotFound) {
      return io_failure(IoOp::Metadata, ancestor, resolved.error());
    }
    if (!ancestor.has_filename() || !ancestor.has_parent_path()) {
      return io_failure(IoOp::Metadata, path, resolved.error());
    }
    fs::path name = ancestor.filename();
    // The names put back are never resolved, so a ".." among them would walk
    // out of the canonical ancestor once the path is used.
    if (!is_plain_name(name)) return path_failure(RelPathError::Escapes);
    removed.push_back(std::move(name));
    ancestor = ancestor.parent_path();
  }
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) canonical /= *it;

  if (!starts_with(canonical, *canonical_root)) return path_failure(RelPathError::Escapes);
  return simplify_verbatim_path(canonical);
}

RootResult<fs::path> create_dirs_in_root(const fs::path& root, std::string_view rel_dir, FsProbe& probe) {
  if (rel_dir.empty()) return root;
  auto parts = split_rel_path(rel_dir);
  if (!parts) return path_failure(parts.error());

  fs::path current = root;
  for (const auto& part : *parts) {
    current /= fs::u8path(part);
    auto attributes = probe.symlink_attributes(current);
    if (attributes) {
      if (attributes->is_link()) return path_failure(RelPathError::LinkInPath);
      if (!attributes->is_dir()) {
        return io_failure(IoOp::CreateDir, current,
                          OsError::custom(OsErrorKind::AlreadyExists, "an dieser Stelle liegt eine Datei"));
      }
      continue;
    }
    if (attributes.error().kind != OsErrorKind::NotFound) {
      return io_failure(IoOp::Metadata, current, attributes.error());
    }
    if (auto created = probe.create_dir(current);
        !created && created.error().kind != OsErrorKind::AlreadyExists) {
      return io_failure(IoOp::CreateDir, current, created.error());
    }
    // Someone may have put a link where the folder was just made.
    if (auto again = probe.symlink_attributes(current); again && again->is_link()) {
      return path_failure(RelPathError::LinkInPath);
    }
  }
  if (auto resolved = resolve_in_root(root, current, probe); !resolved) {
    return tl::unexpected(resolved.error());
  }
  return current;
}

RootResult<fs::path> prepare_target_in_root(const fs::path& root, std::string_view rel, FsProbe& probe) {
  auto parts = split_rel_path(rel);
  if (!parts) return path_failure(parts.error());
  std::string dirs;
  for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
    if (i > 0) dirs += '/';
    dirs += (*parts)[i];
  }
  auto folder = create_dirs_in_root(root, dirs, probe);
  if (!folder) return tl::unexpected(folder.error());
  fs::path target = *folder / fs::u8path(parts->back());
  if (auto ok = ensure_no_links(root, target, probe); !ok) return tl::unexpected(ok.error());
  return target;
}

RootResult<fs::path> write_file_in_root(const fs::path& root, std::string_view rel, std::string_view bytes,
                                        FsProbe& probe) {
  auto target = prepare_target_in_root(root, rel, probe);
  if (!target) return target;
  if (auto ok = ensure_no_links(root, *target, probe); !ok) return tl::unexpected(ok.error());
  if (target->has_parent_path()) {
    if (auto resolved = resolve_in_root(root, target->parent_path(), probe); !resolved) {
      return tl::unexpected(resolved.error());
    }
  }
  if (auto written = write_atomic(*target, bytes); !written) {
    return tl::unexpected(RootPathError{written.error()});
  }
  return target;
}

RootResult<void> ensure_path_in_root(const fs::path& root, const fs::path& path, FsProbe& probe) {
  if (auto ok = ensure_no_links(root, path, probe); !ok) return ok;
  // "a/b/" names b, whose parent is a, not b itself.
  fs::path named = path;
  while (named.has_relative_path() && !named.has_filename()) named = named.parent_path();
  if (named.has_relative_path() && named.has_parent_path()) {
    if (auto resolved = resolve_in_root(root, named.parent_path(), probe); !resolved) {
      return tl::unexpected(resolved.error());
    }
  }
  return {};
}

}  // namespace veltro

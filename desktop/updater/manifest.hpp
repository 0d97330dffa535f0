#pragma once

// The release manifest the update endpoints serve, and the decision whether
// it offers this installation an update. One static manifest serves every
// platform: "platforms" maps a target such as "linux-x86_64" to the package's
// URL and signature; a manifest without "platforms" gives them at the top.
//
//   {"version": "0.2.0", "notes": "...", "pub_date": "2025-03-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
//
// "signature" is base64 of the minisign signature text of the package.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "error/enums.hpp"
#include "updater/pending.hpp"
#include "updater/update_error.hpp"
#include "util/semver.hpp"

namespace veltro::shell {

struct ReleasePlatform {
  std::optional<std::string> url;
  std::optional<std::string> signature;
  bool operator==(const ReleasePlatform&) const = default;
};

struct ReleaseManifest {
  std::string version;  // as written, a leading "v" allowed
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339, checked while reading
  std::optional<std::map<std::string, ReleasePlatform>> platforms;
  std::optional<std::string> url;
  std::optional<std::string> signature;
  bool operator==(const ReleaseManifest&) const = default;
};

// "version" is required; "notes", "pub_date", "url" and "signature" may be
// missing or null; "platforms" an object of objects or null; other keys are
// skipped. A manifest that does not read, or whose version or date does not
// parse, is refused.
tl::expected<ReleaseManifest, UpdateError> parse_release_manifest(std::string_view text);

// The platform key of a system: "linux-x86_64", "windows-x86_64",
// "darwin-aarch64", ...
std::string update_target(Os os, Arch arch);
// The architecture part alone ("x86_64", "aarch64").
std::string_view update_arch(Arch arch);

// Leading "v" characters removed, the rest read as a semantic version.
tl::expected<SemVer, std::string> parse_release_version(std::string_view text);

// Both versions equal in every part, the build part included.
bool same_release_version(const SemVer& a, const SemVer& b);

// The date as the check answers it: whole seconds, "Z" for UTC, or the
// manifest's own hours:minutes offset. None when the text is no RFC 3339 time.
std::optional<std::string> format_release_date(std::string_view pub_date);

// What the manifest offers a running `current` on `target`: nothing when its
// version is not newer (no downgrades, no reinstall); otherwise the update
// with the entry of `target` (or the top-level url and signature when the
// manifest has no "platforms"). A missing entry, url or signature is refused.
tl::expected<std::optional<PendingUpdate>, UpdateError> select_update(const ReleaseManifest& manifest,
                                                                      const SemVer& current,
                                                                      std::string_view target);

}  // namespace veltro::shell

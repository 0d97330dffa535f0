/*
 * Turns the JSON text of an update manifest into the decision whether there is an update for this
 * system. parse_release_manifest reads the text and rejects a bad version or date; select_update
 * then compares versions, picks the download address and signature for the target and fills a
 * PendingUpdate. An empty optional means nothing newer, while an unusable manifest is an error.
 * The functions share no state, but the JSON readers depend on the order of their field lists.
 */
#include "updater/manifest.hpp"

#include <chrono>

#include <fmt/format.h>

#include "json/optional_text.hpp"
#include "json/reader.hpp"
#include "util/time.hpp"

namespace veltro::shell {

namespace {

using json::ReadResult;

using json::read_optional_string;

// Neither member is required here. An entry without an address or signature only becomes an error
// in select_update, and only when it is the entry for the running system.
ReadResult<ReleasePlatform> read_platform(json::Reader& reader) {
  ReleasePlatform platform;
  json::Fields fields{"url", "signature"};
  auto read = json::read_members(reader, "struct ReleasePlatform", fields,
                                 [&](std::size_t index) -> ReadResult<void> {
                                   auto value = read_optional_string(reader);
                                   if (!value) return json::read_fail(value.error());
                                   (index == 0 ? platform.url : platform.signature) = std::move(*value);
                                   return {};
                                 });
  if (!read) return json::read_fail(read.error());
  return platform;
}

// Null and an empty object differ: null leaves the optional empty, so select_update uses the
// top-level address and signature, while {} gives an empty map in which no target is found.
ReadResult<std::optional<std::map<std::string, ReleasePlatform>>> read_platforms(json::Reader& reader) {
  auto null = reader.take_null();
  if (!null) return json::read_fail(null.error());
  if (*null) return std::optional<std::map<std::string, ReleasePlatform>>{};
  std::map<std::string, ReleasePlatform> platforms;
  if (auto begun = reader.begin_object("a map"); !begun) return json::read_fail(begun.error());
  while (true) {
    auto key = reader.next_key();
    if (!key) return json::read_fail(key.error());
    if (!*key) break;
    auto platform = read_platform(reader);
    if (!platform) return json::read_fail(platform.error());
    // As with any JSON object read into a map, a repeated key keeps the later value.
    platforms.insert_or_assign(std::move(**key), std::move(*platform));
  }
  return std::optional(std::move(platforms));
}

ReadResult<ReleaseManifest> read_manifest(json::Reader& reader) {
  ReleaseManifest manifest;
  // The position in this list is the index the lambda receives. A reordering must also change the
  // tests for 0 and 3, the targets table and the require call.
  json::Fields fields{"version", "notes", "pub_date", "platforms", "url", "signature"};
  auto read = json::read_members(
      reader, "struct ReleaseManifest", fields, [&](std::size_t index) -> ReadResult<void> {
        if (index == 0) {
          auto text = reader.read_string();
          if (!text) return json::read_fail(text.error());
          manifest.version = std::move(*text);
          return {};
        }
        if (index == 3) {
          auto platforms = read_platforms(reader);
          if (!platforms) return json::read_fail(platforms.error());
          manifest.platforms = std::move(*platforms);
          return {};
        }
        auto value = read_optional_string(reader);
        if (!value) return json::read_fail(value.error());
        // Slots 0 and 3 are null because version and platforms have returned above; index 2, for
        // example, writes pub_date.
        std::optional<std::string>* targets[] = {nullptr, &manifest.notes, &manifest.pub_date,
                                                 nullptr, &manifest.url,   &manifest.signature};
        *targets[index] = std::move(*value);
        return {};
      });
  if (!read) return json::read_fail(read.error());
  // Only version must be present; the other members may be missing.
  if (auto required = fields.require(reader, {0}); !required) return json::read_fail(required.error());
  return manifest;
}

// The offset of an RFC 3339 text in minutes east of UTC; none for "Z".
std::optional<std::chrono::minutes> rfc3339_offset(std::string_view text) {
  if (text.empty() || text.back() == 'Z' || text.back() == 'z' || text.size() < 6) return std::nullopt;
  const std::string_view tail = text.substr(text.size() - 6);
  if ((tail[0] != '+' && tail[0] != '-') || tail[3] != ':') return std::nullopt;
  // The digits are not checked here: the one caller has already had the text accepted by
  // parse_rfc3339. For "-02:30" this gives 2 and 30, so 150 minutes, and the sign then applies to
  // the whole sum.
  const int hours = (tail[1] - '0') * 10 + (tail[2] - '0');
  const int minutes = (tail[4] - '0') * 10 + (tail[5] - '0');
  const std::chrono::minutes offset{hours * 60 + minutes};
  return tail[0] == '-' ? -offset : offset;
}

std::string_view os_key(Os os) {
  switch (os) {
    case Os::Windows:
      return "windows";
    case Os::Macos:
      return "darwin";
    case Os::Linux:
      return "linux";
  }
  // Reached only by a value outside the enumerators; it keeps a return on every path.
  return "linux";
}

}  // namespace

tl::expected<ReleaseManifest, UpdateError> parse_release_manifest(std::string_view text) {
  auto manifest = json::read_document(text, read_manifest);
  if (!manifest)
    return tl::unexpected(update_failed("the update manifest could not be read: " + manifest.error().text()));
  // Checked only; the manifest keeps the text as written, with any leading "v", and select_update
  // parses it again.
  if (auto version = parse_release_version(manifest->version); !version) {
    return tl::unexpected(
        update_failed(fmt::format("the `version` field of the update manifest is not a valid "
                                  "semantic version: {}",
                                  version.error())));
  }
  if (manifest->pub_date && !parse_rfc3339(*manifest->pub_date)) {
    return tl::unexpected(update_failed(fmt::format(
        "the `pub_date` field of the update manifest is not an RFC 3339 time: {}", *manifest->pub_date)));
  }
  return std::move(*manifest);
}

std::string_view update_arch(Arch arch) { return arch == Arch::Aarch64 ? "aarch64" : "x86_64"; }

std::string update_target(Os os, Arch arch) { return fmt::format("{}-{}", os_key(os), update_arch(arch)); }

// Drops every leading lower-case "v", so "v1.4.0" and "1.4.0" read the same.
tl::expected<SemVer, std::string> parse_release_version(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  return parse_semver(text);
}

// Build metadata must match as well: 1.4.0+1 and 1.4.0+2 are not the same release here.
bool same_release_version(const SemVer& a, const SemVer& b) { return a == b && a.build == b.build; }

std::optional<std::string> format_release_date(std::string_view pub_date) {
  const std::optional<UtcTime> instant = parse_rfc3339(pub_date);
  if (!instant) return std::nullopt;
  const std::optional<std::chrono::minutes> offset = rfc3339_offset(pub_date);
  // A "+00:00" offset also ends here and is written with "Z".
  if (!offset || offset->count() == 0) return format_rfc3339(*instant);
  // The wall-clock time at the offset, written like a UTC time, then the
  // "Z" exchanged for the offset.
  std::string text = format_rfc3339(*instant + *offset);
  // The exchange needs the 20 characters of "2024-05-01T12:00:00Z"; other lengths and the fallback
  // text go out without an offset.
  if (text.size() != 20 || text == kRfc3339Fallback) return text;
  const auto total = offset->count();
  // The sign is written separately. For -150 minutes the magnitude 150 splits into 2 and 30,
  // giving "-02:30"; dividing the negative value would put a minus sign into both parts.
  const auto magnitude = total < 0 ? -total : total;
  text.pop_back();
  text += fmt::format("{}{:02}:{:02}", total < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

tl::expected<std::optional<PendingUpdate>, UpdateError> select_update(const ReleaseManifest& manifest,
                                                                      const SemVer& current,
                                                                      std::string_view target) {
  auto version = parse_release_version(manifest.version);
  if (!version) {
    return tl::unexpected(update_failed(fmt::format(
        "the `version` field of the update manifest is not a valid semantic version: {}", version.error())));
  }
  // An equal or older version ends the selection before addresses are looked at, so a manifest
  // lacking this platform is no error for a program that is up to date.
  if (!(*version > current)) return std::optional<PendingUpdate>{};

  const std::optional<std::string>* url = &manifest.url;
  const std::optional<std::string>* signature = &manifest.signature;
  // Once a platforms object exists, the top-level address and signature no longer count, even when
  // the entry lacks one of them.
  if (manifest.platforms) {
    const auto entry = manifest.platforms->find(std::string(target));
    if (entry == manifest.platforms->end()) {
      return tl::unexpected(update_failed(fmt::format(
          "the platform `{}` was not found in the `platforms` object of the update manifest", target)));
    }
    url = &entry->second.url;
    signature = &entry->second.signature;
  }
  if (!*url) return tl::unexpected(update_failed("the `url` field was not set on the updater response"));
  if (!*signature)
    return tl::unexpected(update_failed("the `signature` field was not set on the updater response"));

  PendingUpdate update;
  // Written from the parsed version, so the leading "v" of the manifest is gone.
  update.version = version->text();
  if (manifest.pub_date) update.date = format_release_date(*manifest.pub_date);
  update.notes = manifest.notes;
  update.download_url = **url;
  update.signature = **signature;
  return std::optional(std::move(update));
}

}  // namespace veltro::shell

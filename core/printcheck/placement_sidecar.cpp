/*
 * Builds, writes and recognises the JSON file that accompanies an exported picture. The data is
 * gathered into a plain struct, turned into text and written atomically, either only under a free
 * name or over an earlier sidecar. Recognition relies on marker fields that the writing side puts
 * into each file, so the two sides have to change together.
 */
#include "printcheck/placement_sidecar.hpp"

#include <system_error>

#include <fmt/format.h>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/fsx.hpp"
#include "printcheck/export_names.hpp"
#include "printcheck/rules.hpp"
#include "util/fs.hpp"

namespace veltro {

namespace {

// A sidecar is a page of JSON; anything much larger is not one.
constexpr std::uintmax_t kSidecarReadLimit = 64 * 1024;

// Text for the user, handed back as a result and not as an error: the picture's export still
// counts as done.
std::string kept_note(const std::filesystem::path& path) {
  return fmt::format("Keine Begleitdatei geschrieben: „{}“ gibt es dort schon und ist keine Begleitdatei; sie bleibt "
                     "unverändert.",
                     file_name_text(path, ""));
}

}  // namespace

// For example, "out/shirt.png" gives "out/shirt.shirtigo.json".
std::filesystem::path placement_sidecar_path(const std::filesystem::path& png_path) {
  const std::string stem = file_stem_text(png_path, "export");
  return png_path.parent_path() / utf8_path(stem + ".shirtigo.json");
}

// Only assembles values: the hash and the creation time come from the caller, so equal arguments
// give equal sidecars.
PlacementSidecar build_placement_sidecar(const PrintProfile& profile, double width_mm, double offset_top_mm,
                                         double offset_center_mm, std::uint32_t width_px, std::uint32_t height_px,
                                         PrintTechnique technique, ColorProfile color_profile, std::string file_name,
                                         std::string sha256_hex, std::string created_at) {
  PlacementSidecar s;
  s.product = profile.product.provider_product_id;
  s.processingarea_type = std::string(placement_service_word(profile.placement));
  s.processingmethod = std::string(catalog_name(technique));
  // 123.456 becomes 123.46; the two offsets are passed on unrounded.
  s.width_mm = round_to(width_mm, 2);
  s.offset_top_mm = offset_top_mm;
  s.offset_center_mm = offset_center_mm;
  s.file = std::move(file_name);
  s.sha256 = std::move(sha256_hex);
  s.width_px = width_px;
  s.height_px = height_px;
  s.color_profile = color_profile;
  s.created_at = std::move(created_at);
  return s;
}

// Members appear in the order of these calls. The key spelling is part of the format, and it mixes
// snake case and camel case, so it can't be derived from the struct's field names.
std::string placement_sidecar_json(const PlacementSidecar& s) {
  std::string buffer;
  buffer.reserve(128);
  json::Writer w(json::Style::Pretty, std::move(buffer));
  w.begin_object();
  // Written as an unsigned number because is_placement_sidecar_file accepts no other type here.
  w.member("formatVersion", std::uint32_t{1});
  w.member("provider", "shirtigo");
  w.member("product", s.product);
  w.member("processingarea_type", s.processingarea_type);
  w.member("processingmethod", s.processingmethod);
  w.member("width_mm", s.width_mm);
  w.member("offset_top_mm", s.offset_top_mm);
  w.member("offset_center_mm", s.offset_center_mm);
  w.member("force_position", false);
  w.member("file", s.file);
  w.member("sha256", s.sha256);
  w.member("widthPx", s.width_px);
  w.member("heightPx", s.height_px);
  w.member("colorProfile", catalog_name(s.color_profile));
  // Recognition compares only the start, "Veltro Studio", so the version behind it can change
  // without orphaning earlier sidecars.
  w.member("createdBy", "Veltro Studio 0.1.0");
  w.member("createdAt", s.created_at);
  w.end_object();
  std::string out = w.take();
  out.push_back('\n');
  return out;
}

tl::expected<void, PrintError> write_placement_json(const std::filesystem::path& path,
                                                    const PlacementSidecar& sidecar) {
  auto written = write_atomic(path, placement_sidecar_json(sidecar));
  if (!written) return tl::unexpected(PrintError{std::move(written.error())});
  return {};
}

// A name that cannot be looked at counts as free; the write then says why it fails.
bool export_name_free(const std::filesystem::path& png_path, bool with_sidecar) {
  // Looks at the entry itself, so even a link with a missing target makes the name taken.
  if (platform::exists_no_follow(png_path)) return false;
  return !with_sidecar || !platform::exists_no_follow(placement_sidecar_path(png_path));
}

// Each doubt answers false, which makes the caller keep the entry: an unreadable, oversized or
// malformed file is not replaced.
bool is_placement_sidecar_file(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status reports the link itself, so a link to a genuine sidecar fails the type test.
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec || status.type() != std::filesystem::file_type::regular) return false;
  // Checked before reading, so a large file is not loaded just to be turned down. Exactly 65,536
  // bytes still pass.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kSidecarReadLimit) return false;
  auto bytes = read_file_no_follow(path);
  if (!bytes) return false;
  auto tree = json::parse_value(*bytes);
  if (!tree || !tree->is_object()) return false;
  // A missing key or a value that is not a string gives an empty string, which fails both
  // comparisons below.
  const auto text_of = [&](const char* key) -> std::string {
    const auto it = tree->find(key);
    return it != tree->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const auto version = tree->find("formatVersion");
  // The version's type is tested but not its value: 1 and 2 both pass, while "1" and -1 do not.
  return version != tree->end() && version->is_number_unsigned() && text_of("provider") == "shirtigo" &&
         text_of("createdBy").starts_with("Veltro Studio");
}

// Three outcomes: an empty optional means written, a text means an entry was kept, and an error
// means the write failed. Callers have to look at the optional, since a kept entry also counts as
// success.
tl::expected<std::optional<std::string>, PrintError> place_placement_json(const std::filesystem::path& path,
                                                                          const PlacementSidecar& sidecar,
                                                                          SidecarPlace place) {
  if (place == SidecarPlace::ReplaceOwn) {
    // A free name goes straight to the write; only an existing entry has to prove that it is a
    // sidecar.
    if (platform::exists_no_follow(path) && !is_placement_sidecar_file(path)) return kept_note(path);
    if (auto w = write_placement_json(path, sidecar); !w) return tl::unexpected(std::move(w.error()));
    return std::nullopt;
  }
  // The write itself finds out whether the name is still free, so an entry that appeared after the
  // name was chosen is reported and not overwritten.
  auto written = write_atomic_new(path, placement_sidecar_json(sidecar));
  if (!written) {
    // Taken since the name was chosen: the entry there is not ours to replace.
    if (written.error().source.kind == OsErrorKind::AlreadyExists) return kept_note(path);
    return tl::unexpected(PrintError{std::move(written.error())});
  }
  return std::nullopt;
}

}  // namespace veltro

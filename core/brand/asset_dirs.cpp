/*
 * Finds template folders below a content folder and reads JSON files into generic values. Listing
 * treats a failure as absence, while reading tells a file that could not be read from one that
 * could not be parsed.
 */
#include "brand/asset_dirs.hpp"

#include <algorithm>
#include <system_error>

#include "json/reader.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro::brand {

namespace fs = std::filesystem;

std::vector<TemplateDir> list_template_dirs(const fs::path& assets_dir, std::string_view kind) {
  std::vector<TemplateDir> out;
  std::error_code ec;
  fs::directory_iterator it(assets_dir / fs::path(std::string(kind)), ec);
  if (ec) return out;
  // The error_code form keeps a failure part way from throwing; the entries found so far are still
  // sorted and returned.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& entry = it->path();
    std::string name = path_text(entry.filename());
    // What passes is a single path component, without separators or colons.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos) continue;
    std::error_code status_ec;
    // status() follows links: a link that ends at a regular file counts.
    if (!fs::is_regular_file(fs::status(entry / "template.json", status_ec))) continue;
    out.push_back({std::move(name), entry});
  }
  // std::string compares bytes as unsigned values, so "Zebra" comes before "apple".
  std::stable_sort(out.begin(), out.end(), [](const TemplateDir& a, const TemplateDir& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.path < b.path;
  });
  return out;
}

tl::expected<nlohmann::json, SetupError> read_json_value(const fs::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return tl::unexpected(SetupError{io_error_read(path, bytes.error())});
  auto value = json::parse_value(*bytes);
  if (!value) return tl::unexpected(SetupError{SetupError::InvalidPack{path_text(path) + ": " + value.error().text()}});
  return std::move(*value);
}

}  // namespace veltro::brand

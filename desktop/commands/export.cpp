#include "commands/export.hpp"

#include "app/export_ops.hpp"
#include "dialogs.hpp"
#include "paths/rel_path.hpp"
#include "save_target.hpp"
#include "util/percent.hpp"
#include "util/text.hpp"

namespace veltro::commands {

namespace fs = std::filesystem;

namespace {

tl::unexpected<Rejection> invalid(std::string field, std::string reason) {
  return reject(AppError{AppError::InvalidInput{std::move(field), std::move(reason)}});
}

bool header_text_ok(std::string_view value) {
  for (const unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  }
  return true;
}

bool has_extension(const fs::path& path, const std::vector<std::string>& extensions) {
  const std::string ext = ascii_lower(path_text(path.extension()));
  for (const auto& e : extensions) {
    if (ext == "." + e) return true;
  }
  return false;
}

}  // namespace

shell::DialogResult choose_export_path(shell::Runtime& runtime, shell::ShellPort& port, std::string_view proposed,
                                       bool png) {
  const shell::FileFilter filter = png ? shell::FileFilter{"PNG-Bild", {"png"}}
                                       : shell::FileFilter{"JPEG-Bild", {"jpg", "jpeg"}};
  return shell::choose_save_target(
      [&](std::string_view name) { return shell::save_file_dialog(runtime, port, "Bild speichern", name, filter); },
      std::string(proposed), [&](const fs::path& chosen) {
        if (has_extension(chosen, filter.extensions)) return chosen;
        fs::path path = chosen;
        path += png ? ".png" : ".jpg";
        return path;
      });
}

Reply export_save_image(App& app, shell::Runtime& runtime, shell::ShellPort& port, std::string_view body,
                        const std::map<std::string, std::string>& headers) {
  const std::string field(kExportMetaHeaderName);
  const auto header = headers.find(field);
  if (header == headers.end() || !header_text_ok(header->second)) {
    return invalid(field, "Der Kopf mit den Bildangaben fehlt");
  }
  auto decoded = percent_decode_text(header->second);
  if (!decoded) return invalid(field, "Die Bildangaben sind nicht lesbar kodiert");
  auto meta = json::read_document(*decoded, exports::read_export_image_meta);
  if (!meta) return invalid(field, "Die Bildangaben sind ungültig: " + meta.error().text());
  if (const auto type = headers.find("content-type");
      type != headers.end() && ascii_lower(type->second).starts_with("application/json")) {
    return invalid("body", "Das Bild muss als Rohdaten kommen");
  }
  std::optional<fs::path> chosen;
  if (std::holds_alternative<exports::ExportDestination::Dialog>(meta->destination.v)) {
    auto path = choose_export_path(runtime, port, meta->file_name, meta->format == exports::ImageFormat::Png);
    if (!path) return reject(std::move(path.error()));
    if (!*path) return std::string("null");
    chosen = std::move(*path);
  }
  auto handle = export_image_to_target(app, *meta, body, chosen);
  if (!handle) return reject(handle.error());
  return file_handle_info_json(*handle);
}

}  // namespace veltro::commands

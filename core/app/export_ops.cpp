/*
 * Writes image bytes to the place a request names and returns a handle to the file. The image step
 * checks the bytes against the format, stamps the resolution into a PNG and settles the file name;
 * the write step then finds the folder and stores the bytes. A path from the dialog is replaced,
 * while project and library folders receive the file under a free name. A change event goes out
 * only after both the write and the registration have succeeded.
 */
#include "app/export_ops.hpp"

#include "app/library_write_guard.hpp"
#include "app/project_ops.hpp"
#include "detect/text_path.hpp"
#include "paths/names.hpp"
#include "paths/rel_path.hpp"
#include "util/fs.hpp"

namespace veltro {

namespace fs = std::filesystem;

Result<FileHandleInfo> export_image_to_target(App& app, const exports::ExportImageMeta& meta, std::string_view bytes,
                                              const std::optional<fs::path>& chosen) {
  if (auto checked = exports::check_image_bytes(bytes, meta.format); !checked) return fail(std::move(checked.error()));
  // Declared outside the block because `bytes` may be pointed at this buffer and is still read by
  // the call at the end.
  std::string stamped;
  // Other formats, and a PNG with no resolution or one of 0, are written unchanged.
  if (meta.format == exports::ImageFormat::Png && meta.dpi && *meta.dpi != 0) {
    auto with_dpi = exports::stamp_png_dpi(bytes, *meta.dpi);
    if (!with_dpi) return fail(std::move(with_dpi.error()));
    stamped = std::move(*with_dpi);
    bytes = stamped;
  }
  return save_export_bytes(app, meta.destination, exports::export_file_name(meta.file_name, meta.format), bytes,
                           chosen);
}

Result<FileHandleInfo> save_export_bytes(App& app, const exports::ExportDestination& destination,
                                         std::string_view name, std::string_view bytes,
                                         const std::optional<fs::path>& chosen) {
  fs::path target;
  std::optional<AppEvent> event;
  if (std::holds_alternative<exports::ExportDestination::Dialog>(destination.v)) {
    if (!chosen) {
      return fail(invalid_input_error("destination", "Für den Speichern-Dialog fehlt der gewählte Pfad"));
    }
    // The user chose this path and confirmed replacing what is there.
    if (auto written = write_atomic(*chosen, bytes); !written) return fail(CoreError{std::move(written.error())});
    target = *chosen;
  } else {
    fs::path root;
    fs::path folder;
    if (const auto* project = std::get_if<exports::ExportDestination::Project>(&destination.v)) {
      auto listed = find_project_for_writing(app, project->project_id);
      if (!listed) return fail(std::move(listed.error()));
      root = listed->folder;
      auto made = create_dirs_in_root(root, projects::project_folder_text(project->folder));
      if (!made) return fail(to_core_error(made.error()));
      folder = *made;
      event = ProjectsChanged{listed->summary.id};
    } else {
      const auto& library = std::get<exports::ExportDestination::Library>(destination.v);
      auto library_root = library_root_for_writing(app);
      if (!library_root) return fail(std::move(library_root.error()));
      root = std::move(*library_root);
      // Slashes of both kinds are trimmed at the ends before the test for the reserved folder:
      // "/.veltro/" is tested as ".veltro", and "/" becomes empty.
      std::string_view sub = library.subfolder;
      while (!sub.empty() && (sub.front() == '/' || sub.front() == '\\')) sub.remove_prefix(1);
      while (!sub.empty() && (sub.back() == '/' || sub.back() == '\\')) sub.remove_suffix(1);
      if (is_app_reserved_path(sub)) {
        return fail(invalid_input_error("destination", "In den Ordner .veltro kann nicht gespeichert werden"));
      }
      auto made = create_dirs_in_root(root, sub);
      if (!made) return fail(to_core_error(made.error()));
      folder = *made;
      event = LibraryChanged{1, LibraryChangeReason::Import};
    }
    // Tests the wanted path before any bytes are written; the name finally used may differ, but it
    // is chosen in the same folder.
    if (auto inside = ensure_path_in_root(root, folder / fs_path_from_text(name)); !inside) {
      return fail(to_core_error(inside.error()));
    }
    auto written = exports::write_under_free_name(folder, name, bytes);
    if (!written) return fail(std::move(written.error()));
    // The handle has to be made from the returned path, because the free name can differ from
    // `name`.
    target = std::move(*written);
  }
  auto handle = register_file_handle(app.file_handles, target, FileSource::Export);
  if (!handle) return fail(std::move(handle.error()));
  // Empty for the dialog destination, so a file saved there is not announced.
  if (event) send_event(app.events, std::move(*event));
  return handle;
}

}  // namespace veltro

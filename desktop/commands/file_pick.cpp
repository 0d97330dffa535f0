#include "commands/file_pick.hpp"

#include <array>

#include "dialogs.hpp"
#include "files/handles.hpp"
#include "json/read_values.hpp"
#include "json/struct_reader.hpp"
#include "json/writer.hpp"

namespace veltro::commands {

namespace {

constexpr std::array<std::string_view, 7> kPurposeNames{"printcheck",    "mockupDesign", "socialImage", "bgremove",
                                                        "libraryImport", "packImport",   "openAny"};

std::vector<std::string> images(bool with_tiff) {
  if (with_tiff) return {"png", "jpg", "jpeg", "tif", "tiff", "webp"};
  return {"png", "jpg", "jpeg", "webp"};
}

}  // namespace

json::ReadResult<FilePickReq> read_file_pick_req(json::Reader& reader) {
  static constexpr std::array<std::string_view, 2> names{"purpose", "multiple"};
  static constexpr std::array<bool, 2> required{true, false};
  FilePickReq req;
  auto read = json::read_struct(reader, {"struct FilePickReq", names, required, 1},
                                [&](std::size_t i) -> json::ReadResult<void> {
                                  if (i == 0) {
                                    auto index = json::read_unit_variant(reader, kPurposeNames, "enum FilePickPurpose");
                                    if (!index) return json::read_fail(index.error());
                                    req.purpose = static_cast<FilePickPurpose>(*index);
                                    return {};
                                  }
                                  auto multiple = json::read_optional_bool(reader);
                                  if (!multiple) return json::read_fail(multiple.error());
                                  req.multiple = *multiple;
                                  return {};
                                });
  if (!read) return json::read_fail(read.error());
  return req;
}

FilePickDialog file_pick_dialog(const FilePickReq& req) {
  FilePickDialog dialog;
  dialog.multiple = req.multiple.value_or(req.purpose == FilePickPurpose::LibraryImport);
  switch (req.purpose) {
    case FilePickPurpose::Printcheck:
      dialog.title = "Motiv zum Prüfen wählen";
      dialog.filters = {{"Bilder", images(true)}};
      break;
    case FilePickPurpose::MockupDesign:
      dialog.title = "Motiv für das Mockup wählen";
      dialog.filters = {{"Bilder", images(true)}};
      break;
    case FilePickPurpose::SocialImage:
      dialog.title = "Bild wählen";
      dialog.filters = {{"Bilder", images(false)}};
      break;
    case FilePickPurpose::Bgremove:
      dialog.title = "Bild zum Freistellen wählen";
      dialog.filters = {{"Bilder", images(true)}};
      break;
    case FilePickPurpose::LibraryImport:
      dialog.title = "Dateien für die Bibliothek wählen";
      break;
    case FilePickPurpose::PackImport:
      dialog.title = "Austauschpaket wählen";
      dialog.filters = {{"Austauschpaket", {"veltropack"}}};
      break;
    case FilePickPurpose::OpenAny:
      dialog.title = "Datei wählen";
      break;
  }
  return dialog;
}

Reply file_pick(App& app, shell::Runtime& runtime, shell::ShellPort& port, std::string_view req_json) {
  auto req = read_request("file_pick", req_json, read_file_pick_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  const auto dialog = file_pick_dialog(*req);
  std::vector<std::filesystem::path> paths;
  if (dialog.multiple) {
    auto chosen = shell::open_files_dialog(runtime, port, dialog.title, dialog.filters);
    if (!chosen) return reject(std::move(chosen.error()));
    paths = std::move(*chosen);
  } else {
    auto chosen = shell::open_file_dialog(runtime, port, dialog.title, dialog.filters);
    if (!chosen) return reject(std::move(chosen.error()));
    if (*chosen) paths.push_back(std::move(**chosen));
  }
  json::Writer w;
  w.begin_array();
  for (const auto& path : paths) {
    // Handles registered before a failure stay: the page may already hold none of them.
    auto handle = register_file_handle(app.file_handles, path, FileSource::Dialog);
    if (!handle) return reject(handle.error());
    write_file_handle_info(w, *handle);
  }
  w.end_array();
  return w.take();
}

}  // namespace veltro::commands

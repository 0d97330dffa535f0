#pragma once

// Picking files by purpose: the purpose decides the dialog's title and
// filter; every picked file comes back as a dialog handle.

#include <optional>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "commands/command.hpp"
#include "runtime.hpp"
#include "shell_port.hpp"

namespace veltro::commands {

enum class FilePickPurpose : std::uint8_t {
  Printcheck,
  MockupDesign,
  SocialImage,
  Bgremove,
  LibraryImport,
  PackImport,
  OpenAny
};

struct FilePickReq {
  FilePickPurpose purpose = FilePickPurpose::OpenAny;
  std::optional<bool> multiple;
};
json::ReadResult<FilePickReq> read_file_pick_req(json::Reader& reader);

struct FilePickDialog {
  std::string_view title;
  std::vector<shell::FileFilter> filters;  // none: all files
  bool multiple = false;
};
// The dialog a request asks for.
FilePickDialog file_pick_dialog(const FilePickReq& req);

Reply file_pick(App& app, shell::Runtime& runtime, shell::ShellPort& port, std::string_view req_json);

}  // namespace veltro::commands

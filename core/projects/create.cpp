/*
 * Makes a new project on disk in a fixed order: check the name, claim a free folder, add the
 * sub-folders, then publish projekt.json from the record built by new_project_file_data. Claiming
 * works by creating the folder and looking at the error, not by asking first whether the name is
 * free. Each step returns its failure at once, so the folder path comes back only when all steps
 * succeeded.
 */
#include "projects/create.hpp"

#include <fmt/format.h>

#include "detect/text_path.hpp"
#include "paths/names.hpp"
#include "paths/rel_path.hpp"
#include "projects/folder.hpp"
#include "settings/store.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro::projects {

namespace fs = std::filesystem;

namespace {

CoreError project_error(ProjectError e) { return CoreError{std::move(e)}; }

}  // namespace

Result<std::string> check_project_name(std::string_view name) {
  std::string trimmed(trim_unicode_space(name));
  if (trimmed.empty()) return fail(invalid_input_error("name", "Der Name darf nicht leer sein"));
  // The limit counts UTF-8 characters after trimming, not bytes: 80 times "ä" is 160 bytes and
  // still passes.
  if (utf8_char_count(trimmed) > kMaxProjectNameChars) {
    return fail(invalid_input_error("name", "Der Name ist zu lang (höchstens 80 Zeichen)"));
  }
  return trimmed;
}

ProjectFileData new_project_file_data(const NewProject& project, std::string trimmed_name) {
  ProjectFileData data;
  data.format_version = kProjectFormatVersion;
  data.id = project.id;
  data.name = std::move(trimmed_name);
  // An empty collection is stored as none, so the record knows one form of "no collection".
  if (project.collection && !project.collection->empty()) data.collection = project.collection;
  data.created_at = project.created_at;
  data.created_by = project.created_by;
  return data;
}

Result<fs::path> create_project_folder(const fs::path& root, const NewProject& project) {
  auto trimmed = check_project_name(project.name);
  if (!trimmed) return fail(std::move(trimmed.error()));
  const std::string base = sanitize_file_name(*trimmed);
  fs::path folder;
  // The project's name starts from the trimmed text, not from `base`, so whatever sanitising
  // changed for the folder stays as typed in the name.
  std::string name = *trimmed;
  // With "Sommer" and "Sommer (2)" taken, the third round makes "Sommer (3)" and ends the loop.
  for (std::uint64_t counter = 1;; ++counter) {
    const std::string folder_name = counter == 1 ? base : fmt::format("{} ({})", base, counter);
    fs::path candidate = root / fs_path_from_text(folder_name);
    auto made = make_dir(candidate);
    if (made) {
      folder = std::move(candidate);
      // The project is called what its folder says, so that two projects
      // never show the same name.
      if (counter > 1) name = fmt::format("{} ({})", *trimmed, counter);
      break;
    }
    // Only a name that is taken moves on; any other failure is reported.
    if (made.error().kind != OsErrorKind::AlreadyExists) {
      return fail(CoreError{IoError{IoOp::CreateDir, candidate, made.error()}});
    }
  }
  for (const auto sub : kProjectFolders) {
    auto created = create_dirs_in_root(folder, project_folder_text(sub));
    if (!created) return fail(to_core_error(created.error()));
  }
  const auto data = new_project_file_data(project, std::move(name));
  if (auto written = publish_new_project_file(folder / kProjectFileName, data); !written) {
    return fail(project_error(ProjectError{std::move(written.error())}));
  }
  return folder;
}

}  // namespace veltro::projects

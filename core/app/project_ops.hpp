#pragma once

// The project commands' work on the App: the projects root from the
// settings, the remembered index from the state, events through the sink.
// Blocking; callers run them on the blocking pool.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "files/handles.hpp"
#include "launch/launch.hpp"
#include "projects/document.hpp"
#include "projects/document_file.hpp"
#include "projects/listing.hpp"

namespace veltro {

struct ProjectsRoot {
  std::filesystem::path path;
  bool in_library = false;
};

// "<libraryRoot>/Projekte" when a library root is set, else projectsDir.
ProjectsRoot projects_root(const Settings& settings);

std::vector<projects::ListedProject> list_projects(App& app);
Result<projects::ListedProject> find_project(App& app, std::string_view project_id);
// find_project for a write into the project's folder: one in the library is
// refused while the library is out of reach.
Result<projects::ListedProject> find_project_for_writing(App& app, std::string_view project_id);
// A failed save is not reported: the index then stays as it was.
void remember_project(App& app, const std::string& project_id, const std::filesystem::path& folder);

struct ProjectCreateReq {
  std::string name;
  std::optional<std::string> collection;
};
json::ReadResult<ProjectCreateReq> read_project_create_req(json::Reader& reader);
Result<projects::ProjectSummary> create_project(App& app, const ProjectCreateReq& req);

struct ProjectDocumentReq {
  std::string project_id;
  std::string rel_path;
};
json::ReadResult<ProjectDocumentReq> read_project_document_req(json::Reader& reader);
Result<std::optional<projects::DocumentFile>> read_project_document(App& app, const ProjectDocumentReq& req);

// `baseVersion`: the version the editor built the save on, null when it found
// no file; a request without it names no base.
struct ProjectWriteDocumentReq {
  std::string project_id;
  std::string rel_path;
  projects::ProjectDocument document;
  projects::DocumentBase base = projects::BaseUnnamed{};
};
json::ReadResult<ProjectWriteDocumentReq> read_project_write_document_req(json::Reader& reader);
Result<projects::WrittenDocument> write_project_document(App& app, const ProjectWriteDocumentReq& req);

struct ProjectSetCollectionReq {
  std::string project_id;
  std::optional<std::string> collection;
};
json::ReadResult<ProjectSetCollectionReq> read_project_set_collection_req(json::Reader& reader);
Result<projects::ProjectSummary> set_project_collection(App& app, const ProjectSetCollectionReq& req);

json::ReadResult<std::string> read_project_ref(json::Reader& reader);
Result<void> forget_project(App& app, const std::string& project_id);

struct ProjectAddAssetReq {
  std::string project_id;
  std::string handle_id;
  std::optional<projects::ProjectFolder> folder;
};
json::ReadResult<ProjectAddAssetReq> read_project_add_asset_req(json::Reader& reader);
struct AddedAssetAnswer {
  std::string rel_path;
  FileHandleInfo handle;
};
Result<AddedAssetAnswer> add_project_asset(App& app, const ProjectAddAssetReq& req);
std::string added_asset_json(const AddedAssetAnswer& answer);

// What opening a project file came to.
struct ProjectOpenOutcome {
  struct Module {
    projects::DocumentModule module;
    std::string project_id;
    std::string rel_path;
  };
  struct Launched {
    LaunchRecord launch;
  };
  struct ProgramMissing {
    std::string program_id;
  };
  std::variant<Module, Launched, ProgramMissing> v;
};

// A document opens in its editor; another file in the preferred launchable
// installation of its program (else the first launchable one), or tells
// which program is missing.
Result<ProjectOpenOutcome> open_file_in_program(App& app, const std::string& project_id,
                                                const std::filesystem::path& folder, std::string_view rel_path);
Result<ProjectOpenOutcome> open_project_file(App& app, const ProjectDocumentReq& req);
Result<ProjectOpenOutcome> open_last_project_file(App& app, const std::string& project_id);
Result<FileHandleInfo> project_file_handle(App& app, const ProjectDocumentReq& req);
std::string project_open_result_json(const ProjectOpenOutcome& outcome);

struct ProjectNewFileReq {
  std::string project_id;
  std::string template_id;
  std::string file_name;
};
json::ReadResult<ProjectNewFileReq> read_project_new_file_req(json::Reader& reader);
struct NewFileAnswer {
  std::string project_id;
  projects::LastFileInfo ref;
  FileHandleInfo handle;
};
// A new file from a project template: a copy of a program template's file,
// or a new mockup or social document from the brand kit's template.
Result<NewFileAnswer> new_project_file(App& app, const ProjectNewFileReq& req);
std::string new_file_answer_json(const NewFileAnswer& answer);

std::string projects_list_json(const std::vector<projects::ListedProject>& list);
// The written file's LastFileInfo with its `version`.
std::string written_document_json(const projects::WrittenDocument& written);
// Compact JSON of a read document with the file's `version`, or null.
std::string project_document_json(const std::optional<projects::DocumentFile>& file);

}  // namespace veltro

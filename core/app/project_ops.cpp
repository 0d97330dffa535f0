/*
 * Carries out the project commands: JSON readers turn a request into a struct, an operation works
 * on the project's folder, and JSON writers turn its answer back into text. An operation on an
 * existing project finds it by scanning the projects root together with the index of remembered
 * folders, so the id is the only key a caller holds. Operations that write into a project folder
 * look it up through find_project_for_writing, which checks the library first when the project may
 * lie in it. A change event is sent after the change has succeeded, and files handed to the front
 * end are registered as handles with source Project. Opening a file either names the module for
 * it, launches a program or reports that no launchable installation exists.
 */
#include "app/project_ops.hpp"

#include "app/brand_ops.hpp"
#include "app/launch_ops.hpp"
#include "app/library_write_guard.hpp"
#include "app/printcheck_ops.hpp"
#include "app/programs_ops.hpp"
#include "json/read_values.hpp"
#include "library/classify.hpp"
#include "projects/asset.hpp"
#include "projects/visible_path.hpp"
#include "platform/platform.hpp"
#include "projects/create.hpp"
#include "projects/new_document.hpp"
#include "projects/new_file.hpp"
#include "projects/document_file.hpp"
#include "projects/project_file.hpp"
#include "detect/text_path.hpp"
#include "util/fs.hpp"
#include "util/id.hpp"
#include "util/text.hpp"
#include "paths/rel_path.hpp"

namespace veltro {

namespace fs = std::filesystem;
using projects::ListedProject;

namespace {

CoreError project_not_found(std::string_view id) {
  return CoreError{CoreError::NotFound{EntityKind::Project, std::string(id)}};
}

// The outer result is the reading error, the inner optional the value: a JSON null gives an empty
// optional, a string its text, and a value of another type is an error.
json::ReadResult<std::optional<std::string>> read_optional_string(json::Reader& reader) {
  auto null = reader.take_null();
  if (!null) return json::read_fail(null.error());
  if (*null) return std::optional<std::string>();
  auto text = reader.read_string();
  if (!text) return json::read_fail(text.error());
  return std::optional<std::string>(std::move(*text));
}

void emit_changed(App& app, const std::string& project_id) {
  send_event(app.events, ProjectsChanged{project_id});
}

}  // namespace

ProjectsRoot projects_root(const Settings& settings) {
  // A library root takes precedence over the projects folder of the settings: with the library at
  // "/s/lib" the root is "/s/lib/Projekte" and the flag is true. The flag is handed on to the scan
  // and to the project summaries.
  if (settings.library_root) return {fs_path_from_text(*settings.library_root) / "Projekte", true};
  return {fs_path_from_text(settings.projects_dir), false};
}

std::vector<ListedProject> list_projects(App& app) {
  const auto root = projects_root(app.settings.snapshot());
  // The index is copied out, so the scan of the disk runs after the read of the state has ended.
  auto index = app.state.read([](const PersistedState& s) { return s.project_index; });
  return projects::scan_projects(root.path, root.in_library, index, platform::home_dir(), now_rfc3339());
}

Result<ListedProject> find_project(App& app, std::string_view project_id) {
  // Each lookup scans the projects again and nothing is kept between calls, so an operation should
  // look its project up once and pass the result on.
  for (auto& project : list_projects(app)) {
    if (project.summary.id == project_id) return std::move(project);
  }
  return fail(project_not_found(project_id));
}

Result<ListedProject> find_project_for_writing(App& app, std::string_view project_id) {
  auto project = find_project(app, project_id);
  // The lookup result is not returned at once when it failed, because whether the library can be
  // written to decides which error the caller gets.
  const auto library = app.settings.snapshot().library_root;
  // A remembered project whose folder is not found reads as one outside the
  // library, though it may lie under the share that is away; one not found
  // at all may be in it too.
  const bool in_library =
      library && (!project || project->summary.in_library ||
                  path_is_within(*library, fs_path_to_text(project->folder.lexically_normal()), kNativeFlavour));
  // This check comes before the one for a missing project. While the library is unavailable the
  // caller receives the library's error, not a NotFound for a project that may well exist there.
  if (in_library) {
    if (auto root = library_root_for_writing(app); !root) return fail(std::move(root.error()));
  }
  if (!project) return fail(std::move(project.error()));
  return project;
}

void remember_project(App& app, const std::string& project_id, const fs::path& folder) {
  // The time is taken before the update. The result of the update is dropped on purpose, so an
  // operation that has already done its work does not fail because the index could not be saved.
  const std::string now = now_rfc3339();
  (void)app.state.update(
      [&](PersistedState& state) { projects::remember_in_index(state.project_index, project_id, folder, now); });
}

json::ReadResult<ProjectCreateReq> read_project_create_req(json::Reader& reader) {
  // The index given to the callback is the position in this list, so 0 is the name and 1 the
  // collection. The same numbers are used by `require` below; a change of order has to be made in
  // all three places.
  json::Fields fields({"name", "collection"});
  ProjectCreateReq req;
  auto members = json::read_members(reader, "struct ProjectCreateReq", fields, [&](std::size_t i) {
    return i == 0 ? json::assign(reader.read_string(), req.name)
                  : json::assign(read_optional_string(reader), req.collection);
  });
  if (!members) return json::read_fail(members.error());
  // Only the name is required. A collection that is left out and one given as null both leave the
  // request without one.
  if (auto complete = fields.require(reader, {0}); !complete) return json::read_fail(complete.error());
  return req;
}

Result<projects::ProjectSummary> create_project(App& app, const ProjectCreateReq& req) {
  // One snapshot serves the whole creation, so the root, the library path and the display name
  // belong to the same state of the settings.
  const Settings settings = app.settings.snapshot();
  const auto root = projects_root(settings);
  if (root.in_library) {
    // Writing to the library has to be permitted before a folder is made in it; a refusal ends the
    // creation with nothing written.
    auto library = library_root_for_writing(app);
    if (!library) return fail(std::move(library.error()));
    auto made = create_dirs_in_root(fs_path_from_text(*settings.library_root), "Projekte");
    if (!made) return fail(to_core_error(made.error()));
  } else {
    std::error_code ec;
    // create_directories makes missing parent folders too and reports no error when the folder
    // already exists, so the first project needs no prepared root.
    fs::create_directories(root.path, ec);
    if (ec) return fail(CoreError{IoError{IoOp::CreateDir, root.path, os_error_from(ec)}});
  }
  projects::NewProject project{req.name, req.collection, settings.profile.display_name, new_id(), now_rfc3339()};
  auto folder = projects::create_project_folder(root.path, project);
  if (!folder) return fail(std::move(folder.error()));
  // The summary is read back from the new folder instead of being put together from the request,
  // so the answer shows what is really on disk.
  auto summary = projects::read_project(*folder, root.in_library, platform::home_dir());
  if (!summary) return fail(CoreError{std::move(summary.error())});
  // The project is remembered before the event goes out, so a listener that lists the projects at
  // once finds the index already updated.
  remember_project(app, summary->id, *folder);
  emit_changed(app, summary->id);
  return std::move(*summary);
}

json::ReadResult<ProjectDocumentReq> read_project_document_req(json::Reader& reader) {
  json::Fields fields({"projectId", "relPath"});
  ProjectDocumentReq req;
  auto members = json::read_members(reader, "struct ProjectFileReq", fields, [&](std::size_t i) {
    // Both members are strings and differ only in their target: position 0 fills the project id,
    // position 1 the relative path.
    return json::assign(reader.read_string(), i == 0 ? req.project_id : req.rel_path);
  });
  if (!members) return json::read_fail(members.error());
  if (auto complete = fields.require_all(reader); !complete) return json::read_fail(complete.error());
  return req;
}

// Reading uses the plain lookup and does not ask whether the library can be written to. An empty
// optional is a successful answer without a document, which project_document_json turns into null.
Result<std::optional<projects::DocumentFile>> read_project_document(App& app, const ProjectDocumentReq& req) {
  auto project = find_project(app, req.project_id);
  if (!project) return fail(std::move(project.error()));
  auto doc = projects::read_project_document_file(project->folder, req.rel_path);
  if (!doc) return fail(CoreError{std::move(doc.error())});
  return std::move(*doc);
}

json::ReadResult<ProjectWriteDocumentReq> read_project_write_document_req(json::Reader& reader) {
  // The enumerators are positions in the field list below and have to keep its order.
  enum : std::size_t { Project, Rel, Document, Base };
  json::Fields fields({"projectId", "relPath", "document", "baseVersion"});
  ProjectWriteDocumentReq req;
  auto members = json::read_members(reader, "struct ProjectWriteDocumentReq", fields,
                                    [&](std::size_t i) -> json::ReadResult<void> {
                                      if (i == Project) return json::assign(reader.read_string(), req.project_id);
                                      if (i == Rel) return json::assign(reader.read_string(), req.rel_path);
                                      if (i == Document) {
                                        return json::assign(projects::read_project_document(reader), req.document);
                                      }
                                      // Three cases are kept apart: a string becomes the version
                                      // the writer is to compare with, null becomes BaseAbsent,
                                      // and a missing member never gets here, so `req.base` keeps
                                      // its initial value.
                                      auto version = read_optional_string(reader);
                                      if (!version) return json::read_fail(version.error());
                                      if (*version) {
                                        req.base = projects::BaseVersion{std::move(**version)};
                                      } else {
                                        req.base = projects::BaseAbsent{};
                                      }
                                      return {};
                                    });
  if (!members) return json::read_fail(members.error());
  // The base version is not among the required members, since leaving it out has a meaning of its
  // own.
  if (auto complete = fields.require(reader, {Project, Rel, Document}); !complete) {
    return json::read_fail(complete.error());
  }
  return req;
}

Result<projects::WrittenDocument> write_project_document(App& app, const ProjectWriteDocumentReq& req) {
  auto project = find_project_for_writing(app, req.project_id);
  if (!project) return fail(std::move(project.error()));
  // The base goes to the writer together with the document. When the writer refuses, the error is
  // returned and no change event is sent.
  auto written = projects::write_project_document_file(project->folder, req.rel_path, req.document, req.base);
  if (!written) return fail(CoreError{std::move(written.error())});
  emit_changed(app, project->summary.id);
  return std::move(*written);
}

json::ReadResult<ProjectSetCollectionReq> read_project_set_collection_req(json::Reader& reader) {
  json::Fields fields({"projectId", "collection"});
  ProjectSetCollectionReq req;
  auto members = json::read_members(reader, "struct ProjectSetCollectionReq", fields, [&](std::size_t i) {
    return i == 0 ? json::assign(reader.read_string(), req.project_id)
                  : json::assign(read_optional_string(reader), req.collection);
  });
  if (!members) return json::read_fail(members.error());
  // Only the project id is required; a missing collection is read like null and clears the
  // collection.
  if (auto complete = fields.require(reader, {0}); !complete) return json::read_fail(complete.error());
  return req;
}

Result<projects::ProjectSummary> set_project_collection(App& app, const ProjectSetCollectionReq& req) {
  auto project = find_project_for_writing(app, req.project_id);
  if (!project) return fail(std::move(project.error()));
  const fs::path file = project->folder / projects::kProjectFileName;
  // The result has two levels: a failed read is an error, while a successful read without content
  // means there is no project file. The second case is checked separately below.
  auto data = projects::read_project_file(file);
  if (!data) return fail(CoreError{ProjectError{std::move(data.error())}});
  if (!*data) {
    return fail(CoreError{ProjectError{ProjectError::NotFound{lossy_utf8(path_text(project->folder))}}});
  }
  // A file in a newer format is refused before anything is changed, so it stays as it is. The
  // current format and older ones pass.
  if ((*data)->format_version > projects::kProjectFormatVersion) {
    return fail(CoreError{ProjectError{InvalidInput{"projekt.json", "stammt von einer neueren App-Version"}}});
  }
  (*data)->collection.reset();
  // The collection has already been cleared, so null, a missing member and an empty text all
  // remove it; only a text with content sets a new one.
  if (req.collection && !req.collection->empty()) (*data)->collection = req.collection;
  // The file just read is written back whole with the changed collection, which keeps the other
  // values that were read from it.
  if (auto written = projects::write_project_file(file, **data); !written) {
    return fail(CoreError{ProjectError{std::move(written.error())}});
  }
  // Read back from disk like a new project, so the answer and the stored file agree.
  auto summary = projects::read_project(project->folder, project->summary.in_library, platform::home_dir());
  if (!summary) return fail(CoreError{std::move(summary.error())});
  emit_changed(app, summary->id);
  return std::move(*summary);
}

json::ReadResult<std::string> read_project_ref(json::Reader& reader) {
  return json::read_one_text(reader, "struct ProjectRef", "projectId");
}

// Removes only the index entry; the folder and its files are not touched.
Result<void> forget_project(App& app, const std::string& project_id) {
  auto project = find_project(app, project_id);
  if (!project) return fail(std::move(project.error()));
  const auto root = projects_root(app.settings.snapshot());
  // By components: a projects folder set as "/u/Projekte/" is "/u/Projekte".
  const auto parent = path_parent(fs_path_to_text(project->folder.lexically_normal()), kNativeFlavour);
  // Only the direct parent counts. With the root "/u/Projekte" the project "/u/Projekte/A" is
  // refused, while "/u/Projekte/x/A" or "/v/A" can be forgotten.
  if (parent && path_equal_components(*parent, fs_path_to_text(root.path.lexically_normal()), kNativeFlavour)) {
    return fail(invalid_input_error("projectId", "Projekte im Projektordner lassen sich nur löschen, nicht vergessen"));
  }
  auto saved = app.state.update([&](PersistedState& state) {
    // Every entry with this id is removed. If there is none, the update changes nothing and the
    // call still succeeds.
    std::erase_if(state.project_index, [&](const ProjectIndexEntry& e) { return e.id == project_id; });
  });
  if (!saved) return fail(std::move(saved.error()));
  emit_changed(app, project_id);
  return {};
}

json::ReadResult<ProjectAddAssetReq> read_project_add_asset_req(json::Reader& reader) {
  // These positions have to follow the order of the field list below.
  enum : std::size_t { Project, Handle, Folder };
  json::Fields fields({"projectId", "handleId", "folder"});
  ProjectAddAssetReq req;
  auto members = json::read_members(reader, "struct ProjectAddAssetReq", fields,
                                    [&](std::size_t i) -> json::ReadResult<void> {
                                      if (i == Project) return json::assign(reader.read_string(), req.project_id);
                                      if (i == Handle) return json::assign(reader.read_string(), req.handle_id);
                                      // The folder may be null or missing; both leave it unset,
                                      // and add_project_asset then chooses one. Any other value
                                      // has to be a folder name that read_project_folder accepts.
                                      auto null = reader.take_null();
                                      if (!null) return json::read_fail(null.error());
                                      if (*null) return {};
                                      auto folder = projects::read_project_folder(reader);
                                      if (!folder) return json::read_fail(folder.error());
                                      req.folder = *folder;
                                      return {};
                                    });
  if (!members) return json::read_fail(members.error());
  if (auto complete = fields.require(reader, {Project, Handle}); !complete) return json::read_fail(complete.error());
  return req;
}

Result<AddedAssetAnswer> add_project_asset(App& app, const ProjectAddAssetReq& req) {
  auto project = find_project_for_writing(app, req.project_id);
  if (!project) return fail(std::move(project.error()));
  // The front end passes a handle instead of a path. An unknown handle ends the call before
  // anything is copied.
  auto source = lookup_file_handle(app.file_handles, req.handle_id);
  if (!source) return fail(CoreError{CoreError::NotFound{EntityKind::FileHandle, req.handle_id}});
  // A file of the project itself is used where it lies: a copy would only be a second one of it.
  if (auto own = projects::asset_in_project(project->folder, *source)) {
    // The file gets a handle of its own with source Project, whichever handle it came in by. No
    // event is sent, as nothing in the project has changed.
    auto handle = register_file_handle(app.file_handles, own->path, FileSource::Project);
    if (!handle) return fail(std::move(handle.error()));
    return AddedAssetAnswer{std::move(own->rel_path), std::move(*handle)};
  }
  // Without a folder in the request the copy goes to Motive.
  auto added =
      projects::add_asset_copy(project->folder, req.folder.value_or(projects::ProjectFolder::Motive), *source);
  if (!added) return fail(CoreError{std::move(added.error())});
  auto handle = register_file_handle(app.file_handles, added->path, FileSource::Project);
  if (!handle) return fail(std::move(handle.error()));
  // The event is tied to a copy really having been made; otherwise the project is unchanged and
  // the listeners have nothing to reload.
  if (added->copied) emit_changed(app, project->summary.id);
  return AddedAssetAnswer{std::move(added->rel_path), std::move(*handle)};
}

std::string added_asset_json(const AddedAssetAnswer& answer) {
  json::Writer w;
  w.begin_object().member("relPath", answer.rel_path).key("handle");
  write_file_handle_info(w, answer.handle);
  w.end_object();
  return w.take();
}

Result<ProjectOpenOutcome> open_file_in_program(App& app, const std::string& project_id, const fs::path& folder,
                                                std::string_view rel_path) {
  // The path is resolved before anything else, so one that is refused opens neither a module nor a
  // program.
  auto path = projects::resolve_visible_path(folder, rel_path);
  if (!path) return fail(CoreError{std::move(path.error())});
  // Documents with a module of their own are not launched. The answer names the module, the
  // project and the path, and opening it is left to the caller.
  if (const auto module = projects::document_module_for_path(rel_path)) {
    std::string rel(rel_path);
    // The answer uses forward slashes whatever the request used: "a\b.json" becomes "a/b.json".
    // The path was resolved above from the text as it was given.
    for (auto& c : rel) {
      if (c == '\\') c = '/';
    }
    return ProjectOpenOutcome{ProjectOpenOutcome::Module{*module, project_id, std::move(rel)}};
  }
  // The program follows from the relative path alone; the content of the file is not read for it.
  const auto program_id = library::program_for_file(rel_path);
  if (!program_id) {
    return fail(invalid_input_error("relPath", "Für diese Dateiart gibt es kein Programm in Veltro Studio"));
  }
  const auto programs = list_programs(app);
  const ProgramView* program = nullptr;
  for (const auto& p : programs.programs) {
    if (p.id == *program_id) program = &p;
  }
  const InstallationView* chosen = nullptr;
  if (program) {
    // The preferred installation is taken only when it is launchable. An unset preference equals
    // no id, so the loop then finds nothing.
    for (const auto& i : program->installations) {
      if (i.launchable && program->preferred_installation_id == i.id) chosen = &i;
    }
    // Otherwise the first launchable installation is taken, and `!chosen` keeps later ones from
    // replacing it. With A preferred but not launchable, and B and C launchable, the choice is B.
    for (const auto& i : program->installations) {
      if (!chosen && i.launchable) chosen = &i;
    }
  }
  // A missing program is an outcome, not an error, so the front end can react to it. It covers a
  // program that is not listed as well as one without a launchable installation.
  if (!chosen) return ProjectOpenOutcome{ProjectOpenOutcome::ProgramMissing{*program_id}};
  auto record = launch_installation(app, *chosen, {*path}, LaunchMode::Normal);
  if (!record) return fail(std::move(record.error()));
  return ProjectOpenOutcome{ProjectOpenOutcome::Launched{std::move(*record)}};
}

Result<ProjectOpenOutcome> open_project_file(App& app, const ProjectDocumentReq& req) {
  auto project = find_project(app, req.project_id);
  if (!project) return fail(std::move(project.error()));
  auto outcome = open_file_in_program(app, project->summary.id, project->folder, req.rel_path);
  // The outcome has a value for a module and for a missing program too, so the project is
  // remembered in those cases as well; only an error skips it.
  if (outcome) remember_project(app, project->summary.id, project->folder);
  return outcome;
}

Result<ProjectOpenOutcome> open_last_project_file(App& app, const std::string& project_id) {
  auto project = find_project(app, project_id);
  if (!project) return fail(std::move(project.error()));
  // The newest file is found by walking the folder on each call, so files changed by other
  // programs count too.
  const auto stats = projects::walk_project_files(project->folder);
  // An empty project has no newest file and is answered as invalid input on the project id.
  if (!stats.newest_rel_path || !stats.newest_modified) {
    return fail(invalid_input_error("projectId", "Das Projekt hat noch keine Dateien"));
  }
  const auto info = projects::last_file_info(*stats.newest_rel_path, *stats.newest_modified);
  auto outcome = open_file_in_program(app, project->summary.id, project->folder, info.rel_path);
  if (outcome) remember_project(app, project->summary.id, project->folder);
  return outcome;
}

Result<FileHandleInfo> project_file_handle(App& app, const ProjectDocumentReq& req) {
  auto project = find_project(app, req.project_id);
  if (!project) return fail(std::move(project.error()));
  // The relative path goes through the same resolution as for opening, so a path refused there
  // gets no handle here either.
  auto path = projects::resolve_visible_path(project->folder, req.rel_path);
  if (!path) return fail(CoreError{std::move(path.error())});
  return register_file_handle(app.file_handles, *path, FileSource::Project);
}

std::string project_open_result_json(const ProjectOpenOutcome& outcome) {
  json::Writer w;
  // The outcome is nested one level deep, as in {"outcome":{"kind":"module",...}}, and `kind`
  // tells the reader which other members to expect.
  w.begin_object().key("outcome").begin_object();
  if (const auto* m = std::get_if<ProjectOpenOutcome::Module>(&outcome.v)) {
    w.member("kind", "module").member("module", projects::document_module_text(m->module));
    w.member("projectId", m->project_id).member("relPath", m->rel_path);
  } else if (const auto* l = std::get_if<ProjectOpenOutcome::Launched>(&outcome.v)) {
    w.member("kind", "launched").key("launch");
    write_launch_record(w, l->launch);
  } else {
    // The last branch takes what is left to be ProgramMissing. A further alternative needs a
    // branch of its own before this one, as std::get throws for any other.
    w.member("kind", "programMissing").member("programId", std::get<ProjectOpenOutcome::ProgramMissing>(outcome.v).program_id);
  }
  w.end_object().end_object();
  return w.take();
}

json::ReadResult<ProjectNewFileReq> read_project_new_file_req(json::Reader& reader) {
  json::Fields fields({"projectId", "templateId", "fileName"});
  ProjectNewFileReq req;
  auto members = json::read_members(reader, "struct ProjectNewFileReq", fields, [&](std::size_t i) {
    // The positions follow the field list: 0 is the project, 1 the template, and the rest is the
    // file name. All three are required.
    return json::assign(reader.read_string(), i == 0 ? req.project_id : i == 1 ? req.template_id : req.file_name);
  });
  if (!members) return json::read_fail(members.error());
  if (auto complete = fields.require_all(reader); !complete) return json::read_fail(complete.error());
  return req;
}

namespace {

projects::SocialFormat document_format(brand::SocialFormat format) {
  // Converted by number, so both enums have to list the formats in the same order with the same
  // values. A format inserted in only one of them would turn into a different one without an
  // error.
  return static_cast<projects::SocialFormat>(static_cast<std::uint8_t>(format));
}

Result<projects::ProjectDocument> document_for(App& app, const templates::TemplateSummary& t) {
  // The kit is loaded for both kinds of document, so a brand kit that cannot be loaded stops
  // either of them.
  auto kit = load_brand_kit(app);
  if (!kit) return fail(std::move(kit.error()));
  if (t.target == templates::TemplateTarget::Mockup) {
    const std::string id = t.mockup_template_id.value_or("");
    for (const auto& m : (*kit)->mockup_templates) {
      if (m.id != id) continue;
      // This width remains when no print profile has the id the mockup template names; an unknown
      // profile does not stop the new document.
      double width_mm = projects::kDefaultPrintWidthMm;
      for (const auto& profile : print_profiles_snapshot(app)) {
        if (profile.id == m.print_profile_id) {
          width_mm = profile.default_width_mm;
          break;
        }
      }
      std::vector<std::vector<std::string>> colours;
      // One list of colour ids per variant, in the order of the template's variants.
      for (const auto& v : m.variants) colours.push_back(v.color_ids);
      // The size the template's tile names is the output size the mockup page
      // makes; the template photo's canvas is no size the page offers.
      projects::Size size{double(t.format.width_px), double(t.format.height_px)};
      // One side at 0 is enough to drop the format, and then both sides come from the canvas. A
      // format of 1080 by 0 with a canvas of 1600 by 1200 gives 1600 by 1200, never a mix of the
      // two.
      if (t.format.width_px == 0 || t.format.height_px == 0) size = {m.canvas.width, m.canvas.height};
      return projects::new_mockup_document(m.id, colours, width_mm, size);
    }
    return fail(CoreError{CoreError::NotFound{EntityKind::MockupTemplate, id}});
  }
  const std::string id = t.social_template_id.value_or("");
  for (const auto& social : (*kit)->social_templates) {
    if (social.id != id) continue;
    std::vector<projects::SocialLayerSlot> layers;
    for (const auto& layer : social.layers) {
      // Text layers bring their default text along, image layers only their slot. Layers of other
      // kinds get no entry, so the list can be shorter than the template's.
      if (const auto* text = std::get_if<brand::TextLayer>(&layer)) {
        layers.push_back({projects::SocialLayerSlot::Kind::Text, text->slot, text->default_text});
      } else if (const auto* image = std::get_if<brand::ImageLayer>(&layer)) {
        layers.push_back({projects::SocialLayerSlot::Kind::Image, image->slot, ""});
      }
    }
    return projects::new_social_document(social.id, document_format(social.format), layers);
  }
  return fail(CoreError{CoreError::NotFound{EntityKind::SocialTemplate, id}});
}

}  // namespace

Result<NewFileAnswer> new_project_file(App& app, const ProjectNewFileReq& req) {
  auto project = find_project_for_writing(app, req.project_id);
  if (!project) return fail(std::move(project.error()));
  // `chosen` points into this list, which therefore has to live until the file has been made.
  const auto all = load_project_templates(app);
  const templates::TemplateSummary* chosen = nullptr;
  for (const auto& t : all) {
    if (t.id == req.template_id) {
      chosen = &t;
      break;
    }
  }
  if (!chosen) return fail(CoreError{CoreError::NotFound{EntityKind::Template, req.template_id}});
  projects::NewFileContent content;
  // A program template is copied from its file; the other targets get a document generated from
  // the brand kit. In both cases the content is settled before the project folder is written to,
  // so a failure here leaves no file behind.
  if (chosen->target == templates::TemplateTarget::Program) {
    if (!chosen->file) return fail(CoreError{CoreError::Internal{"Vorlage ohne Datei"}});
    auto source = join_rel_path(chosen->dir, *chosen->file);
    if (!source) return fail(CoreError{ProjectError{source.error()}});
    content = projects::NewFileCopy{*source};
  } else {
    auto document = document_for(app, *chosen);
    if (!document) return fail(std::move(document.error()));
    auto text = projects::serialize_project_document(*document);
    if (!text) return fail(CoreError{CoreError::Internal{text.error()}});
    content = projects::NewFileBytes{std::move(*text)};
  }
  // The template's folder and the project's folder are separate types and are matched through the
  // folder's name. A name without a counterpart is reported as an internal error, since the
  // request did not supply it.
  const auto folder = projects::project_folder_from_str(templates::project_folder_name(chosen->folder));
  if (!folder) return fail(CoreError{CoreError::Internal{"Vorlage ohne Projektordner"}});
  // The path and file info come from the answer and not from the request, so the name that was
  // really used is the one passed on.
  auto made = projects::new_file_rel_path(project->folder, *folder, chosen->file_extension, req.file_name, content);
  if (!made) return fail(CoreError{std::move(made.error())});
  auto handle = register_file_handle(app.file_handles, made->path, FileSource::Project);
  if (!handle) return fail(std::move(handle.error()));
  // The index is updated before the event, in the same order as for a new project.
  remember_project(app, project->summary.id, project->folder);
  emit_changed(app, project->summary.id);
  return NewFileAnswer{project->summary.id, std::move(made->info), std::move(*handle)};
}

std::string new_file_answer_json(const NewFileAnswer& answer) {
  json::Writer w;
  w.begin_object().member("projectId", answer.project_id).key("ref");
  // The info writer supplies the value for the key "ref" and the handle writer the one for
  // "handle", so each has to follow its key directly.
  projects::write_last_file_info(w, answer.ref);
  w.key("handle");
  write_file_handle_info(w, answer.handle);
  w.end_object();
  return w.take();
}

std::string projects_list_json(const std::vector<ListedProject>& list) {
  json::Writer w;
  w.begin_array();
  // The entries keep the order of the scan; an empty list gives an empty array.
  for (const auto& p : list) projects::write_project_summary(w, p.summary);
  w.end_array();
  return w.take();
}

std::string written_document_json(const projects::WrittenDocument& written) {
  json::Writer w;
  w.begin_object();
  // This writer adds its members to the object already open, so the version stands beside them on
  // the same level.
  projects::write_last_file_info_members(w, written.info);
  w.member("version", written.version);
  w.end_object();
  return w.take();
}

std::string project_document_json(const std::optional<projects::DocumentFile>& file) {
  // No document is a valid answer and is written as the bare JSON null, not as an object without
  // members.
  if (!file) return "null";
  json::Writer w;
  w.begin_object();
  projects::write_project_document_members(w, file->document);
  w.member("version", file->version);
  w.end_object();
  return w.take();
}

}  // namespace veltro

/*
 * Maps the folder and module enums to their fixed strings and back, and derives a document's
 * module from its file name. Folder lookups go through parallel arrays, so one index serves as
 * enum value, text position and JSON variant number, while the module functions spell out their
 * two cases by hand. Nothing here keeps state, and the returned views point at string literals, so
 * they stay valid for the whole run.
 */
#include "projects/folder.hpp"

#include <string>

#include "util/text.hpp"
#include "util/unicode.hpp"

namespace veltro::projects {

namespace {

// Must keep the order of ProjectFolder and kProjectFolders, since all three share one index:
// ThreeD has the value 4 and gives "3D".
constexpr std::array<std::string_view, 7> kFolderTexts{"Motive", "Mockups",      "Social",       "Video",
                                                       "3D",     "Export/Druck", "Export/Social"};

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string_view project_folder_text(ProjectFolder folder) { return kFolderTexts[static_cast<std::size_t>(folder)]; }

std::optional<ProjectFolder> project_folder_from_str(std::string_view text) {
  for (std::size_t i = 0; i < kFolderTexts.size(); ++i) {
    if (kFolderTexts[i] == text) return kProjectFolders[i];
  }
  return std::nullopt;
}

json::ReadResult<ProjectFolder> read_project_folder(json::Reader& reader) {
  auto index = reader.read_variant(std::vector<std::string_view>(kFolderTexts.begin(), kFolderTexts.end()));
  if (!index) return json::read_fail(index.error());
  return kProjectFolders[*index];
}

std::string_view document_module_text(DocumentModule module) {
  return module == DocumentModule::Mockup ? "mockup" : "social";
}

std::string_view document_module_folder(DocumentModule module) {
  return module == DocumentModule::Mockup ? "Mockups" : "Social";
}

json::ReadResult<DocumentModule> read_document_module(json::Reader& reader) {
  // The position in this list picks the module below, so the two must change together.
  auto index = reader.read_variant({"mockup", "social"});
  if (!index) return json::read_fail(index.error());
  return *index == 0 ? DocumentModule::Mockup : DocumentModule::Social;
}

std::optional<DocumentModule> document_module_for_path(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  // A path ending in a separator, such as "Mockups/", has an empty last component and therefore no
  // module.
  if (last.empty()) return std::nullopt;
  const std::string name = unicode_lower(lossy_utf8(last));
  if (name.size() > 11 && ends_with(name, ".mockup.json")) return DocumentModule::Mockup;
  if (ends_with(name, ".social.json")) return DocumentModule::Social;
  return std::nullopt;
}

}  // namespace veltro::projects

#pragma once

// The print-check operations of the App: the analyze command's steps, the
// print image cache and the lookups of profiles and garment colours.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "error/app_error.hpp"
#include "json/reader.hpp"
#include "printcheck/decode.hpp"
#include "printcheck/export_pipeline.hpp"
#include "printcheck/export_plan.hpp"
#include "printcheck/export_request.hpp"
#include "printcheck/export_result.hpp"
#include "printcheck/garment.hpp"
#include "printcheck/image_file.hpp"
#include "printcheck/report.hpp"

namespace veltro {

// {handleId, profileId, garmentColorId?, technique?, plannedWidthMm?}; null
// reads as absent, other keys are ignored, a key given twice is refused.
struct PrintAnalyzeReq {
  std::string handle_id;
  std::string profile_id;
  std::optional<std::string> garment_color_id;
  std::optional<PrintTechnique> technique;
  std::optional<double> planned_width_mm;
};
json::ReadResult<PrintAnalyzeReq> read_print_analyze_req(json::Reader& reader);

// Runs `work` on the blocking pool and waits for it; when the task itself
// ends abnormally the text of that failure comes back.
using BlockingRunner = std::function<tl::expected<void, std::string>(std::function<void()> work)>;
// The garment colours of the brand kit, in file order.
using GarmentColours = std::function<Result<std::vector<GarmentColor>>()>;

struct PrintServices {
  BlockingRunner run_blocking;
  GarmentColours garment_colours;
};

// The error of print work that threw on the blocking pool (a pixel band, the
// export's workers): running out of memory is said as such, anything else as
// `broke`; the exception's own text goes to the log under `label`. Call only
// inside a catch block.
CoreError print_work_failure(std::string_view label, std::string_view broke);

// A full copy of the first profile of the current catalog with that id.
Result<PrintProfile> find_print_profile(const App& app, std::string_view profile_id);
// No id: none, and the brand kit is not asked.
Result<std::optional<GarmentColor>> find_garment_colour(const GarmentColours& colours,
                                                        const std::optional<std::string>& colour_id);
// The decoded image of a file handle, from the cache while the file keeps
// its size and modification time.
Result<std::shared_ptr<const LoadedImage>> load_print_image_cached(App& app, std::string_view handle_id,
                                                                   const BlockingRunner& run_blocking);
// The decoded image with the version of the file it was read from and its
// cache key.
struct CachedPrintImage {
  std::shared_ptr<const LoadedImage> image;
  ImageFileVersion version;
  std::string key;
};
Result<CachedPrintImage> load_print_image_version(App& app, std::string_view handle_id,
                                                  const BlockingRunner& run_blocking);
// The cache key: handle id, size and modification time, joined by "|".
std::string print_image_cache_key(std::string_view handle_id, std::uint64_t size,
                                  std::filesystem::file_time_type modified);

// Analyses the file and, from then on, follows it: "printcheck:fileChanged"
// goes out when it changes on disk.
Result<PrintReport> analyze_print_file(App& app, const PrintAnalyzeReq& req, const PrintServices& services);

// Watches the handle's file in place of the one followed so far; a file that
// cannot be watched is logged and left unwatched.
void follow_print_file(App& app, const std::string& handle_id);

// A copy of the current catalog's print profiles, in catalog order.
std::vector<PrintProfile> print_profiles_snapshot(const App& app);

// The overlay layer of one problem class as a PNG in the cache folder's
// "overlays", registered as a new handle (source export).
Result<FileHandleInfo> render_print_overlay_file(App& app, const PrintOverlayReq& req,
                                                 const BlockingRunner& run_blocking);

// The folder of a project by its id; unknown: ProjectError NotFound.
using ProjectDirLookup = std::function<Result<std::filesystem::path>(std::string_view project_id)>;
// Until projects are wired in, every project is unknown.
Result<std::filesystem::path> no_project_dir(std::string_view project_id);

struct PrintExportServices {
  BlockingRunner run_blocking;
  GarmentColours garment_colours;
  ProjectDirLookup project_dir;
  // Starts the background library refresh and returns at once. Unset: none.
  std::function<void()> refresh_library_later;
};

// The name the save dialog proposes: the source's stem with product,
// placement and the width really printed.
Result<std::string> print_export_default_name(App& app, const PrintExportReq& req,
                                              const BlockingRunner& run_blocking);

// The export's dry run: the geometry it would print with, or the refusal it
// would answer with, by the export's own checks; nothing is written and no
// job starts. Profile, garment colour and image fail as they do for the export.
Result<ExportPlan> plan_print_export(App& app, const PrintExportReq& req, const PrintServices& services);

// The whole export as a job of kind printExport. `chosen` is the dialog's path
// (destination dialog only): replaced when it ends in .png, else the name gets
// that extension and, when taken, the first free counter. A failure is converted to AppError here, once:
// the job records the same error the caller receives.
tl::expected<PrintExportResult, AppError> export_print_file(App& app, const PrintExportReq& req,
                                                            const std::optional<std::filesystem::path>& chosen,
                                                            const PrintExportProgress& progress,
                                                            const PrintExportServices& services);

}  // namespace veltro

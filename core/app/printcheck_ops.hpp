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
#include "json/reader.hpp"
#include "printcheck/decode.hpp"
#include "printcheck/garment.hpp"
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

// A full copy of the first profile of the current catalog with that id.
Result<PrintProfile> find_print_profile(const App& app, std::string_view profile_id);
// No id: none, and the brand kit is not asked.
Result<std::optional<GarmentColor>> find_garment_colour(const GarmentColours& colours,
                                                        const std::optional<std::string>& colour_id);
// The decoded image of a file handle, from the cache while the file keeps
// its size and modification time.
Result<std::shared_ptr<const LoadedImage>> load_print_image_cached(App& app, std::string_view handle_id,
                                                                   const BlockingRunner& run_blocking);
// The cache key: handle id, size and modification time, joined by "|".
std::string print_image_cache_key(std::string_view handle_id, std::uint64_t size,
                                  std::filesystem::file_time_type modified);

Result<PrintReport> analyze_print_file(App& app, const PrintAnalyzeReq& req, const PrintServices& services);

// A copy of the current catalog's print profiles, in catalog order.
std::vector<PrintProfile> print_profiles_snapshot(const App& app);

}  // namespace veltro

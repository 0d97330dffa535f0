#pragma once

// The background removal commands' steps: the fixed status, the request of
// a run, and the run itself as a job keyed by the image handle, with the
// cut-out on the blocking pool and its PNG registered as a new handle.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/printcheck_ops.hpp"
#include "bgremove/cut_out.hpp"
#include "error/app_error.hpp"
#include "json/reader.hpp"

namespace veltro {

// The folder of the cut-out files inside the cache folder.
inline constexpr std::string_view kCutoutFolderName = "bgremove";

// {"colorKeyAvailable":true,"modelFeature":false,"runtimeInstalled":false,"models":[]}
std::string bgremove_status_json();

struct BgRemoveMethod {
  enum class Kind : std::uint8_t { Model, ColorKey } kind = Kind::ColorKey;
  // colorKey
  ColorKeySample sample = ColorKeySample::Corners;
  double tolerance = 0;
  // model
  std::string model_id;
  bool refine_edges = false;
};

struct BgRemoveRunReq {
  std::string handle_id;
  BgRemoveMethod method;
};
// Tagged by "kind" ("model", "colorKey"); both fields of the variant are required.
json::ReadResult<BgRemoveRunReq> read_bgremove_run_req(json::Reader& reader);
// {modelId}
json::ReadResult<std::string> read_bgremove_model_req(json::Reader& reader);
// {handleId}
json::ReadResult<std::string> read_bgremove_save_req(json::Reader& reader);
// {handleId}
json::ReadResult<std::string> read_bgremove_check_req(json::Reader& reader);

// Whether a run can take the handle's picture, asked before one is offered:
// the cut-out road's refusal, or none. Fails for an unknown handle and with a
// read that says nothing of the file.
Result<std::optional<RoadRefusal>> check_bgremove_source(App& app, std::string_view handle_id);

// The messages of a run's channel, as compact JSON text. "finished" says
// how much of the picture the cut took away ("removed": "part", "all" or
// "none"), so the page can say so before the user saves an empty picture.
struct BgRemoveEvent {
  enum class Type : std::uint8_t { Started, Stage, Finished } type = Type::Started;
  std::string job_id;                         // started
  BgRemoveStage stage = BgRemoveStage::Load;  // stage
  CutoutRemoved removed = CutoutRemoved::Part;  // finished
};
std::string bgremove_event_json(const BgRemoveEvent& event);
using BgRemoveEventSink = std::function<void(const BgRemoveEvent&)>;

// "{stem}-freigestellt-{hash}.png": the hash over "{handleId}|{tolerance}|{sample}".
std::string cutout_file_name(std::string_view stem, std::string_view handle_id, double tolerance,
                             ColorKeySample sample);

// The whole run. A failure is converted to AppError here, once: the job
// records the same error the caller receives.
tl::expected<FileHandleInfo, AppError> run_bgremove(App& app, const BgRemoveRunReq& req,
                                                    const BgRemoveEventSink& on_event,
                                                    const BlockingRunner& run_blocking,
                                                    CutoutSlots& slots = shared_cutout_slots());

// Copies a cut-out of a run, as the run wrote it, into the library's
// "Export" folder under a free name. Only files of the cut-out folder are
// taken: the view's preview of a large result is shrunk, so the page never
// sends pixels of its own.
Result<FileHandleInfo> save_cutout(App& app, std::string_view handle_id);

}  // namespace veltro

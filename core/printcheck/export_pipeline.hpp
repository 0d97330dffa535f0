#pragma once

// The print export in one run: load, analyse, plan, resample, repair,
// convert, place, encode and write a 300 dpi PNG (and its placement
// sidecar), then load the written file again and check it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "error/core_error.hpp"
#include "jobs/cancel.hpp"
#include "printcheck/export_request.hpp"
#include "printcheck/garment.hpp"
#include "printcheck/image_file.hpp"
#include "printcheck/report.hpp"

namespace veltro {

enum class ExportStage : std::uint8_t { Decode, Analyze, Fix, Resample, ColorConvert, Encode, Verify };
std::string_view export_stage_name(ExportStage stage);

// A message of the export's progress channel.
struct PrintExportEvent {
  enum class Type : std::uint8_t { Started, Stage, Finished } type = Type::Stage;
  std::string job_id;  // Started
  ExportStage stage = ExportStage::Decode;  // Stage
  bool operator==(const PrintExportEvent&) const = default;
};
// {"type":"started","jobId":…}, {"type":"stage","stage":…}, {"type":"finished"}.
std::string print_export_event_json(const PrintExportEvent& event);

using PrintExportProgress = std::function<void(const PrintExportEvent&)>;

// How the written file takes its place.
struct ExportPublish {
  // True: replace a file at the output path. False: never replace; when the
  // name is taken, by the time of the write too, take the next counter.
  bool replace = true;
  // The counter the output path carries (1: the plain name).
  std::uint64_t counter = 1;
  // The plain name the counters are made from.
  std::string base_name;
};

struct ExportWorkOrder {
  std::filesystem::path source_path;
  std::string source_name;
  std::filesystem::path output_path;
  ExportPublish publish;
  PrintProfile profile;
  std::optional<GarmentColor> garment;
  PrintTechnique technique = PrintTechnique::Dtg;
  PrintExportOptions options;
  PrintExportProgress progress;
  CancellationToken cancel;
  // The source's version that was checked; the export refuses any other.
  std::optional<ImageFileVersion> checked;
};

struct ExportOutcome {
  std::filesystem::path output_path;
  std::optional<std::filesystem::path> sidecar_path;
  // Why the sidecar asked for was not written (German), when it was not.
  std::optional<std::string> sidecar_note;
  std::uint32_t width_px = 0, height_px = 0;
  std::uint32_t dpi = 300;
  ColorProfile color_profile = ColorProfile::AdobeRgb;
  PrintReport report;
};

tl::expected<ExportOutcome, PrintError> run_print_export(ExportWorkOrder order);

// Writes `bytes` as a new file in `folder` under `base_name`, or under
// "{stem} ({n}){ext}" from `counter` on when that is taken: published
// without ever replacing an entry, also one that appears meanwhile. With
// `with_sidecar` a name whose sidecar name is taken counts as taken too.
tl::expected<std::filesystem::path, IoError> publish_new_file(const std::filesystem::path& folder,
                                                              const std::string& base_name, std::uint64_t counter,
                                                              std::string_view bytes, bool with_sidecar = false);

}  // namespace veltro

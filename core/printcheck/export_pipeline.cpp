/*
 * Works through the order step by step, each step checking the result of the one before, so the
 * first error ends the run and reaches the caller. Cancellation is polled between steps, and the
 * token also goes into loading and resampling. The geometry planned from the first analysis sets
 * the size of everything after it. The PNG is published before the sidecar and the last check,
 * because both need the name the file really got, which can carry a higher counter than the order
 * asked for.
 */
#include "printcheck/export_pipeline.hpp"

#include <array>

#include "json/writer.hpp"
#include "printcheck/colour.hpp"
#include "printcheck/decode.hpp"
#include "printcheck/export.hpp"
#include "printcheck/export_geometry.hpp"
#include "printcheck/export_names.hpp"
#include "printcheck/export_plan.hpp"
#include "printcheck/placement_sidecar.hpp"
#include "printcheck/png_writer.hpp"
#include "printcheck/rules.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"
#include "util/time.hpp"

namespace veltro {

namespace {

// 300 dpi in pixels per metre, rounded.
constexpr std::uint32_t kPixelsPerMetre = 11811;
// Strictly above: alpha 240 becomes 255, 239 stays as it is.
constexpr std::uint8_t kAlphaSnapAbove = 239;

// Returns the bare unexpected wrapper, so a function with any expected value type over PrintError
// can return it directly.
tl::unexpected<PrintError> cancelled() { return tl::unexpected(PrintError{Cancelled{}}); }

// The callback is optional, and calling an empty std::function would throw. It runs inside the
// export, so a slow receiver holds the export up.
void send_stage(const ExportWorkOrder& order, ExportStage stage) {
  if (order.progress) order.progress(PrintExportEvent{PrintExportEvent::Type::Stage, {}, stage});
}

// Resampling leaves faint fringes; they would be ghost pixels in print.
void snap_alpha(RgbaImage& motif, std::uint8_t semi_min) {
  const std::size_t n = motif.data.size() / 4;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t* p = motif.data.data() + i * 4;
    // Colour is cleared together with alpha, so fully transparent pixels keep no hidden colour.
    // With a semi_min of 10, alpha 9 becomes 0 and 10 to 239 stay untouched.
    if (p[3] < semi_min) {
      p[0] = p[1] = p[2] = p[3] = 0;
    } else if (p[3] > kAlphaSnapAbove) {
      p[3] = 255;
    }
  }
}

// Returns the path the bytes ended up at. Callers must go on with that path, since without replace
// it can differ from order.output_path.
tl::expected<std::filesystem::path, IoError> write_output(const ExportWorkOrder& order, std::string_view bytes) {
  if (order.publish.replace) {
    auto written = write_atomic(order.output_path, bytes);
    if (!written) return tl::unexpected(std::move(written.error()));
    return order.output_path;
  }
  // Only the folder of the output path counts here; the file name is built again from base name
  // and counter.
  return publish_new_file(order.output_path.parent_path(), order.publish.base_name, order.publish.counter, bytes,
                          order.options.write_placement_json);
}

}  // namespace

std::string_view export_stage_name(ExportStage stage) {
  // Indexed by the enum's value, so the names must keep the order of ExportStage. A new stage
  // needs its name here and a larger array, or the index runs past the end.
  static constexpr std::array<std::string_view, 7> names{"decode",       "analyze", "fix",   "resample",
                                                         "colorConvert", "encode",  "verify"};
  return names[static_cast<std::size_t>(stage)];
}

std::string print_export_event_json(const PrintExportEvent& event) {
  json::Writer w;
  w.begin_object();
  // Each type writes only its own fields: a Stage event with a job id set still shows just the
  // stage.
  switch (event.type) {
    case PrintExportEvent::Type::Started:
      w.member("type", "started").member("jobId", event.job_id);
      break;
    case PrintExportEvent::Type::Stage:
      w.member("type", "stage").member("stage", export_stage_name(event.stage));
      break;
    case PrintExportEvent::Type::Finished:
      w.member("type", "finished");
      break;
  }
  w.end_object();
  return w.take();
}

tl::expected<std::filesystem::path, IoError> publish_new_file(const std::filesystem::path& folder,
                                                              const std::string& base_name, std::uint64_t counter,
                                                              std::string_view bytes, bool with_sidecar) {
  // Created in the target folder, so the rename below stays within one file system and needs no
  // copy.
  auto temp = TempFile::create_in(folder);
  if (!temp) return tl::unexpected(io_error_write(folder, std::move(temp.error())));
  if (auto w = temp->write_all(bytes); !w) return tl::unexpected(io_error_write(temp->path(), std::move(w.error())));
  // The content is synced before the final name exists, so a crash should not leave that name on a
  // half-written file.
  if (auto s = temp->sync(); !s) return tl::unexpected(io_error_write(temp->path(), std::move(s.error())));
  // Closed before the rename, as some platforms refuse to rename an open file.
  temp->close();
  // A counter of 0 counts as 1, the plain name. With a.png taken and counter 1, the next try is "a
  // (2).png". The loop has no upper limit; it ends with a successful rename or an error other than
  // AlreadyExists.
  for (std::uint64_t n = std::max<std::uint64_t>(counter, 1);; ++n) {
    const std::filesystem::path candidate = folder / utf8_path(n == 1 ? base_name : numbered_file_name(base_name, n));
    // Only a first filter, since the name can be taken right after it; the rename decides. It is
    // still needed for the sidecar's name, which the rename does not look at.
    if (!export_name_free(candidate, with_sidecar)) continue;
    auto renamed = rename_no_replace(temp->path(), candidate);
    if (renamed) {
      temp->mark_persisted();
      return candidate;
    }
    // A name lost to another writer just moves on to the next number, with the same temp file, so
    // the bytes are written once. Other errors would likely meet every number and end the search.
    if (renamed.error().kind != OsErrorKind::AlreadyExists) {
      IoError e{IoOp::Rename, candidate, std::move(renamed.error())};
      return tl::unexpected(std::move(e));
    }
  }
}

// The order is taken by value: options and rules refer into this copy and stay valid for the whole
// run.
tl::expected<ExportOutcome, PrintError> run_print_export(ExportWorkOrder order) {
  const PrintExportOptions& options = order.options;
  const AlphaRules& rules = order.profile.alpha;

  // 1. The blend fix needs a readable garment colour; nothing is read before.
  if (auto fixes = check_export_fixes(options, order.garment); !fixes) return tl::unexpected(std::move(fixes.error()));

  // 2. Decode: the version that was checked, unchanged while it is read.
  const auto same_as_checked = [&]() -> tl::expected<void, PrintError> {
    // With no checked version the file's present version is not even read.
    if (!order.checked) return {};
    auto now = read_image_file_version(order.source_path);
    if (!now) return tl::unexpected(std::move(now.error()));
    return check_source_version(order.checked, *now);
  };
  if (auto same = same_as_checked(); !same) return tl::unexpected(std::move(same.error()));
  send_stage(order, ExportStage::Decode);
  auto loaded =
      load_image_checked(order.source_path, order.source_name, kMaxImagePixels, kMaxDecodeBytes, order.cancel);
  if (!loaded) return tl::unexpected(std::move(loaded.error()));
  // The first comparison spares decoding a file that is refused anyway; this one catches a change
  // made during the load, which the first cannot see.
  if (auto same = same_as_checked(); !same) return tl::unexpected(std::move(same.error()));

  // 3. First analysis.
  send_stage(order, ExportStage::Analyze);
  const AnalyzeOptions first{options.planned_width_mm, order.profile, order.garment, order.technique, true};
  // Null when the file gave a header but no pixels. The analysis still runs, and
  // plan_source_export then refuses the source.
  const RgbaImage* source_pixels = loaded->pixels ? &*loaded->pixels : nullptr;
  // Only the visible box is kept; the report handed out comes from the check of the written file.
  const PixelBox box = analyze_print_image(loaded->name, source_pixels, loaded->header, first).stats.visible_box;
  if (order.cancel.is_cancelled()) return cancelled();

  // 4 to 6. A motif to export, the options and the geometry.
  auto geometry = plan_source_export(loaded->pixels.has_value(), box, options, order.profile.print_area_mm);
  // Past this line loaded->pixels is set, since a source without pixels was refused. The
  // dereference for resize_rgba relies on it.
  if (!geometry) return tl::unexpected(std::move(geometry.error()));
  const ExportGeometry& g = *geometry;

  // 7. Resample.
  send_stage(order, ExportStage::Fix);
  send_stage(order, ExportStage::Resample);
  // Reads only the motif's box. x1 and y1 are exclusive: x0 = 100 and x1 = 700 make 600 source
  // pixels.
  auto motif = resize_rgba(*loaded->pixels, g.x0, g.y0, g.x1, g.y1, g.target_width, g.target_height, order.cancel);
  if (!motif) return tl::unexpected(std::move(motif.error()));
  const ImageHeader source_header = loaded->header;
  loaded->pixels.reset();  // the source is no longer needed
  // Snapping is for resampled pixels only. A box of 600 x 400 with a target of 600 x 400 keeps its
  // soft alpha; a difference in one direction is enough to snap.
  if (g.target_width != g.x1 - g.x0 || g.target_height != g.y1 - g.y0) snap_alpha(*motif, rules.semi_min);

  // 8. Fixes.
  if (auto fixed = apply_export_fixes(*motif, options.fixes.near_black_to_pure_black,
                                      options.fixes.semi_transparency, order.garment, rules);
      !fixed) {
    return tl::unexpected(std::move(fixed.error()));
  }
  if (order.cancel.is_cancelled()) return cancelled();

  // 9. Colour.
  send_stage(order, ExportStage::ColorConvert);
  // Converts the motif's bytes in place; the source's header tells which colours they are in.
  // Coming after the fixes, it also converts the colours those wrote.
  if (auto converted = convert_colour_profile(motif->data, source_header, source_colour_kind(source_header),
                                              options.color_profile);
      !converted) {
    return tl::unexpected(std::move(converted.error()));
  }

  // 10. Canvas.
  auto canvas = place_on_canvas(std::move(*motif), g);
  // The motif has been moved from and must not be used below. From here the size that counts is
  // the canvas's.
  if (!canvas) return tl::unexpected(std::move(canvas.error()));
  if (order.cancel.is_cancelled()) return cancelled();

  // 11. Encode and write.
  send_stage(order, ExportStage::Encode);
  // Must be the profile the pixels were converted to, or viewers would read the colours wrongly.
  auto icc = build_export_icc(options.color_profile);
  if (!icc) return tl::unexpected(std::move(icc.error()));
  PngWriteOptions png_options;
  png_options.icc_profile = std::move(*icc);
  png_options.pixels_per_metre = kPixelsPerMetre;
  // A third of the raw size plus some room: 3000 x 3000 pixels are 36000000 bytes, which gives
  // 12004096.
  png_options.reserve_bytes = canvas->data.size() / 3 + 4096;
  auto png = encode_rgba_png(canvas->data, canvas->width, canvas->height, png_options);
  if (!png) return tl::unexpected(PrintError{PrintError::Encode{"PNG: " + png.error()}});
  canvas->data = {};
  // Taken over the encoded bytes that go to disk, so it must come before png is cleared.
  const std::string digest = sha256_hex(*png);
  auto written = write_output(order, *png);
  if (!written) return tl::unexpected(PrintError{std::move(written.error())});
  png->clear();

  ExportOutcome outcome;
  outcome.output_path = std::move(*written);
  outcome.width_px = g.canvas_width;
  outcome.height_px = g.canvas_height;
  outcome.dpi = kExportDpi;
  outcome.color_profile = options.color_profile;

  // 12. Sidecar.
  if (options.write_placement_json) {
    const std::filesystem::path sidecar_path = placement_sidecar_path(outcome.output_path);
    const PlacementSidecar sidecar = build_placement_sidecar(
        order.profile, g.width_mm, g.offset_top_mm, g.offset_center_mm, g.canvas_width, g.canvas_height,
        order.technique, options.color_profile, file_name_text(outcome.output_path, "export.png"), digest,
        now_rfc3339());
    // The sidecar follows the PNG's rule: only an order that may replace the image may replace its
    // sidecar.
    const SidecarPlace place = order.publish.replace ? SidecarPlace::ReplaceOwn : SidecarPlace::New;
    auto placed = place_placement_json(sidecar_path, sidecar, place);
    if (!placed) return tl::unexpected(std::move(placed.error()));
    // A text means that the sidecar was not written but the export goes on. So the outcome holds a
    // path or a note, never both, and neither when no sidecar was asked for.
    if (*placed) {
      outcome.sidecar_note = std::move(**placed);
    } else {
      outcome.sidecar_path = sidecar_path;
    }
  }

  // 13, 14. Check the written file again.
  if (order.cancel.is_cancelled()) return cancelled();
  send_stage(order, ExportStage::Verify);
  // Read back from disk and not from memory, so the report covers encoding and writing too.
  auto again = load_image_checked(outcome.output_path, file_name_text(outcome.output_path, "export.png"),
                                  kMaxImagePixels, kMaxDecodeBytes, order.cancel);
  if (!again) return tl::unexpected(std::move(again.error()));
  // Measured against the width the geometry settled on, where the first analysis took the planned
  // width from the options.
  const AnalyzeOptions verify{g.width_mm, order.profile, order.garment, order.technique, false};
  outcome.report =
      analyze_print_image(again->name, again->pixels ? &*again->pixels : nullptr, again->header, verify).report;
  return outcome;
}

}  // namespace veltro

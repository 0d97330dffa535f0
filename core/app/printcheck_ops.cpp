/*
 * Takes a picked print file through check, overlay preview, export plan and export. Each of these
 * resolves the print profile first and gets at the decoded image through a cache whose key changes
 * with the file's size or time, so one decode can serve several steps. The analysis leaves two
 * things in that cache for the later steps: the motif's box, stored with the alpha bounds it was
 * counted with, and the file version the report describes. Planning compares the file with that
 * version, and the export hands it on in its work order. Decoding and pixel work go through the
 * caller's blocking runner, where exceptions are caught and come back as errors.
 */
#include "app/printcheck_ops.hpp"

#include <system_error>

#include <spdlog/spdlog.h>

#include "app/library_write_guard.hpp"
#include "error/convert.hpp"
#include "error/thrown.hpp"
#include "json/optional_text.hpp"
#include "paths/names.hpp"
#include "printcheck/export_geometry.hpp"
#include "printcheck/export_names.hpp"
#include "printcheck/export_plan.hpp"
#include "printcheck/overlay.hpp"
#include "printcheck/placement_sidecar.hpp"
#include "printcheck/rules.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"
#include "util/text.hpp"
#include "util/visible_text.hpp"

namespace veltro {

json::ReadResult<PrintAnalyzeReq> read_print_analyze_req(json::Reader& reader) {
  PrintAnalyzeReq req;
  // The position in this list is the index the switch below receives, so a field added or moved
  // here needs its case and the required set {0, 1} changed with it.
  json::Fields fields({"handleId", "profileId", "garmentColorId", "technique", "plannedWidthMm"});
  auto done =
      json::read_members(reader, "struct PrintAnalyzeReq", fields, [&](std::size_t index) -> json::ReadResult<void> {
        switch (index) {
          case 0:
          case 1: {
            auto text = reader.read_string();
            if (!text) return json::read_fail(text.error());
            (index == 0 ? req.handle_id : req.profile_id) = std::move(*text);
            return {};
          }
          case 2: {
            auto id = json::read_optional_string(reader);
            if (!id) return json::read_fail(id.error());
            req.garment_color_id = std::move(*id);
            return {};
          }
          case 3: {
            auto null = reader.take_null();
            if (!null) return json::read_fail(null.error());
            // An explicit null leaves the optional empty, just as a missing field does; the
            // analysis then takes the profile's own technique.
            if (*null) return {};
            const auto& names = CatalogNames<PrintTechnique>::values;
            auto technique = reader.read_variant(std::vector<std::string_view>(names.begin(), names.end()));
            if (!technique) return json::read_fail(technique.error());
            // The variant's index is cast straight to the enum, so the catalog names must stand in
            // the order of the enumerators' values.
            req.technique = static_cast<PrintTechnique>(*technique);
            return {};
          }
          default: {
            auto null = reader.take_null();
            if (!null) return json::read_fail(null.error());
            if (*null) return {};
            auto width = reader.read_f64();
            if (!width) return json::read_fail(width.error());
            req.planned_width_mm = *width;
            return {};
          }
        }
      });
  if (!done) return json::read_fail(done.error());
  // Only after the whole object is read is it known what was missing. The handle and the profile
  // must be there; the other three may be absent.
  if (auto required = fields.require(reader, {0, 1}); !required) return json::read_fail(required.error());
  return req;
}

namespace {

CoreError not_found(EntityKind entity, std::string_view id) {
  return CoreError{CoreError::NotFound{entity, std::string(id)}};
}

constexpr std::string_view kCheckBroke = "Bei der Prüfung ist ein unerwarteter Fehler aufgetreten.";
constexpr std::string_view kExportBroke = "Beim Export ist ein unerwarteter Fehler aufgetreten.";

// Runs `work` through the runner. What the work throws (a pixel band, a
// decoder) is said in German; a task the runner could not run becomes the
// internal error of a failed worker.
template <class T, class F>
Result<T> on_blocking(const BlockingRunner& run, F&& work) {
  // Stays empty until the work has ended, by value or by exception, which keeps "never ran" apart
  // from "ran and failed".
  std::optional<Result<T>> out;
  // The task writes to locals by reference and `out` is read as soon as the runner returns. A
  // runner must therefore wait for the task; one that only queued it would leave the task writing
  // into a dead stack frame.
  auto joined = run([&] {
    try {
      out.emplace(work());
    } catch (...) {
      out.emplace(fail(print_work_failure("Druckprüfung", kCheckBroke)));
    }
  });
  if (!joined) return fail(CoreError{CoreError::Internal{"Arbeitsthread abgebrochen: " + joined.error()}});
  // A runner that reports success without having called the task ends here instead of reading an
  // empty optional.
  if (!out) return fail(CoreError{CoreError::Internal{"Arbeitsthread abgebrochen: kein Ergebnis"}});
  return std::move(*out);
}

// The last component of an ordinary path, as UTF-8 with replacements for
// invalid bytes and control characters.
std::string display_name(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  // A path ending in a separator has an empty filename, and "a/.." has "..": neither names a file,
  // so the result is an empty string.
  if (name.empty() || name == "." || name == "..") return {};
  return visible_text(name.string());
}

}  // namespace

// Both callers sit in a catch (...) block, where the exception being handled can still be
// inspected; keep it that way. The detail goes to the log alone, while the returned error carries
// `broke` or, when memory ran out, the fixed text for that.
CoreError print_work_failure(std::string_view label, std::string_view broke) {
  const ThrownFailure thrown = current_thrown_failure();
  spdlog::error("{}: Arbeit abgebrochen ({})", label, thrown.logged);
  return CoreError{CoreError::Internal{std::string(thrown.out_of_memory ? kOutOfMemoryText : broke)}};
}

// Handle "h1" with 2048 bytes and a clock count of 500 gives "h1|2048|500". A file saved again
// gets a new time and so a new key, and the image decoded before is no longer found under it.
std::string print_image_cache_key(std::string_view handle_id, std::uint64_t size,
                                  std::filesystem::file_time_type modified) {
  // The clock's full resolution, so that every change of the time changes the key.
  return std::string(handle_id) + "|" + std::to_string(size) + "|" +
         std::to_string(modified.time_since_epoch().count());
}

Result<PrintProfile> find_print_profile(const App& app, std::string_view profile_id) {
  // Holding the snapshot keeps the catalog alive during the loop even if another one is put in its
  // place meanwhile. The profile is returned as a copy, so callers may move from it and keep it
  // after the snapshot is gone.
  const std::shared_ptr<const LoadedCatalog> snapshot = app.catalog.current();
  if (snapshot && snapshot->catalog) {
    for (const PrintProfile& p : snapshot->catalog->print_profiles) {
      if (p.id == profile_id) return p;
    }
  }
  return fail(not_found(EntityKind::PrintProfile, profile_id));
}

Result<std::optional<GarmentColor>> find_garment_colour(const GarmentColours& colours,
                                                        const std::optional<std::string>& colour_id) {
  // Without an id the kit is not even asked for, so a kit that cannot be loaded fails only
  // requests that name a colour.
  if (!colour_id) return std::optional<GarmentColor>{};
  auto kit = colours();
  if (!kit) return fail(kit.error());
  for (const GarmentColor& g : *kit) {
    if (g.id == *colour_id) return std::optional<GarmentColor>(g);
  }
  return fail(not_found(EntityKind::GarmentColor, *colour_id));
}

Result<CachedPrintImage> load_print_image_version(App& app, std::string_view handle_id,
                                                  const BlockingRunner& run_blocking) {
  const auto path = lookup_file_handle(app.file_handles, handle_id);
  if (!path) return fail(not_found(EntityKind::FileHandle, handle_id));
  // The version is read before the decode and goes into the key. If the file changes its size or
  // time later, the next call builds another key and decodes afresh.
  auto version = read_image_file_version(*path);
  if (!version) {
    // A file that cannot be looked at is an I/O error of the handle's path.
    if (auto* io = std::get_if<IoError>(&version.error().v)) return fail(CoreError{std::move(*io)});
    return fail(CoreError{std::move(version.error())});
  }
  CachedPrintImage out;
  out.version = *version;
  out.key = print_image_cache_key(handle_id, version->size, version->modified);
  // A hit returns without using the runner; the version is still filled in, because callers
  // compare or record it.
  if (auto hit = app.print_image_cache.find(out.key)) {
    out.image = std::move(hit);
    return out;
  }

  auto loaded = on_blocking<LoadedImage>(run_blocking, [&]() -> Result<LoadedImage> {
    // The token is made on the spot and nobody else holds it, so this decode cannot be cancelled
    // by a caller.
    auto image = load_image_checked(*path, display_name(*path), kMaxImagePixels, kMaxDecodeBytes, CancellationToken{});
    if (!image) return fail(CoreError{image.error()});
    return std::move(*image);
  });
  if (!loaded) return fail(loaded.error());
  // Cache and callers share one immutable image. A caller that holds the pointer keeps its pixels
  // even if the cache lets the entry go during its work.
  auto shared = std::make_shared<const LoadedImage>(std::move(*loaded));
  app.print_image_cache.insert(out.key, shared);
  out.image = std::move(shared);
  return out;
}

// For callers that need the pixels but not the version they belong to, such as the overlay.
Result<std::shared_ptr<const LoadedImage>> load_print_image_cached(App& app, std::string_view handle_id,
                                                                   const BlockingRunner& run_blocking) {
  auto cached = load_print_image_version(app, handle_id, run_blocking);
  if (!cached) return fail(cached.error());
  return std::move(cached->image);
}

Result<PrintReport> analyze_print_file(App& app, const PrintAnalyzeReq& req, const PrintServices& services) {
  auto profile = find_print_profile(app, req.profile_id);
  if (!profile) return fail(profile.error());
  auto garment = find_garment_colour(services.garment_colours, req.garment_color_id);
  if (!garment) return fail(garment.error());
  // The fallback to Dtg only avoids reading the front of an empty list. A profile without
  // techniques is still refused below: the search in its empty list finds nothing, whatever the
  // request names.
  const PrintTechnique technique =
      req.technique.value_or(profile->techniques.empty() ? PrintTechnique::Dtg : profile->techniques.front());
  if (std::find(profile->techniques.begin(), profile->techniques.end(), technique) == profile->techniques.end()) {
    return fail(invalid_input_error("technique", "Dieses Verfahren gibt es für die Fläche nicht"));
  }
  auto cached = load_print_image_version(app, req.handle_id, services.run_blocking);
  if (!cached) return fail(cached.error());
  // Must come before the next line, which moves the profile away. The same bounds later label the
  // box, so that an export with other alpha bounds does not pick it up.
  const ScanThresholds bounds = scan_thresholds(profile->alpha);
  AnalyzeOptions options{req.planned_width_mm, std::move(*profile), std::move(*garment), technique, true};
  const std::shared_ptr<const LoadedImage> held = cached->image;
  PixelBox box;
  auto report = on_blocking<PrintReport>(services.run_blocking, [&]() -> Result<PrintReport> {
    // An image may be known by its header alone. It is then analysed with a null pixel pointer and
    // still gets a report, but no motif box is kept for it.
    const RgbaImage* pixels = held->pixels ? &*held->pixels : nullptr;
    AnalyzeResult analysed = analyze_print_image(held->name, pixels, held->header, options);
    // Written inside the task and read only after it succeeded; the report is moved out
    // separately, as the statistics are not part of the answer.
    box = analysed.stats.visible_box;
    return std::move(analysed.report);
  });
  if (!report) return report;
  // The plan and the export's name read the box from here, and the export
  // prints only the version this report describes.
  if (held->pixels) app.print_image_cache.keep_motif_box(cached->key, MotifBox{bounds.semi_min, bounds.semi_max, box});
  // Reached only by a successful analysis: a failed one records no version, so it cannot vouch for
  // a file it never described.
  app.print_image_cache.mark_checked(req.handle_id, cached->version);
  follow_print_file(app, req.handle_id);
  return report;
}

// Works in two locked steps with the slow start of the watch between them. The first step claims
// the slot by writing the handle id, the second installs the watch only if that claim still
// stands, so the latest caller wins.
void follow_print_file(App& app, const std::string& handle_id) {
  const auto path = lookup_file_handle(app.file_handles, handle_id);
  if (!path) return;
  App::FollowedPrintFile& followed = app.followed_print_file;
  std::unique_ptr<library::FileWatch> replaced;
  {
    std::lock_guard lock(followed.mutex);
    // All three must match: a handle that now leads to another path, or one whose watch could not
    // be started last time, goes through the start again.
    if (followed.handle_id == handle_id && followed.watch && followed.watch->file() == *path) return;
    replaced = std::move(followed.watch);
    followed.handle_id = handle_id;
  }
  // The old watch's thread is joined outside the lock.
  replaced.reset();
  // The callback outlives this call, so it holds the event sink and the id by value and touches
  // neither the App nor this frame.
  auto watch = library::FileWatch::start(*path, [sink = app.events, handle_id] {
    send_event(sink, PrintFileChanged{handle_id});
  });
  if (!watch) {
    // The check works as before; only a change from outside goes unnoticed.
    spdlog::warn("Druckprüfung: {} wird nicht überwacht ({})", path_text(*path), watch.error().text());
    return;
  }
  // Declared outside the locked block on purpose: whichever watch ends up here is destroyed after
  // the mutex is released, so its thread is not joined under the lock.
  std::unique_ptr<library::FileWatch> late;
  {
    std::lock_guard lock(followed.mutex);
    // Another analysis may have chosen another file meanwhile.
    if (followed.handle_id != handle_id) {
      // Example: call A claims "a", call B claims "b" while A is still starting its watch. A then
      // finds "b" in the slot and drops its own watch.
      late = std::move(*watch);
    } else {
      // Two calls for the same handle can both get this far. The second puts its watch in and
      // takes the first one's out, so one remains.
      late = std::move(followed.watch);
      followed.watch = std::move(*watch);
    }
  }
}

std::vector<PrintProfile> print_profiles_snapshot(const App& app) {
  const std::shared_ptr<const LoadedCatalog> snapshot = app.catalog.current();
  // No loaded catalog is no error here: the caller gets an empty list, whereas a lookup by id
  // answers NotFound.
  if (!snapshot || !snapshot->catalog) return {};
  return snapshot->catalog->print_profiles;
}

Result<FileHandleInfo> render_print_overlay_file(App& app, const PrintOverlayReq& req,
                                                 const BlockingRunner& run_blocking) {
  auto profile = find_print_profile(app, req.profile_id);
  if (!profile) return fail(profile.error());
  auto image = load_print_image_cached(app, req.handle_id, run_blocking);
  if (!image) return fail(image.error());
  const std::string key =
      short_hash(req.handle_id + "|" + std::string(overlay_kind_title(req.overlay)) + "|" + req.profile_id);
  const std::filesystem::path out = app.paths.cache_dir / "overlays" / (key + ".png");
  const std::shared_ptr<const LoadedImage> held = *image;
  // The picture goes to disk, so the bool carries nothing; it only gives the blocking helper a
  // value type, and failure travels in the Result.
  auto drawn = on_blocking<bool>(run_blocking, [&]() -> Result<bool> {
    auto rendered = render_print_overlay(*held, *profile, req.overlay, out);
    if (!rendered) return fail(CoreError{std::move(rendered.error())});
    return true;
  });
  if (!drawn) return fail(drawn.error());
  return register_file_handle(app.file_handles, out, FileSource::Export);
}

// Has the signature of a project lookup and steps in when the services bring none, so an export
// into a project is then refused as an unknown project.
Result<std::filesystem::path> no_project_dir(std::string_view project_id) {
  return fail(CoreError{ProjectError{ProjectError::NotFound{std::string(project_id)}}});
}

namespace {

// The technique the request names, else the profile's first, else dtg.
PrintTechnique export_technique(const PrintExportReq& req, const PrintProfile& profile) {
  if (req.technique) return *req.technique;
  return profile.techniques.empty() ? PrintTechnique::Dtg : profile.techniques.front();
}

// Steps 4 to 6 of the export for the cached image the check measured: the
// geometry, or the export's error. The outer failure is the image's.
Result<tl::expected<ExportGeometry, PrintError>> plan_cached_source(App& app, const PrintExportReq& req,
                                                                     const PrintProfile& profile,
                                                                     const BlockingRunner& run_blocking) {
  using Planned = tl::expected<ExportGeometry, PrintError>;
  // Empty when the handle has not been checked. The early look below is then skipped, and the
  // comparison after loading decides what a missing check means.
  const std::optional<ImageFileVersion> checked = app.print_image_cache.checked_version(req.handle_id);
  // A file that changed since its check is refused before it is decoded.
  if (const auto path = lookup_file_handle(app.file_handles, req.handle_id); path && checked) {
    // A file that cannot be looked at here is not reported yet; the load below looks again and
    // returns the error.
    if (auto now = read_image_file_version(*path); now) {
      if (auto same = check_source_version(checked, *now); !same) return Planned(tl::unexpect, std::move(same.error()));
    }
  }
  auto cached = load_print_image_version(app, req.handle_id, run_blocking);
  if (!cached) return fail(cached.error());
  // Compared a second time, now with the version the loaded image is filed under, because the file
  // can change between the early look and the load.
  if (auto same = check_source_version(checked, cached->version); !same) {
    return Planned(tl::unexpect, std::move(same.error()));
  }
  const std::shared_ptr<const LoadedImage> held = cached->image;
  // Without pixels there is no motif to measure, so the plan is made with the flag false and an
  // empty box.
  if (!held->pixels) return plan_source_export(false, PixelBox{}, req.options, profile.print_area_mm);
  const ScanThresholds bounds = scan_thresholds(profile.alpha);
  // The box depends on which pixels count as visible. Another profile with other alpha bounds
  // therefore misses here and has its own box counted for the same image.
  std::optional<PixelBox> box = app.print_image_cache.motif_box(cached->key, bounds.semi_min, bounds.semi_max);
  if (!box) {
    // Not analysed with these bounds yet: counted once, then kept.
    auto counted = on_blocking<PixelBox>(run_blocking, [&]() -> Result<PixelBox> {
      return export_motif_box(*held->pixels, profile.alpha);
    });
    if (!counted) return fail(counted.error());
    box = *counted;
    app.print_image_cache.keep_motif_box(cached->key, MotifBox{bounds.semi_min, bounds.semi_max, *box});
  }
  return plan_source_export(true, *box, req.options, profile.print_area_mm);
}

// The width the export prints: the planned one, or less when the motif is
// too small for it and may not be upscaled. When the plan fails the planned
// width stands and the pipeline reports the fault.
double printed_width_mm(App& app, const PrintExportReq& req, const PrintProfile& profile,
                        const BlockingRunner& run_blocking) {
  const PrintExportOptions& options = req.options;
  // The mode and the upscale permission are tested first because planning may have to decode the
  // image. Planned at 300 mm with room for only 250, a trimmed export without upscaling is named
  // with 250; any other combination keeps 300 at once.
  if (options.mode != ExportArea::Trimmed || options.allow_upscale) return options.planned_width_mm;
  auto planned = plan_cached_source(app, req, profile, run_blocking);
  // Two layers can fail: the outer one when the image does not load, the inner one when the plan
  // is refused. Both must hold before the width is read.
  return planned && *planned ? (*planned)->width_mm : options.planned_width_mm;
}

std::string default_name_for(App& app, const std::filesystem::path& source, const PrintProfile& profile,
                             const PrintExportReq& req, const BlockingRunner& run_blocking) {
  // "motiv" is the fallback handed over for a source path that yields no usable stem.
  return default_print_file_name(file_stem_text(source, "motiv"), profile.product.id, profile.placement,
                                 printed_width_mm(app, req, profile, run_blocking), req.options.mode);
}

// The dialog's path with the extension png: kept when it already is png in
// any case, replaced otherwise, appended when there is none.
std::filesystem::path with_png_extension(const std::filesystem::path& chosen) {
  // "logo.PNG" stays as it is, "logo.jpg" and "logo.v2" both become "logo.png", and "logo" becomes
  // "logo.png". The export compares the result with the chosen path, so any change here also
  // decides whether an existing file may be replaced.
  const std::filesystem::path name = chosen.filename();
  const std::filesystem::path ext = name.extension();  // from the last dot, not a leading one
  if (!ext.empty()) {
    if (ascii_lower(ext.string()) == ".png") return chosen;
    return chosen.parent_path() / name.stem().concat(".png");
  }
  return chosen.parent_path() / std::filesystem::path(name).concat(".png");
}

// The path and the publish settings must agree: either `replace` is set and the path is taken as
// chosen, or `path` is the base name at the given counter.
struct ExportTarget {
  std::filesystem::path path;
  ExportPublish publish;
};

// The first free name in `folder` by the metadata test, the sidecar's name
// with it when one is written; the publish step later takes the next counter
// should that name be taken by then.
ExportTarget first_free_target(const std::filesystem::path& folder, const std::string& name, bool with_sidecar) {
  ExportTarget t;
  t.publish.replace = false;
  // The name is kept without a number so that counting can go on from it. If the plain name and
  // number 2 are taken, the path carries number 3 and the counter is 3.
  t.publish.base_name = name;
  for (std::uint64_t n = 1;; ++n) {
    const std::filesystem::path candidate = folder / utf8_path(n == 1 ? name : numbered_file_name(name, n));
    if (export_name_free(candidate, with_sidecar)) {
      t.path = candidate;
      t.publish.counter = n;
      return t;
    }
  }
}

}  // namespace

Result<std::string> print_export_default_name(App& app, const PrintExportReq& req,
                                              const BlockingRunner& run_blocking) {
  auto profile = find_print_profile(app, req.profile_id);
  if (!profile) return fail(profile.error());
  const auto source = lookup_file_handle(app.file_handles, req.handle_id);
  if (!source) return fail(not_found(EntityKind::FileHandle, req.handle_id));
  // May decode the image through the runner, since a trimmed export's name depends on the width
  // the motif allows.
  return default_name_for(app, *source, *profile, req, run_blocking);
}

Result<ExportPlan> plan_print_export(App& app, const PrintExportReq& req, const PrintServices& services) {
  auto profile = find_print_profile(app, req.profile_id);
  if (!profile) return fail(profile.error());
  auto garment = find_garment_colour(services.garment_colours, req.garment_color_id);
  if (!garment) return fail(garment.error());
  // The export's own refusals are the answer; any other error fails the call.
  const auto refused = [](PrintError error) -> Result<ExportPlan> {
    // The error is looked at first and moved only when it is no refusal. A refusal is a successful
    // call with an unexpected plan inside, so callers must test both layers.
    auto refusal = export_refusal(error);
    if (!refusal) return fail(CoreError{std::move(error)});
    return ExportPlan(tl::unexpect, std::move(*refusal));
  };
  // Needs only the options and the colour, so a wrong combination is answered before any image is
  // loaded.
  if (auto fixes = check_export_fixes(req.options, *garment); !fixes) return refused(std::move(fixes.error()));
  auto planned = plan_cached_source(app, req, *profile, services.run_blocking);
  if (!planned) return fail(planned.error());
  if (!*planned) return refused(std::move(planned->error()));
  return ExportPlan(std::move(**planned));
}

// Settles everything that can be refused cheaply before a job exists: profile, colour, source,
// then the target. Only then does it start the job, run the pipeline on the blocking runner,
// register the written files as handles and announce the change. An early refusal thus leaves no
// job entry behind.
tl::expected<PrintExportResult, AppError> export_print_file(App& app, const PrintExportReq& req,
                                                            const std::optional<std::filesystem::path>& chosen,
                                                            const PrintExportProgress& progress,
                                                            const PrintExportServices& services) {
  const auto refuse = [](const CoreError& e) { return tl::unexpected(to_app_error(e)); };
  auto profile = find_print_profile(app, req.profile_id);
  if (!profile) return refuse(profile.error());
  auto garment = find_garment_colour(services.garment_colours, req.garment_color_id);
  if (!garment) return refuse(garment.error());
  const PrintTechnique technique = export_technique(req, *profile);
  const auto source = lookup_file_handle(app.file_handles, req.handle_id);
  if (!source) return refuse(not_found(EntityKind::FileHandle, req.handle_id));
  // Has to be built while the profile is still whole, as the work order takes it over further
  // down. A source that fails its plan does not stop the export here; it merely gets the planned
  // width in its name.
  const std::string default_name = sanitize_file_name(default_name_for(app, *source, *profile, req, services.run_blocking));

  ExportTarget target;
  std::optional<std::string> project_id;
  const DestinationKind kind = req.options.destination.kind;
  if (kind == DestinationKind::Dialog) {
    if (!chosen) return refuse(invalid_input_error("destination", "Für den Speichern-Dialog fehlt der gewählte Pfad"));
    const std::filesystem::path png = with_png_extension(*chosen);
    // Equality means the extension was already png, so the dialog's answer covers exactly this
    // file.
    if (png == *chosen) {
      // The dialog asked about this very file.
      target.path = png;
      target.publish.replace = true;
    } else {
      // Nobody was asked about a file of the changed name: it is never replaced.
      target = first_free_target(png.parent_path(), file_name_text(png, ""), req.options.write_placement_json);
    }
  } else {
    std::filesystem::path folder;
    if (kind == DestinationKind::BesideSource) {
      if (!source->has_parent_path()) return refuse(invalid_input_error("handleId", "Quelle ohne Ordner"));
      folder = source->parent_path();
      // The source's folder as it is: one that went (a share dropped) is not made again, past the
      // library's write guard, under what may be an empty mount point.
      std::error_code ec;
      // The error_code overload does not throw; a status that cannot be read counts as no
      // directory and is refused the same way.
      if (!std::filesystem::is_directory(std::filesystem::status(folder, ec))) {
        return refuse(CoreError{IoError{IoOp::Write, folder,
                                        OsError::custom(OsErrorKind::NotFound, "Der Ordner der Quelldatei ist nicht mehr da.")}});
      }
    } else if (kind == DestinationKind::Library) {
      // The guard comes before any folder is made: on a root that is out of reach, creating
      // "Motive" first would put a folder where the library is not.
      const auto root = library_root_for_writing(app);
      if (!root) return refuse(root.error());
      auto made = make_dirs_inside(*root, {"Motive"});
      if (!made) return refuse(CoreError{std::move(made.error())});
      folder = std::move(*made);
    } else {
      const ProjectDirLookup lookup = services.project_dir ? services.project_dir : ProjectDirLookup(no_project_dir);
      auto dir = lookup(req.options.destination.project_id);
      if (!dir) return refuse(dir.error());
      // The project's absolute folder, never a display form of it.
      auto made = make_dirs_inside(*dir, {"Export", "Druck"});
      if (!made) return refuse(CoreError{std::move(made.error())});
      folder = std::move(*made);
      // Remembered for the event at the end, which names the project that changed.
      project_id = req.options.destination.project_id;
    }
    target = first_free_target(folder, default_name, req.options.write_placement_json);
  }

  const std::string subject = file_name_text(*source, "");
  auto job = start_job(app.jobs, JobKind::PrintExport, subject, "print:" + req.handle_id, true);
  if (!job) return refuse(job.error());
  if (progress) progress(PrintExportEvent{PrintExportEvent::Type::Started, job->id(), ExportStage::Decode});

  // Profile and garment are moved in, so nothing below may read them; the technique and the
  // default name were taken from the profile beforehand.
  ExportWorkOrder order;
  order.source_path = *source;
  order.source_name = subject;
  order.output_path = target.path;
  order.publish = target.publish;
  order.profile = std::move(*profile);
  order.garment = std::move(*garment);
  order.technique = technique;
  order.options = req.options;
  order.progress = progress;
  order.cancel = job->token();
  // Read now rather than at the start, so a check that finished meanwhile counts. It is empty for
  // a file that was not checked.
  order.checked = app.print_image_cache.checked_version(req.handle_id);

  std::optional<Result<ExportOutcome>> ran;
  // The same pattern as the blocking helper above, with the export's own label and text. The order
  // is moved into the pipeline, so the task may run only once.
  auto joined = services.run_blocking([&] {
    try {
      auto exported = run_print_export(std::move(order));
      if (exported) {
        ran.emplace(std::move(*exported));
      } else {
        ran.emplace(fail(CoreError{std::move(exported.error())}));
      }
    } catch (...) {
      ran.emplace(fail(print_work_failure("Druckexport", kExportBroke)));
    }
  });
  if (!joined || !ran) {
    // Dropping the job unfinished records it as failed.
    return refuse(CoreError{CoreError::Internal{"Arbeitsthread abgebrochen: " +
                                                (joined ? std::string("kein Ergebnis") : joined.error())}});
  }
  if (!*ran) {
    // Converted once so that the job's record and the caller get the same error.
    AppError error = to_app_error(ran->error());
    fail_job(std::move(*job), error);
    return tl::unexpected(std::move(error));
  }
  // Refers into `ran`; the moves below empty it piece by piece, so each part is taken only once.
  ExportOutcome& outcome = **ran;
  if (progress) progress(PrintExportEvent{PrintExportEvent::Type::Finished, {}, ExportStage::Decode});

  PrintExportResult result;
  auto output = register_file_handle(app.file_handles, outcome.output_path, FileSource::Export);
  if (!output) return refuse(output.error());
  result.output = std::move(*output);
  // The sidecar is optional: without one the handle stays empty, and the note is passed on either
  // way.
  if (outcome.sidecar_path) {
    auto sidecar = register_file_handle(app.file_handles, *outcome.sidecar_path, FileSource::Export);
    if (!sidecar) return refuse(sidecar.error());
    result.placement_json = std::move(*sidecar);
  }
  result.placement_note = std::move(outcome.sidecar_note);
  // The job gets a copy of the handle, because the result still has to carry it to the caller.
  // Completion comes before the change events, so a listener that reacts to them finds the job
  // already settled.
  complete_job(std::move(*job), JobResult{JobResult::File{result.output}});

  if (kind == DestinationKind::Library) {
    // The refresh is an optional service; the event goes out with or without it.
    if (services.refresh_library_later) services.refresh_library_later();
    send_event(app.events, LibraryChanged{1, LibraryChangeReason::Import});
  } else if (kind == DestinationKind::Project) {
    send_event(app.events, ProjectsChanged{project_id});
  }
  result.width_px = outcome.width_px;
  result.height_px = outcome.height_px;
  result.dpi = outcome.dpi;
  result.color_profile = outcome.color_profile;
  result.report = std::move(outcome.report);
  return result;
}

}  // namespace veltro

/*
 * Connects the background removal commands with the core: requests are parsed from JSON, a
 * colour-key cut-out runs as a job that reports events, and a finished cut-out can be saved to the
 * library. Files are passed around as handle ids held in app.file_handles. run_bgremove registers
 * its output there, and save_cutout takes such an id and accepts it only if the file lies in the
 * cut-out folder below the cache. Both functions build that folder path for themselves and must
 * keep doing it the same way. The model method is parsed but refused when run.
 */
#include "app/bgremove_ops.hpp"

#include <array>
#include <optional>

#include <fmt/format.h>

#include "app/export_ops.hpp"
#include "error/convert.hpp"
#include "json/number.hpp"
#include "json/writer.hpp"
#include "paths/names.hpp"
#include "printcheck/export_names.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"

namespace veltro {

namespace {

using json::read_fail;
using json::read_one_text;
using json::Reader;
using json::ReadResult;

// The position of a name is cast straight to the enum value, here and in kSampleNames, so the
// order must match the enumerators.
constexpr std::array<std::string_view, 2> kKindNames{"model", "colorKey"};
constexpr std::array<std::string_view, 2> kSampleNames{"corners", "border"};

// The tag first, then the variant's own fields from the same place; members
// of the other variant are skipped unread.
ReadResult<BgRemoveMethod> read_method(Reader& reader) {
  // The mark allows the tag to stand anywhere in the object. For
  // {"tolerance":12,"kind":"colorKey","sample":"border"} the first pass only finds colorKey; the
  // reader then goes back to the start, and the second pass reads tolerance and sample.
  const Reader::Mark start = reader.mark();
  std::optional<BgRemoveMethod::Kind> kind;
  {
    json::Fields tag({"kind"});
    auto done = json::read_members(
        reader, "internally tagged enum BgRemoveMethod", tag, [&](std::size_t) -> ReadResult<void> {
          auto index =
              reader.read_variant(std::vector<std::string_view>(kKindNames.begin(), kKindNames.end()));
          if (!index) return read_fail(index.error());
          kind = static_cast<BgRemoveMethod::Kind>(*index);
          return {};
        });
    if (!done) return read_fail(done.error());
    if (!kind) return read_fail(reader.missing_field("kind"));
  }
  const Reader::Mark end = reader.mark();
  reader.reset(start);
  BgRemoveMethod method;
  method.kind = *kind;
  if (*kind == BgRemoveMethod::Kind::ColorKey) {
    json::Fields fields({"kind", "sample", "tolerance"});
    auto done = json::read_members(
        reader, "internally tagged enum BgRemoveMethod", fields, [&](std::size_t index) -> ReadResult<void> {
          // The tag is already known, but its value still has to be consumed to reach the next
          // member.
          if (index == 0) return reader.skip_value();
          if (index == 1) {
            auto s =
                reader.read_variant(std::vector<std::string_view>(kSampleNames.begin(), kSampleNames.end()));
            if (!s) return read_fail(s.error());
            method.sample = static_cast<ColorKeySample>(*s);
            return {};
          }
          auto t = reader.read_f64();
          if (!t) return read_fail(t.error());
          method.tolerance = *t;
          return {};
        });
    if (!done) return read_fail(done.error());
    // Indexes 1 and 2 are sample and tolerance, and both are required. The tag is left out because
    // the first pass has already insisted on it.
    if (auto ok = fields.require(reader, {1, 2}); !ok) return read_fail(ok.error());
  } else {
    json::Fields fields({"kind", "modelId", "refineEdges"});
    auto done = json::read_members(reader, "internally tagged enum BgRemoveMethod", fields,
                                   [&](std::size_t index) -> ReadResult<void> {
                                     if (index == 0) return reader.skip_value();
                                     if (index == 1) {
                                       auto id = reader.read_string();
                                       if (!id) return read_fail(id.error());
                                       method.model_id = std::move(*id);
                                       return {};
                                     }
                                     auto flag = reader.read_bool();
                                     if (!flag) return read_fail(flag.error());
                                     method.refine_edges = *flag;
                                     return {};
                                   });
    if (!done) return read_fail(done.error());
    // A model request has to be complete as well, although run_bgremove refuses it later; a
    // missing field is therefore reported as a reading error.
    if (auto ok = fields.require(reader, {1, 2}); !ok) return read_fail(ok.error());
  }
  // Leaves the reader where the first pass ended, behind the whole object, so the caller can go on
  // with the next member.
  reader.reset(end);
  return method;
}

AppError internal_app_error(std::string message) {
  return to_app_error(CoreError{CoreError::Internal{std::move(message)}});
}

}  // namespace

// A fixed answer that agrees with run_bgremove, which accepts the colour key and refuses models.
// Change the two together.
std::string bgremove_status_json() {
  return R"({"colorKeyAvailable":true,"modelFeature":false,"runtimeInstalled":false,"models":[]})";
}

ReadResult<BgRemoveRunReq> read_bgremove_run_req(Reader& reader) {
  BgRemoveRunReq req;
  json::Fields fields({"handleId", "method"});
  auto done =
      json::read_members(reader, "struct BgRemoveRunReq", fields, [&](std::size_t index) -> ReadResult<void> {
        // The index follows the order of the names given to fields: 0 is handleId, and what
        // remains is method.
        if (index == 0) {
          auto id = reader.read_string();
          if (!id) return read_fail(id.error());
          req.handle_id = std::move(*id);
          return {};
        }
        auto method = read_method(reader);
        if (!method) return read_fail(method.error());
        req.method = std::move(*method);
        return {};
      });
  if (!done) return read_fail(done.error());
  if (auto ok = fields.require_all(reader); !ok) return read_fail(ok.error());
  return req;
}

ReadResult<std::string> read_bgremove_model_req(Reader& reader) {
  return read_one_text(reader, "struct BgRemoveModelReq", "modelId");
}

ReadResult<std::string> read_bgremove_save_req(Reader& reader) {
  return read_one_text(reader, "struct BgRemoveSaveReq", "handleId");
}

ReadResult<std::string> read_bgremove_check_req(Reader& reader) {
  return read_one_text(reader, "struct BgRemoveCheckReq", "handleId");
}

// There are two levels of outcome: an unknown handle is an error, while a source that cannot be
// used comes back as a refusal inside a successful result.
Result<std::optional<RoadRefusal>> check_bgremove_source(App& app, std::string_view handle_id) {
  const auto path = lookup_file_handle(app.file_handles, handle_id);
  if (!path) return fail(CoreError{CoreError::NotFound{EntityKind::FileHandle, std::string(handle_id)}});
  return check_cutout_source(*path);
}


std::string bgremove_event_json(const BgRemoveEvent& event) {
  switch (event.type) {
    case BgRemoveEvent::Type::Started: {
      json::Writer writer;
      // The job id goes through the writer, which takes care of quoting. The other events put
      // names from fixed sets between quotes by hand, so those names must not need escaping.
      writer.begin_object().member("type", "started").member("jobId", event.job_id).end_object();
      return writer.take();
    }
    case BgRemoveEvent::Type::Stage:
      return fmt::format(R"({{"type":"stage","stage":"{}"}})", bgremove_stage_json(event.stage));
    // Finished leaves the switch and is written below. An event type added without its own case
    // would also end there and be sent as finished.
    case BgRemoveEvent::Type::Finished:
      break;
  }
  return fmt::format(R"({{"type":"finished","removed":"{}"}})", cutout_removed_json(event.removed));
}

// The name depends only on the arguments: the same handle, tolerance and sample lead to the same
// file again, while a changed tolerance changes the hashed key and so normally the name. The stem
// is there for people to read and is not part of the hash.
std::string cutout_file_name(std::string_view stem, std::string_view handle_id, double tolerance,
                             ColorKeySample sample) {
  const std::string key = fmt::format("{}|{}|{}", handle_id, json::format_double_plain(tolerance),
                                      color_key_sample_debug_name(sample));
  return fmt::format("{}-freigestellt-{}.png", stem, short_hash(key));
}

// Events come in the order Started, any stages, Finished. Errors found before the job starts send
// no event, and a failed removal ends without Finished, so a listener has to take the failure from
// the returned error.
tl::expected<FileHandleInfo, AppError> run_bgremove(App& app, const BgRemoveRunReq& req,
                                                    const BgRemoveEventSink& on_event,
                                                    const BlockingRunner& run_blocking, CutoutSlots& slots) {
  const auto send = [&](const BgRemoveEvent& event) {
    // An empty sink is allowed; the work then runs without reports.
    if (on_event) on_event(event);
  };
  // The method and the handle are checked before start_job, so a request refused here leaves no
  // job behind.
  if (req.method.kind != BgRemoveMethod::Kind::ColorKey) {
    return tl::unexpected(to_app_error(CoreError{CoreError::NotFound{EntityKind::Artifact, "model"}}));
  }
  const auto source = lookup_file_handle(app.file_handles, req.handle_id);
  if (!source) {
    return tl::unexpected(
        to_app_error(CoreError{CoreError::NotFound{EntityKind::FileHandle, req.handle_id}}));
  }
  auto job = start_job(app.jobs, JobKind::BgremoveRun, file_name_text(*source, ""),
                       "bgremove:" + req.handle_id, true);
  if (!job) return tl::unexpected(to_app_error(job.error()));
  // Sent before the blocking part, so the listener knows the job id while the work is still
  // running.
  send(BgRemoveEvent{BgRemoveEvent::Type::Started, job->id(), {}, {}});

  const std::filesystem::path folder = app.paths.cache_dir / std::string(kCutoutFolderName);
  // The stem comes from the user's file name and becomes part of a new one, so it is cleaned
  // first; "bild" stands in when there is none.
  const std::string stem = sanitize_file_name(file_stem_text(*source, "bild"));
  ColorKeyCutout cutout;
  cutout.source = *source;
  cutout.output =
      folder / utf8_path(cutout_file_name(stem, req.handle_id, req.method.tolerance, req.method.sample));
  cutout.tolerance = req.method.tolerance;
  cutout.sample = req.method.sample;
  // Ties the pixel work to the job, so cancelling the job reaches the removal through this token.
  cutout.cancel = job->token();
  // Stage events are sent from inside the work, on whatever thread run_blocking uses, so the sink
  // must cope with being called there.
  cutout.stage = [&](BgRemoveStage stage) { send(BgRemoveEvent{BgRemoveEvent::Type::Stage, {}, stage, {}}); };

  std::optional<Result<CutoutRemoved>> ran;
  // The closure refers to ran, cutout and slots by reference. run_blocking must therefore return
  // only after the work has ended, or the work would write into a stack frame that is gone.
  auto joined = run_blocking([&] { ran.emplace(remove_background_color_key(cutout, slots)); });
  // Two cases meet here: the runner reports an error of its own, or it returns normally without
  // the closure having stored a result.
  if (!joined || !ran) {
    // Dropping the job unfinished records it as failed.
    return tl::unexpected(internal_app_error("Arbeitsthread abgebrochen: " +
                                             (joined ? std::string("kein Ergebnis") : joined.error())));
  }
  if (!*ran) {
    // Converted once and kept in a local, because both the job record and the caller receive the
    // same error.
    AppError error = to_app_error(ran->error());
    fail_job(std::move(*job), error);
    return tl::unexpected(std::move(error));
  }
  // The first star opens the optional, the second the Result inside it; both were checked above.
  send(BgRemoveEvent{BgRemoveEvent::Type::Finished, {}, {}, **ran});
  // The file becomes reachable for later commands only through this handle, which is also the one
  // save_cutout expects.
  auto output = register_file_handle(app.file_handles, cutout.output, FileSource::Export);
  if (!output) return tl::unexpected(to_app_error(output.error()));
  // The job result takes a copy of the handle information, so this must come before the move in
  // the return.
  complete_job(std::move(*job), JobResult{JobResult::File{*output}});
  return std::move(*output);
}

Result<FileHandleInfo> save_cutout(App& app, std::string_view handle_id) {
  const auto path = lookup_file_handle(app.file_handles, handle_id);
  if (!path) return fail(CoreError{CoreError::NotFound{EntityKind::FileHandle, std::string(handle_id)}});
  const std::filesystem::path folder = app.paths.cache_dir / std::string(kCutoutFolderName);
  // The comparison is on the path as written, without resolving links. A valid handle to some
  // other file, such as the source photograph, is refused here, so this command cannot be used to
  // export arbitrary registered files.
  if (path->parent_path() != folder) {
    return fail(invalid_input_error("handleId", "Das ist kein freigestelltes Bild"));
  }
  auto bytes = read_file(*path);
  if (!bytes) return fail(CoreError{io_error_read(*path, std::move(bytes.error()))});
  // The export keeps the name of the cut-out, including its hash, and goes to the library's
  // "Export" destination.
  return save_export_bytes(app, exports::ExportDestination{exports::ExportDestination::Library{"Export"}},
                           file_name_text(*path, "freigestellt.png"), *bytes, std::nullopt);
}

}  // namespace veltro

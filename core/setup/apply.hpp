#pragma once

// Carrying out a previewed setup plan on one scope: the chosen components'
// files and configuration texts are written, fonts registered, Blender
// extensions installed through Blender, and the result recorded as the
// setup's manifest. A journal on disk describes every change made so far, so
// a cancellation is rolled back at once and a crash at the next start.
// Blocking; runs on a worker of the blocking pool.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <tl/expected.hpp>

#include "detect/env.hpp"
#include "error/core_error.hpp"
#include "jobs/cancel.hpp"
#include "json/writer.hpp"
#include "setup/apply_hooks.hpp"
#include "setup/fonts.hpp"
#include "setup/manifest_store.hpp"
#include "setup/plan.hpp"
#include "setup/requests.hpp"

namespace veltro {

// Blender answers an extension install or removal within this limit.
inline constexpr std::chrono::seconds kBlenderExtensionLimit{120};

struct SetupEvent {
  struct Started {
    std::string job_id;
    std::uint32_t total = 0;
  };
  struct Step {
    std::uint32_t index = 0;  // from 1
    std::uint32_t total = 0;
    std::string component_id;
    SetupOperationView operation;
  };
  struct Finished {
    SetupRecord record;
  };
  std::variant<Started, Step, Finished> v;
};

using SetupEventSink = std::function<void(const SetupEvent&)>;

// Compact JSON with "type" first.
std::string serialize_setup_event(const SetupEvent& event);

struct ApplyContext {
  std::filesystem::path setup_dir;
  std::shared_ptr<const ProcessRunner> runner;
  std::shared_ptr<FontRegistry> fonts;
  std::string job_id;
  std::optional<std::filesystem::path> home;  // targets are shown against it
  const ApplyHooks* hooks = nullptr;
};

// The record of the new setup (or, when nothing was done, of the newest one).
// Does not broadcast the font change; the caller does after it returns.
tl::expected<SetupRecord, SetupError> apply_setup_plan(const SetupPlan& plan, const SetupApplyReq& req,
                                                       const ApplyContext& ctx, const SetupEventSink& on_event,
                                                       const CancellationToken& cancel);

// The "id" of the top-level blender_manifest.toml of an extension zip.
std::optional<std::string> read_extension_id(const std::filesystem::path& zip);

}  // namespace veltro

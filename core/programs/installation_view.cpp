/*
 * Turns installation records into JSON on a writer the caller supplies, mapping enum values to
 * text through constant tables. serialize_installation_view writes one complete record and hands
 * the problem list and the verification block to their own functions; the text form and the array
 * form both go through it, so a record has the same shape in each. No state is kept between calls.
 * The functions write in sequence, so each key has to be followed directly by its value.
 */
#include "programs/installation_view.hpp"

#include "json/optional_text.hpp"
#include "util/overloaded.hpp"

namespace veltro {

namespace {

// Indexed by the numeric value of InstallSource, so the order must match the enum's declaration:
// MsStore is 4 and gives "msstore". A new enumerator needs its name at the same position, or later
// names shift.
constexpr std::string_view kSourceNames[] = {"veltro", "system", "flatpak", "snap", "msstore", "steam", "manual"};
constexpr std::string_view kReasonNames[] = {"noPack", "programVersion", "installKind", "platform"};
constexpr std::string_view kFallbackNames[] = {"extractAndRun", "extracted"};

void write_problem(json::Writer& w, const InstallationProblem& problem) {
  w.begin_object();
  // There is one handler per alternative and no catch-all, so a new problem type does not compile
  // until it is given a form here.
  std::visit(Overloaded{
                 [&](const InstallationProblem::ExecutableMissing&) { w.member("kind", "executableMissing"); },
                 [&](const InstallationProblem::FuseMissing& p) {
                   w.member("kind", "fuseMissing");
                   w.key("fallback");
                   serialize_fuse_fallback(w, p.fallback);
                 },
                 [&](const InstallationProblem::NotNotarized&) { w.member("kind", "notNotarized"); },
                 [&](const InstallationProblem::VersionUnknown&) { w.member("kind", "versionUnknown"); },
                 [&](const InstallationProblem::SetupNotSupported& p) {
                   w.member("kind", "setupNotSupported");
                   w.key("reason");
                   serialize_setup_unsupported_reason(w, p.reason);
                 },
                 [&](const InstallationProblem::StaleCatalogVersion& p) {
                   w.member("kind", "staleCatalogVersion");
                   w.member("latest", p.latest);
                 },
                 [&](const InstallationProblem::EndOfSupportSoon& p) {
                   w.member("kind", "endOfSupportSoon");
                   w.member("until", p.until);
                 },
             },
             problem.v);
  w.end_object();
}

}  // namespace

std::string_view install_source_json(InstallSource source) { return kSourceNames[static_cast<std::size_t>(source)]; }

void serialize_fuse_fallback(json::Writer& w, FuseFallback fallback) {
  w.string(kFallbackNames[static_cast<std::size_t>(fallback)]);
}

void serialize_setup_unsupported_reason(json::Writer& w, SetupUnsupportedReason reason) {
  w.string(kReasonNames[static_cast<std::size_t>(reason)]);
}

void serialize_installation_problems(json::Writer& w, const std::vector<InstallationProblem>& problems) {
  w.begin_array();
  for (const auto& problem : problems) write_problem(w, problem);
  w.end_array();
}

// Writes the key as well as the value, so it must be called inside an open object.
void serialize_verified_field(json::Writer& w, const std::optional<InstallationVerified>& verified) {
  w.key("verified");
  if (!verified) {
    w.null();
    return;
  }
  w.begin_object();
  w.member("sha256", verified->sha256);
  w.member("catalogSequence", verified->catalog_sequence);
  w.member("signatureChecked", verified->signature_checked);
  w.end_object();
}

void serialize_installation_view(json::Writer& w, const InstallationView& view) {
  w.begin_object();
  w.member("id", view.id);
  w.member("programId", view.program_id);
  json::write_optional_member(w, "version", view.version);
  w.member("kind", install_source_json(view.kind));
  w.member("managedByVeltro", view.managed_by_veltro);
  w.member("location", view.location);
  w.member("launchable", view.launchable);
  // The key is written here because serialize_installation_problems emits only the array, unlike
  // serialize_verified_field below, which brings its own key. An empty list still gives [].
  w.key("problems");
  serialize_installation_problems(w, view.problems);
  json::write_optional_member(w, "installedAt", view.installed_at);
  w.member("detectedAt", view.detected_at);
  serialize_verified_field(w, view.verified);
  json::write_optional_member(w, "setupScopeId", view.setup_scope_id);
  w.end_object();
}

std::string installation_view_json(const InstallationView& view) {
  json::Writer w;
  serialize_installation_view(w, view);
  return w.take();
}

void serialize_installations_field(json::Writer& w, std::string_view key, const std::vector<InstallationView>& views) {
  w.key(key).begin_array();
  for (const auto& view : views) serialize_installation_view(w, view);
  w.end_array();
}

// Looks only at which alternative is held; the reason inside it does not matter, and an empty
// problem list gives false.
bool has_setup_not_supported(const InstallationView& view) {
  for (const auto& p : view.problems) {
    if (std::holds_alternative<InstallationProblem::SetupNotSupported>(p.v)) return true;
  }
  return false;
}

}  // namespace veltro

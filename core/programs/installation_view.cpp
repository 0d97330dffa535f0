#include "programs/installation_view.hpp"

#include "json/optional_text.hpp"
#include "util/overloaded.hpp"

namespace veltro {

namespace {

constexpr std::string_view kSourceNames[] = {"veltro", "system", "flatpak", "snap", "msstore", "steam", "manual"};
constexpr std::string_view kReasonNames[] = {"noPack", "programVersion", "installKind", "platform"};
constexpr std::string_view kFallbackNames[] = {"extractAndRun", "extracted"};

void write_problem(json::Writer& w, const InstallationProblem& problem) {
  w.begin_object();
  std::visit(Overloaded{
                 [&](const InstallationProblem::ExecutableMissing&) { w.member("kind", "executableMissing"); },
                 [&](const InstallationProblem::FuseMissing& p) {
                   w.member("kind", "fuseMissing");
                   w.member("fallback", kFallbackNames[static_cast<std::size_t>(p.fallback)]);
                 },
                 [&](const InstallationProblem::NotNotarized&) { w.member("kind", "notNotarized"); },
                 [&](const InstallationProblem::VersionUnknown&) { w.member("kind", "versionUnknown"); },
                 [&](const InstallationProblem::SetupNotSupported& p) {
                   w.member("kind", "setupNotSupported");
                   w.member("reason", kReasonNames[static_cast<std::size_t>(p.reason)]);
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

void write_installation_view(json::Writer& w, const InstallationView& view) {
  w.begin_object();
  w.member("id", view.id);
  w.member("programId", view.program_id);
  json::write_optional_member(w, "version", view.version);
  w.member("kind", install_source_json(view.kind));
  w.member("managedByVeltro", view.managed_by_veltro);
  w.member("location", view.location);
  w.member("launchable", view.launchable);
  w.key("problems").begin_array();
  for (const auto& problem : view.problems) write_problem(w, problem);
  w.end_array();
  json::write_optional_member(w, "installedAt", view.installed_at);
  w.member("detectedAt", view.detected_at);
  w.key("verified");
  if (view.verified) {
    w.begin_object();
    w.member("sha256", view.verified->sha256);
    w.member("catalogSequence", view.verified->catalog_sequence);
    w.member("signatureChecked", view.verified->signature_checked);
    w.end_object();
  } else {
    w.null();
  }
  json::write_optional_member(w, "setupScopeId", view.setup_scope_id);
  w.end_object();
}

std::string installation_view_json(const InstallationView& view) {
  json::Writer w;
  write_installation_view(w, view);
  return w.take();
}

bool has_setup_not_supported(const InstallationView& view) {
  for (const auto& p : view.problems) {
    if (std::holds_alternative<InstallationProblem::SetupNotSupported>(p.v)) return true;
  }
  return false;
}

}  // namespace veltro

/*
 * Writes an install plan as JSON through a caller's writer or, in the string overload, through one
 * of its own. serialize_install_plan opens the object and hands each nested part to a helper, and
 * the order of those calls is the order of the keys. Helpers that end in "field", like
 * write_source and write_artifact, write their key as well and therefore need an open object.
 * Those for notes write a bare value, so the caller has to supply the key or stand inside an
 * array.
 */
#include "install/plan_json.hpp"

#include "catalog/view_fields.hpp"
#include "util/overloaded.hpp"

namespace veltro {

namespace {

void write_source(json::Writer& w, const PlanSource& source) {
  w.key("source").begin_object();
  w.member("label", source.label);
  w.member("host", source.host);
  w.member("url", source.url);
  w.member("mirrorRedirects", source.mirror_redirects);
  w.end_object();
}

void write_artifact(json::Writer& w, const PlanArtifact& artifact) {
  w.key("artifact").begin_object();
  w.member("kind", catalog_name(artifact.kind));
  w.member("fileName", artifact.file_name);
  w.member("size", artifact.size);
  w.member("sha256", artifact.sha256);
  w.member("checksumSource", artifact.checksum_source);
  w.member("checksumOrigin", catalog_name(artifact.checksum_origin));
  // The key is written before the branch, so an unsigned artifact still has "signature", with null
  // as its value.
  w.key("signature");
  if (artifact.signature) {
    const auto& s = *artifact.signature;
    w.begin_object();
    w.member("type", catalog_name(s.type));
    // The flag goes out beside the type and the fingerprints, so the reader can tell an enforced
    // signature from one that is not.
    w.member("enforced", s.enforced);
    w.member("url", s.url);
    w.key("signerFingerprints").begin_array();
    for (const auto& fingerprint : s.signer_fingerprints) w.string(fingerprint);
    w.end_array();
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
}

void write_note(json::Writer& w, const PlanNote& note) {
  w.begin_object();
  // There is one handler per alternative and no catch-all, so a note type added to the variant
  // does not compile until it is given its JSON form here. Each handler writes "kind" first and
  // then its payload, if it has one; a catalog-expired note becomes {"kind":"catalogExpired"}.
  std::visit(Overloaded{
                 [&](const PlanNote::MacosNotarizationCheck&) { w.member("kind", "macosNotarizationCheck"); },
                 [&](const PlanNote::MacosNotNotarized&) { w.member("kind", "macosNotNotarized"); },
                 [&](const PlanNote::IntelMacOldRelease& n) {
                   w.member("kind", "intelMacOldRelease");
                   w.member("version", n.version);
                 },
                 [&](const PlanNote::LinuxFuseMissing& n) {
                   w.member("kind", "linuxFuseMissing");
                   w.key("fallback");
                   // Writes the value for the key set just above; the two calls belong together.
                   serialize_fuse_fallback(w, n.fallback);
                 },
                 [&](const PlanNote::WindowsSmartScreenNotExpected&) {
                   w.member("kind", "windowsSmartScreenNotExpected");
                 },
                 [&](const PlanNote::LargeDownload& n) {
                   w.member("kind", "largeDownload");
                   w.member("bytes", n.bytes);
                 },
                 [&](const PlanNote::CatalogExpired&) { w.member("kind", "catalogExpired"); },
                 [&](const PlanNote::ResumeAvailable& n) {
                   w.member("kind", "resumeAvailable");
                   w.member("bytesDone", n.bytes_done);
                 },
                 [&](const PlanNote::TargetFolderExists& n) {
                   w.member("kind", "targetFolderExists");
                   w.member("dir", n.dir);
                 },
             },
             note.v);
  // Closes the object for every kind, so a handler must leave it open.
  w.end_object();
}

}  // namespace

void serialize_target_field(json::Writer& w, const PlanTarget& target) {
  w.key("target").begin_object();
  w.member("dir", target.dir);
  w.member("requiredBytes", target.required_bytes);
  w.member("availableBytes", target.available_bytes);
  w.member("portable", target.portable);
  w.member("needsAdmin", target.needs_admin);
  w.end_object();
}

void serialize_replaces_field(json::Writer& w, const std::optional<InstallationView>& replaces) {
  w.key("replaces");
  if (replaces) {
    serialize_installation_view(w, *replaces);
  } else {
    w.null();
  }
}

// Keeps the order of the vector, and an empty one gives [] rather than null. It sets no key, which
// lets the array also stand on its own.
void serialize_plan_notes(json::Writer& w, const std::vector<PlanNote>& notes) {
  w.begin_array();
  for (const auto& note : notes) write_note(w, note);
  w.end_array();
}

void serialize_install_plan(json::Writer& w, const InstallPlan& plan) {
  w.begin_object();
  w.member("planId", plan.plan_id);
  w.member("programId", plan.program_id);
  w.member("programName", plan.program_name);
  w.member("version", plan.version);
  serialize_channel_field(w, plan.channel);
  write_source(w, plan.source);
  write_artifact(w, plan.artifact);
  serialize_license_field(w, plan.license);
  serialize_target_field(w, plan.target);
  // The same installation can appear here and again under "existing", because the plan fills the
  // two independently.
  serialize_replaces_field(w, plan.replaces);
  serialize_installations_field(w, "existing", plan.existing);
  // Needed because serialize_plan_notes starts directly with the array.
  w.key("notes");
  serialize_plan_notes(w, plan.notes);
  w.member("createdAt", plan.created_at);
  w.member("expiresAt", plan.expires_at);
  w.end_object();
}

std::string serialize_install_plan(const InstallPlan& plan) {
  json::Writer w;
  serialize_install_plan(w, plan);
  // Takes the text only after the outer object has been closed by the call above.
  return w.take();
}

}  // namespace veltro

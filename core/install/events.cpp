/*
 * Turns an install event into one JSON object. The visitor picks the handler for the alternative
 * the event holds, and each handler first writes a "type" member that tells a reader which other
 * members to expect. Phase names come from a separate mapping to fixed strings.
 */
#include "install/events.hpp"

#include "json/writer.hpp"
#include "util/overloaded.hpp"

namespace veltro {

// These strings are part of the output format, so renaming an enumerator must not change them.
std::string_view install_phase_json(InstallPhase phase) {
  switch (phase) {
    case InstallPhase::Download: return "download";
    case InstallPhase::VerifyChecksum: return "verifyChecksum";
    case InstallPhase::VerifySignature: return "verifySignature";
    case InstallPhase::Extract: return "extract";
    case InstallPhase::CheckContent: return "checkContent";
    case InstallPhase::Register: return "register";
  }
  // Reached only for a value outside the enumerators; it keeps every path returning a string.
  return "download";
}

std::string install_event_json(const InstallEvent& event) {
  json::Writer w;
  w.begin_object();
  // There is no catch-all handler, so adding an alternative to the event without handling it here
  // does not compile.
  std::visit(Overloaded{
                 [&](const InstallEvent::Started& e) {
                   w.member("type", "started");
                   w.member("jobId", e.job_id);
                   w.member("totalBytes", e.total_bytes);
                 },
                 [&](const InstallEvent::Phase& e) {
                   w.member("type", "phase");
                   w.member("phase", install_phase_json(e.phase));
                 },
                 [&](const InstallEvent::DownloadProgress& e) {
                   w.member("type", "downloadProgress");
                   w.member("downloadedBytes", e.downloaded_bytes);
                   w.member("totalBytes", e.total_bytes);
                   w.member("bytesPerSecond", e.bytes_per_second);
                 },
                 [&](const InstallEvent::Resumed& e) {
                   w.member("type", "resumed");
                   w.member("fromByte", e.from_byte);
                 },
                 [&](const InstallEvent::Retrying& e) {
                   w.member("type", "retrying");
                   w.member("attempt", e.attempt);
                   w.member("maxAttempts", e.max_attempts);
                   w.member("delayMs", e.delay_ms);
                   w.member("reason", e.reason);
                 },
                 [&](const InstallEvent::Verified& e) {
                   w.member("type", "verified");
                   w.member("sha256", e.sha256);
                   w.member("signatureChecked", e.signature_checked);
                 },
                 [&](const InstallEvent::ExtractProgress& e) {
                   w.member("type", "extractProgress");
                   w.member("entriesDone", e.entries_done);
                   // The key is written in both cases: an unknown total appears as null instead of
                   // being left out, so readers can rely on the member.
                   w.key("entriesTotal");
                   if (e.entries_total) {
                     w.number(*e.entries_total);
                   } else {
                     w.null();
                   }
                   w.member("bytesWritten", e.bytes_written);
                 },
                 [&](const InstallEvent::Finished& e) {
                   w.member("type", "finished");
                   // The key is written alone because the view's serializer supplies the value
                   // straight into the same writer.
                   w.key("installation");
                   serialize_installation_view(w, e.installation);
                 },
             },
             event.v);
  w.end_object();
  return w.take();
}

}  // namespace veltro

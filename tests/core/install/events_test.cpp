/*
 * Pins the exact JSON that install_event_json writes, comparing whole strings so that key order,
 * spacing and null handling all count. The first test holds literal text for the event variants.
 * The second takes its expected text from installation_view_json, so the view nested in a finished
 * event must read the same as that function's own output. Both start from the view that
 * blender_view fills in.
 */
#include "install/events.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltro {
namespace {

// Problems and the setup scope are left unset, so the finished row below expects [] for the list
// and null for the scope.
InstallationView blender_view() {
  InstallationView view;
  view.id = "veltro:blender:4.2.3";
  view.program_id = "blender";
  view.version = "4.2.3";
  view.kind = InstallSource::Veltro;
  view.managed_by_veltro = true;
  view.location = "~/Programme/blender/4.2.3";
  view.launchable = true;
  view.installed_at = "2024-05-02T12:00:00Z";
  view.detected_at = "2024-05-02T12:00:01Z";
  view.verified = InstallationVerified{std::string(64, 'a'), 7, true};
  return view;
}

TEST(InstallEventJson, EachVariantIsOneCompactObjectTypeFirst) {
  struct Case {
    InstallEvent event;
    std::string json;
  };
  // Must equal the checksum inside blender_view, because the finished row splices this string into
  // its expected text.
  const std::string sha(64, 'a');
  // 18446744073709551615 is the largest 64-bit unsigned value; a detour through a double or a
  // signed integer would change its digits. In the retrying row the event holds a real quote and
  // line break, while the raw string expects them as backslash escapes. An unknown entriesTotal is
  // written as null, not left out.
  const std::vector<Case> cases = {
      {{InstallEvent::Started{"job-1", 123456789012ULL}},
       R"({"type":"started","jobId":"job-1","totalBytes":123456789012})"},
      {{InstallEvent::Phase{InstallPhase::Download}}, R"({"type":"phase","phase":"download"})"},
      {{InstallEvent::Phase{InstallPhase::VerifyChecksum}}, R"({"type":"phase","phase":"verifyChecksum"})"},
      {{InstallEvent::Phase{InstallPhase::VerifySignature}}, R"({"type":"phase","phase":"verifySignature"})"},
      {{InstallEvent::Phase{InstallPhase::Extract}}, R"({"type":"phase","phase":"extract"})"},
      {{InstallEvent::Phase{InstallPhase::CheckContent}}, R"({"type":"phase","phase":"checkContent"})"},
      {{InstallEvent::Phase{InstallPhase::Register}}, R"({"type":"phase","phase":"register"})"},
      {{InstallEvent::DownloadProgress{50, 100, 18446744073709551615ULL}},
       R"({"type":"downloadProgress","downloadedBytes":50,"totalBytes":100,)"
       R"("bytesPerSecond":18446744073709551615})"},
      {{InstallEvent::Resumed{4096}}, R"({"type":"resumed","fromByte":4096})"},
      {{InstallEvent::Retrying{2, 4, 1000, "Netzwerkfehler bei example.org: \"weg\"\n"}},
       R"({"type":"retrying","attempt":2,"maxAttempts":4,"delayMs":1000,)"
       R"("reason":"Netzwerkfehler bei example.org: \"weg\"\n"})"},
      {{InstallEvent::Verified{sha, false}},
       R"({"type":"verified","sha256":")" + sha + R"(","signatureChecked":false})"},
      {{InstallEvent::ExtractProgress{3, 4, 2048}},
       R"({"type":"extractProgress","entriesDone":3,"entriesTotal":4,"bytesWritten":2048})"},
      {{InstallEvent::ExtractProgress{3, std::nullopt, 0}},
       R"({"type":"extractProgress","entriesDone":3,"entriesTotal":null,"bytesWritten":0})"},
      {{InstallEvent::Finished{blender_view()}},
       R"({"type":"finished","installation":{"id":"veltro:blender:4.2.3","programId":"blender",)"
       R"("version":"4.2.3","kind":"veltro","managedByVeltro":true,"location":"~/Programme/blender/4.2.3",)"
       R"("launchable":true,"problems":[],"installedAt":"2024-05-02T12:00:00Z",)"
       R"("detectedAt":"2024-05-02T12:00:01Z","verified":{"sha256":")" +
           sha + R"(","catalogSequence":7,"signatureChecked":true},"setupScopeId":null}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(install_event_json(c.event), c.json);
}

TEST(InstallEventJson, FinishedCarriesTheViewAsTheCommandAnswersIt) {
  InstallationView view = blender_view();
  // Covers what the table's view does not: no version, no verification and a non-empty problem
  // list. Only agreement with installation_view_json is checked, so a change to both outputs at
  // once would pass here.
  view.version.reset();
  view.verified.reset();
  view.problems.push_back(InstallationProblem{InstallationProblem::NotNotarized{}});
  EXPECT_EQ(install_event_json(InstallEvent{InstallEvent::Finished{view}}),
            R"({"type":"finished","installation":)" + installation_view_json(view) + "}");
}

}  // namespace
}  // namespace veltro

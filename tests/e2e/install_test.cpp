// Installing a program through the programs page and the install dialog in
// the real window, against the closed-in install road: consent, the live
// phases, the installed and launchable program, and its removal; a process
// killed during the swap, recovered by the next start; a download the server
// refuses once, said and retried; and what the dialog says when no name
// resolves.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "install/staging_area.hpp"
#include "install_road.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using InstallPage = InstallRoad;

constexpr std::string_view kRowState = R"(
  const row = document.querySelector('[data-testid="program-row-' + arguments[0] + '"]');
  if (!row) return null;
  const action = row.querySelector('[data-testid^="row-action-"]');
  return {status: row.getAttribute('data-status'), action: action ? action.textContent.trim() : null,
          text: row.innerText};
)";

// Phase rows of the dialog: [label, mark, detail].
constexpr std::string_view kPhases = R"(
  const list = document.querySelector('[data-testid="install-phases"]');
  if (!list) return null;
  return [...list.querySelectorAll('li')].map(li => [li.querySelector('.phase-label').textContent,
      li.getAttribute('data-mark'), li.querySelector('.phase-detail').textContent]);
)";

TEST_F(InstallPage, InstallsWithConsentFollowsThePhasesLaunchesAndRemoves) {
  auto clicked = click("[data-testid=\"rail-programs\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  Json row;
  ASSERT_TRUE(wait_until(std::string(R"(
    const r = document.querySelector('[data-testid="program-row-blender"]');
    return r && r.getAttribute('data-status') === 'notInstalled' && r.innerText.includes('5.1.9 verfügbar');
  )"),
                         20s, &row))
      << row.dump() << "\n" << run("return document.body.innerText;").dump();
  run_async(kPainted);
  screenshot("programs-page");
  // The start's catalog refresh failed (the road serves no catalog): the page
  // says so from the catalog's status, also after leaving it and coming back.
  constexpr std::string_view kCheckFailure = R"(
    return [...document.querySelectorAll('[role="status"]')].map(n => n.innerText)
        .find(t => t.includes('Die Suche nach Updates ist fehlgeschlagen')) || null;
  )";
  Json failure;
  ASSERT_TRUE(wait_until(kCheckFailure, 10s, &failure)) << failure.dump();
  EXPECT_NE(failure.get<std::string>().find("Die Liste zeigt weiter den Stand: Programm-Katalog vom"), std::string::npos)
      << failure.dump();
  ASSERT_TRUE(click("[data-testid=\"rail-start\"]"));
  ASSERT_TRUE(wait_until("return !document.querySelector('[data-testid=\"programs-page\"]');"));
  ASSERT_TRUE(click("[data-testid=\"rail-programs\"]"));
  EXPECT_TRUE(wait_until(kCheckFailure, 10s, &failure)) << failure.dump();

  clicked = click("[data-testid=\"row-action-blender\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  Json review;
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"install-review\"]');", 20s, &review))
      << run("return document.body.innerText;").dump();
  const Json dialog = run(R"(
    const d = document.querySelector('[data-testid="install-dialog"]');
    return {title: d.querySelector("h2").textContent, text: d.textContent};
  )");
  EXPECT_EQ(dialog.value("title", ""), "Blender installieren") << dialog.dump();
  const std::string text = dialog.value("text", "");
  for (const char* expected :
       {"download.blender.org", "offizielle Quelle", "5.1.9 · stabil · erschienen 01.05.2026", "GPL-3.0-or-later",
        "ohne Administratorrechte", "Zustimmung",
        "Veltro Studio lädt genau diese Datei aus dieser Quelle, vergleicht die Prüfsumme und installiert nur, wenn sie "
        "stimmt.",
        "Laden und installieren"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  EXPECT_NE(text.find((programs_dir() / kRoadProgram / kRoadVersion).string()), std::string::npos) << text;
  run_async(kPainted);
  screenshot("install-dialog-review");

  // Consent: the main action.
  clicked = click("[data-testid=\"install-start\"]");
  ASSERT_TRUE(clicked) << clicked.error();

  // Watch the phases until the done view; the running view is kept once.
  std::set<std::string> seen;
  bool shot = false;
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  Json last;
  while (std::chrono::steady_clock::now() < deadline) {
    const Json state = run(R"(
      return {done: !!document.querySelector('[data-testid="install-done"]'),
              error: (document.querySelector('[data-testid="install-error"]') || {}).innerText || null};
    )");
    ASSERT_TRUE(state.value("error", Json()).is_null()) << state.dump();
    if (state.value("done", false)) break;
    last = run(kPhases);
    if (last.is_array()) {
      for (const auto& phase : last) {
        if (phase[1] == "running") seen.insert(phase[0].get<std::string>());
      }
      if (!shot && seen.count("Laden") != 0) {
        screenshot("install-dialog-running");
        shot = true;
      }
    }
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"install-done\"]');", 1s))
      << "no done view; last phases " << last.dump();
  EXPECT_EQ(seen.count("Laden"), 1u) << "the download was never shown running";
  const Json done = run(R"(
    const d = document.querySelector('[data-testid="install-dialog"]');
    return {title: d.querySelector("h2").textContent, text: d.textContent};
  )");
  EXPECT_EQ(done.value("title", ""), "Blender 5.1.9 installiert") << done.dump();
  EXPECT_NE(done.value("text", "").find("Prüfsumme stimmt Gruppe für Gruppe."), std::string::npos) << done.dump();
  const Json phases = run(kPhases);
  ASSERT_TRUE(phases.is_array()) << phases.dump();
  ASSERT_EQ(phases.size(), 3u) << phases.dump();
  for (const auto& phase : phases) EXPECT_EQ(phase[1], "done") << phases.dump();
  EXPECT_EQ(phases[1][2], "Prüfsumme stimmt") << phases.dump();
  run_async(kPainted);
  screenshot("install-dialog-done");

  // On disk: the whole program in its folder, nothing left in the staging area.
  const fs::path installed = programs_dir() / kRoadProgram / kRoadVersion;
  for (const auto& [rel, content] : program_files()) {
    EXPECT_TRUE(fs::is_regular_file(installed / rel)) << installed / rel;
    EXPECT_EQ(fs::file_size(installed / rel), content.size()) << rel;
  }
  std::set<std::string> staged;
  std::error_code ec;
  for (auto it = fs::directory_iterator(programs_dir() / ".staging", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    staged.insert(it->path().filename().string());
  }
  EXPECT_EQ(staged, std::set<std::string>{std::string(kStagingMarkerName)});  // only our marker

  // Launch from the done view: the launcher runs.
  clicked = click("[data-testid=\"install-launch\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  EXPECT_TRUE(wait_until("return !document.querySelector('[data-testid=\"install-dialog\"]');"));
  const auto launch_deadline = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(launch_marker()) && std::chrono::steady_clock::now() < launch_deadline) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(fs::exists(launch_marker())) << "the installed launcher did not run";

  // The row follows: installed, and its action launches.
  ASSERT_TRUE(wait_until(R"(
    const r = document.querySelector('[data-testid="program-row-blender"]');
    return r && r.getAttribute('data-status') === 'installed';
  )",
                         20s, &row))
      << row.dump();
  EXPECT_EQ(run(kRowState, Json::array({kRoadProgram})).value("action", ""), "Starten");
  run_async(kPainted);
  screenshot("programs-page-installed");

  // Remove it from the detail page.
  clicked = click("[data-testid=\"program-row-blender\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"program-detail\"]');"));
  clicked = click(".title-tools button[aria-label=\"Weitere Aktionen\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until(R"(
    const item = [...document.querySelectorAll('[role="menuitem"]')].find(e => e.textContent === 'Deinstallieren …');
    if (item) item.setAttribute('data-e2e', 'uninstall');
    return !!item;
  )"));
  clicked = click("[data-e2e=\"uninstall\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"remove-dialog\"][open]');"));
  const Json removal = run("return document.querySelector('[data-testid=\"remove-dialog\"]').innerText;");
  EXPECT_NE(removal.get<std::string>().find("Gelöscht wird " + installed.string()), std::string::npos)
      << removal.dump();
  run_async(kPainted);
  screenshot("remove-dialog");
  clicked = click("[data-testid=\"remove-confirm\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  Json toast;
  EXPECT_TRUE(wait_until(R"(
    return [...document.querySelectorAll('[data-testid="toast"]')].map(t => t.innerText)
        .some(t => t.includes('Blender ist deinstalliert.'));
  )",
                         20s, &toast))
      << toast.dump();
  EXPECT_TRUE(wait_until(R"(
    const s = document.querySelector('[data-testid="program-detail"] .status-word');
    return s && s.textContent.includes('nicht installiert');
  )"));
  EXPECT_FALSE(fs::exists(installed));
  EXPECT_FALSE(fs::exists(programs_dir() / kRoadProgram)) << "the empty program folder stayed";
  run_async(kPainted);
  screenshot("program-detail-removed");
}

}  // namespace
}  // namespace veltro::e2e

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using InstallCrash = InstallRoad;

// Previews the program and starts its install with the plan's consent, as the
// dialog does; answers the plan's target folder once the install started, and
// with `wait` only after it ended ({ok, value|error}).
constexpr std::string_view kInstallByBridge = R"(
  const [programId, wait, done] = arguments;
  (async () => {
    const plan = await window.__veltro.invoke('install_preview', {req: {programId}});
    const consent = {planId: plan.planId, sha256: plan.artifact.sha256, licenseSpdx: plan.license.spdx,
                     targetDir: plan.target.dir, acceptedAt: new Date().toISOString()};
    const run = window.__veltro.invoke('install_start',
        {req: {planId: plan.planId, consent}, onEvent: window.__veltro.channel(() => {})});
    if (!wait) return {ok: true, value: plan.target.dir};
    return run.then(v => ({ok: true, value: v}), e => ({ok: false, error: e}));
  })().then(done, e => done({ok: false, error: String(e)}));
)";

// Blocks until a journal file appears in the folder (created or renamed into
// it); false after the time-out.
bool wait_for_journal(int inotify_fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  alignas(inotify_event) char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{inotify_fd, POLLIN, 0};
    if (poll(&pfd, 1, 50) <= 0) continue;
    const ssize_t n = read(inotify_fd, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string name = event->len > 0 ? std::string(event->name) : std::string();
      if (name.size() > 13 && name.ends_with(".journal.json")) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return false;
}

// What is left under the programs folder besides complete installations.
std::vector<std::string> leftovers(const fs::path& programs) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(programs, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find(".old-") != std::string::npos) out.push_back(it->path().string());
    if (it->path().parent_path().filename() == ".staging" && name != kStagingMarkerName) {
      out.push_back(it->path().string());
    }
  }
  return out;
}

TEST_F(InstallCrash, AKillDuringTheSwapIsRecoveredAtTheNextStart) {
  const fs::path target = programs_dir() / kRoadProgram / kRoadVersion;
  // A first, complete installation: the swap below then replaces it.
  const Json first = run_async(kInstallByBridge, Json::array({kRoadProgram, true}));
  ASSERT_TRUE(first.value("ok", false)) << first.dump();
  for (const auto& [rel, content] : program_files()) ASSERT_TRUE(fs::is_regular_file(target / rel)) << rel;

  // The same version again; the process is killed the moment its swap
  // journal lands in the staging area.
  const fs::path staging = programs_dir() / ".staging";
  fs::create_directories(staging);
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GE(inotify_add_watch(fd, staging.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  const auto pid = app_pid();
  ASSERT_TRUE(pid);
  const Json second = run_async(kInstallByBridge, Json::array({kRoadProgram, false}));
  ASSERT_TRUE(second.value("ok", false)) << second.dump();
  const bool journal = wait_for_journal(fd, 60s);
  kill(*pid, SIGKILL);
  close(fd);
  ASSERT_TRUE(journal) << "no swap journal was written";
  const auto gone = std::chrono::steady_clock::now() + 10s;
  while (!process_ended(*pid) && std::chrono::steady_clock::now() < gone) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(process_ended(*pid));
  mark_app_ended();
  // What the kill left for the recovery (it may have come after the swap's
  // last step, which the unit tests cover step by step); shown in the report.
  std::string found;
  for (const auto& entry : fs::directory_iterator(staging)) found += entry.path().filename().string() + " ";
  for (const auto& entry : fs::directory_iterator(target.parent_path())) found += entry.path().filename().string() + " ";
  RecordProperty("left_by_kill", found);

  // The next start recovers before anything else: one complete installation,
  // no old copy beside it, the staging area clean, and the state names it.
  restart_app();
  std::vector<std::string> left;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    left = leftovers(programs_dir());
    if (left.empty()) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(left.empty()) << [&] {
    std::string all;
    for (const auto& l : left) all += l + "\n";
    return all;
  }();
  for (const auto& [rel, content] : program_files()) {
    ASSERT_TRUE(fs::is_regular_file(target / rel)) << rel;
    EXPECT_EQ(fs::file_size(target / rel), content.size()) << rel;
  }
  const Json listed = invoke("programs_list");
  ASSERT_TRUE(listed.value("ok", false)) << listed.dump();
  std::vector<std::string> installations;
  for (const auto& program : listed["value"]["programs"]) {
    if (program["id"] != kRoadProgram) continue;
    for (const auto& inst : program["installations"]) {
      if (inst.value("managedByVeltro", false)) installations.push_back(inst.value("location", ""));
    }
  }
  // The location of an installation is its launcher.
  EXPECT_EQ(installations, std::vector<std::string>({(target / "blender").string()})) << listed.dump();
}

// The road's server answers the first download 503: the download row says
// why it waits and which attempt follows, then the second attempt installs.
using InstallRetry = InstallRoad;

// The download row's second line and how it sits in the dialog: inside it,
// nothing cut off to the side.
constexpr std::string_view kDownloadNote = R"(
  const n = document.querySelector('[data-phase="download"] [data-testid="install-download-note"]');
  if (!n) return null;
  const box = n.getBoundingClientRect();
  const dialog = document.querySelector('[data-testid="install-dialog"]').getBoundingClientRect();
  return {text: n.textContent, role: n.getAttribute('role'),
          lines: Math.round(box.height / parseFloat(getComputedStyle(n).lineHeight)),
          inside: box.left >= dialog.left && box.right <= dialog.right && box.bottom <= dialog.bottom,
          clipped: n.scrollWidth > n.clientWidth,
          detail: n.closest('li').querySelector('.phase-detail').textContent};
)";

TEST_F(InstallRetry, SaysWhyTheDownloadWaitsAndWhichAttemptFollowsThenFinishes) {
  fail_artifact_ = 1;
  hold_artifact_start_ = true;
  hold_artifact_ = true;
  ASSERT_NO_FATAL_FAILURE(start_road_install());

  // The second attempt is held before its first byte, so the line stays as
  // the pause left it.
  const std::string waiting =
      "Download gestört: HTTP-Status 503 von download.blender.org. Versuch 2 von 4 folgt nach 1 s Pause.";
  const std::string has_text = "const n = document.querySelector('[data-testid=\"install-download-note\"]');"
                               "return !!n && n.textContent === ";
  Json note;
  ASSERT_TRUE(wait_until(has_text + Json(waiting).dump() + ";", 30s, &note))
      << run(kDownloadNote).dump() << "\n" << run("return document.body.innerText;").dump();
  const auto check_layout = [&](const char* zoom) {
    SCOPED_TRACE(zoom);
    const Json shown = run(kDownloadNote);
    ASSERT_TRUE(shown.is_object()) << shown.dump();
    EXPECT_EQ(shown.value("text", ""), waiting);
    EXPECT_EQ(shown.value("role", ""), "status");
    EXPECT_TRUE(shown.value("inside", false)) << shown.dump();
    EXPECT_FALSE(shown.value("clipped", true)) << shown.dump();
    EXPECT_EQ(shown.value("detail", "").rfind("0 / ", 0), 0u) << shown.dump();
  };
  check_layout("100 %");
  run_async(kPainted);
  screenshot("install-dialog-retrying");
  zoom_in_to(110);
  check_layout("110 %");
  run_async(kPainted);
  screenshot("install-dialog-retrying-110");
  auto pressed = press({std::string(kKeyControl), "0"});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until("return getComputedStyle(document.documentElement).getPropertyValue('--app-zoom').trim() === '1';"));

  // The attempt's first bytes: the line keeps only the attempt.
  hold_artifact_start_ = false;
  ASSERT_TRUE(wait_until(has_text + Json("Versuch 2 von 4").dump() + ";", 30s))
      << run(kDownloadNote).dump();
  run_async(kPainted);
  screenshot("install-dialog-retry-running");

  hold_artifact_ = false;
  Json end;
  ASSERT_TRUE(wait_until(R"(
    if (document.querySelector('[data-testid="install-error"]')) return 'error';
    return !!document.querySelector('[data-testid="install-done"]');
  )",
                         60s, &end))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(end, true) << run("return document.body.innerText;").dump();
  EXPECT_EQ(run("return document.querySelector('[data-testid=\"install-dialog\"] h2').textContent;"),
            "Blender 5.1.9 installiert");
  int artifact_requests = 0;
  for (const auto& request : server_->requests()) {
    if (request.path == "/e2e/blender-e2e-linux-x64.tar.xz") ++artifact_requests;
  }
  EXPECT_EQ(artifact_requests, 2);
  for (const auto& [rel, content] : program_files()) {
    EXPECT_TRUE(fs::is_regular_file(programs_dir() / kRoadProgram / kRoadVersion / rel)) << rel;
  }
}

// The same road on a machine without a network: every name lookup fails
// before a request is made.
class InstallOffline : public InstallRoad {
 protected:
  void prepare_environment(std::map<std::string, std::string>& env) override {
    InstallRoad::prepare_environment(env);
    env["VELTRO_E2E_OFFLINE"] = "1";
  }
};

TEST_F(InstallOffline, ANameThatDoesNotResolveIsSaidAsSuchNotAsABrokenConnection) {
  ASSERT_NO_FATAL_FAILURE(start_road_install());

  // Before the last attempt the row says why and when; the long line wraps
  // inside the dialog at 110 %, its narrowest. The zoom is set before the
  // line comes, so nothing of the check has to fit into the 15 s pause but
  // one look.
  const std::string last_wait =
      "Download gestört: Netzwerkfehler bei download.blender.org: Der Server ließ sich nicht finden (keine "
      "Verbindung?). Versuch 4 von 4 folgt nach 15 s Pause.";
  zoom_in_to(110);
  Json note;
  ASSERT_TRUE(wait_until("const n = (() => {" + std::string(kDownloadNote) + "})(); return n && n.text === " +
                             Json(last_wait).dump() + " ? n : null;",
                         60s, &note))
      << note.dump();
  EXPECT_TRUE(note.value("inside", false)) << note.dump();
  EXPECT_FALSE(note.value("clipped", true)) << note.dump();
  EXPECT_GE(note.value("lines", 0), 2) << note.dump();
  run_async(kPainted);
  screenshot("install-dialog-offline-retrying-110");
  auto pressed = press({std::string(kKeyControl), "0"});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until("return getComputedStyle(document.documentElement).getPropertyValue('--app-zoom').trim() === '1';"));

  // The retries run out, then the dialog says why in German.
  Json error;
  ASSERT_TRUE(wait_until(R"(
    const e = document.querySelector('[data-testid="install-error"]');
    return e ? {kind: e.getAttribute('data-kind'), text: e.innerText} : null;
  )",
                         120s, &error))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(error.value("kind", ""), "network") << error.dump();
  const std::string text = error.value("text", "");
  EXPECT_NE(text.find("download.blender.org: Der Server ließ sich nicht finden (keine Verbindung?)"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("abgebrochen"), std::string::npos) << text;
  EXPECT_EQ(text.find("not known"), std::string::npos) << text;
  EXPECT_NE(text.find("Nichts ist installiert."), std::string::npos) << text;
  EXPECT_EQ(run("return (document.querySelector('[data-testid=\"install-retry\"]') || {}).textContent;"),
            "Jetzt erneut");
  run_async(kPainted);
  screenshot("install-dialog-offline");
}

}  // namespace
}  // namespace veltro::e2e

// The self-update road in the real window: a loopback HTTPS server answers
// for the update host with a release manifest and a package, both made and
// signed here with a key of this test. The announcement reaches the rail, the
// updates section shows the notes, "Dann neu starten" waits for a running job,
// and once that job ends the package is downloaded, checked, put in place of
// the executable and started with the program's own arguments.
//
// The package is a small script standing in for the new version: it writes
// down that it ran and with which arguments, then starts this build. The
// restart replaces the process image, which ends the driver's session; the
// test sees the new version from outside (its mark, the replaced file, the
// new process image), ends it and opens the window once more through the
// replaced file.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app_fixture.hpp"
#include "core/download/test_server.hpp"
#include "core/verify/minisign_fixtures.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kNewVersion = "9.9.9";
constexpr const char* kNotes = "Neu in 9.9.9:\n- Freistellen schneller\n- Updates mit Fortschritt";
constexpr const char* kManifestPath = "/releases/latest.json";
constexpr const char* kPackagePath = "/releases/download/9.9.9/veltro-studio";
// Sent in pieces with a pause between them, so the progress can be seen;
// nothing is timed on it.
constexpr std::size_t kPiece = 8 * 1024;

constexpr std::string_view kTextOf = R"(
  const el = document.querySelector(arguments[0]);
  return el ? el.textContent.trim() : null;
)";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_all(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Lines of the mark file the package writes each time it runs.
std::vector<std::string> lines_of(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_all(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The process whose image is `exe`, or none.
std::optional<pid_t> process_running(const fs::path& exe) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link_ec;
    if (fs::read_symlink(entry.path() / "exe", link_ec) == exe && !link_ec) {
      const auto pid = static_cast<pid_t>(std::stol(name));
      if (!process_ended(pid)) return pid;
    }
  }
  return std::nullopt;
}

template <class Condition>
bool wait_for(Condition condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

class UpdateRoad : public AppFixture {
 protected:
  void prepare_app_dir(const fs::path& app_dir) override {
    // What the package starts: this build under a name of its own, so its
    // process can be told apart from the one the driver started.
    std::error_code ec;
    fs::create_hard_link(VELTRO_APP_BINARY, next_binary(), ec);
    if (ec) fs::copy_file(VELTRO_APP_BINARY, next_binary(), ec);
    ASSERT_FALSE(ec) << ec.message();
    (void)app_dir;
  }

  void prepare_environment(std::map<std::string, std::string>& env) override {
    // A comment fills the script so that it arrives in several pieces.
    package_ = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + mark().string() + "'\nexec '" + next_binary().string() +
               "' \"$@\"\n";
    for (int i = 0; i < 1024; ++i) package_ += "# " + std::string(62, 'v') + "\n";
    const std::string signature = test::minisign_base64(
        key_.sign(package_, std::string("timestamp:1700000000\tfile:veltro-studio\tversion:") + kNewVersion));
    const nlohmann::json manifest = {
        {"version", kNewVersion},
        {"notes", kNotes},
        {"pub_date", "2026-12-01T09:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", std::string("https://veltro.studio") + kPackagePath}, {"signature", signature}}}}},
    };

    server_ = std::make_unique<test::TestHttpsServer>();
    server_->routes().Get(kManifestPath, [manifest](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest.dump(), "application/json");
    });
    server_->routes().Get(kPackagePath, [this](const httplib::Request&, httplib::Response& res) {
      const std::string body = package_;
      res.set_content_provider(body.size(), "application/octet-stream",
                               [this, body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 if (server_->stopping()) return false;
                                 std::this_thread::sleep_for(60ms);
                                 sink.write(body.data() + offset, std::min(length, kPiece));
                                 return true;
                               });
    });
    server_->start();

    const fs::path ca = dir_.path() / "test-ca.pem";
    write_all(ca, server_->ca_pem());
    env["VELTRO_E2E_UPDATE_KEY"] = test::minisign_base64(key_.public_key_text());
    env["VELTRO_E2E_CONNECT_TO"] = "127.0.0.1:" + std::to_string(server_->port());
    env["VELTRO_E2E_CA_FILE"] = ca.string();
  }

  void TearDown() override {
    AppFixture::TearDown();
    // A restarted program the driver no longer knows.
    if (const auto pid = process_running(next_binary())) ::kill(*pid, SIGTERM);
  }

  fs::path next_binary() const { return dir_.path() / "app" / "veltro-studio-next"; }
  fs::path mark() const { return dir_.path() / "home" / "updated"; }

  std::size_t package_requests() const {
    std::size_t n = 0;
    for (const auto& r : server_->requests()) n += r.path == kPackagePath ? 1 : 0;
    return n;
  }

  void painted_screenshot(std::string_view name) {
    (void)run_async(kPainted);
    screenshot(name);
  }

  std::unique_ptr<test::TestHttpsServer> server_;
  test::MinisignKeyPair key_ = test::MinisignKeyPair::generate();
  std::string package_;
};

TEST_F(UpdateRoad, AnnouncesWaitsForJobsInstallsAndRestartsTheNewVersion) {
  // The shell's start-up check finds the release and the rail announces it.
  Json last;
  ASSERT_TRUE(wait_until(R"(
    const b = document.querySelector('[data-testid="rail-update"]');
    return b ? b.textContent : null;
  )",
                         20s, &last))
      << last.dump();
  EXPECT_NE(last.get<std::string>().find("Update 9.9.9 bereit"), std::string::npos) << last.dump();
  EXPECT_NE(last.get<std::string>().find("Neu starten"), std::string::npos) << last.dump();
  painted_screenshot("rail-announcement");

  auto opened = click("[data-testid=\"rail-update\"]");
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(wait_until(R"(return location.hash === '#/einstellungen/updates' &&
                                 !!document.querySelector('[data-testid="update-found"]');)"));
  EXPECT_EQ(run(kTextOf, Json::array({"[data-testid=\"update-headline\"]"})), "Version 9.9.9 ist verfügbar");
  EXPECT_EQ(run("return document.querySelector('.update-notes').textContent;"), kNotes);
  painted_screenshot("updates-section");

  // While a job runs the install is armed, not sent.
  const Json held = invoke("__e2e_hold_job");
  ASSERT_EQ(held.value("ok", false), true) << held.dump();
  ASSERT_TRUE(wait_until(R"(
    const b = document.querySelector('[data-testid="update-install"]');
    return b && b.textContent === 'Dann neu starten' &&
        document.querySelector('[data-testid="update-wait"]')?.textContent ===
            'Neu starten, sobald der 1 Auftrag fertig ist';
  )"));
  auto armed = click("[data-testid=\"update-install\"]");
  ASSERT_TRUE(armed) << armed.error();
  ASSERT_TRUE(wait_until(R"(return !!document.querySelector('[data-testid="update-armed"]');)"));
  painted_screenshot("armed-while-job-runs");
  EXPECT_EQ(package_requests(), 0u);
  EXPECT_FALSE(fs::exists(mark()));

  // The job ends: the install goes ahead, shows its progress and restarts.
  const Json cancelled = invoke("job_cancel", {{"req", {{"jobId", held["value"]}}}});
  ASSERT_EQ(cancelled.value("ok", false), true) << cancelled.dump();
  if (wait_until(R"(return document.querySelector('[data-testid="update-progress"]')?.textContent
                        .match(/^Wird geladen [1-9]\d* %$/);)",
                 10s, &last)) {
    // The restart may end the driver's session at any moment now, so a
    // screenshot that comes too late is no failure.
    if (auto png = session_->screenshot_png()) {
      std::ofstream(artifacts_ / "install-progress.png", std::ios::binary) << *png;
    }
  }

  ASSERT_TRUE(wait_for([&] { return fs::exists(mark()); }, 60s)) << "the new version did not start";
  mark_app_ended();
  const auto first = lines_of(mark());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first[0].find("--automation"), std::string::npos) << first[0];
  EXPECT_EQ(read_all(binary_), package_);
  EXPECT_EQ(package_requests(), 1u);
  // The checked package is in place of the old file, nothing is left beside it.
  for (const auto& entry : fs::directory_iterator(binary_.parent_path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".veltro-studio.update-")) << entry.path();

  // The new version runs in the process the driver started and opens its window.
  std::optional<pid_t> restarted;
  ASSERT_TRUE(wait_for([&] { return (restarted = process_running(next_binary())).has_value(); }, 20s));
  ASSERT_TRUE(wait_for(
      [&] {
        std::size_t starts = 0;
        for (const auto& entry : fs::recursive_directory_iterator(dir_.path() / "data")) {
          if (!entry.is_regular_file() || entry.path().extension() != ".log") continue;
          std::istringstream in(read_all(entry.path()));
          for (std::string line; std::getline(in, line);)
            starts += line.find("Veltro Studio ") != std::string::npos && line.find(" startet") != std::string::npos ? 1 : 0;
        }
        return starts >= 2;
      },
      30s))
      << "the restarted program wrote no start to its log";

  // The driver's session ended with the old image. End the new version and
  // start the window again through the replaced file.
  ::kill(*restarted, SIGTERM);
  ASSERT_TRUE(wait_for([&] { return process_ended(*restarted); }, 20s));
  restart_app();
  ASSERT_TRUE(wait_until(R"(return !!document.querySelector('[data-testid="rail"]');)"));
  const auto second = lines_of(mark());
  ASSERT_EQ(second.size(), 2u);
  EXPECT_NE(second[1].find("--automation"), std::string::npos) << second[1];
  ASSERT_TRUE(process_running(next_binary()));
  painted_screenshot("after-restart");
}

// The update host answers every request with a server error: the checks at
// start fail, nobody waits for them, and the updates section still says when
// and why the last check failed, also after "Jetzt prüfen" and after leaving.
class UpdateCheckFails : public AppFixture {
 protected:
  void prepare_environment(std::map<std::string, std::string>& env) override {
    server_ = std::make_unique<test::TestHttpsServer>();
    server_->routes().Get(".*", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("kaputt", "text/plain");
    });
    server_->start();
    const fs::path ca = dir_.path() / "test-ca.pem";
    write_all(ca, server_->ca_pem());
    env["VELTRO_E2E_CONNECT_TO"] = "127.0.0.1:" + std::to_string(server_->port());
    env["VELTRO_E2E_CA_FILE"] = ca.string();
  }

  std::size_t manifest_requests() const {
    std::size_t n = 0;
    for (const auto& r : server_->requests()) n += r.path == kManifestPath ? 1 : 0;
    return n;
  }

  std::unique_ptr<test::TestHttpsServer> server_;
};

TEST_F(UpdateCheckFails, TheSectionSaysThatTheLastCheckFailedAndWhy) {
  constexpr std::string_view kFailedState = R"(
    const h = document.querySelector('[data-testid="update-headline"]');
    const n = document.querySelector('[data-testid="update-check-failed"]');
    return h && n && h.textContent === 'Veltro Studio 0.1.0 · letzte Prüfung fehlgeschlagen' &&
        /^Die Prüfung heute \d\d:\d\d ist fehlgeschlagen\./.test(n.textContent) &&
        n.textContent.includes('500') && n.textContent.includes('Veltro Studio prüft beim nächsten Start erneut.') &&
        document.querySelector('[data-testid="update-check"]').textContent === 'Jetzt prüfen';
  )";
  // The checks at start have failed before the section opens; nobody waited
  // for them, the core holds the failure.
  Json held;
  ASSERT_TRUE(wait_for(
      [&] {
        held = invoke("app_update_status");
        return held.value("ok", false) && held["value"].value("lastFailure", Json()).is_object();
      },
      30s))
      << held.dump();
  EXPECT_GT(manifest_requests(), 0u);
  run("location.hash = '#/einstellungen/updates'; return true;");
  Json last;
  ASSERT_TRUE(wait_until(kFailedState, 20s, &last)) << last.dump();
  EXPECT_EQ(run(kTextOf, Json::array({"[data-testid=\"update-headline\"]"})),
            "Veltro Studio 0.1.0 · letzte Prüfung fehlgeschlagen");
  EXPECT_EQ(run("return document.body.textContent.includes('noch nie geprüft');"), false);

  const std::size_t before = manifest_requests();
  auto checked = click("[data-testid=\"update-check\"]");
  ASSERT_TRUE(checked) << checked.error();
  ASSERT_TRUE(wait_for([&] { return manifest_requests() > before; }, 20s));
  ASSERT_TRUE(wait_until(kFailedState, 20s, &last)) << last.dump();
  screenshot("check-failed");
  screenshot_at_110("check-failed");

  run("location.hash = '#/start'; return true;");
  ASSERT_TRUE(wait_until("return !document.querySelector('[data-testid=\"update-section\"]');"));
  run("location.hash = '#/einstellungen/updates'; return true;");
  ASSERT_TRUE(wait_until(kFailedState, 20s, &last)) << last.dump();
}

}  // namespace
}  // namespace veltro::e2e

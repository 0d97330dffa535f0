// The test doors of the install road are refused without --automation: the
// application then starts as in production and the catalog signed by the
// test's key is not trusted.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "../core/temp_dir.hpp"
#include "install_road.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The application's own log lines so far (all daily files).
std::string app_log(const fs::path& data_dir) {
  std::string all;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(data_dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".log") all += read_text(it->path());
  }
  return all;
}

TEST(InstallDoors, AreRefusedWithoutAutomation) {
  test::TempDir dir;
  const fs::path root = dir.path();
  for (const char* sub : {"config", "data", "cache", "home"}) fs::create_directories(root / sub);
  fs::create_directories(root / "runtime");
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  const fs::path artifacts = fs::path(VELTRO_E2E_ARTIFACTS) / "InstallDoors.AreRefusedWithoutAutomation";
  fs::remove_all(artifacts);
  fs::create_directories(artifacts);

  const test::MinisignKeyPair key = test::MinisignKeyPair::generate();
  const fs::path data_dir = root / "data" / "de.veltro.studio";
  write_road_catalog(data_dir, key, "not an archive");

  auto display = shared_display(artifacts / "xvfb.log");
  ASSERT_TRUE(display) << display.error();
  auto env = test_environment(*display, root);
  env["VELTRO_E2E_CATALOG_KEY"] = key.public_key_text();
  env["VELTRO_E2E_CONNECT_TO"] = "127.0.0.1:9";
  const fs::path out = artifacts / "app.log";
  ChildProcess app;
  auto started = app.start({VELTRO_APP_BINARY}, env, out);
  ASSERT_TRUE(started) << started.error();

  // Started as in production: the log is written and the cached catalog,
  // signed by a key only the door would trust, is set aside.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  std::string log;
  while (std::chrono::steady_clock::now() < deadline) {
    log = app_log(data_dir);
    if (log.find("zwischengespeicherter Katalog ungültig und ignoriert") != std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(app.running()) << read_text(out);
  app.stop();
  EXPECT_NE(log.find("zwischengespeicherter Katalog ungültig und ignoriert"), std::string::npos) << log;
  EXPECT_NE(read_text(out).find("Testzugänge ohne --automation abgelehnt"), std::string::npos) << read_text(out);
}

// The update key alone is a door too: refused without --automation, and the
// program starts as in production.
TEST(InstallDoors, UpdateKeyIsRefusedWithoutAutomation) {
  test::TempDir dir;
  const fs::path root = dir.path();
  for (const char* sub : {"config", "data", "cache", "home"}) fs::create_directories(root / sub);
  fs::create_directories(root / "runtime");
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  const fs::path artifacts = fs::path(VELTRO_E2E_ARTIFACTS) / "InstallDoors.UpdateKeyIsRefusedWithoutAutomation";
  fs::remove_all(artifacts);
  fs::create_directories(artifacts);

  auto display = shared_display(artifacts / "xvfb.log");
  ASSERT_TRUE(display) << display.error();
  auto env = test_environment(*display, root);
  env["VELTRO_E2E_UPDATE_KEY"] = test::minisign_base64(test::MinisignKeyPair::generate().public_key_text());
  const fs::path out = artifacts / "app.log";
  ChildProcess app;
  auto started = app.start({VELTRO_APP_BINARY}, env, out);
  ASSERT_TRUE(started) << started.error();

  const fs::path data_dir = root / "data" / "de.veltro.studio";
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline && app_log(data_dir).find(" startet") == std::string::npos)
    std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(app.running()) << read_text(out);
  app.stop();
  EXPECT_NE(app_log(data_dir).find(" startet"), std::string::npos);
  EXPECT_NE(read_text(out).find("Testzugänge ohne --automation abgelehnt"), std::string::npos) << read_text(out);
}

}  // namespace
}  // namespace veltro::e2e

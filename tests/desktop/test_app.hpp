#pragma once

// An App for tests, its folders below one temp dir, opened without network.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "core/temp_dir.hpp"
#include "detect/fenced_fs.hpp"

namespace veltro::test {

// The parameters the start-up hook would pass, every folder below `base`.
inline AppOpenParams test_app_params(const std::filesystem::path& base) {
  AppOpenParams p;
  p.paths = AppPaths{base / "data", base / "config", base / "cache", base / "data" / "logs", base / "docs", base,
                     base / "res"};
  p.app_version = "0.1.0";
  p.host = current_host("test");
  // Program detection looks only where the test puts something: inside
  // `base`, which is also the home folder, and on no PATH.
  auto env = std::make_shared<DetectEnv>();
  env->system_dirs.home = base;
  env->fs = fenced_detect_fs(base);
  env->runner = real_process_runner();
  env->registry = real_uninstall_registry();
  env->os = p.host.os;
  env->os_version = "test";
  p.detect_env = std::move(env);
  return p;
}

// The opened App, or nullptr after a failed expectation naming the error.
inline std::shared_ptr<App> open_test_app(AppOpenParams params, EventSink events = nullptr) {
  auto app = open_app(std::move(params), std::move(events));
  EXPECT_TRUE(app) << (app ? std::string() : core_error_text(app.error()));
  return app ? std::move(*app) : nullptr;
}

inline std::shared_ptr<App> open_test_app(const TempDir& dir, EventSink events = nullptr) {
  return open_test_app(test_app_params(dir.path()), std::move(events));
}

}  // namespace veltro::test

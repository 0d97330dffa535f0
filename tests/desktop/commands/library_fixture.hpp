#pragma once

// The library command tests' common ground: a scripted folder dialog and a
// test app whose open library is closed again before the app goes.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../../core/temp_dir.hpp"
#include "../test_app.hpp"
#include "commands/library.hpp"

namespace veltro::commands {

class ScriptedFolder final : public FolderDialog {
 public:
  std::optional<std::filesystem::path> answer;
  std::string asked;
  tl::expected<std::optional<std::filesystem::path>, AppError> pick_folder(
      std::string_view title, const std::optional<std::filesystem::path>&) override {
    asked = title;
    return answer;
  }
};

class LibraryCommandTest : public ::testing::Test {
 protected:
  LibraryCommandTest() : app_(test::open_test_app(dir_)) {}
  void TearDown() override {
    std::unique_lock lock(app_->library.lock);
    app_->library.open.reset();
  }
  nlohmann::json ok(const Reply& reply) {
    EXPECT_TRUE(reply) << (reply ? "" : reply.error().to_value().dump());
    return reply ? nlohmann::json::parse(*reply) : nlohmann::json();
  }
  nlohmann::json rejected(const Reply& reply) {
    EXPECT_FALSE(reply);
    return reply ? nlohmann::json() : reply.error().to_value();
  }
  // Chooses `root` through the folder dialog and uses it, made into a library.
  void use_library(const std::filesystem::path& root) {
    std::filesystem::create_directories(root);
    ScriptedFolder dialog;
    dialog.answer = root;
    const auto candidate = ok(library_choose_root(*app_, runtime_, dialog));
    ok(library_use_root(*app_, runtime_,
                        nlohmann::json{{"candidateId", candidate["candidateId"]}, {"initialize", true}}.dump()));
  }

  test::TempDir dir_;
  std::shared_ptr<App> app_;
  shell::Runtime runtime_;
};

}  // namespace veltro::commands

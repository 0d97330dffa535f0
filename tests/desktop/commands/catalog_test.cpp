#include "commands/catalog.hpp"

#include <gtest/gtest.h>

#include "../../core/temp_dir.hpp"

namespace veltro::commands {
namespace {

TEST(CatalogStatusCommand, AnswersTheStatusOfTheBuiltinCatalogAfterAFreshStart) {
  test::TempDir dir;
  AppOpenParams p;
  const auto base = dir.path();
  p.paths = AppPaths{base / "data", base / "config", base / "cache", base / "data" / "logs", base / "docs",
                     base,          base / "res"};
  p.app_version = "0.1.0";
  p.host = current_host("test");
  auto app = open_app(std::move(p), nullptr);
  ASSERT_TRUE(app) << core_error_text(app.error());

  const auto reply = catalog_status(**app);
  ASSERT_TRUE(reply);
  // Whether the built-in catalog counts as expired depends on today's date.
  const std::string expired = (*app)->catalog.current()->expired() ? "true" : "false";
  EXPECT_EQ(*reply,
            "{\"sourceUrl\":null,\"schemaVersion\":1,\"sequence\":1,\"generatedAt\":\"2026-10-16T12:00:00Z\","
            "\"expiresAt\":\"2027-04-16T00:00:00Z\",\"expired\":" +
                expired + ",\"source\":\"embedded\",\"lastCheckAt\":null,\"lastError\":null}");
}

}  // namespace
}  // namespace veltro::commands

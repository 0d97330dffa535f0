/*
 * Tests making new project files from the templates in the source tree's packs folder. The fixture
 * opens an app on a temporary folder, points the projects folder into it and creates one project,
 * whose id goes into each request. The test then makes a plain copy, a mockup document and a
 * social document, and reads the results back from disk or through the read command. It ends with
 * a name that is already taken and a template that does not exist.
 */
#include "commands/projects.hpp"

#include <gtest/gtest.h>

#include "../../core/temp_dir.hpp"
#include "../test_app.hpp"
#include "util/fs.hpp"

namespace veltro::commands {
namespace {

namespace fs = std::filesystem;

class ProjectNewFile : public ::testing::Test {
 protected:
  ProjectNewFile() {
    auto params = test::test_app_params(dir_.path());
    params.assets_dir = VELTRO_PACKS_SOURCE_DIR;
    app_ = test::open_test_app(std::move(params));
    // This has to come before project_create, which puts the new project under projects_dir.
    EXPECT_TRUE(app_->settings.modify([this](Settings& s) -> Result<void> {
      s.projects_dir = (dir_.path() / "Projekte").string();
      return {};
    }));
    auto created = project_create(*app_, runtime_, R"({"name":"Drop"})");
    EXPECT_TRUE(created);
    id_ = nlohmann::json::parse(*created)["id"];
  }
  // The request is joined from text without escaping, so the arguments must not contain quotes or
  // backslashes.
  Reply make(std::string_view template_id, std::string_view name) {
    return project_new_file(*app_, runtime_,
                            R"({"projectId":")" + id_ + R"(","templateId":")" + std::string(template_id) +
                                R"(","fileName":")" + std::string(name) + R"("})");
  }
  test::TempDir dir_;
  std::shared_ptr<App> app_;
  shell::Runtime runtime_;
  std::string id_;
};

TEST_F(ProjectNewFile, MakesCopiesAndDocumentsFromTheShippedTemplates) {
  const auto copy = make("builtin:reel-kdenlive", "Sommer-Reel");
  ASSERT_TRUE(copy) << copy.error().to_value().dump();
  const auto answer = nlohmann::json::parse(*copy);
  EXPECT_EQ(answer["projectId"], id_);
  const std::string rel = answer["ref"]["relPath"];
  EXPECT_EQ(answer["ref"]["programId"], "kdenlive");
  EXPECT_EQ(answer["handle"]["source"], "project");
  const auto project = dir_.path() / "Projekte" / "Drop";
  // A program file is copied byte for byte, so the result equals the shipped template.
  EXPECT_EQ(*read_file(project / rel), *read_file(fs::path(VELTRO_PACKS_SOURCE_DIR) / "projects/reel-kdenlive/reel.kdenlive"));

  const auto mockup = make("builtin:mockup-shirt", "Shirt vorn");
  ASSERT_TRUE(mockup) << mockup.error().to_value().dump();
  const auto mockup_ref = nlohmann::json::parse(*mockup)["ref"];
  // A document that Veltro edits itself is identified by its module, where the copy above named a
  // program.
  EXPECT_EQ(mockup_ref["module"], "mockup");
  const auto read = project_read_document(
      *app_, runtime_, R"({"projectId":")" + id_ + R"(","relPath":")" + std::string(mockup_ref["relPath"]) + R"("})");
  ASSERT_TRUE(read) << read.error().to_value().dump();
  const auto doc = nlohmann::json::parse(*read);
  EXPECT_EQ(doc["data"]["templateId"], "tee-front");
  EXPECT_FALSE(doc["data"]["colorId"].get<std::string>().empty());
  EXPECT_EQ(doc["data"]["background"]["kind"], "template");
  // Exported at the size the template's tile names, which the mockup page offers,
  // not at the size of the template photo.
  const auto shirt = nlohmann::json::parse(
      *read_file(fs::path(VELTRO_PACKS_SOURCE_DIR) / "projects/mockup-shirt/template.json"));
  EXPECT_EQ(doc["data"]["exportSizePx"],
            (nlohmann::json{{"width", shirt["format"]["widthPx"]}, {"height", shirt["format"]["heightPx"]}}));
  // The check above follows template.json wherever it goes; this one pins the actual numbers, so a
  // changed template shows up here.
  EXPECT_EQ(doc["data"]["exportSizePx"], (nlohmann::json{{"width", 2000}, {"height", 2500}}));

  const auto social = make("builtin:social-post", "Drop 1");
  ASSERT_TRUE(social) << social.error().to_value().dump();
  const auto social_ref = nlohmann::json::parse(*social)["ref"];
  // The name was given without an ending: the command added both the Social folder and
  // .social.json.
  EXPECT_EQ(social_ref["relPath"], "Social/Drop 1.social.json");
  const auto social_doc = nlohmann::json::parse(*project_read_document(
      *app_, runtime_, R"({"projectId":")" + id_ + R"(","relPath":"Social/Drop 1.social.json"})"));
  EXPECT_EQ(social_doc["data"]["exportFormat"], "png");
  EXPECT_FALSE(social_doc["data"]["texts"].empty());

  // The full ending is not added a second time, so this name leads to the same file as "Drop 1"
  // and is refused instead of overwriting it.
  const auto again = make("builtin:social-post", "Drop 1.social.json");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().to_value()["reason"], "Die Datei Drop 1.social.json gibt es in diesem Projekt schon");
  const auto unknown = make("builtin:gibt-es-nicht", "x");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().to_value()["entity"], "template");
}

}  // namespace
}  // namespace veltro::commands

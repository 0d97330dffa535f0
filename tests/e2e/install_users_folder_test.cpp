// Installing into a programs folder the user chose, which already holds the
// user's own files: a folder of the target's name that the application did
// not install, and a ".staging" folder of a web project. Neither is moved,
// replaced or cleaned up, at the install or at the next start; every byte is
// compared before and after.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "core/file_text.hpp"
#include "install_road.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::tree_of;

void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

constexpr std::string_view kDialogText = R"(
  const d = document.querySelector('[data-testid="install-dialog"]');
  return d ? d.innerText : null;
)";

class InstallUsersFolder : public InstallRoad {
 protected:
  fs::path home() const { return dir_.path() / "home"; }

  // The programs folder as settings › "Ordner wählen" sets it.
  void choose_programs_folder(const fs::path& folder) {
    std::ofstream(dir_.path() / "config" / "e2e-dialog-answers.json")
        << Json::array({folder.string()}).dump();
    const Json chosen = invoke("settings_choose_dir", Json{{"req", {{"which", "programsDir"}}}});
    ASSERT_TRUE(chosen.value("ok", false)) << chosen.dump();
  }

  // The refusal the dialog shows after its start button.
  std::string refusal() {
    Json error;
    EXPECT_TRUE(
        wait_until("return !!document.querySelector('[data-testid=\"install-error\"]');", 30s, &error))
        << run(kDialogText).dump();
    return run(kDialogText).get<std::string>();
  }
};

TEST_F(InstallUsersFolder, AFolderOfTheTargetsNameIsShownInThePlanAndNeverReplaced) {
  const fs::path software = home() / "Software";
  put(software / kRoadProgram / kRoadVersion / "mein-plugin.py", "print('mein Plugin')\n");
  put(software / kRoadProgram / kRoadVersion / "sub" / "daten.bin", std::string("\0\x01\x02\xff Daten", 10));
  choose_programs_folder(software);
  const auto before = tree_of(software);

  ASSERT_TRUE(click("[data-testid=\"rail-programs\"]"));
  ASSERT_TRUE(wait_until(R"(
    const r = document.querySelector('[data-testid="program-row-blender"]');
    return !!r && r.getAttribute('data-status') === 'notInstalled';
  )",
                         20s))
      << run("return document.body.innerText;").dump();
  ASSERT_TRUE(click("[data-testid=\"row-action-blender\"]"));
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"install-review\"]');", 20s))
      << run("return document.body.innerText;").dump();
  const std::string plan = run(kDialogText).get<std::string>();
  EXPECT_NE(
      plan.find("Ein Ordner ~/Software/blender/5.1.9 ist schon da und wurde nicht von Studio installiert."),
      std::string::npos)
      << plan;
  EXPECT_EQ(plan.find("Ersetzt Blender"), std::string::npos) << plan;
  run_async(kPainted);
  screenshot("install-plan-folder-there");

  ASSERT_TRUE(click("[data-testid=\"install-start\"]"));
  const std::string refused = refusal();
  EXPECT_NE(
      refused.find("„~/Software/blender/5.1.9“ ist schon da und wurde nicht von Veltro Studio installiert."),
      std::string::npos)
      << refused;
  run_async(kPainted);
  screenshot("install-refused-folder-there");

  // Nothing loaded, nothing moved aside, every byte of the user's as it was.
  EXPECT_FALSE(artifact_requested());
  EXPECT_EQ(tree_of(software), before);
}

TEST_F(InstallUsersFolder, AStagingFolderOfTheUsersSurvivesTheStartAndIsNotUsed) {
  const fs::path projects = home() / "Projekte-Web";
  put(projects / ".staging" / "entwurf.html", "<html><body>Entwurf</body></html>\n");
  put(projects / ".staging" / "bilder" / "a.png", std::string("\x89PNG\r\n\x1a\n\0\x01", 10));
  put(projects / ".staging" / "notiz.journal.json", "keine Zeile JSON\n");
  put(projects / "index.html", "<html></html>\n");
  choose_programs_folder(projects);
  const auto before = tree_of(projects);

  // The next start cleans up after interrupted installs in this folder; an
  // install waits for that clean-up before it begins.
  restart_app();
  start_road_install();
  const std::string refused = refusal();
  EXPECT_NE(
      refused.find("Im Programmordner liegt schon ein Ordner „~/Projekte-Web/.staging“, der nicht von Veltro "
                   "Studio stammt."),
      std::string::npos)
      << refused;
  run_async(kPainted);
  screenshot("install-refused-staging-not-ours");

  EXPECT_FALSE(artifact_requested());
  EXPECT_EQ(tree_of(projects), before);
}

}  // namespace
}  // namespace veltro::e2e

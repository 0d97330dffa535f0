/*
 * Tests the program commands against an in-memory Linux file system and a catalog holding one
 * program, so no real installation is needed. The fixture builds the file system, the detection
 * environment and the catalog, then opens the app with them. Installations become visible only
 * after a rescan or a manual addition, which is why several tests rescan first. Replies and errors
 * are compared as text, which also pins key order and wording.
 */
#include <gtest/gtest.h>

#include "../../core/programs/programs_fixture.hpp"
#include "commands/programs.hpp"

namespace veltro::commands {
namespace {

// Stands in for the native file dialog. The answer has three forms: a path for a chosen file, an
// empty optional for a cancelled dialog and an error for a dialog that failed. It starts out as
// cancelled and stays in force until a test replaces it.
class FakeFileDialog final : public ProgramFileDialog {
 public:
  tl::expected<std::optional<std::filesystem::path>, AppError> answer = std::optional<std::filesystem::path>{};
  std::vector<std::string> titles;
  tl::expected<std::optional<std::filesystem::path>, AppError> pick_program_file(std::string_view title) override {
    titles.emplace_back(title);
    return answer;
  }
};

class ProgramCommands : public test::ProgramsApp {
 protected:
  void SetUp() override {
    fs_ = std::make_shared<test::MemoryFs>(PathFlavour::Posix);
    fs_->file("/usr/bin/krita");
    fs_->file("/mnt/k/krita-5.2.2-x86_64.AppImage");
    // Matches neither the command name nor the AppImage pattern below, so it serves as the file
    // that is not recognised.
    fs_->file("/mnt/k/notes.txt");
    auto env = std::make_shared<DetectEnv>(test::memory_env(Os::Linux, fs_));
    env->path_dirs = {"/usr/bin"};
    auto krita = test::catalog_program(
        "krita", "Krita",
        {test::release("5.2.16", ReleaseChannel::Stable, {test::artifact(Os::Linux, ArtifactArch::X86_64)})});
    // The command name finds /usr/bin/krita through path_dirs, and the pattern fits the AppImage
    // under /mnt/k. That folder is not in path_dirs, so a rescan does not report the AppImage in
    // these tests.
    krita.detect.linux = LinuxDetect{{}, {}, {"krita"}, {"krita-*.AppImage"}, false};
    Catalog catalog;
    catalog.programs = {krita};
    open(env, std::move(catalog));
  }

  std::shared_ptr<test::MemoryFs> fs_;
};

// Flattens both kinds of error to text, so one table can hold plain parse messages next to
// serialized AppErrors. A reply that succeeded gives a marker that equals no expected text.
std::string rejection(const Reply& reply) {
  if (reply) return "(no rejection)";
  if (const auto* text = std::get_if<std::string>(&reply.error().v)) return *text;
  return serialize_app_error(std::get<AppError>(reply.error().v));
}

TEST_F(ProgramCommands, ListAndRescanAnswerTheProgramsView) {
  // Listing does not scan by itself: the installation appears only after the rescan below.
  auto before = programs_list(*app_);
  ASSERT_TRUE(before);
  EXPECT_NE(before->find(R"("installations":[])"), std::string::npos);
  auto after = programs_rescan(*app_);
  ASSERT_TRUE(after);
  EXPECT_NE(after->find(R"("kind":"system","managedByVeltro":false,"location":"/usr/bin/krita","launchable":true,)"
                        R"("problems":[{"kind":"versionUnknown"}],"installedAt":null)"),
            std::string::npos)
      << *after;
}

TEST_F(ProgramCommands, SetPreferredRefusesUnknownPairs) {
  ASSERT_TRUE(programs_rescan(*app_));
  struct Case {
    std::string req;
    std::string want;
  };
  // A request may be an object or an array of its fields in order. The columns point at the end of
  // the input: the object without installationId is 21 characters long, the one-element array 9.
  const Case cases[] = {
      {R"({"programId":"gimp","installationId":""})", R"({"kind":"notFound","entity":"program","id":"gimp"})"},
      {R"(["krita","flatpak:org.kde.krita"])", R"({"kind":"notFound","entity":"installation","id":"flatpak:org.kde.krita"})"},
      {R"({"programId":"krita"})",
       "invalid args `req` for command `program_set_preferred`: missing field `installationId` at line 1 column 21"},
      {R"(["krita"])",
       "invalid args `req` for command `program_set_preferred`: invalid length 1, expected struct SetPreferredReq "
       "with 2 elements at line 1 column 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(rejection(program_set_preferred(*app_, c.req)), c.want) << c.req;
  const auto id = app_->detected_views.copy().at(0).id;
  auto ok = program_set_preferred(*app_, R"({"programId":"krita","installationId":")" + id + "\"}");
  ASSERT_TRUE(ok) << rejection(ok);
  EXPECT_NE(ok->find(R"("preferredInstallationId":")" + id + "\""), std::string::npos);
}

TEST_F(ProgramCommands, AddManualAsksForTheFileAndReportsRecognition) {
  FakeFileDialog dialog;
  // A cancelled dialog is a success that answers null and announces nothing.
  EXPECT_EQ(program_add_manual(*app_, R"({"programId":"krita"})", dialog).value(), "null");
  EXPECT_EQ(dialog.titles.back(), "Krita auswählen");
  EXPECT_TRUE(event_names().empty());

  dialog.answer = std::optional<std::filesystem::path>("/mnt/k/notes.txt");
  EXPECT_EQ(rejection(program_add_manual(*app_, R"(["krita"])", dialog)),
            R"({"kind":"invalidInput","field":"detect","reason":"keine Krita-Installation erkannt in /mnt/k/notes.txt"})");
  EXPECT_EQ(rejection(program_add_manual(*app_, R"({"programId":"gimp"})", dialog)),
            R"({"kind":"notFound","entity":"program","id":"gimp"})");
  // The title was recorded although the program is unknown, so the dialog opens before the lookup,
  // and the id takes the place of the missing name.
  EXPECT_EQ(dialog.titles.back(), "gimp auswählen");
  EXPECT_TRUE(app_->state.snapshot().manual_installations.empty());

  dialog.answer = std::optional<std::filesystem::path>("/mnt/k/krita-5.2.2-x86_64.AppImage");
  auto added = program_add_manual(*app_, R"({"programId":"krita"})", dialog);
  ASSERT_TRUE(added) << rejection(added);
  EXPECT_NE(added->find(R"("kind":"manual")"), std::string::npos);
  // The version comes from the file name; the catalog's only release is 5.2.16.
  EXPECT_NE(added->find(R"("version":"5.2.2")"), std::string::npos);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"programs:changed rescanned"}));

  dialog.answer = tl::unexpected(new_internal_error("Dialog: weg"));
  EXPECT_NE(rejection(program_add_manual(*app_, R"({"programId":"krita"})", dialog)).find("Dialog: weg"),
            std::string::npos);
}

TEST_F(ProgramCommands, LaunchRefusesBeforeStartingAnything) {
  struct Case {
    std::string req;
    std::string want;
  };
  // Nothing has been scanned yet, so even the known program has no installation to start.
  const Case cases[] = {
      {R"({"programId":"krita"})", R"({"kind":"notFound","entity":"installation","id":"krita"})"},
      {R"({"programId":"gimp","files":["x"]})", R"({"kind":"notFound","entity":"program","id":"gimp"})"},
      {R"({"programId":"krita","mode":{"blenderAppTemplate":1}})", "invalid args"},
  };
  // Only the start of each answer is compared, because the last case gives just the beginning of
  // its message.
  for (const auto& c : cases) EXPECT_EQ(rejection(program_launch(*app_, c.req)).substr(0, c.want.size()), c.want) << c.req;
  ASSERT_TRUE(programs_rescan(*app_));
  // With an installation found, the launch gets as far as resolving the file handles.
  EXPECT_EQ(rejection(program_launch(*app_, R"({"programId":"krita","files":["h1"]})")),
            R"({"kind":"notFound","entity":"fileHandle","id":"h1"})");
  EXPECT_EQ(rejection(program_launch(*app_, R"({"programId":"krita","mode":"blenderAppTemplate"})")),
            R"({"kind":"launchFailed","programId":"krita","reason":"das App-Template gibt es nur für Blender"})");
}

}  // namespace
}  // namespace veltro::commands

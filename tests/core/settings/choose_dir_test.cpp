/*
 * Tests the path from a folder dialog to a saved programs or projects folder, with a fake dialog
 * and a settings store inside a temporary directory. settings_choose_dir asks the dialog and hands
 * back its failure or an empty answer, while a chosen folder ends up in the store and its file.
 * Some tests call apply_chosen_dir directly to reach the checks without a dialog. Refusals are
 * judged by the error and by the store and file staying as they were.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "core/temp_dir.hpp"
#include "error/convert.hpp"
#include "settings/commands.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Returns the preset answer on each call and records the arguments, so a test can check what was
// asked and how often.
class FakeFolderDialog : public FolderDialog {
 public:
  tl::expected<std::optional<fs::path>, AppError> pick_folder(std::string_view title,
                                                              const std::optional<fs::path>& start) override {
    titles.emplace_back(title);
    starts.push_back(start);
    return answer;
  }

  // There are two layers: an error means the dialog failed, and an empty optional means it was
  // cancelled. The default is a cancelled dialog.
  tl::expected<std::optional<fs::path>, AppError> answer = std::optional<fs::path>();
  std::vector<std::string> titles;
  std::vector<std::optional<fs::path>> starts;
};

std::vector<fs::path> probe_files(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    if (entry.path().filename().string().rfind(kWriteProbePrefix, 0) == 0) out.push_back(entry.path());
  }
  return out;
}

class SettingsChooseDir : public ::testing::Test {
 protected:
  SettingsChooseDir()
      : store_(dir_.path() / "config" / "settings.json", default_settings("/data", "/docs")) {}

  // Returns the error of a folder that must be refused. If it is accepted, the expectation fails
  // and Cancelled is returned, because error() may not be read from a result holding a value; the
  // callers' checks for another error kind then fail too.
  AppError refusal(const fs::path& chosen) {
    auto result = apply_chosen_dir(store_, SettingsDirKind::ProgramsDir, chosen, std::nullopt);
    EXPECT_FALSE(result) << chosen;
    if (result) return AppError{AppError::Cancelled{}};
    return to_app_error(result.error());
  }

  // Must stay above store_: members are built in declaration order, and the store's path is taken
  // from this directory.
  test::TempDir dir_;
  SettingsStore store_;
  FakeFolderDialog dialog_;
};

TEST_F(SettingsChooseDir, CancelledDialogAnswersNothingAndTouchesNothing) {
  auto result = settings_choose_dir(store_, dialog_, SettingsDirKind::ProjectsDir);
  ASSERT_TRUE(result);
  // The call succeeded, but the optional inside is empty.
  EXPECT_FALSE(*result);
  EXPECT_EQ(dialog_.titles, std::vector<std::string>{"Ordner für Projekte wählen"});
  // One empty entry means the dialog was opened once and given no start folder.
  EXPECT_EQ(dialog_.starts, std::vector<std::optional<fs::path>>{std::nullopt});
  EXPECT_FALSE(fs::exists(store_.path()));
  EXPECT_EQ(settings_choose_dir_answer_json(*result), "null");
}

TEST_F(SettingsChooseDir, DialogFailureIsPassedOn) {
  const AppError failure{AppError::Internal{"Dialog: weg", "id-1"}};
  dialog_.answer = tl::unexpected(failure);
  auto result = settings_choose_dir(store_, dialog_, SettingsDirKind::ProgramsDir);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), failure);
  EXPECT_EQ(dialog_.titles, std::vector<std::string>{"Ordner für Programme wählen"});
}

TEST_F(SettingsChooseDir, ChosenFolderBecomesTheSetting) {
  const fs::path programs = dir_.path() / "Programme";
  fs::create_directories(programs);
  dialog_.answer = std::optional<fs::path>(programs);
  auto result = settings_choose_dir(store_, dialog_, SettingsDirKind::ProgramsDir);
  // The streamed text is evaluated only when the assertion fails, so error() is not touched on
  // success.
  ASSERT_TRUE(result) << app_error_text(result.error());
  ASSERT_TRUE(*result);
  EXPECT_EQ(store_.snapshot().programs_dir, programs.string());
  // The other folder setting must keep its default.
  EXPECT_EQ(store_.snapshot().projects_dir, "/docs/Veltro Studio/Projekte");
  EXPECT_TRUE(probe_files(programs).empty());
  auto on_disk =
      parse_settings(std::string(std::istreambuf_iterator<char>(std::ifstream(store_.path()).rdbuf()), {}));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk->programs_dir, programs.string());
  EXPECT_EQ(settings_choose_dir_answer_json(*result), settings_to_compact_json(**result));

  // The same folder again is checked and saved again.
  fs::remove(store_.path());
  // The file was just removed, so finding it afterwards proves a new write even though the value
  // is unchanged.
  auto again = apply_chosen_dir(store_, SettingsDirKind::ProgramsDir, programs, std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_TRUE(fs::exists(store_.path()));
}

TEST_F(SettingsChooseDir, AnswerShowsTheHomeFolderShortened) {
  const fs::path projects = dir_.path() / "Projekte";
  fs::create_directories(projects);
  // The temporary directory plays the home folder, so the answer shows "~" while the store keeps
  // the full path.
  auto view = apply_chosen_dir(store_, SettingsDirKind::ProjectsDir, projects, dir_.path());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->projects_dir, "~/Projekte");
  EXPECT_EQ(store_.snapshot().projects_dir, projects.string());
}

TEST_F(SettingsChooseDir, LinkToAFolderIsKeptAsGiven) {
  const fs::path target = dir_.path() / "echt";
  const fs::path link = dir_.path() / "verweis";
  fs::create_directories(target);
  fs::create_directory_symlink(target, link);
  ASSERT_TRUE(apply_chosen_dir(store_, SettingsDirKind::ProjectsDir, link, std::nullopt));
  // The setting holds the link's own path, not the folder it points to.
  EXPECT_EQ(store_.snapshot().projects_dir, link.string());
}

TEST_F(SettingsChooseDir, RefusesUnsuitableFolders) {
  fs::create_directories(dir_.path() / "a");
  std::ofstream(dir_.path() / "datei") << "x";
  struct Case {
    fs::path path;
    const char* reason;
  };
  // The last path leads to an existing folder, so only its ".." can be the reason for refusal.
  const Case cases[] = {
      {"/usr", "Systemordner sind nicht erlaubt"},
      {"/etc", "Systemordner sind nicht erlaubt"},
      {"/usr/share", "Systemordner sind nicht erlaubt"},
      {"/", "Systemordner sind nicht erlaubt"},
      {dir_.path() / "fehlt", "kein Ordner"},
      {dir_.path() / "datei", "kein Ordner"},
      {dir_.path() / "a" / ".." / "a", "`..` im Pfad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const AppError error = refusal(c.path);
    ASSERT_TRUE(std::holds_alternative<AppError::InvalidInput>(error.v));
    EXPECT_EQ(std::get<AppError::InvalidInput>(error.v), (AppError::InvalidInput{"path", c.reason}));
  }
  EXPECT_FALSE(fs::exists(store_.path()));
  EXPECT_EQ(store_.snapshot(), default_settings("/data", "/docs"));
}

TEST_F(SettingsChooseDir, RefusesAFolderWithoutWriteAccess) {
  // Root ignores the missing write bit, so the refusal could not be provoked.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write everywhere";
  const fs::path locked = dir_.path() / "gesperrt";
  fs::create_directories(locked);
  // Read and search rights remain, so only writing can fail.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const AppError error = refusal(locked);
  // Restored before the first ASSERT, which would leave the test early with the folder still
  // locked.
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_TRUE(std::holds_alternative<AppError::PermissionDenied>(error.v));
  EXPECT_EQ(std::get<AppError::PermissionDenied>(error.v).path, locked.string());
  EXPECT_TRUE(probe_files(locked).empty());
  EXPECT_FALSE(fs::exists(store_.path()));
}

TEST(SettingsChooseDirRequest, ReadsWhich) {
  struct Case {
    const char* text;
    std::optional<SettingsDirKind> which;
  };
  // The array form takes exactly one value; names are case-sensitive, and the folder "libraryRoot"
  // cannot be chosen this way.
  const Case cases[] = {
      {R"({"which":"programsDir"})", SettingsDirKind::ProgramsDir},
      {R"({"which":"projectsDir","other":[1]})", SettingsDirKind::ProjectsDir},
      {R"(["projectsDir"])", SettingsDirKind::ProjectsDir},
      {R"({})", std::nullopt},
      {R"({"which":"libraryRoot"})", std::nullopt},
      {R"({"which":"ProgramsDir"})", std::nullopt},
      {R"({"which":null})", std::nullopt},
      {R"([])", std::nullopt},
      {R"(["projectsDir","programsDir"])", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto req = parse_settings_choose_dir_req(c.text);
    // Must stop on a mismatch, since c.which is dereferenced below whenever a request was read.
    ASSERT_EQ(req.has_value(), c.which.has_value());
    if (req) {
      EXPECT_EQ(req->which, *c.which);
    }
  }
}

TEST(SettingsWriteProbe, LeavesNoFileBehind) {
  test::TempDir dir;
  EXPECT_TRUE(probe_writable(dir.path()));
  EXPECT_TRUE(probe_files(dir.path()).empty());
  auto missing = probe_writable(dir.path() / "fehlt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().op, IoOp::Write);
  // The error names the folder that was probed, not a probe file inside it.
  EXPECT_EQ(missing.error().path, dir.path() / "fehlt");
}

}  // namespace
}  // namespace veltro

/*
 * Drives boot_setup with folders, environment and host supplied by the test, and checks its two
 * ways out: a state that the dispatcher also holds, or a failure text shown once in the box with
 * no state left behind. TempFolders moves the folders below a temporary base, RecordingHost keeps
 * what the box would have shown, and inputs() assembles a start without logging or background
 * work. Tests change single inputs before passing them to boot(). The last two tests cover the
 * pure helpers that turn environment variables and os-release text into facts.
 */
#include "boot.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"
#include "desktop/shell_fakes.hpp"
#include "detect/fenced_fs.hpp"
#include "folders.hpp"
#include "verify/minisign.hpp"

namespace veltro::shell {
namespace {

// Only names paths below the base and creates nothing, so a folder found on disk after a start was
// made by the start itself. With base /t the documents folder is /t/home/Dokumente, below the home
// folder. The two flags make the home or documents folder unknown, while the data, cache and
// config folders are always given.
class TempFolders final : public platform::KnownFolders {
 public:
  explicit TempFolders(std::filesystem::path base, bool with_home = true, bool with_documents = true)
      : base_(std::move(base)), with_home_(with_home), with_documents_(with_documents) {}
  std::optional<std::filesystem::path> home() const override {
    return with_home_ ? std::optional(base_ / "home") : std::nullopt;
  }
  std::optional<std::filesystem::path> documents() const override {
    return with_documents_ ? std::optional(base_ / "home" / "Dokumente") : std::nullopt;
  }
  std::optional<std::filesystem::path> data_home() const override { return base_ / "share"; }
  std::optional<std::filesystem::path> cache_home() const override { return base_ / "cache"; }
  std::optional<std::filesystem::path> config_home() const override { return base_ / "config"; }

 private:
  std::filesystem::path base_;
  bool with_home_;
  bool with_documents_;
};

// Keeps each title and text at the same index instead of opening a window, so the number of
// entries is the number of boxes shown.
class RecordingHost final : public BootHost {
 public:
  void show_startup_failure(std::string title, std::string text) override {
    titles.push_back(std::move(title));
    texts.push_back(std::move(text));
  }
  std::vector<std::string> titles;
  std::vector<std::string> texts;
};

class Boot : public ::testing::Test {
 protected:
  // Returns a complete set of inputs for a start that succeeds if the folders are usable. Each
  // test then spoils or replaces just the field it is about.
  BootInputs inputs(std::shared_ptr<const platform::KnownFolders> folders) {
    BootInputs in;
    in.folders = std::move(folders);
    in.resource_dir = dir.path() / "res";
    in.start_logging = false;  // the process logger belongs to the program, not to a test
    // Every variable reads as unset, so the INKSCAPE_PROFILE_DIR and PATH of the machine running
    // the test cannot influence the result.
    in.env = [](const char*) { return std::optional<std::string>(); };
    in.os_version = "Testsystem 1";
    in.boot_plan = BootPlan{};  // no background work, no network
    return in;
  }
  BootOutcome boot(BootInputs in) { return boot_setup(std::move(in), dispatcher, runtime, events, host); }

  test::TempDir dir;
  Runtime runtime;
  test::FakePort port;
  // Built from the runtime and the port, which therefore have to be declared above it.
  Dispatcher dispatcher{runtime, port};
  std::shared_ptr<EventForwarder> events = std::make_shared<EventForwarder>();
  RecordingHost host;
};

TEST_F(Boot, ASuccessfulStartHandsAppToTheDispatcher) {
  auto outcome = boot(inputs(std::make_shared<TempFolders>(dir.path())));
  // The message after << is evaluated only when the assertion fails, that is, when failure holds a
  // value, so the dereference never meets an empty optional.
  ASSERT_FALSE(outcome.failure.has_value()) << *outcome.failure;
  ASSERT_NE(outcome.state, nullptr);
  EXPECT_EQ(dispatcher.state(), outcome.state);
  EXPECT_TRUE(host.texts.empty());

  const App& app = *outcome.state->app;
  EXPECT_EQ(app.paths.data_dir, dir.path() / "share" / platform::kAppIdentifier);
  EXPECT_EQ(app.paths.logs_dir, app.paths.data_dir / "logs");
  EXPECT_EQ(app.paths.documents_dir, dir.path() / "home" / "Dokumente");
  // TempFolders does not create this folder, so its presence shows that the start did.
  EXPECT_TRUE(std::filesystem::is_directory(app.paths.logs_dir));
  EXPECT_EQ(app.assets_dir, dir.path() / "res" / "packs");
  EXPECT_EQ(app.app_version, VELTRO_VERSION);
  EXPECT_EQ(app.host.os_version, "Testsystem 1");
  EXPECT_EQ(app.build_channel, BuildChannel::Stable);
  ASSERT_NE(app.download_policy, nullptr);
  EXPECT_FALSE(app.download_policy->allow_loopback_http);
  // The inputs name no file probe, and the start then falls back to the real file system.
  EXPECT_EQ(app.detect_env->fs, real_detect_fs());
}

TEST_F(Boot, DetectionTakesTheFileProbeGiven) {
  auto in = inputs(std::make_shared<TempFolders>(dir.path()));
  // Kept in a local of its own because the inputs are moved into the start and can no longer be
  // asked for it afterwards.
  const auto fenced = fenced_detect_fs(dir.path());
  in.detect_fs = fenced;
  auto outcome = boot(std::move(in));
  ASSERT_NE(outcome.state, nullptr);
  EXPECT_EQ(outcome.state->app->detect_env->fs, fenced);
}

TEST_F(Boot, WithoutADocumentsFolderTheHomeFolderStandsIn) {
  // The flags are home known, documents unknown. The start must not fail over this; it uses the
  // home folder itself, not a Dokumente folder below it.
  auto outcome = boot(inputs(std::make_shared<TempFolders>(dir.path(), true, false)));
  ASSERT_NE(outcome.state, nullptr);
  EXPECT_EQ(outcome.state->app->paths.documents_dir, dir.path() / "home");
}

TEST_F(Boot, FatalStepsShowTheFailureBoxAndLeaveNoState) {
  // A file where the data folder must go makes the logs folder uncreatable.
  std::filesystem::create_directories(dir.path() / "blocked");
  std::ofstream(dir.path() / "blocked" / "share") << "x";
  // Uses a base of its own, away from the blocked one, so that this start gets past the folders
  // and fails at the key.
  auto damaged_key = inputs(std::make_shared<TempFolders>(dir.path() / "keyed"));
  damaged_key.catalog_key_texts = std::vector<std::string>{"untrusted comment: kaputt\nAAAA\n"};

  struct Case {
    const char* name;
    BootInputs in;
    // Only the beginning is compared, since the rest of the text may carry details from the system
    // or the key reader. For the missing folders just the common headline is fixed.
    std::string text_start;
  };
  // Not const, because the inputs of each case are moved out when it is started.
  Case cases[] = {
      {"no home", inputs(std::make_shared<TempFolders>(dir.path(), false)),
       "Veltro Studio konnte nicht starten.\n\n" + io_error_text(desktop::missing_home_error())},
      {"no folders", inputs(nullptr), "Veltro Studio konnte nicht starten.\n\n"},
      {"logs", inputs(std::make_shared<TempFolders>(dir.path() / "blocked")),
       "Veltro Studio konnte nicht starten.\n\nCreateDir "},
      {"key", std::move(damaged_key),
       "Veltro Studio konnte nicht starten.\n\nKatalog nicht lesbar: ungültiger Schlüssel: "},
  };
  for (auto& c : cases) {
    // All cases share one host. Without clearing, the check for exactly one box would fail from
    // the second case on.
    host.texts.clear();
    host.titles.clear();
    auto outcome = boot(std::move(c.in));
    EXPECT_EQ(outcome.state, nullptr) << c.name;
    ASSERT_TRUE(outcome.failure.has_value()) << c.name;
    ASSERT_EQ(host.texts.size(), 1u) << c.name;
    EXPECT_EQ(host.titles[0], "Veltro Studio");
    // rfind with position 0 can match only at the very start, so a result of 0 means the text
    // begins with the expected words.
    EXPECT_EQ(host.texts[0].rfind(c.text_start, 0), 0u) << c.name << ": " << host.texts[0];
    // Ties the box to the returned failure: both must come from the same error, not merely share a
    // beginning.
    EXPECT_EQ(host.texts[0], startup_failure_text(*outcome.failure));
  }
  // Checked once after the loop, as the dispatcher is shared and one state set by any of the
  // failed starts would still be there.
  EXPECT_EQ(dispatcher.state(), nullptr);
}

TEST_F(Boot, AStateFileThatDoesNotFitIsNamedInTheFailureBox) {
  const auto data_dir = dir.path() / "share" / platform::kAppIdentifier;
  // The folder and the file have to exist before the start, which otherwise would find no state
  // file to reject.
  std::filesystem::create_directories(data_dir);
  const std::string content = R"({"schemaVersion": 1, "preferred": []})";
  std::ofstream(data_dir / "state.json") << content;

  auto outcome = boot(inputs(std::make_shared<TempFolders>(dir.path())));
  EXPECT_EQ(outcome.state, nullptr);
  ASSERT_EQ(host.texts.size(), 1u);
  const std::string& text = host.texts[0];
  EXPECT_EQ(text.rfind("Veltro Studio konnte nicht starten.\n\nstate.json nicht lesbar: ", 0), 0u) << text;
  EXPECT_NE(text.find("; die Datei liegt in " + (data_dir / "state.json").string()), std::string::npos) << text;
  // The refused file must survive byte for byte. A start that replaced it with defaults would
  // destroy the user's data, although the message points to this very file.
  std::ifstream in(data_dir / "state.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
}

// Unset and empty variables give the same result: no Inkscape folder and an empty search path.
// "/usr/bin::/bin:" splits into "/usr/bin", "", "/bin" and "", and the empty parts are dropped,
// leaving two entries. That matters because an empty PATH entry traditionally means the current
// directory. An empty system name becomes "unbekannt".
TEST(BootEnvironment, ReadsTheFactsOfTheMachine) {
  struct Case {
    std::optional<std::string> inkscape;
    std::optional<std::string> path;
    std::string os_version;
    std::optional<std::filesystem::path> expected_inkscape;
    std::vector<std::filesystem::path> expected_path;
    std::string expected_os;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "", std::nullopt, {}, "unbekannt"},
      {std::string(""), std::string(""), "Debian", std::nullopt, {}, "Debian"},
      {std::string("/p/inkscape"), std::string("/usr/bin::/bin:"), "X", "/p/inkscape", {"/usr/bin", "/bin"}, "X"},
  };
  for (const auto& c : cases) {
    auto env = [&](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "INKSCAPE_PROFILE_DIR") return c.inkscape;
      if (std::string_view(name) == "PATH") return c.path;
      return std::nullopt;
    };
    const auto facts = collect_boot_environment(env, c.os_version);
    EXPECT_EQ(facts.inkscape_profile_dir, c.expected_inkscape);
    EXPECT_EQ(facts.search_path, c.expected_path);
    EXPECT_EQ(facts.os_version, c.expected_os);
  }
}

// The cases fix the order of preference. PRETTY_NAME wins when it is not empty, then NAME and
// VERSION joined by a space, as in "Fedora 40 (Workstation)", then VERSION_ID alone. Both kinds of
// quotes are removed and \" inside them becomes a plain quote. ID is not used, so a text with
// nothing else gives no name.
TEST(BootEnvironment, NamesTheSystemFromOsRelease) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME=Fedora\nVERSION='40 (Workstation)'\n", "Fedora 40 (Workstation)"},
      {"# comment\nVERSION_ID=3.19\n", "3.19"},
      {"PRETTY_NAME=\"\"\nVERSION_ID=\"1\"\n", "1"},
      {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
      {"ID=arch\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(os_version_from_os_release(c.text), c.expected) << c.text;
  // The real machine's name is unknown to the test, so it can only demand that there is one.
  EXPECT_FALSE(current_os_version().empty());
}

}  // namespace
}  // namespace veltro::shell

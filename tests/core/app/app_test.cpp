#include "app/app.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "../temp_dir.hpp"

namespace veltro {
namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void write_file(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

bool has_set_aside_copy(const std::filesystem::path& dir, std::string_view name) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().rfind(std::string(name) + ".corrupt-", 0) == 0) return true;
  }
  return false;
}

class OpenApp : public ::testing::Test {
 protected:
  void SetUp() override {
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    previous_ = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink_));
  }
  void TearDown() override { spdlog::set_default_logger(previous_); }

  AppOpenParams params(std::string version = "1.4.0") const {
    AppOpenParams p;
    const auto base = dir_.path();
    p.paths = AppPaths{base / "local" / "data", base / "roaming" / "config", base / "local" / "cache",
                       base / "local" / "data" / "logs", base / "Dokumente", base, base / "resources"};
    p.app_version = std::move(version);
    p.host = current_host("Debian 12");
    p.assets_dir = p.paths.resource_dir / "packs";
    return p;
  }

  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& line : sink_->last_formatted()) {
      if (line.find("[warning]") != std::string::npos) out.push_back(line);
    }
    return out;
  }

  test::TempDir dir_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

TEST_F(OpenApp, FreshStartCreatesTheFoldersAndUsesDefaults) {
  auto app = open_app(params(), nullptr);
  ASSERT_TRUE(app) << core_error_text(app.error());
  const auto& paths = (*app)->paths;
  for (const auto& d : {paths.data_dir, paths.config_dir, paths.cache_dir, paths.logs_dir}) {
    EXPECT_TRUE(std::filesystem::is_directory(d)) << d;
  }
  EXPECT_FALSE(std::filesystem::exists(paths.documents_dir));
  EXPECT_EQ((*app)->setup_dir, paths.data_dir / "setup");
  EXPECT_FALSE(std::filesystem::exists((*app)->setup_dir));
  EXPECT_EQ((*app)->state.snapshot(), PersistedState{});
  EXPECT_TRUE(active_jobs(*(*app)->jobs).empty());
  EXPECT_TRUE((*app)->request_log->snapshot().empty());
  EXPECT_EQ((*app)->version, *parse_semver("1.4.0"));
  // Nothing is written at open.
  EXPECT_FALSE(std::filesystem::exists(paths.data_dir / "state.json"));
  EXPECT_FALSE(std::filesystem::exists(paths.config_dir / "settings.json"));
  EXPECT_TRUE(warnings().empty());
}

TEST_F(OpenApp, DataFolderThatCannotBeCreatedStopsBeforeTheOthers) {
  auto p = params();
  write_file(dir_.path() / "local", "eine Datei");  // a file where the folder "local" must be
  auto app = open_app(p, nullptr);
  ASSERT_FALSE(app);
  const auto* io = std::get_if<IoError>(&app.error().v);
  ASSERT_NE(io, nullptr) << core_error_text(app.error());
  EXPECT_EQ(io->op, IoOp::CreateDir);
  EXPECT_EQ(io->path, p.paths.data_dir);
  EXPECT_FALSE(std::filesystem::exists(p.paths.config_dir));
}

TEST_F(OpenApp, StateOutcomes) {
  struct Case {
    const char* label;
    const char* content;
    const char* error;  // start of the error text; nullptr: opens
    bool set_aside;
  };
  const std::vector<Case> cases = {
      {"truncated", R"({"schemaVersion": 1, "installations": [)", nullptr, true},
      {"empty", "", nullptr, true},
      {"newer", R"({"schemaVersion": 2})", "state.json stammt von einer neueren App-Version (Schema 2)", false},
      {"bare number", "42", "state.json nicht lesbar: ", false},
  };
  for (const auto& c : cases) {
    auto p = params();
    std::filesystem::remove_all(dir_.path() / "local");
    write_file(p.paths.data_dir / "state.json", c.content);
    auto app = open_app(p, nullptr);
    if (c.error == nullptr) {
      EXPECT_TRUE(app) << c.label;
    } else {
      ASSERT_FALSE(app) << c.label;
      EXPECT_EQ(core_error_text(app.error()).rfind(c.error, 0), 0u) << c.label << ": " << core_error_text(app.error());
      EXPECT_EQ(read_file(p.paths.data_dir / "state.json"), c.content) << c.label;
    }
    EXPECT_EQ(has_set_aside_copy(p.paths.data_dir, "state.json"), c.set_aside) << c.label;
  }
}

TEST_F(OpenApp, AppVersionMustBeSemVer) {
  auto app = open_app(params("1.4"), nullptr);
  ASSERT_FALSE(app);
  EXPECT_EQ(core_error_text(app.error()),
            "App-Version ungültig: unexpected end of input while parsing patch version number");
}

TEST_F(OpenApp, LibraryRootOfTheStateSurvivesLostSettings) {
  auto p = params();
  const auto root = dir_.path() / "Bibliothek";
  write_file(p.paths.data_dir / "state.json", R"({"schemaVersion": 1, "libraryRoot": ")" + root.string() + "\"}");
  write_file(p.paths.config_dir / "settings.json", "{ kaputt");
  auto app = open_app(p, nullptr);
  ASSERT_TRUE(app) << core_error_text(app.error());
  EXPECT_EQ((*app)->settings.snapshot().library_root, root.string());
  EXPECT_TRUE(has_set_aside_copy(p.paths.config_dir, "settings.json"));
  // The folder is written back so the next start agrees.
  auto again = open_app(p, nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->settings.snapshot().library_root, root.string());
}

TEST_F(OpenApp, KeepsTheJobHistoryAndTheRequestLog) {
  auto p = params();
  std::filesystem::create_directories(p.paths.data_dir);
  {
    auto app = open_app(p, nullptr);
    ASSERT_TRUE(app);
    auto job = start_job((*app)->jobs, JobKind::LibraryScan, "Bibliothek", "library-scan", true);
    ASSERT_TRUE(job);
    complete_job(std::move(*job), JobResult{});
    record_network_request(*(*app)->request_log, "veltro.studio", RequestPurpose::Catalog, 200, 1234);
  }
  auto app = open_app(p, nullptr);
  ASSERT_TRUE(app) << core_error_text(app.error());
  const auto recent = recent_jobs(*(*app)->jobs);
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].info.subject, "Bibliothek");
  ASSERT_EQ((*app)->request_log->snapshot().size(), 1u);
  EXPECT_EQ((*app)->request_log->snapshot()[0].host, "veltro.studio");

  // Damaged files are set aside with a warning instead of being overwritten later.
  write_file(p.paths.data_dir / "jobs-history.json", "{}");
  write_file(p.paths.data_dir / "network-log.json", "[1]");
  auto damaged = open_app(p, nullptr);
  ASSERT_TRUE(damaged);
  EXPECT_TRUE(recent_jobs(*(*damaged)->jobs).empty());
  EXPECT_TRUE((*damaged)->request_log->snapshot().empty());
  EXPECT_TRUE(has_set_aside_copy(p.paths.data_dir, "jobs-history.json"));
  EXPECT_TRUE(has_set_aside_copy(p.paths.data_dir, "network-log.json"));
  EXPECT_EQ(warnings().size(), 2u);
}

TEST_F(OpenApp, JobEventsReachTheCallersSink) {
  std::vector<std::string> names;
  auto sink = make_event_sink([&](AppEvent e) { names.emplace_back(app_event_name(e)); });
  auto app = open_app(params(), sink);
  ASSERT_TRUE(app);
  auto job = start_job((*app)->jobs, JobKind::PackExport, "Paket", "pack", false);
  ASSERT_TRUE(job);
  complete_job(std::move(*job), JobResult{});
  EXPECT_EQ(names, (std::vector<std::string>{"jobs:changed", "jobs:changed"}));
}

}  // namespace
}  // namespace veltro

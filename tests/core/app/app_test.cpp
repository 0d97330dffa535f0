/*
 * Opens the application with open_app on folders inside a temporary directory and checks what it
 * creates, loads, sets aside, refuses and logs. Tests put files in place first, open, and then
 * look at both the returned app and the disk; some open again on the same folders to show what one
 * run leaves to the next. The OpenApp fixture supplies the parameters and captures the default
 * logger, so that warnings can be counted. OpenAppCatalog adds a throwaway signing key, with which
 * a cached catalog can compete with the built-in one.
 */
#include "app/app.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "../temp_dir.hpp"
#include "catalog/builtin.hpp"
#include "core/verify/minisign_fixtures.hpp"

namespace veltro {
namespace {

// A file that cannot be opened gives an empty string, the same as an empty file. The catalog test
// uses this to compare state.json before and after an opening even where the file never existed.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// An ofstream does not create folders, so the parents are made first. An existing file is
// truncated.
void write_file(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// Looks only at the start of each file name, so whatever follows ".corrupt-" does not matter. The
// folder must exist, because directory_iterator throws otherwise.
bool has_set_aside_copy(const std::filesystem::path& dir, std::string_view name) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().rfind(std::string(name) + ".corrupt-", 0) == 0) return true;
  }
  return false;
}

class OpenApp : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ring holds the last 64 lines and drops older ones, so a test that counts warnings has to
    // stay below that number of log lines.
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    // The default logger is global to the process. It is kept here and put back in TearDown, so
    // that later tests do not log into this fixture's sink.
    previous_ = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink_));
  }
  void TearDown() override { spdlog::set_default_logger(previous_); }

  // Data, cache and logs share the parent "local", while the configuration lies under "roaming".
  // Tests can therefore block or delete the first group without touching the settings.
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

  // Finds warnings by the level tag in the formatted line. The list covers everything since SetUp,
  // not just the last opening, so a test with several openings has to allow for earlier lines.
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
  // The documents folder and the setup folder are known to the app after opening, but the opening
  // does not create them.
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

// A regular file blocks the parent of the data folder, so creating the data folder fails, and the
// error must name that folder and the operation.
TEST_F(OpenApp, DataFolderThatCannotBeCreatedStopsBeforeTheOthers) {
  auto p = params();
  write_file(dir_.path() / "local", "eine Datei");  // a file where the folder "local" must be
  auto app = open_app(p, nullptr);
  ASSERT_FALSE(app);
  const auto* io = std::get_if<IoError>(&app.error().v);
  ASSERT_NE(io, nullptr) << core_error_text(app.error());
  EXPECT_EQ(io->op, IoOp::CreateDir);
  EXPECT_EQ(io->path, p.paths.data_dir);
  // The configuration folder has another parent and could have been created. Its absence shows
  // that the opening stopped at the first failure.
  EXPECT_FALSE(std::filesystem::exists(p.paths.config_dir));
}

// Separates damage from refusal. Truncated or empty text opens with the file set aside, whereas a
// newer schema or a JSON value of the wrong kind ends the opening and leaves the file as it was,
// byte for byte.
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
    // Clears the data folder of the case before, so that its set-aside copy cannot be taken for
    // one of this case.
    std::filesystem::remove_all(dir_.path() / "local");
    write_file(p.paths.data_dir / "state.json", c.content);
    auto app = open_app(p, nullptr);
    if (c.error == nullptr) {
      EXPECT_TRUE(app) << c.label;
    } else {
      ASSERT_FALSE(app) << c.label;
      // Only the start of the message is compared, because the "bare number" case gives just the
      // beginning of its text.
      EXPECT_EQ(core_error_text(app.error()).rfind(c.error, 0), 0u) << c.label << ": " << core_error_text(app.error());
      EXPECT_EQ(read_file(p.paths.data_dir / "state.json"), c.content) << c.label;
    }
    EXPECT_EQ(has_set_aside_copy(p.paths.data_dir, "state.json"), c.set_aside) << c.label;
  }
}

// "1.4" has no patch number, so it is not a semantic version and the opening ends with the
// parser's own message behind the prefix.
TEST_F(OpenApp, AppVersionMustBeSemVer) {
  auto app = open_app(params("1.4"), nullptr);
  ASSERT_FALSE(app);
  EXPECT_EQ(core_error_text(app.error()),
            "App-Version ungültig: unexpected end of input while parsing patch version number");
}

// The library folder is recorded in the state as well as in the settings. When the settings cannot
// be read, the state's value fills in, and the second opening must find it too.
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
    // The first app lives only inside this block, so the job and the request that the second
    // opening shows have to come from disk.
    auto app = open_app(p, nullptr);
    ASSERT_TRUE(app);
    auto job = start_job((*app)->jobs, JobKind::LibraryScan, "Bibliothek", "library-scan", true);
    ASSERT_TRUE(job);
    // Completing consumes the job, hence the move. Only a completed job is expected in the history
    // afterwards.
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
  // Both replacement texts are well-formed JSON, so these files count as damaged because of their
  // content and not because of their syntax.
  write_file(p.paths.data_dir / "network-log.json", "[1]");
  auto damaged = open_app(p, nullptr);
  ASSERT_TRUE(damaged);
  EXPECT_TRUE(recent_jobs(*(*damaged)->jobs).empty());
  EXPECT_TRUE((*damaged)->request_log->snapshot().empty());
  EXPECT_TRUE(has_set_aside_copy(p.paths.data_dir, "jobs-history.json"));
  EXPECT_TRUE(has_set_aside_copy(p.paths.data_dir, "network-log.json"));
  // One warning for each damaged file. As the list reaches back to SetUp, this also shows that the
  // two earlier openings logged none.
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
  // Starting and completing a job give one event each. The opening itself sends none, or the list
  // would be longer.
  EXPECT_EQ(names, (std::vector<std::string>{"jobs:changed", "jobs:changed"}));
}

// The opening's choice between the built-in catalog (sequence 1) and a cached
// one. The cache is signed with a throwaway key trusted beside the built-in one.
class OpenAppCatalog : public OpenApp {
 protected:
  // The test key joins the built-in keys instead of replacing them. Without the built-in key the
  // embedded catalog would be refused and the opening would fail before any choice is made.
  AppOpenParams params_with_test_key() const {
    auto p = params();
    auto keys = builtin_catalog_keys();
    EXPECT_TRUE(keys);
    const std::string texts[] = {key_.public_key_text()};
    auto extra = parse_minisign_public_key(std::span<const std::string>(texts));
    EXPECT_TRUE(extra);
    keys->push_back(extra->front());
    p.catalog_keys = std::move(*keys);
    return p;
  }

  // The built-in document with another sequence number.
  static std::string catalog_with_sequence(std::uint64_t sequence) {
    // Only the number is exchanged and the rest of the document stays the same, so the catalog
    // remains valid. This depends on the exact spelling searched for; if it is not found, replace
    // throws std::out_of_range.
    std::string text(builtin_catalog_text());
    const std::string from = "\"sequence\": 1,";
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos);
    text.replace(at, from.size(), "\"sequence\": " + std::to_string(sequence) + ",");
    return text;
  }

  test::MinisignKeyPair key_ = test::MinisignKeyPair::generate();
};

// A cache wins when its signature file is there, its sequence is above the built-in 1 and it is
// not below the highest one seen. With highest 3, a cache of 2 passes the second test but fails
// the third: the built-in catalog is used, the highest stays 3 and a warning is logged. A cache of
// 1 is merely not newer, so it is passed over silently.
TEST_F(OpenAppCatalog, ChoosesBetweenBuiltinAndCacheBySequence) {
  struct Case {
    const char* label;
    std::optional<std::uint64_t> state_highest;  // none: no state.json
    std::optional<std::uint64_t> cached;         // none: no cache files
    bool with_signature;
    CatalogSource source;
    std::uint64_t sequence;
    std::uint64_t highest;
    std::string warning;  // expected warning text; empty: none at all
  };
  const std::vector<Case> cases = {
      {"no state, newer cache", std::nullopt, 2, true, CatalogSource::Cache, 2, 2, ""},
      {"cache with the built-in sequence", 0, 1, true, CatalogSource::Embedded, 1, 1, ""},
      {"newer cache exactly at the highest seen", 3, 3, true, CatalogSource::Cache, 3, 3, ""},
      {"newer cache below the highest seen", 3, 2, true, CatalogSource::Embedded, 1, 3,
       "zwischengespeicherter Katalog (Sequenz 2) liegt unter der höchsten gesehenen (3) und wird ignoriert"},
      {"highest above the built-in, no cache", 4, std::nullopt, true, CatalogSource::Embedded, 1, 4, ""},
      {"cache without its signature file", std::nullopt, 2, false, CatalogSource::Embedded, 1, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The warnings of earlier cases are still in the sink. Their count is noted here so that only
    // the lines after it are judged for this case.
    const std::size_t earlier = warnings().size();
    auto p = params_with_test_key();
    std::filesystem::remove_all(dir_.path() / "local");
    if (c.state_highest) {
      PersistedState state;
      state.catalog_highest_sequence = *c.state_highest;
      std::filesystem::create_directories(p.paths.data_dir);
      ASSERT_TRUE(save_state(state_file_path(p.paths.data_dir), state));
    }
    const auto cache_dir = p.paths.data_dir / "catalog";
    if (c.cached) {
      const std::string text = catalog_with_sequence(*c.cached);
      write_file(cache_dir / "catalog.json", text);
      // Signs the altered text, since a signature covers the exact bytes of the document.
      if (c.with_signature) write_file(cache_dir / "catalog.json.minisig", key_.sign(text));
    }
    const std::string state_before = read_file(p.paths.data_dir / "state.json");

    auto app = open_app(p, nullptr);
    ASSERT_TRUE(app) << core_error_text(app.error());
    const auto current = (*app)->catalog.current();
    EXPECT_EQ(current->source, c.source);
    EXPECT_EQ(current->catalog->sequence, c.sequence);
    // This is the larger of the state's value and the sequence of the chosen catalog: 4 with only
    // the built-in one present, but 2 for a cache of 2 without any state.
    EXPECT_EQ((*app)->catalog.highest_sequence(), c.highest);
    EXPECT_EQ((*app)->catalog.dir(), cache_dir);
    const auto all = warnings();
    const std::vector<std::string> logged(all.begin() + static_cast<std::ptrdiff_t>(earlier), all.end());
    if (c.warning.empty()) {
      // The message is evaluated only when the expectation fails, and then logged has at least one
      // element, so front() is valid.
      EXPECT_TRUE(logged.empty()) << logged.front();
    } else {
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_NE(logged[0].find(c.warning), std::string::npos) << logged[0];
    }
    // The opening neither rewrites the state nor changes it in memory, and
    // leaves the cache files alone.
    EXPECT_EQ(read_file(p.paths.data_dir / "state.json"), state_before);
    // The state keeps the stored number even where the catalog store already reports a higher one:
    // in the first case 0 here against 2 there.
    EXPECT_EQ((*app)->state.snapshot().catalog_highest_sequence, c.state_highest.value_or(0));
    EXPECT_EQ(std::filesystem::exists(cache_dir / "catalog.json"), c.cached.has_value());
  }
}

TEST_F(OpenAppCatalog, FreshStartStatusShowsTheBuiltinCatalogWithoutRefresh) {
  auto app = open_app(params(), nullptr);
  ASSERT_TRUE(app) << core_error_text(app.error());
  const CatalogStatus status = catalog_status_snapshot((*app)->catalog);
  EXPECT_EQ(status.source, CatalogSource::Embedded);
  EXPECT_EQ(status.sequence, 1u);
  EXPECT_EQ(status.schema_version, 1u);
  // No refresh has run yet, so address, time of check and error are all unset.
  EXPECT_FALSE(status.source_url);
  EXPECT_FALSE(status.last_check_at);
  EXPECT_FALSE(status.last_error);
  EXPECT_NE((*app)->download_policy, nullptr);
}

TEST_F(OpenAppCatalog, RefusedBuiltinCatalogEndsTheOpening) {
  auto p = params();
  // An empty list is a choice of its own and trusts no key. Leaving catalog_keys unset, as
  // params() does, lets the built-in catalog load.
  p.catalog_keys = std::vector<TrustedKey>{};  // the built-in key is not trusted
  auto app = open_app(p, nullptr);
  ASSERT_FALSE(app);
  const auto* catalog = std::get_if<CatalogError>(&app.error().v);
  ASSERT_NE(catalog, nullptr) << core_error_text(app.error());
  EXPECT_TRUE(std::holds_alternative<CatalogError::UnknownKey>(catalog->v));
}

}  // namespace
}  // namespace veltro

/*
 * Checks how state.json is loaded, saved and changed through StateStore, on real files in
 * temporary folders. A load ends in one of a few ways: a state, a damaged file moved aside with a
 * warning, or an error that leaves the file alone. The store takes a loaded state, applies changes
 * to it and writes each accepted change to disk, so the tests compare memory, file bytes and
 * folder listing. The fixture swaps spdlog's global logger for a buffer, which lets the tests read
 * the warnings and also check that there were none.
 */
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "../temp_dir.hpp"
#include "state/state.hpp"
#include "state_fixtures.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// A missing file gives nullopt and an empty one an empty string. The load table relies on that
// difference when it compares the result with a case's content.
std::optional<std::string> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The stream is a temporary and closes at the end of the statement, so the bytes are there for the
// next call.
void put_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Sorted, because a directory iterator has no fixed order. "state.json" comes before
// "state.json.corrupt-...", which the tests use when they index the list.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Null for any other kind of error, so callers must check the pointer before they read the
// message.
const CoreError::Internal* internal_of(const CoreError& error) {
  return std::get_if<CoreError::Internal>(&error.v);
}

class StateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before reset_log, which replaces the default logger; afterwards the original
    // would be lost.
    previous_ = spdlog::default_logger();
    reset_log();
  }
  // A new, empty log.
  void reset_log() {
    // Keeps the last 16 messages and drops older ones.
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    // Level and text without a time, so a logged line can be compared as a whole.
    sink_->set_pattern("%l %v");
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink_));
  }
  // The default logger is global to the process; without this, later tests would keep logging into
  // this buffer.
  void TearDown() override { spdlog::set_default_logger(previous_); }

  fs::path state_path() const { return dir_.path() / "state.json"; }
  std::vector<std::string> logged() { return sink_->last_formatted(); }

  test::TempDir dir_;
  std::shared_ptr<spdlog::logger> previous_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// --- load_state: one table of file contents and what becomes of them ---------

enum class Outcome {
  Default,   // the default state; the file (if any) left as it was
  Loaded,    // read; the file left as it was
  SetAside,  // moved to state.json.corrupt-{seconds}, warning, default state
  Newer,     // refused as written by a newer program; the file left as it was
  Unfit,     // refused as not readable; the file left as it was
};

// The meaning of detail depends on the outcome. The last two members have defaults, so rows that
// need neither can leave them out.
struct LoadCase {
  std::string_view name;
  std::optional<std::string> content;  // nullopt: no state.json
  Outcome outcome;
  std::string detail = {};                             // Newer: the version text; Unfit: part of the message
  std::function<void(PersistedState&)> expected = {};  // Loaded: change to the default state
};

// Takes the version as text, since some cases use numbers too large for an integer type.
std::string newer_message(std::string_view version) {
  return "state.json stammt von einer neueren App-Version (Schema " + std::string(version) +
         "); bitte die App aktualisieren";
}

TEST_F(StateFileTest, LoadOutcomesByContent) {
  // Serialized from the fixture state, so the truncated case is a real file cut in half.
  const std::string full = *serialize_persisted_state(test::full_state());
  // The groups show the precedence. Bad syntax or bad UTF-8 anywhere sets the file aside, even in
  // an unknown member or after a newer version. Then a version above 1 refuses the file before its
  // members are looked at, so version 3 with odd installations is Newer, not Unfit. Only a plain
  // integer counts as a version: 2.0, 2e0 and "2" load as if none were given, and of repeated
  // versions the last decides. 4294967296 is 2^32, which would turn into 0 if cut to 32 bits.
  const LoadCase cases[] = {
      {"missing file", std::nullopt, Outcome::Default},
      {"empty file", "", Outcome::SetAside},
      {"only blanks", " \n", Outcome::SetAside},
      {"truncated", full.substr(0, full.size() / 2), Outcome::SetAside},
      {"byte-order mark", "\xEF\xBB\xBF{}", Outcome::SetAside},
      {"invalid UTF-8 in a string", "{\"libraryRoot\": \"/x\xff\"}", Outcome::SetAside},
      {"invalid UTF-8 in an unknown member", "{\"zukunft\": [\"\xc3\"]}", Outcome::SetAside},
      {"trailing comma in an unknown member", "{\"zukunft\": [1,]}", Outcome::SetAside},
      {"trailing comma at the root", "{\"schemaVersion\": 1,}", Outcome::SetAside},
      {"text after the value", "{} {}", Outcome::SetAside},
      {"bad number as version", "{\"schemaVersion\": 2.}", Outcome::SetAside},
      {"bad syntax after a newer version", "{\"schemaVersion\": 2, ]", Outcome::SetAside},

      {"empty object", "{}", Outcome::Loaded, "", [](PersistedState&) {}},
      {"full state", full, Outcome::Loaded, "", [](PersistedState& s) { s = test::full_state(); }},
      {"version 1", "{\"schemaVersion\": 1}", Outcome::Loaded, "", [](PersistedState&) {}},
      {"version 0", "{\"schemaVersion\": 0, \"catalogHighestSequence\": 9}", Outcome::Loaded, "",
       [](PersistedState& s) { s.catalog_highest_sequence = 9; }},
      {"no version", "{\"catalogHighestSequence\": 9}", Outcome::Loaded, "",
       [](PersistedState& s) { s.catalog_highest_sequence = 9; }},
      {"version as text", "{\"schemaVersion\": \"2\"}", Outcome::Loaded, "", [](PersistedState&) {}},
      {"negative version", "{\"schemaVersion\": -1}", Outcome::Loaded, "", [](PersistedState&) {}},
      {"negative zero version", "{\"schemaVersion\": -0}", Outcome::Loaded, "", [](PersistedState&) {}},
      {"fractional version", "{\"schemaVersion\": 2.5}", Outcome::Loaded, "", [](PersistedState&) {}},
      {"version with a point", "{\"schemaVersion\": 2.0}", Outcome::Loaded, "", [](PersistedState&) {}},
      {"version with an exponent", "{\"schemaVersion\": 2e0}", Outcome::Loaded, "", [](PersistedState&) {}},
      {"null version", "{\"schemaVersion\": null}", Outcome::Loaded, "", [](PersistedState&) {}},
      {"object as version", "{\"schemaVersion\": {\"major\": 3}}", Outcome::Loaded, "",
       [](PersistedState&) {}},
      {"newer version given first, older last", "{\"schemaVersion\": 2, \"schemaVersion\": 1}",
       Outcome::Loaded, "", [](PersistedState&) {}},
      {"unknown members", "{\"zukunft\": {\"a\": [1, 2]}, \"libraryRoot\": \"/lib\"}", Outcome::Loaded, "",
       [](PersistedState& s) { s.library_root = fs::path("/lib"); }},
      {"repeated member", "{\"libraryRoot\": 5, \"libraryRoot\": \"/lib\"}", Outcome::Loaded, "",
       [](PersistedState& s) { s.library_root = fs::path("/lib"); }},

      {"version 2", "{\"schemaVersion\": 2}", Outcome::Newer, "2"},
      {"version 10", "{\n  \"schemaVersion\" :\t10\n}", Outcome::Newer, "10"},
      {"version one past 32 bits", "{\"schemaVersion\": 4294967296}", Outcome::Newer, "4294967296"},
      {"version past 64 bits", "{\"schemaVersion\": 184467440737095516160000}", Outcome::Newer,
       "184467440737095516160000"},
      {"newer with members we do not understand",
       "{\"schemaVersion\": 3, \"installations\": {\"neu\": true}, \"preferred\": []}", Outcome::Newer, "3"},
      {"newer version given last", "{\"schemaVersion\": 1, \"schemaVersion\": 2}", Outcome::Newer, "2"},

      {"bare number", "5", Outcome::Unfit, "invalid type: integer `5`, expected struct PersistedState"},
      {"bare text", "\"{}\"", Outcome::Unfit, "invalid type: string"},
      {"bare null", "null", Outcome::Unfit, "invalid type: null"},
      {"bare boolean", "true", Outcome::Unfit, "invalid type: boolean `true`"},
      {"array", "[{\"schemaVersion\": 2}]", Outcome::Unfit, "invalid type: sequence"},
      {"null list", "{\"installations\": null}", Outcome::Unfit, "invalid type: null, expected a sequence"},
      {"empty installation", "{\"installations\": [{}]}", Outcome::Unfit, "missing field `id`"},
      {"unknown launcher kind",
       R"({"installations": [{"id": "i", "programId": "p", "version": "v", "kind": "veltro", "path": "/x",
           "launcher": {"type": "file"}}]})",
       Outcome::Unfit, "unknown variant `file`, expected one of `exe`, `macApp`, `appImage`"},
      {"setup without filesWritten",
       R"({"setups": [{"setupId": "s", "packId": "p", "scopeId": "c", "packVersion": "1", "appliedAt": "t",
           "status": "applied", "backupsTaken": 0}]})",
       Outcome::Unfit, "missing field `filesWritten`"},
      {"sequence too wide", "{\"catalogHighestSequence\": 18446744073709551616}", Outcome::Unfit,
       "expected u64"},
  };

  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, as a file set aside by an earlier one would spoil the listing.
    test::TempDir dir;
    const fs::path path = dir.path() / "state.json";
    if (c.content) put_file(path, *c.content);
    // Empties the log, so the lines read below belong to this case alone.
    reset_log();

    auto state = load_state(dir.path());
    const std::vector<std::string> lines = logged();

    switch (c.outcome) {
      case Outcome::Default:
      case Outcome::Loaded: {
        ASSERT_TRUE(state) << core_error_text(state.error());
        PersistedState expected;
        // The expected state starts from the default and the case changes what its file sets. An
        // empty std::function would throw when called, hence the check.
        if (c.expected) c.expected(expected);
        EXPECT_EQ(*state, expected);
        // Holds for files with version 0 or none as well: a loaded state carries the current
        // version.
        EXPECT_EQ(state->schema_version, 1u);
        EXPECT_TRUE(lines.empty());
        break;
      }
      case Outcome::SetAside: {
        ASSERT_TRUE(state) << core_error_text(state.error());
        EXPECT_EQ(*state, PersistedState{});
        const auto names = names_in(dir.path());
        // Exactly one name is left, so the file was moved and not copied, and no fresh state.json
        // was written.
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind("state.json.corrupt-", 0), 0u) << names[0];
        // The damaged bytes must be kept unchanged, since this copy is all the user has left.
        EXPECT_EQ(file_bytes(dir.path() / names[0]), c.content);
        ASSERT_EQ(lines.size(), 1u);
        // The line feed at the end comes from the log formatter, not from the message.
        EXPECT_EQ(lines[0], "warning state.json war beschädigt und liegt jetzt in " +
                                (dir.path() / names[0]).string() + "\n");
        // Goes on with the next case of the outer loop. The checks after the switch expect an
        // untouched state.json, which cannot hold here.
        continue;
      }
      case Outcome::Newer: {
        ASSERT_FALSE(state);
        const auto* internal = internal_of(state.error());
        ASSERT_NE(internal, nullptr) << core_error_text(state.error());
        // The message repeats the version digit for digit, even where the number exceeds 64 bits.
        EXPECT_EQ(internal->message, newer_message(c.detail));
        break;
      }
      case Outcome::Unfit: {
        ASSERT_FALSE(state);
        const auto* internal = internal_of(state.error());
        ASSERT_NE(internal, nullptr) << core_error_text(state.error());
        EXPECT_EQ(internal->message.rfind("state.json nicht lesbar: ", 0), 0u) << internal->message;
        // Searched for rather than compared whole, because the position in the file follows the
        // text.
        EXPECT_NE(internal->message.find(c.detail), std::string::npos) << internal->message;
        EXPECT_NE(internal->message.find(" at line "), std::string::npos) << internal->message;
        break;
      }
    }
    // Every outcome but the set-aside leaves the folder exactly as it was.
    EXPECT_EQ(file_bytes(path), c.content);
    // Also catches a stray extra file, which comparing the content alone would miss.
    EXPECT_EQ(names_in(dir.path()).size(), c.content ? 1u : 0u);
  }
}

TEST_F(StateFileTest, UnfitMessageCarriesTheReaderPosition) {
  put_file(state_path(), "{\n  \"installations\": [\n    {}\n  ]\n}\n");
  auto state = load_state(dir_.path());
  ASSERT_FALSE(state);
  ASSERT_NE(internal_of(state.error()), nullptr);
  EXPECT_EQ(internal_of(state.error())->message,
            "state.json nicht lesbar: missing field `id` at line 3 column 6");
}

// The start fails on such a file and leaves it alone, so the text the user
// sees must say where it lies.
TEST_F(StateFileTest, UnfitFileIsNamedWithItsFullPath) {
  const std::string content = R"({"schemaVersion": 1, "installations": 5})";
  put_file(state_path(), content);
  auto state = load_state(dir_.path());
  ASSERT_FALSE(state);
  const auto* internal = internal_of(state.error());
  ASSERT_NE(internal, nullptr) << core_error_text(state.error());
  // The path travels in its own member and the message stays without it; core_error_text joins the
  // two.
  EXPECT_EQ(internal->file, state_path());
  EXPECT_EQ(core_error_text(state.error()),
            internal->message + "; die Datei liegt in " + state_path().string());
  EXPECT_EQ(internal->message.rfind("state.json nicht lesbar: ", 0), 0u) << internal->message;
  EXPECT_EQ(file_bytes(state_path()), content);
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"state.json"});
  EXPECT_TRUE(logged().empty());
}

TEST_F(StateFileTest, FileThatCannotBeReadFailsWithReadError) {
  // A folder under the file's name makes the read fail even for root, whom file permissions would
  // not stop.
  fs::create_directory(state_path());
  auto state = load_state(dir_.path());
  ASSERT_FALSE(state);
  const auto* io = std::get_if<IoError>(&state.error().v);
  ASSERT_NE(io, nullptr) << core_error_text(state.error());
  EXPECT_EQ(io->op, IoOp::Read);
  EXPECT_EQ(io->path, state_path());
  // A read error says nothing about the content, so nothing may be moved aside.
  EXPECT_TRUE(fs::is_directory(state_path()));
}

TEST_F(StateFileTest, FailedSetAsideFailsWithRenameError) {
  put_file(state_path(), "{kaputt");
  // Folders under every name the set-aside may pick in the next seconds make
  // the rename fail, whoever runs the test.
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // From now - 1 to now + 30 makes 32 blocked names, enough for the clock to move on before
  // load_state picks one.
  for (auto s = now - 1; s <= now + 30; ++s) {
    const fs::path blocker = dir_.path() / ("state.json.corrupt-" + std::to_string(s));
    fs::create_directory(blocker);
    // With a file inside, the blocker is not empty and cannot be replaced like an empty folder.
    put_file(blocker / "inhalt", "x");
  }
  auto state = load_state(dir_.path());
  ASSERT_FALSE(state);
  const auto* io = std::get_if<IoError>(&state.error().v);
  ASSERT_NE(io, nullptr) << core_error_text(state.error());
  EXPECT_EQ(io->op, IoOp::Rename);
  EXPECT_EQ(io->path, state_path());
  EXPECT_EQ(file_bytes(state_path()), "{kaputt");
  // The warning says where the file lies now, so it must not appear when the move failed.
  EXPECT_TRUE(logged().empty());
}

TEST_F(StateFileTest, SetAsideFileIsFollowedByAFreshFileAtTheNextChange) {
  put_file(state_path(), "{\"schemaVersion\": 1, ");
  auto state = load_state(dir_.path());
  ASSERT_TRUE(state);
  // The load returned the default state, and the store starts from that.
  StateStore store(state_path(), std::move(*state));
  auto changed = store.update([](PersistedState& s) { s.preferred["krita"] = "veltro:krita:5"; });
  ASSERT_TRUE(changed) << core_error_text(changed.error());
  const auto names = names_in(dir_.path());
  // The save creates a new state.json and leaves the damaged copy beside it.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "state.json");
  EXPECT_EQ(names[1].rfind("state.json.corrupt-", 0), 0u);
  EXPECT_EQ(file_bytes(dir_.path() / names[1]), "{\"schemaVersion\": 1, ");
}

// --- save_state and migration ---------------------------------------------------

TEST_F(StateFileTest, SaveWritesPrettyTextWithOneLineFeedAndLoadsBack) {
  const PersistedState original = test::full_state();
  ASSERT_TRUE(save_state(state_path(), original));
  const auto bytes = file_bytes(state_path());
  ASSERT_TRUE(bytes);
  // The serializer's text has no line feed at the end; the save adds exactly one.
  EXPECT_EQ(*bytes, *serialize_persisted_state(original) + "\n");
  auto back = load_state(dir_.path());
  ASSERT_TRUE(back) << core_error_text(back.error());
  EXPECT_EQ(*back, original);
}

TEST_F(StateFileTest, SaveCreatesTheMissingDataFolder) {
  // Two folder levels are missing, so creating just the last one would not do.
  const fs::path path = dir_.path() / "neu" / "daten" / "state.json";
  ASSERT_TRUE(save_state(path, PersistedState{}));
  EXPECT_EQ(file_bytes(path), *serialize_persisted_state(PersistedState{}) + "\n");
}

TEST_F(StateFileTest, SaveOfTextThatIsNotUtf8FailsWithWriteError) {
  put_file(state_path(), "alt");
  PersistedState s;
  // The byte 0xff never occurs in UTF-8, so this path cannot be written as JSON text.
  s.library_root = fs::path("/x\xff");
  auto saved = save_state(state_path(), s);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().op, IoOp::Write);
  EXPECT_EQ(saved.error().path, state_path());
  // No system call failed, so the error has no code to carry; the text itself could not be
  // produced.
  EXPECT_FALSE(saved.error().source.has_code());
  // The old bytes survive, so the state must be turned into text before the file is touched.
  EXPECT_EQ(file_bytes(state_path()), "alt");
}

TEST_F(StateFileTest, DocumentWithoutVersionIsMigratedInMemoryAndWrittenAtTheNextSave) {
  const std::string old = "{\"catalogHighestSequence\": 5, \"preferred\": {\"krita\": \"k\"}}";
  put_file(state_path(), old);
  auto state = load_state(dir_.path());
  ASSERT_TRUE(state) << core_error_text(state.error());
  EXPECT_EQ(state->schema_version, 1u);
  EXPECT_EQ(state->catalog_highest_sequence, 5u);
  EXPECT_EQ(file_bytes(state_path()), old);  // loading writes nothing

  StateStore store(state_path(), std::move(*state));
  // Even a change that does nothing writes the file, and that is how the migrated version reaches
  // the disk.
  ASSERT_TRUE(store.update([](PersistedState&) {}));
  const auto bytes = file_bytes(state_path());
  ASSERT_TRUE(bytes);
  // Compares the beginning only: the version now leads the document, and the old sequence is
  // carried over.
  EXPECT_EQ(bytes->rfind("{\n  \"schemaVersion\": 1,\n  \"catalogHighestSequence\": 5,\n", 0), 0u) << *bytes;
}

TEST_F(StateFileTest, EmptyObjectIsSavedWithAllEightMembers) {
  put_file(state_path(), "{}");
  auto state = load_state(dir_.path());
  ASSERT_TRUE(state);
  StateStore store(state_path(), std::move(*state));
  ASSERT_TRUE(store.update([](PersistedState&) {}));
  // Defaults are written out and not left out: empty lists and maps appear as [] and {}, an unset
  // library root as null.
  EXPECT_EQ(
      file_bytes(state_path()),
      "{\n  \"schemaVersion\": 1,\n  \"catalogHighestSequence\": 0,\n  \"installations\": [],\n"
      "  \"manualInstallations\": [],\n  \"preferred\": {},\n  \"setups\": [],\n  \"projectIndex\": [],\n"
      "  \"libraryRoot\": null\n}\n");
}

// --- StateStore ---------------------------------------------------------------------

TEST_F(StateFileTest, StoreUpdateReturnsWhatTheChangeReturns) {
  StateStore store(state_path(), PersistedState{});
  EXPECT_EQ(store.path(), state_path());

  // A plain return value comes back wrapped in a Result, which leaves room for the error of a
  // failed save.
  Result<std::size_t> count = store.update([](PersistedState& s) {
    s.manual_installations.push_back(StoredManual{"m1", "gimp", "/opt/gimp"});
    return s.manual_installations.size();
  });
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 1u);

  // A change that itself returns a Result is not wrapped a second time; its error comes back as it
  // is.
  Result<int> refused = store.update([](PersistedState& s) -> Result<int> {
    // Changes the state before failing, so the size check further down proves that the change
    // worked on a copy.
    s.manual_installations.clear();
    return fail(invalid_input_error("id", "unbekannt"));
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), invalid_input_error("id", "unbekannt"));

  // The change may also use another expected type, and its success comes back as that same type.
  tl::expected<void, IoError> plain = store.update([](PersistedState& s) -> tl::expected<void, IoError> {
    s.catalog_highest_sequence = 12;
    return {};
  });
  EXPECT_TRUE(plain);

  const PersistedState now = store.snapshot();
  EXPECT_EQ(now.manual_installations.size(), 1u);  // the refused change was dropped
  EXPECT_EQ(now.catalog_highest_sequence, 12u);
  // read passes the state to the callback and hands back what it returns, here a copy of one list.
  EXPECT_EQ(store.read([](const PersistedState& s) { return s.manual_installations; }),
            now.manual_installations);
  auto on_disk = load_state(dir_.path());
  ASSERT_TRUE(on_disk);
  // Memory and file agree after two accepted changes and a refused one.
  EXPECT_EQ(*on_disk, now);
}

TEST_F(StateFileTest, RefusedChangeWritesNothing) {
  StateStore store(state_path(), PersistedState{});
  auto refused = store.update([](PersistedState& s) -> Result<void> {
    s.library_root = fs::path("/lib");
    return fail(CoreError{CoreError::Internal{"nein"}});
  });
  EXPECT_FALSE(refused);
  // The file did not exist before, so its absence shows that neither creating the store nor the
  // refused change wrote anything.
  EXPECT_FALSE(fs::exists(state_path()));
  EXPECT_EQ(store.snapshot(), PersistedState{});
}

// Makes every write beyond `limit` bytes fail with EFBIG, also for root.
class FileSizeLimit {
 public:
  // Both settings hold for the whole process, so writes to other files are limited too while an
  // object of this class lives.
  explicit FileSizeLimit(rlim_t limit) {
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write returns
    // an error instead, so this has to come before the limit is lowered.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit lowered = previous_;
    // Only the soft limit goes down. The hard limit stays, so the destructor may raise the soft
    // one again without special rights.
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Undoes the constructor in reverse order: the limit is lifted before the signal gets its old
  // handler back.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = nullptr;
};

TEST_F(StateFileTest, FailedSaveLeavesMemoryAndFileAsTheyWere) {
  PersistedState before;
  before.preferred["krita"] = "veltro:krita:5";
  ASSERT_TRUE(save_state(state_path(), before));
  const auto old_bytes = file_bytes(state_path());

  // Too big to be written under the lowered file size limit.
  auto change = [](PersistedState& s) {
    // 8192 bytes in this one member already exceed the limit of 4096 set below.
    s.library_root = fs::path("/" + std::string(8192, 'b'));
    // Also removes something the old state holds, so a leaked change would show in both
    // directions.
    s.preferred.clear();
  };

  {
    StateStore store(state_path(), before);
    // Declared outside the inner block, so the limit is lifted before the checks run and can
    // report.
    Result<void> saved;
    {
      FileSizeLimit limit(4096);
      saved = store.update(change);
    }
    ASSERT_FALSE(saved);
    const auto* io = std::get_if<IoError>(&saved.error().v);
    ASSERT_NE(io, nullptr) << core_error_text(saved.error());
    EXPECT_EQ(io->op, IoOp::Write);
    EXPECT_EQ(store.snapshot(), before);
    // The old file is whole, not cut off at the limit: a failed write must not reach state.json
    // itself.
    EXPECT_EQ(file_bytes(state_path()), old_bytes);
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"state.json"});  // no temporary file left
  }

  {
    // The data folder has been replaced by a file.
    const fs::path data = dir_.path() / "daten";
    // With a file where the folder should be, state.json can neither be opened nor its folder
    // created. The check asks for an IoError only and leaves the operation open.
    put_file(data, "kein Ordner");
    StateStore store(data / "state.json", before);
    auto saved = store.update(change);
    ASSERT_FALSE(saved);
    ASSERT_NE(std::get_if<IoError>(&saved.error().v), nullptr) << core_error_text(saved.error());
    EXPECT_EQ(store.snapshot(), before);
    EXPECT_EQ(file_bytes(data), "kein Ordner");
  }
}

TEST_F(StateFileTest, ConcurrentUpdatesAreAllKept) {
  StateStore store(state_path(), PersistedState{});
  // 6 threads with 15 updates each must leave 90 installations.
  constexpr int kThreads = 6;
  constexpr int kEach = 15;
  std::atomic<bool> writing{true};
  // The reader only sets a flag, and the test checks it once after all threads are joined.
  std::atomic<bool> torn{false};

  // A reader that must only ever see whole states: the sequence counts the
  // manual installations, because every writer raises both together.
  std::thread reader([&] {
    // Runs until the writers are joined, so it takes snapshots while updates are going on.
    while (writing) {
      const PersistedState seen = store.snapshot();
      if (seen.catalog_highest_sequence != seen.manual_installations.size()) torn = true;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&store, t] {
      for (int i = 0; i < kEach; ++i) {
        auto done = store.update([&](PersistedState& s) {
          s.manual_installations.push_back(
              StoredManual{"m" + std::to_string(t) + "-" + std::to_string(i), "gimp", "/opt/gimp"});
          // Set from the list's size within the same change, so a snapshot where the two differ
          // would be half of an update.
          s.catalog_highest_sequence = s.manual_installations.size();
        });
        // In a lambda, ASSERT leaves just the lambda: a failed update is recorded and ends this
        // one writer, while the others go on.
        ASSERT_TRUE(done);
      }
    });
  }
  // Writers first, then the flag, then the reader. Joining the reader before the flag is cleared
  // would wait forever.
  for (auto& w : writers) w.join();
  writing = false;
  reader.join();
  EXPECT_FALSE(torn);

  const PersistedState final_state = store.snapshot();
  std::set<std::string> ids;
  // Ids run from "m0-0" to "m5-14" and the set drops repeats, so 90 distinct ids mean that no
  // update overwrote another.
  for (const auto& m : final_state.manual_installations) ids.insert(m.id);
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kEach));
  auto on_disk = load_state(dir_.path());
  ASSERT_TRUE(on_disk);
  // The last write to the file must hold the final state, so saves may not overtake each other.
  EXPECT_EQ(*on_disk, final_state);
}

}  // namespace
}  // namespace veltro

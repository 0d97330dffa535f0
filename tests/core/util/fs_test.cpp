/*
 * Tests the file helpers on real files: atomic writes, temporary files, renames with retry, and
 * the thin calls on descriptors and folders. The fixtures build on one base that gives a test its
 * own folder and finds leftover temporary files, so many tests end by checking that none remain.
 * Retry tests replace the rename, the clock and the sleep with hooks, which makes ten seconds of
 * waiting pass instantly. Error tests check the failed step, the path it names and the system
 * error together, and then that the old content is still there.
 */
#include "util/fs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace veltro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives each test an empty folder of its own, so fixed names such as "a.json" never collide
// between tests. The retry and descriptor fixtures below inherit it.
class WriteAtomicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters in place, so it needs a writable
    // buffer, and dir_ may be set only after the call.
    std::string pattern = (fs::temp_directory_path() / "veltro-fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // Entries can't be removed from a folder its owner may not write to, so the rights on dir_
    // come back first. Both calls report through ec, which keeps a failed cleanup from throwing
    // out of TearDown.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }

  static void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Looks into subfolders too, because a temporary file lies next to its target and some targets
  // are nested.
  static std::vector<fs::path> temp_files(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.path().filename().string().starts_with(kTempFilePrefix)) found.push_back(entry.path());
    }
    return found;
  }

  fs::path dir_;
};

TEST_F(WriteAtomicTest, WritesNewFileAndReplacesExistingOne) {
  const fs::path target = dir_ / "a.json";
  ASSERT_TRUE(write_atomic(target, "{}\n"));
  EXPECT_EQ(read(target), "{}\n");

  const std::string bigger(3 * 1024 * 1024 + 7, 'x');  // many write calls' worth
  ASSERT_TRUE(write_atomic(target, bigger));
  EXPECT_EQ(read(target), bigger);

  // Replacing about 3 MiB with nothing must leave an empty file; bytes left over from the longer
  // content would show here.
  ASSERT_TRUE(write_atomic(target, ""));
  EXPECT_EQ(read(target), "");
  EXPECT_TRUE(temp_files(dir_).empty());
}

TEST_F(WriteAtomicTest, CreatesMissingFolders) {
  const fs::path target = dir_ / "x" / "y" / "z" / "state.json";
  ASSERT_TRUE(write_atomic(target, "inhalt"));
  EXPECT_EQ(read(target), "inhalt");
}

TEST_F(WriteAtomicTest, BareFileNameGoesToCurrentFolder) {
  const fs::path previous = fs::current_path();
  // The current folder belongs to the whole process. Both results are therefore kept and asserted
  // only after it is restored: an ASSERT that returned earlier would leave later tests standing in
  // a folder that TearDown deletes.
  fs::current_path(dir_);
  const auto result = write_atomic("a.json", "eins");
  const auto again = write_atomic("a.json", "zwei");
  fs::current_path(previous);
  ASSERT_TRUE(result);
  ASSERT_TRUE(again);
  EXPECT_EQ(read(dir_ / "a.json"), "zwei");
  EXPECT_TRUE(temp_files(dir_).empty());
}

TEST_F(WriteAtomicTest, FolderAsTargetFailsWithRenameAndLeavesNoTempFile) {
  const fs::path target = dir_ / "ordner";
  // The target is a folder with content, so preparing the temporary file works and only the last
  // step, the rename, can fail. The content must outlive the attempt.
  fs::create_directories(target / "inhalt");
  const auto result = write_atomic(target, "daten");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().op, IoOp::Rename);
  EXPECT_EQ(result.error().path, target);
  EXPECT_EQ(result.error().source.code, EISDIR);
  EXPECT_TRUE(fs::is_directory(target / "inhalt"));
  EXPECT_TRUE(temp_files(dir_).empty());
}

TEST_F(WriteAtomicTest, FileInPlaceOfFolderFailsWithCreateDir) {
  // A regular file stands where a parent folder is needed. The error must name the folder that
  // could not be made, not the file to be written.
  std::ofstream(dir_ / "datei") << "x";
  const fs::path folder = dir_ / "datei" / "unter";
  const auto result = write_atomic(folder / "a.json", "daten");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().op, IoOp::CreateDir);
  EXPECT_EQ(result.error().path, folder);
  EXPECT_TRUE(result.error().source.has_code());
}

TEST_F(WriteAtomicTest, ReadOnlyFolderFailsWithWriteOnTheFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into read-only folders";
  const fs::path folder = dir_ / "nur-lesen";
  fs::create_directories(folder);
  std::ofstream(folder / "a.json") << "alt";
  // Read and execute without write: the existing file can still be looked up and read, but no
  // temporary file can be created beside it. That is why the error names the folder and not the
  // target.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  const auto result = write_atomic(folder / "a.json", "neu");
  // Restored before the first assertion, since a failing ASSERT leaves the test at once and
  // TearDown repairs only dir_ itself, not this subfolder.
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().op, IoOp::Write);
  EXPECT_EQ(result.error().path, folder);
  EXPECT_EQ(result.error().source.kind, OsErrorKind::PermissionDenied);
  EXPECT_EQ(read(folder / "a.json"), "alt");
  EXPECT_TRUE(temp_files(dir_).empty());
}

// The rename is the commit point: once it is done the target holds the new
// bytes, and a folder flush that fails afterwards must not turn the write into
// a failure (callers would keep the old value in memory).
TEST_F(WriteAtomicTest, FailedFolderFlushAfterTheRenameIsOnlyAWarning) {
  // Keeps the last eight log lines in memory. The pattern leaves only level and message, so the
  // text can be compared without a time stamp.
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  sink->set_pattern("%l %v");
  const auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("fs-test", sink));

  const fs::path target = dir_ / "state.json";
  std::ofstream(target) << "alt";
  std::vector<fs::path> flushed;
  // The rename is the real one; only the folder flush is replaced. It notes which folder it was
  // asked to flush and then fails with EIO.
  const auto result = detail::write_atomic(target, "neu", [&](const fs::path& dir) -> tl::expected<void, OsError> {
    flushed.push_back(dir);
    return tl::unexpected(OsError::from_errno(EIO));
  });
  // The default logger is shared by the whole process, so it goes back before any assertion can
  // end the test.
  spdlog::set_default_logger(previous);

  ASSERT_TRUE(result) << io_error_text(result.error());
  EXPECT_EQ(flushed, std::vector<fs::path>{dir_});
  EXPECT_EQ(read(target), "neu");
  EXPECT_TRUE(temp_files(dir_).empty());
  const auto lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test; the
  // cause is looked for separately in the rest of the line.
  EXPECT_EQ(lines[0].rfind("warning Ordner " + dir_.string() + " nach dem Schreiben von " + target.string(), 0), 0u)
      << lines[0];
  EXPECT_NE(lines[0].find(OsError::from_errno(EIO).text()), std::string::npos) << lines[0];
}

// --- TempFile -------------------------------------------------------------------

TEST_F(WriteAtomicTest, TempFileNameShapeAndCleanup) {
  // Declared outside the block so that the path can still be checked after the TempFile objects
  // inside have been destroyed.
  fs::path path;
  {
    auto temp = TempFile::create_in(dir_);
    ASSERT_TRUE(temp);
    path = temp->path();
    EXPECT_EQ(path.parent_path(), dir_);
    const std::string name = path.filename().string();
    // The prefix has 12 characters and the varying part 6, which gives 18; substr(12) below picks
    // out those last six.
    ASSERT_EQ(name.size(), 18u);
    EXPECT_TRUE(name.starts_with(".veltro-tmp-"));
    for (char c : name.substr(12)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
    EXPECT_GE(temp->fd(), 0);
    ASSERT_TRUE(temp->write_all("abc"));
    ASSERT_TRUE(temp->sync());
    // Read through the path while the descriptor is still open: the bytes are already in the named
    // file before anything is persisted.
    EXPECT_EQ(read(path), "abc");

    TempFile moved(std::move(*temp));  // ownership moves; only one deletion
    EXPECT_EQ(moved.path(), path);
    EXPECT_TRUE(fs::exists(path));
  }
  // Both the moved-from object and the new owner are gone by now, and the file went with them.
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(WriteAtomicTest, TempFileGivesUpWhenEveryNameIsTaken) {
  std::ofstream(dir_ / ".veltro-tmp-AAAAAA") << "belegt";
  std::size_t calls = 0;
  // The generator offers the same taken name each time, so every attempt collides. Without a limit
  // this call would not return; the counter proves that the limit is exactly kMaxTempNameAttempts.
  auto result = detail::create_temp_in(dir_, [&] {
    ++calls;
    return std::string(".veltro-tmp-AAAAAA");
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(calls, kMaxTempNameAttempts);
  EXPECT_EQ(result.error(), OsError::custom(OsErrorKind::AlreadyExists, "too many temporary files exist"));
}

TEST_F(WriteAtomicTest, TempFileTriesAnotherNameWhenTaken) {
  std::ofstream(dir_ / ".veltro-tmp-AAAAAA") << "belegt";
  int calls = 0;
  // The first call yields the taken name and the second a free one, so success needs exactly one
  // collision to be overcome. The file that was in the way must keep its content.
  auto result = detail::create_temp_in(
      dir_, [&] { return std::string(++calls == 1 ? ".veltro-tmp-AAAAAA" : ".veltro-tmp-BBBBBB"); });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->path().filename(), ".veltro-tmp-BBBBBB");
  EXPECT_EQ(read(dir_ / ".veltro-tmp-AAAAAA"), "belegt");
}

// A file that appeared under the target name (a sync tool's delivery) must
// survive: the rename refuses instead of replacing it.
TEST_F(WriteAtomicTest, RenameNoReplaceMovesOnlyToAFreeName) {
  write_file(dir_ / "new.txt", "new");
  write_file(dir_ / "taken.txt", "theirs");

  // A refusal must leave both sides alone: the target keeps its bytes and the source stays under
  // its old name, so the caller can try another one.
  auto refused = rename_no_replace(dir_ / "new.txt", dir_ / "taken.txt");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, OsErrorKind::AlreadyExists);
  EXPECT_EQ(read(dir_ / "taken.txt"), "theirs");
  EXPECT_EQ(read(dir_ / "new.txt"), "new");

  ASSERT_TRUE(rename_no_replace(dir_ / "new.txt", dir_ / "free.txt"));
  EXPECT_EQ(read(dir_ / "free.txt"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "new.txt"));

  // A missing source is reported as NotFound, which callers can tell apart from a taken target.
  auto missing = rename_no_replace(dir_ / "gone.txt", dir_ / "other.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, OsErrorKind::NotFound);
}

TEST_F(WriteAtomicTest, WriteNewNeverReplacesWhatIsThere) {
  ASSERT_TRUE(write_atomic_new(dir_ / "sub" / "a.txt", "mine"));
  EXPECT_EQ(read(dir_ / "sub" / "a.txt"), "mine");

  // The refusal comes from the rename step and not from an earlier look at the target, so a file
  // that appears in between is covered too.
  auto refused = write_atomic_new(dir_ / "sub" / "a.txt", "again");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().op, IoOp::Rename);
  EXPECT_EQ(refused.error().source.kind, OsErrorKind::AlreadyExists);
  EXPECT_EQ(read(dir_ / "sub" / "a.txt"), "mine");
  // A folder under the target name counts as taken as well.
  fs::create_directories(dir_ / "folder");
  EXPECT_FALSE(write_atomic_new(dir_ / "folder", "x"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_TRUE(temp_files(dir_).empty());
}

TEST(RandomTempName, DiffersBetweenCalls) {
  std::set<std::string> names;
  for (int i = 0; i < 100; ++i) names.insert(detail::random_temp_name());
  // The set drops duplicates, so its size is the number of distinct names. Random names may
  // repeat, hence a bound just below 100 instead of equality.
  EXPECT_GT(names.size(), 95u);
}

// --- persist_with_retry with a fake clock -------------------------------------------

class PersistRetryTest : public WriteAtomicTest {
 protected:
  // Renames fail with `errors` in turn, then go through for real.
  detail::PersistHooks hooks(std::vector<OsError> errors, bool fail_forever = false) {
    detail::PersistHooks h;
    // The closures keep the fixture's this pointer, so hooks must not be used after the test has
    // ended. The error list is moved into the rename closure, which owns it from then on.
    h.rename = [this, errors = std::move(errors), fail_forever](
                   const fs::path& from, const fs::path& to) -> tl::expected<void, OsError> {
      // The old value serves as a zero-based index. With two errors, attempts 0 and 1 fail and
      // attempt 2 reaches the real rename.
      const std::size_t attempt = attempts_++;
      // Uses the first error for every attempt, so the list must not be empty when fail_forever is
      // set.
      if (fail_forever) return tl::unexpected(errors.front());
      if (attempt < errors.size()) return tl::unexpected(errors[attempt]);
      return detail::default_persist_hooks().rename(from, to);
    };
    // Clock and sleep share now_. A sleep that did not advance it would keep the deadline from
    // ever coming, and a permanently failing rename would be retried without end.
    h.now = [this] { return now_; };
    h.sleep = [this](std::chrono::milliseconds pause) {
      sleeps_.push_back(pause);
      now_ += pause;
    };
    return h;
  }

  // Returns a temporary file that already holds the bytes. The checks are EXPECT and not ASSERT
  // because ASSERT can be used only in functions returning void.
  TempFile filled(std::string_view bytes) {
    auto temp = TempFile::create_in(dir_);
    EXPECT_TRUE(temp);
    EXPECT_TRUE(temp->write_all(bytes));
    return std::move(*temp);
  }

  // Starts at the clock's epoch, so now_ minus a default time_point is the total time slept.
  std::chrono::steady_clock::time_point now_{};
  // Counts calls of the rename hook, the failed ones included.
  std::size_t attempts_ = 0;
  std::vector<std::chrono::milliseconds> sleeps_;
};

TEST_F(PersistRetryTest, BusyTargetSucceedsAfterRetries) {
  const fs::path target = dir_ / "ziel.json";
  std::ofstream(target) << "alt";
  // Two errors mean three attempts with a pause after each failure: 40 ms, then 80 ms. The third
  // attempt runs the real rename, so the target really changes.
  auto result = detail::persist_with_retry(filled("neu"), target,
                                           hooks({OsError::from_errno(EBUSY), OsError::from_errno(ETXTBSY)}));
  ASSERT_TRUE(result);
  EXPECT_EQ(attempts_, 3u);
  EXPECT_EQ(sleeps_, (std::vector<std::chrono::milliseconds>{40ms, 80ms}));
  EXPECT_EQ(read(target), "neu");
  EXPECT_TRUE(temp_files(dir_).empty());
}

TEST_F(PersistRetryTest, WindowsSharingViolationIsRetriedToo) {
  const fs::path target = dir_ / "ziel.json";
  auto result = detail::persist_with_retry(filled("neu"), target,
                                           hooks({OsError::from_windows(32, "sharing violation")}));
  ASSERT_TRUE(result);
  EXPECT_EQ(sleeps_, (std::vector<std::chrono::milliseconds>{40ms}));
}

TEST_F(PersistRetryTest, StaysBusyGivesUpAfterTenSeconds) {
  const fs::path target = dir_ / "ziel.json";
  std::ofstream(target) << "alt";
  // The list holds one error, but fail_forever repeats it, so only the deadline can end the loop.
  auto result = detail::persist_with_retry(filled("neu"), target, hooks({OsError::from_errno(EBUSY)}, true));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, EBUSY);

  // Guards the iterator arithmetic on the next line, which needs at least six pauses.
  ASSERT_GE(sleeps_.size(), 6u);
  const std::vector<std::chrono::milliseconds> start(sleeps_.begin(), sleeps_.begin() + 6);
  // The pause doubles from 40 ms and is capped at 400 ms. The first four add up to 600 ms; at a
  // steady 400 ms after that, 23 more give 9.8 s and the 24th gives 10.2 s, which ends the
  // waiting.
  EXPECT_EQ(start, (std::vector<std::chrono::milliseconds>{40ms, 80ms, 160ms, 320ms, 400ms, 400ms}));
  for (auto pause : sleeps_) EXPECT_LE(pause, 400ms);
  // The last attempt came at or after the deadline, the one before it did not.
  const auto elapsed = now_ - std::chrono::steady_clock::time_point{};
  EXPECT_GE(elapsed, 10s);
  EXPECT_LT(elapsed - sleeps_.back(), 10s);
  // One attempt comes before the first pause and one after each pause.
  EXPECT_EQ(attempts_, sleeps_.size() + 1);

  EXPECT_EQ(read(target), "alt");
  EXPECT_TRUE(temp_files(dir_).empty());
}

TEST_F(PersistRetryTest, OtherErrorsFailAtOnce) {
  const fs::path target = dir_ / "ziel.json";
  // EXDEV, a rename across file systems, does not pass with time. It must come back after a single
  // attempt without any pause, and the temporary file must be cleaned up even so.
  auto result = detail::persist_with_retry(filled("neu"), target, hooks({OsError::from_errno(EXDEV)}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, EXDEV);
  EXPECT_EQ(attempts_, 1u);
  EXPECT_TRUE(sleeps_.empty());
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(temp_files(dir_).empty());
}

// Windows renames no file that is still open, so the descriptor must be gone
// before the first attempt.
TEST_F(PersistRetryTest, TheTemporaryFileIsClosedBeforeItIsRenamed) {
  const fs::path target = dir_ / "ziel.json";
  std::vector<bool> open_at_rename;
  auto h = hooks({OsError::from_windows(32, "sharing violation")});
  // The init capture copies the old hook before the assignment replaces it, so inner is the
  // scripted rename and not this lambda calling itself.
  h.rename = [&open_at_rename, inner = h.rename](const fs::path& from,
                                                 const fs::path& to) -> tl::expected<void, OsError> {
    bool open = false;
    // On Linux this folder has one symbolic link per open descriptor, pointing to the file's
    // absolute path. A link equal to from means the temporary file is still open.
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      // Takes the error of a link that can't be read; the path returned is then empty and matches
      // nothing.
      std::error_code ec;
      open = open || fs::read_symlink(fd.path(), ec) == from;
    }
    open_at_rename.push_back(open);
    return inner(from, to);
  };
  ASSERT_TRUE(detail::persist_with_retry(filled("neu"), target, h));
  // One entry per attempt: the first meets the sharing violation, the second goes through. The
  // file must be closed at both.
  EXPECT_EQ(open_at_rename, (std::vector<bool>{false, false}));
  EXPECT_EQ(read(target), "neu");
}

// --- rename_with_retry: the rule for entries this program has just written ----------

TEST_F(PersistRetryTest, FreshRenameRetriesOnlyTheErrorsThatPass) {
  // Pairs the error of the first attempt with whether a second attempt is expected.
  struct Case {
    OsError error;
    bool retried;
  };
  const std::vector<Case> cases = {
      {OsError::from_errno(EACCES), true},
      {OsError::from_errno(EPERM), true},
      {OsError::from_errno(EBUSY), true},
      {OsError::from_windows(5, "Zugriff verweigert"), true},
      {OsError::from_windows(32, "Freigabeverletzung"), true},
      {OsError::from_windows(33, "Sperrverletzung"), true},
      {OsError::custom(OsErrorKind::PermissionDenied, "eigene"), true},
      // The Windows numbers as errno values (EIO, EPIPE, EDOM) are real failures.
      {OsError::from_errno(5), false},
      {OsError::from_errno(32), false},
      {OsError::from_errno(33), false},
      {OsError::from_errno(EXDEV), false},
      {OsError::from_errno(ENOENT), false},
  };
  for (const auto& c : cases) {
    const fs::path from = dir_ / "frisch";
    const fs::path to = dir_ / "ziel";
    // A retried case leaves its target behind, so it is removed and the source written anew. The
    // counters restart as well, while now_ runs on; one 40 ms pause in each of the seven retried
    // cases adds only 280 ms, far below the limit.
    fs::remove_all(to);
    std::ofstream(from) << "neu";
    attempts_ = 0;
    sleeps_.clear();
    // The hook fails only once. A retried error therefore ends in success after two attempts, and
    // any other error comes back unchanged after one.
    auto result = detail::rename_with_retry(from, to, hooks({c.error}));
    EXPECT_EQ(result.has_value(), c.retried) << c.error.diagnostic();
    EXPECT_EQ(attempts_, c.retried ? 2u : 1u) << c.error.diagnostic();
    EXPECT_EQ(fs::exists(to), c.retried) << c.error.diagnostic();
    if (!c.retried) {
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

TEST_F(PersistRetryTest, FreshRenameGivesUpAfterTenSecondsWithTheLastError) {
  // The source is a folder here, so the retry rule holds for folders as well as files. After
  // giving up, the source must still be in its old place, unlike a TempFile, which is deleted.
  const fs::path from = dir_ / "ordner";
  fs::create_directory(from);
  auto result = detail::rename_with_retry(from, dir_ / "ziel", hooks({OsError::from_errno(EACCES)}, true));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, EACCES);
  const std::vector<std::chrono::milliseconds> start(sleeps_.begin(), sleeps_.begin() + 6);
  EXPECT_EQ(start, (std::vector<std::chrono::milliseconds>{40ms, 80ms, 160ms, 320ms, 400ms, 400ms}));
  EXPECT_GE(now_ - std::chrono::steady_clock::time_point{}, 10s);
  EXPECT_TRUE(fs::is_directory(from));
}

// --- descriptor and folder calls ----------------------------------------------------

class FileCallsTest : public WriteAtomicTest {
 protected:
  // Creates the file or replaces its content, and returns the full path for the calls under test.
  fs::path write(const std::string& name, std::string_view bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(FileCallsTest, PositionedReadsLeaveTheDescriptorWhereItWas) {
  const fs::path path = write("daten", "0123456789");
  Fd file(open_file_read(path));
  ASSERT_TRUE(file.valid());

  struct Case {
    std::uint64_t offset;
    std::size_t size;
    std::string_view expected;
  };
  // With ten bytes in the file, offset 6 and size 10 give a short read of four. Offsets 10, 2^40
  // and the largest 64-bit value lie at or behind the end and must succeed with zero bytes. The
  // last one does not fit a signed file offset; passed on as -1, it would make the system call
  // fail.
  for (const Case& c : {Case{0, 4, "0123"}, Case{6, 10, "6789"}, Case{10, 4, ""}, Case{1ull << 40, 4, ""},
                        Case{~std::uint64_t{0}, 4, ""}}) {
    SCOPED_TRACE(c.offset);
    std::string buffer(c.size, '\0');
    auto got = read_fd_at(file.get(), buffer.data(), buffer.size(), c.offset);
    ASSERT_TRUE(got) << got.error().text();
    // Only the first *got bytes count; the rest of the buffer still holds the zeros it was filled
    // with.
    EXPECT_EQ(buffer.substr(0, *got), c.expected);
  }
  // The positioned reads did not move the position plain reads go on from.
  char first[4] = {};
  // A plain read starts at the descriptor's own position. It gets "0123", so that position was
  // still 0 after all the reads above.
  EXPECT_EQ(read_fd(file.get(), first, sizeof first), 4);
  EXPECT_EQ(std::string_view(first, 4), "0123");

  auto size = fd_file_size(file.get());
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, 10u);
}

TEST_F(FileCallsTest, DescriptorCallsReportAClosedDescriptor) {
  char byte = 0;
  // An invalid descriptor must give an error, since zero bytes read would look like the end of a
  // file.
  auto positioned = read_fd_at(-1, &byte, 1, 0);
  ASSERT_FALSE(positioned);
  EXPECT_EQ(positioned.error(), OsError::from_errno(EBADF));
  auto size = fd_file_size(-1);
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error(), OsError::from_errno(EBADF));
}

TEST_F(FileCallsTest, ExclusiveCreateSetsTheExactBitsWhateverTheUmask) {
  // This umask strips all group and other rights, so a plain open with 0755 would create 0700. It
  // applies to the whole process and is put back at the end.
  const ::mode_t previous = ::umask(077);
  struct Case {
    std::uint32_t mode;
    ::mode_t expected;
  };
  // The third case asks for setuid, setgid and sticky on top of 0755; these three bits must be
  // dropped.
  for (const Case& c : {Case{0755, 0755}, Case{0644, 0644}, Case{04755 | 02000 | 01000, 0755}}) {
    SCOPED_TRACE(c.mode);
    // to_string writes the mode in decimal, so 0755 becomes "datei-493". The names differ per
    // mode, which an exclusive create needs.
    const fs::path path = dir_ / ("datei-" + std::to_string(c.mode));
    auto fd = create_file_exclusive(path, c.mode);
    ASSERT_TRUE(fd) << fd.error().text();
    // The caller receives a bare descriptor and has to close it.
    EXPECT_EQ(write_fd(*fd, "ab", 2), 2);
    EXPECT_EQ(close_fd(*fd), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask 07777 keeps the three special bits in the comparison, so one that slipped through
    // would be noticed.
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    EXPECT_EQ(read(path), "ab");
  }
  ::umask(previous);
}

TEST_F(FileCallsTest, ExclusiveCreateNeverOpensWhatIsThere) {
  const fs::path outside = write("draussen", "bleibt");
  write("datei", "alt");
  fs::create_symlink(outside, dir_ / "link");
  // A dangling link is the hard case: a create that followed it would make "fehlt", although
  // nothing seems to be there.
  fs::create_symlink(dir_ / "fehlt", dir_ / "ins-leere");
  fs::create_directory(dir_ / "ordner");

  for (const char* name : {"datei", "link", "ins-leere", "ordner"}) {
    SCOPED_TRACE(name);
    auto fd = create_file_exclusive(dir_ / name, 0644);
    ASSERT_FALSE(fd);
    EXPECT_EQ(fd.error().kind, OsErrorKind::AlreadyExists);
  }
  EXPECT_EQ(read(dir_ / "datei"), "alt");
  // Also unchanged through the link: the create neither followed it nor truncated the file it
  // points to.
  EXPECT_EQ(read(outside), "bleibt");
  EXPECT_FALSE(fs::exists(dir_ / "fehlt"));  // the dangling link was not followed
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
}

TEST_F(FileCallsTest, MakeDirMakesOneFolderAndNamesWhyNot) {
  ASSERT_TRUE(make_dir(dir_ / "neu"));
  EXPECT_TRUE(is_real_dir(dir_ / "neu"));

  write("datei", "x");
  struct Case {
    const char* name;
    OsErrorKind kind;
  };
  // "neu" exists from the call above, and a file in the way counts as existing too. "fehlt/neu"
  // lacks its parent, which must be reported and not created along the way.
  for (const Case& c : {Case{"neu", OsErrorKind::AlreadyExists}, Case{"datei", OsErrorKind::AlreadyExists},
                        Case{"fehlt/neu", OsErrorKind::NotFound}}) {
    SCOPED_TRACE(c.name);
    auto made = make_dir(dir_ / c.name);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, c.kind);
  }
  EXPECT_FALSE(fs::exists(dir_ / "fehlt"));
}

TEST_F(FileCallsTest, OnlyAFolderItselfIsARealFolder) {
  fs::create_directory(dir_ / "ordner");
  write("datei", "x");
  fs::create_directory_symlink(dir_ / "ordner", dir_ / "link");
  struct Case {
    const char* name;
    bool real;
  };
  // The link leads to a real folder and still gives false, so the check looks at the entry itself
  // and not at what it points to.
  for (const Case& c : {Case{"ordner", true}, Case{"datei", false}, Case{"link", false}, Case{"fehlt", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_real_dir(dir_ / c.name), c.real);
  }
}

}  // namespace
}  // namespace veltro

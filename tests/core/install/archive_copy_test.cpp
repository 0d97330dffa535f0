// The file copy every reader drives: size check, limits, cancellation,
// progress, permission bits, and never writing over what is there.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/install/archive_fixtures.hpp"
#include "core/temp_dir.hpp"
#include "install/archive_context.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Hands out its chunks one read at a time; can fail or cancel on a chosen read.
class ScriptedReader final : public EntryReader {
 public:
  // Each string is handed out by exactly one read, so a test decides where the chunk borders fall.
  // An empty string would come out as a read of 0 bytes, the same answer an exhausted reader
  // gives.
  explicit ScriptedReader(std::vector<std::string> chunks) : chunks_(chunks.begin(), chunks.end()) {}

  // Both indices count reads from zero. With fail_at = 1, read 0 still delivers its chunk and read
  // 1 fails before it takes one.
  std::optional<std::size_t> fail_at;
  std::optional<std::size_t> cancel_at;
  // Only touched when cancel_at is set. The cancellation test assigns a copy of the context's
  // token here and relies on both copies sharing one state.
  CancellationToken token;
  std::size_t reads = 0;

  tl::expected<std::size_t, std::string> read(std::span<char> into) override {
    // Counted before any exit, so a failed read and the final empty one are included in reads.
    const std::size_t index = reads++;
    if (fail_at && index == *fail_at) return tl::unexpected(std::string("Prüfsumme falsch"));
    // Cancelling does not cut this read short: the chunk is still delivered, and it is up to the
    // copy to notice the token afterwards.
    if (cancel_at && index == *cancel_at) token.cancel();
    if (chunks_.empty()) return 0;
    std::string chunk = std::move(chunks_.front());
    chunks_.pop_front();
    // A chunk is never split over two reads, so a test must keep its chunks within the buffer the
    // copy offers; the cancellation test uses kEntryChunkBytes.
    EXPECT_LE(chunk.size(), into.size());
    std::memcpy(into.data(), chunk.data(), chunk.size());
    return chunk.size();
  }

 private:
  std::deque<std::string> chunks_;
};

// The order of the members matters: ctx is initialised from staging.path(), so staging must be
// declared first. The archive path can point nowhere because the tests pass their own reader to
// the copy.
struct Fixture {
  test::TempDir staging;
  ExtractContext ctx{test::request_for("/nonexistent", staging.path(), ArtifactKind::Zip)};
};

// The declared size is an upper bound, not an exact promise: 9 bytes pass for a declared 10, while
// 11 fail unless the check is switched off.
TEST(ArchiveCopy, ChecksTheSizeTheArchiveDeclares) {
  struct Case {
    const char* label;
    std::string data;
    std::uint64_t declared;
    bool check;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"one byte more", std::string(11, 'x'), 10, true, false},
      {"shorter", std::string(9, 'x'), 10, true, true},
      {"exact", std::string(10, 'x'), 10, true, true},
      {"unchecked", std::string(11, 'x'), 10, false, true},
  };
  for (const Case& c : cases) {
    // A new fixture per case gives counters at zero and a folder without f.bin, which the copy
    // would refuse to overwrite.
    Fixture f;
    // The split puts the surplus into the second chunk: 5 bytes are fine, 5 + 6 = 11 exceed 10.
    // The check therefore has to work on the running sum.
    ScriptedReader reader({c.data.substr(0, 5), c.data.substr(5)});
    auto result = check_entry_size(f.ctx, f.staging.path() / "f.bin", reader, c.check, c.declared, 0644);
    if (c.ok) {
      ASSERT_TRUE(result) << c.label;
      EXPECT_EQ(test::read_bytes(f.staging.path() / "f.bin"), c.data) << c.label;
      EXPECT_EQ(f.ctx.entries, 1u);
      EXPECT_EQ(f.ctx.bytes_written, c.data.size());
    } else {
      ASSERT_FALSE(result) << c.label;
      EXPECT_EQ(result.error(), archive_invalid("Eintrag ist größer als im Archiv angegeben")) << c.label;
      // A refused entry does not count as an entry.
      EXPECT_EQ(f.ctx.entries, 0u);
    }
  }
}

TEST(ArchiveCopy, ReaderFailureIsAReadError) {
  Fixture f;
  ScriptedReader reader({"abc", "def"});
  // The first chunk has already been taken when the failure comes. The reader's own text must
  // survive behind the "Lesefehler: " prefix.
  reader.fail_at = 1;
  auto result = check_entry_size(f.ctx, f.staging.path() / "f.bin", reader, true, 6, 0644);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), archive_invalid("Lesefehler: Prüfsumme falsch"));
}

TEST(ArchiveCopy, TotalBytesOverTheLimitAreTooLarge) {
  Fixture f;
  f.ctx.limits.max_bytes = 1000;
  ScriptedReader first({std::string(600, 'a')});
  ASSERT_TRUE(check_entry_size(f.ctx, f.staging.path() / "a", first, true, 600, 0644));
  // 600 + 401 = 1001, one byte over the limit, though neither entry exceeds it alone. Both
  // declared sizes are true, so only the total can refuse. The error carries the limit, not the
  // sum reached.
  ScriptedReader second({std::string(401, 'b')});
  auto result = check_entry_size(f.ctx, f.staging.path() / "b", second, true, 401, 0644);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (ArchiveError{ArchiveError::TooLarge{1000}}));
}

TEST(ArchiveCopy, StreamingRatioAppliesAboveSixtyFourMebibytes) {
  struct Case {
    const char* label;
    std::optional<std::uint64_t> archive_read;  // none: a reader that does not count (zip)
    std::uint64_t written_before;
    bool ok;
  };
  const std::uint64_t floor = kRatioFloorBytes;
  // Each case adds one byte to written_before. From floor - 1 the total lands exactly on the
  // floor, where the ratio does not apply yet; from floor it is one byte above, and then the bytes
  // read from the archive decide.
  const std::vector<Case> cases = {
      {"over the ratio", 1000, floor, false},
      {"at the floor", 1000, floor - 1, true},
      {"enough read", floor, floor, true},
      {"no counter", std::nullopt, floor, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.ctx.bytes_written = c.written_before;  // as if earlier entries had written it
    if (c.archive_read) f.ctx.archive_bytes_read = std::make_shared<std::atomic<std::uint64_t>>(*c.archive_read);
    ScriptedReader reader({"x"});
    auto result = check_entry_size(f.ctx, f.staging.path() / "x", reader, true, 1, 0644);
    EXPECT_EQ(result.has_value(), c.ok) << c.label;
    if (!c.ok && !result) {
      // A ratio failure has no error of its own: it reports the byte limit, although the total is
      // judged by the ratio.
      EXPECT_EQ(result.error(), (ArchiveError{ArchiveError::TooLarge{f.ctx.limits.max_bytes}}));
    }
  }
}

TEST(ArchiveCopy, CancellationStopsWithinOneChunk) {
  Fixture f;
  ScriptedReader reader({std::string(kEntryChunkBytes, 'a'), std::string(kEntryChunkBytes, 'b'),
                         std::string(kEntryChunkBytes, 'c')});
  reader.token = f.ctx.cancel;
  reader.cancel_at = 0;
  auto result = check_entry_size(f.ctx, f.staging.path() / "big", reader, true, 3 * kEntryChunkBytes, 0644);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ArchiveError{Cancelled{}});
  // The token is cancelled during read 0, so the copy must look at it before asking for the second
  // chunk.
  EXPECT_EQ(reader.reads, 1u);
}

TEST(ArchiveCopy, NeverWritesOverAnExistingFile) {
  Fixture f;
  test::write_bytes(f.staging.path() / "x.txt", "alt");
  ScriptedReader reader({"neu"});
  auto result = check_entry_size(f.ctx, f.staging.path() / "x.txt", reader, true, 3, 0644);
  ASSERT_FALSE(result);
  const auto* io = std::get_if<IoError>(&result.error().v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->op, IoOp::Write);
  EXPECT_EQ(io->path, f.staging.path() / "x.txt");
  // The copy has to fail on creating the file rather than truncate it, which is why the old
  // content is read back below.
  EXPECT_EQ(io->source.kind, OsErrorKind::AlreadyExists);
  EXPECT_EQ(test::read_bytes(f.staging.path() / "x.txt"), "alt");
}

TEST(ArchiveCopy, AFolderCannotStandWhereAFileIs) {
  Fixture f;
  ScriptedReader file({"a"});
  ASSERT_TRUE(check_entry_size(f.ctx, f.staging.path() / "a", file, true, 1, 0644));
  ScriptedReader below({"b"});
  auto result = check_entry_size(f.ctx, f.staging.path() / "a" / "b", below, true, 1, 0644);
  ASSERT_FALSE(result);
  const auto* io = std::get_if<IoError>(&result.error().v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->op, IoOp::CreateDir);
  // The error names the file that blocks the way, "a", and not the entry "a/b" that could not be
  // placed.
  EXPECT_EQ(io->path, f.staging.path() / "a");
}

TEST(ArchiveCopy, CreatesMissingFoldersOnTheWay) {
  Fixture f;
  ScriptedReader reader({"x"});
  ASSERT_TRUE(check_entry_size(f.ctx, f.staging.path() / "a" / "b" / "c.txt", reader, true, 1, 0644));
  EXPECT_EQ(test::tree(f.staging.path()), (std::vector<std::string>{"a/", "a/b/", "a/b/c.txt"}));
}

TEST(ArchiveCopy, ExecutableEntriesGetExecuteBitsAndNothingMore) {
  struct Case {
    std::optional<std::uint32_t> archive_mode;
    std::uint32_t bits;
  };
  // The result is one of two modes: 0711 is widened to 0755, 0666 loses its group and world write
  // bits, and setuid, setgid and sticky bits vanish. Without a mode the entry is a plain 0644
  // file.
  const std::vector<Case> cases = {
      {0100755, 0755}, {0100744, 0755}, {0100711, 0755}, {0104755, 0755},  // setuid dropped
      {0100644, 0644}, {0100666, 0644}, {0106644, 0644}, {0101644, 0644}, {std::nullopt, 0644},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extracted_file_mode(c.archive_mode), c.bits);
  }

  Fixture f;
  // Under this umask a file merely created with 0755 would end up as 0700, and one with 0644 as
  // 0600, so the copy has to set the bits explicitly.
  const mode_t previous = ::umask(077);  // the bits are exact, whatever the umask
  ScriptedReader tool({"#!/bin/sh\n"});
  ScriptedReader data({"x"});
  ASSERT_TRUE(check_entry_size(f.ctx, f.staging.path() / "tool", tool, true, 10, 0755));
  ASSERT_TRUE(check_entry_size(f.ctx, f.staging.path() / "data", data, true, 1, 0644));
  ::umask(previous);
  EXPECT_EQ(test::permission_bits(f.staging.path() / "tool"), 0755u);
  EXPECT_EQ(test::permission_bits(f.staging.path() / "data"), 0644u);
}

TEST(ArchiveCopy, ProgressReportsAtMostEveryHundredMilliseconds) {
  test::TempDir staging;
  ExtractProgressReceiver receiver;
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  ExtractRequest request = test::request_for("/nonexistent", staging.path(), ArtifactKind::Zip);
  request.progress = receiver.sender();
  // The lambda captures now by reference, so moving now forward below moves the clock the context
  // sees, without any sleeping.
  request.clock = [&] { return now; };
  ExtractContext ctx(request);
  ctx.entries_total = 4;

  // ASSERT_TRUE returns from the function around it, here just the lambda, which must therefore
  // return void.
  const auto write = [&](const char* name) {
    ScriptedReader reader({"12345"});
    ASSERT_TRUE(check_entry_size(ctx, staging.path() / name, reader, true, 5, 0644));
  };
  write("a");  // the first finished entry reports at once
  write("b");
  now += std::chrono::milliseconds(99);
  write("c");
  now += std::chrono::milliseconds(1);
  ASSERT_TRUE(extract_folder_entry(ctx, staging.path() / "d"));
  // "b" at 0 ms and "c" at 99 ms stay silent; the folder at 100 ms reports again. It counts as the
  // fourth entry but adds no bytes, hence 3 * 5 = 15.
  EXPECT_EQ(receiver.drain(), (std::vector<ExtractProgress>{{4, 1, 5}, {4, 4, 15}}));
}

}  // namespace
}  // namespace veltro

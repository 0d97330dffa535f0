/*
 * Writes files into a temporary folder, hashes them with sha256_file and verify_file_sha256_hex,
 * and compares both with sha256_hex over the same bytes in memory. The remaining tests provoke an
 * open error, a read error and a cancellation, and check which one the caller gets to see. Each
 * test owns its folder and its token, so they share no state and can run in any order.
 */
#include "verify/digest.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"
#include "core/verify/cancel_fifo.hpp"
#include "util/hash.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// ASSERT_TRUE needs a function returning void, and a failure leaves just this helper: the calling
// test is marked failed but runs on.
void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  ASSERT_TRUE(out.good());
}

std::string patterned(std::size_t size) {
  std::string s(size, '\0');
  // A plain i * 7 would repeat every 256 bytes; i / 251 shifts later blocks. Index 0 gives 0,
  // index 256 gives (1792 + 1) & 0xFF = 1.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

TEST(Sha256File, DigestOfWholeContent) {
  test::TempDir dir;
  struct Case {
    std::string name;
    std::string content;
  };
  const Case cases[] = {
      {"empty", ""},
      {"abc", "abc"},
      {"exactly one step", patterned(kHashBufferSize)},
      {"one step and a byte", patterned(kHashBufferSize + 1)},
      {"several steps", patterned(3 * kHashBufferSize - 17)},
  };
  for (const Case& c : cases) {
    const fs::path path = dir.path() / c.name;
    write_file(path, c.content);
    const CancellationToken token;
    auto digest = sha256_file(path, token);
    ASSERT_TRUE(digest) << c.name;
    EXPECT_EQ(to_hex(*digest), sha256_hex(c.content)) << c.name;
    EXPECT_EQ(verify_file_sha256_hex(path), sha256_hex(c.content)) << c.name;
  }
  // Fixed digests catch an error that the file hash and sha256_hex might share.
  EXPECT_EQ(verify_file_sha256_hex(dir.path() / "empty"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(verify_file_sha256_hex(dir.path() / "abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256File, OpenFailureComesBeforeCancellation) {
  test::TempDir dir;
  const fs::path missing = dir.path() / "missing.zip";
  const fs::path present = dir.path() / "present.zip";
  write_file(present, "content");
  CancellationToken cancelled;
  cancelled.cancel();

  auto gone = sha256_file(missing, cancelled);
  ASSERT_FALSE(gone);
  const auto* io = std::get_if<IoError>(&gone.error().v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->op, IoOp::Read);
  EXPECT_EQ(io->path, missing);
  EXPECT_EQ(io->source.kind, OsErrorKind::NotFound);

  // The same token now decides the result, since this file does open.
  EXPECT_EQ(sha256_file(present, cancelled), tl::unexpected(VerifyError{Cancelled{}}));
  EXPECT_EQ(verify_file_sha256_hex(missing), tl::unexpected(SetupError{*io}));
}

TEST(Sha256File, ReadFailureIsIo) {
  test::TempDir dir;
  const CancellationToken token;
  auto result = sha256_file(dir.path(), token);  // a folder opens but cannot be read
  ASSERT_FALSE(result);
  const auto* io = std::get_if<IoError>(&result.error().v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->op, IoOp::Read);
  EXPECT_EQ(io->path, dir.path());
  EXPECT_TRUE(io->source.has_code());
}

// A token set while the file is being read stops the digest before the next
// read (the pipe orders the token before the last byte).
TEST(Sha256File, TokenSetMidwayCancels) {
  test::TempDir dir;
  CancellationToken token;
  // A default-constructed expected holds a value, so the final comparison fails unless the call
  // stores an error.
  tl::expected<Sha256Digest, VerifyError> result;
  {
    test::CancelFifo fifo(dir.path() / "stream", token, 3 * 65536 + 5);
    result = sha256_file(fifo.path(), token);
  }
  EXPECT_EQ(result, tl::unexpected(VerifyError{Cancelled{}}));
}

}  // namespace
}  // namespace veltro

/*
 * Checks the SHA-256 helpers from two sides: fixed digests for known inputs, and agreement between
 * hashing a file in steps and hashing the same bytes in memory. The file tests also cover system
 * errors, which must come through unchanged, and a callback that can stop the work between steps.
 */
#include "util/hash.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Shared by the in-memory, short and file tests, so all three must agree on the same values.
constexpr std::string_view kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr std::string_view kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Sha256Hex, KnownDigests) {
  struct Case {
    std::string_view input;
    std::string_view digest;
  };
  // The last input is 56 bytes long. Padding adds at least nine more, which exceeds one 64-byte
  // block, so a second block is needed.
  const Case cases[] = {
      {"", kEmptyDigest},
      {"abc", kAbcDigest},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) EXPECT_EQ(sha256_hex(c.input), c.digest) << c.input;
}

TEST(ShortHash, FirstTwelveHexCharactersAndStable) {
  EXPECT_EQ(short_hash("abc"), "ba7816bf8f01");
  EXPECT_EQ(short_hash("abc"), short_hash("abc"));
  EXPECT_EQ(short_hash(""), kEmptyDigest.substr(0, 12));
  EXPECT_NE(short_hash("abc"), short_hash("abd"));
}

TEST(ToHex, LowerCaseHighNibbleFirst) {
  // 0x0f must give "0f": the leading zero stays and the high half comes first. 0xf0 would give the
  // same text if the halves were swapped.
  const unsigned char bytes[] = {0x00, 0x0f, 0xf0, 0xff, 0xa5};
  EXPECT_EQ(to_hex(bytes), "000ff0ffa5");
  EXPECT_EQ(to_hex(std::span<const unsigned char>()), "");
}

class Sha256FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "veltro-hash-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path dir_;
};

TEST_F(Sha256FileTest, EmptyAndSmallFiles) {
  EXPECT_EQ(sha256_file_hex(write("leer", "")), std::string(kEmptyDigest));
  EXPECT_EQ(sha256_file_hex(write("abc", "abc")), std::string(kAbcDigest));
}

TEST_F(Sha256FileTest, FileLongerThanOneBufferMatchesInMemoryDigest) {
  // Two full buffers and a rest of three bytes, so the loop has to handle a partial last read.
  std::string bytes(kHashBufferSize * 2 + 3, '\0');
  // The values repeat only every 251 bytes, which makes swapped or repeated buffers likely to
  // change the digest.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
  EXPECT_EQ(sha256_file_hex(write("gross", bytes)), sha256_hex(bytes));
}

TEST_F(Sha256FileTest, OpenAndReadErrorsAreTheSystemErrors) {
  const auto missing = sha256_file_hex(dir_ / "fehlt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, OsErrorKind::NotFound);
  EXPECT_EQ(missing.error().code, ENOENT);

  // Linux lets a folder be opened for reading and refuses only the read, so this reaches the
  // second error path.
  const auto folder = sha256_file_hex(dir_);  // opens, then the read fails
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().code, EISDIR);
}

TEST_F(Sha256FileTest, CancelledBetweenSteps) {
  const fs::path path = write("gross", std::string(kHashBufferSize * 3, 'a'));
  int asked = 0;
  // Says stop when asked for the second time. The count must stay at 2: the work ends there and
  // does not ask again.
  const auto stopped = sha256_file_hex(path, [&] { return ++asked == 2; });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), OsError::custom(OsErrorKind::Interrupted, "abgebrochen"));
  EXPECT_EQ(asked, 2);

  const auto finished = sha256_file_hex(path, [] { return false; });
  EXPECT_EQ(finished, sha256_file_hex(path));
}

}  // namespace
}  // namespace veltro

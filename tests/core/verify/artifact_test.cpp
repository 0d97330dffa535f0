/*
 * Drives verify_artifact_signature with freshly made signatures over temporary files and compares
 * each outcome as one line of text. The fixture supplies a set of Minisign inputs that verifies; a
 * table row changes it and names the result, which also fixes which failure is reported when
 * several apply. Separate tests cover an empty file, cancellation while streaming through a named
 * pipe, and the choice between Minisign and OpenPGP by the signature type.
 */
#include "verify/artifact.hpp"

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"
#include "core/verify/cancel_fifo.hpp"
#include "core/verify/minisign_fixtures.hpp"
#include "core/verify/openpgp_fixtures.hpp"
#include "util/hash.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using test::make_signature_parts;
using test::MinisignKeyPair;

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // ASSERT_TRUE returns from this helper alone, so the calling test goes on after a failure; it
  // also needs the void return type.
  ASSERT_TRUE(out.good());
}

// One line per outcome, so a table can name what it expects.
std::string outcome(const tl::expected<void, VerifyError>& result) {
  if (result) return "ok";
  const auto& v = result.error().v;
  if (const auto* s = std::get_if<VerifyError::Signature>(&v)) return "signature: " + s->message;
  if (const auto* k = std::get_if<VerifyError::KeyNotAllowed>(&v)) return "key not allowed: " + k->key_id;
  if (const auto* io = std::get_if<IoError>(&v))
    return std::string("io: ") + os_error_kind_name(io->source.kind) + " " + io->path.value_or("").string();
  if (std::holds_alternative<Cancelled>(v)) return "cancelled";
  // An error kind not named above still yields readable text, so the mismatch shows in the test
  // output.
  return "other: " + diagnostic(result.error());
}

// The arguments of one call, kept as values so a table row can change its own copy before run()
// moves them out.
struct Inputs {
  fs::path file;
  std::string signature;
  std::vector<std::string> public_keys;
  std::vector<std::string> fingerprints;
  CancellationToken token;
};

class MinisignArtifactTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Over one read step, so the check streams more than one piece.
    content.assign(kHashBufferSize + 4099, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 253);
    write_file(file, content);
  }

  // Each call signs anew and makes a new token. Copies of a token share their state, as the
  // streaming test relies on, so a token reused between rows would carry one row's cancel() into
  // the next.
  Inputs good() const {
    return {file, signer.sign(content), {signer.public_key_text()}, {}, CancellationToken{}};
  }

  static tl::expected<void, VerifyError> run(Inputs in) {
    return verify_artifact_signature(std::move(in.file), std::move(in.signature), SignatureType::Minisign,
                                     std::move(in.public_keys), std::move(in.fingerprints),
                                     ChecksumOrigin::Upstream, std::move(in.token));
  }

  // Members are initialised in order of declaration: dir has to stand before file, which is built
  // from its path.
  test::TempDir dir;
  const fs::path file = dir.path() / "program.AppImage";
  std::string content;
  // The id bytes are given lowest first, so ef cd ab 89 67 45 23 01 reads 0123456789ABCDEF in
  // messages, the signer_id of the table.
  const MinisignKeyPair signer = MinisignKeyPair::generate({0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01});
  const MinisignKeyPair other = MinisignKeyPair::generate({1, 1, 1, 1, 1, 1, 1, 1});
};

TEST_F(MinisignArtifactTest, CheckTable) {
  const std::string signer_id = "0123456789ABCDEF";
  const fs::path missing = dir.path() / "missing.zip";
  // A second key pair with the signer's id. Listed first, it is picked by that id, and its failed
  // check is not followed by a try of the signer's key behind it.
  const MinisignKeyPair twin = MinisignKeyPair::generate(signer.key_id);

  struct Case {
    std::string name;
    std::function<void(Inputs&)> change;
    std::string expected;
  };
  // The rows fix the order of failures: listed keys are parsed and matched by id first, then the
  // file is opened, then the token is asked. A bad key counts even behind a good one: "bad key
  // text" appends to a list whose first key would verify.
  const Case cases[] = {
      {"valid", [](Inputs&) {}, "ok"},
      {"fingerprints play no part", [](Inputs& in) { in.fingerprints = {"0123456789ABCDEF0123456789ABCDEF01234567"}; },
       "ok"},
      {"second listed key", [&](Inputs& in) { in.public_keys = {other.public_key_text(), signer.key_line()}; }, "ok"},
      {"bad key text", [&](Inputs& in) { in.public_keys.push_back("untrusted comment: nothing else"); },
       "signature: ungültiger Schlüssel: leer"},
      {"undecodable key", [&](Inputs& in) { in.public_keys = {"RWQ="}; },
       "signature: ungültiger Schlüssel: Invalid encoding in minisign data"},
      {"no keys listed", [&](Inputs& in) { in.public_keys.clear(); }, "key not allowed: " + signer_id},
      {"unknown key", [&](Inputs& in) { in.public_keys = {other.public_key_text()}; },
       "key not allowed: " + signer_id},
      {"bad key before missing file",
       [&](Inputs& in) {
         in.file = missing;
         in.public_keys = {"untrusted comment: x"};
       },
       "signature: ungültiger Schlüssel: leer"},
      {"unknown key before missing file",
       [&](Inputs& in) {
         in.file = missing;
         in.public_keys = {other.public_key_text()};
       },
       "key not allowed: " + signer_id},
      {"missing file", [&](Inputs& in) { in.file = missing; }, "io: NotFound " + missing.string()},
      {"unreadable signature", [](Inputs& in) { in.signature = "not a signature"; },
       "signature: Invalid encoding in minisign data"},
      {"empty signature", [](Inputs& in) { in.signature.clear(); }, "signature: Invalid encoding in minisign data"},
      {"legacy form",
       [&](Inputs& in) { in.signature = make_signature_parts(signer, content, false).text(); },
       "signature: StreamVerifier is only supported with non-legacy mode"},
      {"edited trusted comment",
       [&](Inputs& in) {
         auto parts = make_signature_parts(signer, content);
         // The global signature covers the trusted comment, so changing it after signing fails
         // even though the file is untouched.
         parts.trusted_line += " trusted";
         in.signature = parts.text();
       },
       "signature: The signature verification failed"},
      {"other file content", [&](Inputs& in) { in.signature = signer.sign(content + "!"); },
       "signature: The signature verification failed"},
      {"first of two keys with the same id",
       [&](Inputs& in) { in.public_keys = {twin.public_key_text(), signer.public_key_text()}; },
       "signature: The signature verification failed"},
      {"invalid UTF-8 in untrusted comment",
       [&](Inputs& in) {
         auto parts = make_signature_parts(signer, content);
         // No signature covers the untrusted comment, so even broken UTF-8 there leaves the check
         // valid.
         parts.untrusted_line = "untrusted comment: \xff\xfe signed";
         in.signature = parts.text();
       },
       "ok"},
      // Replaced by U+FFFD before reading, so the comment no longer matches
      // the bytes the global signature covers.
      {"invalid UTF-8 in trusted comment",
       [&](Inputs& in) { in.signature = make_signature_parts(signer, content, true, "file:\xff").text(); },
       "signature: The signature verification failed"},
      {"cancelled", [](Inputs& in) { in.token.cancel(); }, "cancelled"},
      {"unknown key before cancellation",
       [&](Inputs& in) {
         in.token.cancel();
         in.public_keys = {other.public_key_text()};
       },
       "key not allowed: " + signer_id},
      {"missing file before cancellation",
       [&](Inputs& in) {
         in.token.cancel();
         in.file = missing;
       },
       "io: NotFound " + missing.string()},
  };
  for (const Case& c : cases) {
    Inputs in = good();
    c.change(in);
    EXPECT_EQ(outcome(run(std::move(in))), c.expected) << c.name;
  }
}

TEST_F(MinisignArtifactTest, EmptyFileVerifies) {
  const fs::path empty = dir.path() / "empty.bin";
  write_file(empty, "");
  Inputs in = good();
  in.file = empty;
  // Signs zero bytes, so the check must reach its verdict without any file data.
  in.signature = signer.sign("");
  EXPECT_EQ(outcome(run(std::move(in))), "ok");
}

TEST_F(MinisignArtifactTest, TokenSetWhileStreamingCancels) {
  CancellationToken token;
  tl::expected<void, VerifyError> result;
  {
    // The writer thread blocks in open() until a reader opens the path, and the destructor joins
    // that thread, so run() has to open the pipe inside this block. 131072 bytes are twice Linux's
    // default pipe capacity, so the reader must have taken data before the token is set.
    test::CancelFifo fifo(dir.path() / "stream", token, 2 * 65536);
    Inputs in = good();
    in.file = fifo.path();
    in.token = token;
    result = run(std::move(in));
  }
  EXPECT_EQ(outcome(result), "cancelled");
}

// The type alone picks the check: the same inputs pass one branch and fail
// the other.
TEST(ArtifactSignatureType, DispatchesByType) {
  test::TempDir dir;
  const fs::path file = dir.path() / "setup.exe";
  // The same text is signed for Minisign below; the two must stay equal.
  write_file(file, "installer bytes");

  test::PgpTestSigner pgp;
  const auto key = pgp.generate({});
  const std::string pgp_signature = pgp.sign(file, key.primary);
  const std::vector<std::string> pgp_keys = {pgp.public_key_text(key.primary)};
  const std::vector<std::string> fingerprints = {key.primary};

  const MinisignKeyPair minisign = MinisignKeyPair::generate();
  const std::string minisign_signature = minisign.sign("installer bytes");
  const std::vector<std::string> minisign_keys = {minisign.public_key_text()};

  const auto check = [&](SignatureType type, const std::string& signature, const std::vector<std::string>& keys) {
    return verify_artifact_signature(file, signature, type, keys, fingerprints, ChecksumOrigin::Upstream,
                                     CancellationToken{});
  };
  EXPECT_EQ(outcome(check(SignatureType::Pgp, pgp_signature, pgp_keys)), "ok");
  EXPECT_EQ(outcome(check(SignatureType::Minisign, minisign_signature, minisign_keys)), "ok");
  // Crossed inputs have to fail, whichever error results.
  EXPECT_NE(outcome(check(SignatureType::Minisign, pgp_signature, pgp_keys)), "ok");
  EXPECT_NE(outcome(check(SignatureType::Pgp, minisign_signature, minisign_keys)), "ok");
}

}  // namespace
}  // namespace veltro

/*
 * Checks that a downloaded package is accepted only with a signature made by the configured key
 * and, where required, for the announced version. The fixture writes package bytes to a file and
 * runs verify_update_package on it with a key pair generated for the test. Refusals come in two
 * kinds: Signature when key, encoding or signature do not hold, and Failed when the signature
 * holds but its trusted comment names no version or another one. The helpers for base64, the
 * built-in key and the version field are tested directly.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/temp_dir.hpp"
#include "update_fakes.hpp"
#include "updater/signature.hpp"

namespace veltro::shell {
namespace {

using test::UpdateSigner;

constexpr std::string_view kPackage = "ELF\x7f new program bytes";

class UpdateSignature : public ::testing::Test {
 protected:
  // One path serves every call and is truncated each time, so a package is on disk only until the
  // next verify.
  std::filesystem::path write_package(std::string_view bytes) {
    const auto path = dir_.path() / "package";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }

  tl::expected<void, UpdateError> verify(std::string_view package, const std::string& signature,
                                         std::string_view announced = "0.2.0", bool require_version = true,
                                         std::string public_key = {}) {
    // An empty key stands for the fixture's own signer; a test of a bad key has to pass non-empty
    // text.
    if (public_key.empty()) public_key = signer_.public_key();
    const SignatureCheck check{public_key, signature, announced, require_version};
    return verify_update_package(write_package(package), check);
  }

  veltro::test::TempDir dir_;
  UpdateSigner signer_;
};

TEST_F(UpdateSignature, AcceptsTheSignedPackageOfTheAnnouncedVersion) {
  EXPECT_TRUE(verify(kPackage, signer_.signature_for(kPackage, "0.2.0")));
  // A leading v on either side names the same release.
  EXPECT_TRUE(verify(kPackage, signer_.signature_for(kPackage, "v0.2.0"), "0.2.0"));
  EXPECT_TRUE(verify(kPackage, signer_.signature_for(kPackage, "0.2.0"), "v0.2.0"));
  // Where the version is not required, a comment without one is fine.
  EXPECT_TRUE(verify(kPackage, signer_.signature(kPackage, "timestamp:1"), "0.2.0", false));
}

// What a refused check must report; `kind` keeps a wrong version apart from a signature that does
// not hold.
struct Refusal {
  const char* name;
  UpdateError::Kind kind;
  const char* text;  // part of the message
};

TEST_F(UpdateSignature, RefusesWhatTheKeyDoesNotVouchFor) {
  const UpdateSigner other;
  const std::string good = signer_.signature_for(kPackage, "0.2.0");
  // Proper base64 whose decoded bytes are not UTF-8, so the base64 step passes and the text check
  // after it has to refuse.
  std::string flipped = veltro::test::minisign_base64(std::string("\xff\xfe not text"));

  // The checks run while this array is being built, one after another on the same file; the loop
  // below only looks at the stored results. Trusted comment fields are separated by tabs, so
  // "timestamp:1 version:0.2.0" is a single field and names no version. The malformed key expects
  // an empty text, which find() locates in any message, so that row checks the kind alone.
  const std::pair<Refusal, tl::expected<void, UpdateError>> cases[] = {
      {{"signed with another key", UpdateError::Kind::Signature, "different key"},
       verify(kPackage, other.signature_for(kPackage, "0.2.0"))},
      {{"tampered package", UpdateError::Kind::Signature, "verification failed"},
       verify("ELF\x7f new program bytez", good)},
      {{"signed for another version", UpdateError::Kind::Failed,
        "signed for version 0.2.1 but the update endpoint announced version 0.2.0"},
       verify(kPackage, signer_.signature_for(kPackage, "0.2.1"))},
      {{"no version in the comment", UpdateError::Kind::Failed,
        "does not specify the version it was signed for"},
       verify(kPackage, signer_.signature(kPackage, "timestamp:1700000000\tfile:x"))},
      {{"version not a field of its own", UpdateError::Kind::Failed, "does not specify the version"},
       verify(kPackage, signer_.signature(kPackage, "timestamp:1 version:0.2.0"))},
      {{"signature not base64", UpdateError::Kind::Signature, "not valid base64"}, verify(kPackage, "%%%%")},
      {{"signature not text", UpdateError::Kind::Signature, "not valid UTF-8"}, verify(kPackage, flipped)},
      {{"signature malformed", UpdateError::Kind::Signature, "Invalid encoding"},
       verify(kPackage, veltro::test::minisign_base64(std::string("untrusted comment: x\nAAAA\n")))},
      {{"key malformed", UpdateError::Kind::Signature, ""},
       verify(kPackage, good, "0.2.0", true,
              veltro::test::minisign_base64(std::string("nur ein Kommentar\n")))},
  };
  for (const auto& [refusal, result] : cases) {
    SCOPED_TRACE(refusal.name);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, refusal.kind) << result.error().message;
    EXPECT_NE(result.error().message.find(refusal.text), std::string::npos) << result.error().message;
  }
}

TEST(UpdateBase64, ReadsOnlyCanonicalText) {
  EXPECT_EQ(decode_update_base64("aGFsbG8="), "hallo");
  EXPECT_EQ(decode_update_base64("aGFsbG8h"), "hallo!");
  EXPECT_EQ(decode_update_base64("aGE="), "ha");
  EXPECT_EQ(decode_update_base64("aA=="), "h");
  EXPECT_EQ(decode_update_base64(""), "");
  // Each text breaks one rule: missing padding, data after padding, leftover bits, a lone
  // character, a line break, the URL alphabet. In "aB==" the B adds 000001, whose last four bits
  // belong to no byte and are not zero; "aA==" gives the same "h" with those bits clear.
  for (const char* bad : {"aGFsbG8", "aGE=aGE=", "aB==", "a===", "aGFs\nbG8=", "aGFsbG8-"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(decode_update_base64(bad), std::nullopt);
  }
}

TEST(UpdateBase64, TheBuiltInKeyDecodes) {
  // Guards the values built into the program: a key that does not decode would make every update
  // check fail.
  const UpdaterConfig config = builtin_updater_config();
  EXPECT_EQ(config.public_key.size(), 152u);
  EXPECT_TRUE(decode_update_public_key(config.public_key));
  EXPECT_TRUE(config.require_signed_version);
  EXPECT_EQ(config.windows_install_mode, "passive");
  ASSERT_EQ(config.endpoints.size(), 2u);
  EXPECT_EQ(config.endpoints[0], "https://veltro.studio/releases/latest.json");
  EXPECT_TRUE(config.endpoints[1].ends_with("/releases/latest/download/latest.json"));
}

TEST(UpdateBase64, FindsTheSignedVersionField) {
  EXPECT_EQ(signed_version("timestamp:1\tversion:1.2.3\tfile:x"), "1.2.3");
  // An empty version field is present but empty, which differs from nullopt for no such field. The
  // name must open a tab-separated field, so "file:version:2" does not count.
  EXPECT_EQ(signed_version("version:"), "");
  EXPECT_EQ(signed_version("timestamp:1\tfile:version:2"), std::nullopt);
}

}  // namespace
}  // namespace veltro::shell

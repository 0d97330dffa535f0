/*
 * Tests the OpenPGP code in two layers. The first tests fill in signature and key records by hand,
 * so fingerprint normalization, self-signature matching, expiry, revocation and hash strength are
 * checked without any cryptography. The PgpVerify fixture then generates real keys once for the
 * whole suite and exports them as text; its tests sign a small artifact file and hand file,
 * signature, key texts and allowed fingerprints to verify_pgp_signature. The suite setup depends
 * on its order, because signatures and exports that need an unrevoked key must be made before the
 * revocation. The German messages are part of the checked result.
 */
#include "verify/openpgp.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/temp_dir.hpp"
#include "core/verify/openpgp_fixtures.hpp"
#include "util/time.hpp"

namespace veltro {
namespace {

// --- normalize_fingerprint ------------------------------------------------------

TEST(PgpFingerprint, NormalizesWhiteSpaceAndCase) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"0123456789abcdef0123456789ABCDEF01234567", "0123456789ABCDEF0123456789ABCDEF01234567"},
      {"0123 4567 89AB CDEF", "0123456789ABCDEF"},
      {" \t\n\v\f\rab\r\n", "AB"},
      {"a\u0085b\u00A0c\u1680d", "ABCD"},
      {"a\u2000b\u200Ac\u2028d\u2029e", "ABCDE"},
      {"a\u202Fb\u205Fc\u3000d", "ABCD"},
      {"a\u200Bb", "A\u200BB"},  // zero-width space is not white space
      {"stra\u00DFe", "STRASSE"},  // full Unicode upper-case mapping
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_fingerprint(c.input), c.expected) << c.input;
  }
}

// --- self-signatures and key validity ---------------------------------------------

constexpr const char* kPrimaryFp = "AAAABBBBCCCCDDDDEEEEFFFF0000111122223333";
// The last 16 hex digits of kPrimaryFp, which is how a version 4 OpenPGP key id relates to its
// fingerprint. Keep the two constants in step.
constexpr const char* kPrimaryId = "0000111122223333";

// Names the primary by fingerprint only and leaves the key id list empty. Tests that need a
// foreign issuer overwrite issuer_fingerprints afterwards. The expiration is a number of seconds
// counted from the creation of the key, not of the signature.
PgpSignatureInfo self_sig(std::uint8_t type, std::optional<std::int64_t> created,
                          std::optional<std::uint32_t> expiration = std::nullopt) {
  PgpSignatureInfo sig;
  sig.type = type;
  sig.created = created;
  sig.key_expiration = expiration;
  sig.issuer_fingerprints = {kPrimaryFp};
  return sig;
}

// A self-signature has to be readable, have one of the accepted types and name the primary as
// issuer. Either a matching fingerprint or a matching key id is enough, so a foreign fingerprint
// next to the right key id still counts, while a signature that names no issuer does not.
TEST(PgpSelfSignature, TypesAndIssuers) {
  struct Case {
    const char* name;
    std::uint8_t type;
    std::vector<std::string> fingerprints;
    std::vector<std::string> key_ids;
    bool readable;
    bool expected;
  } cases[] = {
      {"generic certification", 0x10, {kPrimaryFp}, {}, true, true},
      {"positive certification", 0x13, {kPrimaryFp}, {}, true, true},
      {"subkey binding", 0x18, {kPrimaryFp}, {}, true, true},
      {"direct key", 0x1F, {kPrimaryFp}, {}, true, true},
      {"key revocation", 0x20, {kPrimaryFp}, {}, true, false},
      {"primary key binding", 0x19, {kPrimaryFp}, {}, true, false},
      {"binary document", 0x00, {kPrimaryFp}, {}, true, false},
      {"key id only", 0x13, {}, {kPrimaryId}, true, true},
      {"key id in lower case", 0x13, {}, {"0000111122223333"}, true, true},
      {"other fingerprint, own key id", 0x13, {"1111111111111111111111111111111111111111"}, {kPrimaryId}, true,
       true},
      {"other issuer", 0x13, {"1111111111111111111111111111111111111111"}, {"1111111111111111"}, true, false},
      {"no issuer", 0x13, {}, {}, true, false},
      {"unreadable", 0x13, {kPrimaryFp}, {kPrimaryId}, false, false},
  };
  for (const Case& c : cases) {
    PgpSignatureInfo sig;
    sig.type = c.type;
    sig.readable = c.readable;
    sig.issuer_fingerprints = c.fingerprints;
    sig.issuer_key_ids = c.key_ids;
    // Type 0x18 is accepted here although it binds a subkey, because the primary issues it. Type
    // 0x19 is refused: that one is made by the subkey over the primary.
    EXPECT_EQ(is_self_signature(sig, kPrimaryFp, kPrimaryId), c.expected) << c.name;
  }
  // The primary's fingerprint may come in lower case as well.
  EXPECT_TRUE(is_self_signature(self_sig(0x13, 1), "aaaabbbbccccddddeeeeffff0000111122223333", kPrimaryId));
}

// The newest self-signature, whether on the key or on a user id, decides alone; an older expiry
// does not survive a newer signature without one. On equal times the later one in order wins, with
// key signatures taken before user ids: expirations 60 and 90, both signed at 100, give 1000 + 90
// = 1090.
TEST(PgpKeyValidity, NewestSelfSignatureDecidesExpiry) {
  // Dated 500, this would be the newest signature in its row and would give an expiry of 1010 if
  // it were counted. The row expects no expiry, which shows that the issuer is checked before the
  // dates are compared.
  PgpSignatureInfo third_party = self_sig(0x10, 500, 10);
  third_party.issuer_fingerprints = {"9999999999999999999999999999999999999999"};
  // Unlike a certification, a revocation counts without an issuer match. It sets only the revoked
  // flag; the expiry of 1060 in its row still comes from the self-signature.
  PgpSignatureInfo revocation = self_sig(kPgpKeyRevocation, 50);
  revocation.issuer_fingerprints = {"9999999999999999999999999999999999999999"};  // whoever issued it

  struct Case {
    const char* name;
    std::vector<PgpSignatureInfo> key_signatures;
    // One inner list for each user id. The newest signature is sought across all of them, so the
    // row with times 200 and 100 on two user ids takes its expiry from the first.
    std::vector<std::vector<PgpSignatureInfo>> user_ids;
    // In order: whether there is an expiry, the expiry second, and whether the key is revoked.
    // Values are compared as a whole, so a key without expiry must also report 0 as its second.
    KeyValidity expected;
  } cases[] = {
      {"no signatures", {}, {}, {false, 0, false}},
      {"certification with expiry", {}, {{self_sig(0x13, 100, 3600)}}, {true, 1000 + 3600, false}},
      {"expiry zero means none", {}, {{self_sig(0x13, 100, 0)}}, {false, 0, false}},
      {"newest without expiry wins", {}, {{self_sig(0x13, 100, 3600), self_sig(0x13, 200)}}, {false, 0, false}},
      {"newest with expiry wins", {}, {{self_sig(0x13, 200, 60)}, {self_sig(0x13, 100)}}, {true, 1060, false}},
      {"missing creation time is oldest",
       {},
       {{self_sig(0x13, 100, 60), self_sig(0x13, std::nullopt)}},
       {true, 1060, false}},
      {"equal times: later in order", {}, {{self_sig(0x13, 100, 60), self_sig(0x13, 100, 90)}}, {true, 1090, false}},
      {"direct key before user ids",
       {self_sig(kPgpDirectKey, 100, 60)},
       {{self_sig(0x13, 100, 90)}},
       {true, 1090, false}},
      {"direct key newest", {self_sig(kPgpDirectKey, 300, 60)}, {{self_sig(0x13, 100)}}, {true, 1060, false}},
      {"third-party certification ignored", {}, {{self_sig(0x13, 100), third_party}}, {false, 0, false}},
      {"revocation by anyone", {revocation}, {{self_sig(0x13, 100, 60)}}, {true, 1060, true}},
  };
  for (const Case& c : cases) {
    PgpPublicKeyInfo key;
    key.fingerprint = kPrimaryFp;
    key.key_id = kPrimaryId;
    // Every expiry in the table is counted from this value: an expiration of 3600 gives 4600,
    // whatever the date of the signature.
    key.created = 1000;
    key.key_signatures = c.key_signatures;
    key.user_id_certifications = c.user_ids;
    EXPECT_EQ(primary_key_validity(key), c.expected) << c.name;
  }
}

// The subkey follows the same rules through its binding signatures: the newest binding issued by
// the primary sets the expiry, and a revocation counts whoever issued it.
TEST(PgpKeyValidity, SubkeyBindingAndRevocation) {
  PgpPublicKeyInfo primary;
  primary.fingerprint = kPrimaryFp;
  primary.key_id = kPrimaryId;
  primary.created = 1000;
  PgpSignatureInfo foreign_revocation = self_sig(kPgpSubkeyRevocation, 400);
  foreign_revocation.issuer_fingerprints = {"9999999999999999999999999999999999999999"};
  // Newer than the real binding in its row and with a short expiration, so counting it would turn
  // the expected "no expiry" into 2000 + 5 = 2005.
  PgpSignatureInfo foreign_binding = self_sig(kPgpSubkeyBinding, 900, 5);
  foreign_binding.issuer_fingerprints = {"9999999999999999999999999999999999999999"};

  struct Case {
    const char* name;
    std::vector<PgpSignatureInfo> signatures;
    KeyValidity expected;
  } cases[] = {
      {"binding without expiry", {self_sig(kPgpSubkeyBinding, 100)}, {false, 0, false}},
      {"binding with expiry from subkey creation", {self_sig(kPgpSubkeyBinding, 100, 50)}, {true, 2050, false}},
      {"newest binding counts",
       {self_sig(kPgpSubkeyBinding, 300, 70), self_sig(kPgpSubkeyBinding, 100, 50)},
       {true, 2070, false}},
      {"foreign binding ignored", {self_sig(kPgpSubkeyBinding, 100), foreign_binding}, {false, 0, false}},
      {"revocation by anyone", {self_sig(kPgpSubkeyBinding, 100), foreign_revocation}, {false, 0, true}},
  };
  for (const Case& c : cases) {
    PgpSubkeyInfo sub;
    // Deliberately different from the primary's 1000, so that counting from the wrong key shows
    // up: an expiration of 50 must give 2050, not 1050.
    sub.created = 2000;
    sub.signatures = c.signatures;
    EXPECT_EQ(subkey_validity(primary, sub), c.expected) << c.name;
  }
}

// Strength is a list of accepted ids, not a threshold: 11 (SHA224) is refused although 8 to 10 are
// accepted, and unknown ids are refused too. An id without a name is written as its decimal
// number, as with 13, 4 and 255.
TEST(PgpHash, NamesAndStrength) {
  struct Case {
    std::uint8_t id;
    const char* name;
    bool strong;
  } cases[] = {
      {0, "NONE", false},   {1, "MD5", false},     {2, "SHA1", false},         {3, "RIPEMD160", false},
      {8, "SHA256", true},  {9, "SHA384", true},   {10, "SHA512", true},       {11, "SHA224", false},
      {12, "SHA3_256", true}, {14, "SHA3_512", true}, {110, "Private10", false}, {13, "13", false},
      {4, "4", false},      {255, "255", false},
  };
  for (const Case& c : cases) {
    // The cast makes a failure print a number; a std::uint8_t would be streamed as a character.
    EXPECT_EQ(is_strong_pgp_hash(c.id), c.strong) << int(c.id);
    // Names are compared for refused ids, the ones whose name ends up in a refusal message. For
    // strong ids the name in the table only labels the row.
    if (!c.strong) {
      EXPECT_EQ(pgp_hash_name(c.id), c.name) << int(c.id);
    }
  }
}

// --- real keys and signatures ----------------------------------------------------

std::string lower(std::string text) {
  // std::tolower is defined only for EOF and values that fit an unsigned char, so a plain char
  // that may be negative has to be converted first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Replaces whatever the file held. Binary mode keeps the newline bytes as given, and the stream is
// closed on return, so the next reader sees the full content.
void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Both the suite setup and SetUp write these bytes. The signatures made in advance match a test's
// own file only as long as the two stay identical.
constexpr std::string_view kContent = "program archive content\n";

// Keys shared by the tests below; generating them once keeps the suite quick.
// librnp signs with no revoked key, so those signatures are made beforehand,
// over the same content that every test's artifact file holds.
struct PgpKeys {
  // Signing and revoking name a key by its fingerprint alone, so they have to go through the
  // signer that generated it.
  test::PgpTestSigner signer;
  std::uint32_t past = 0;  // creation time of the keys made in the past
  // Each key except main and other carries one special condition: an expiring primary, an expiring
  // subkey, a revoked primary or a revoked subkey. A refusal can thus be traced to a single cause.
  test::PgpTestSigner::Key main, other, expiring, subkey_expiring, revoked, revoked_subkey;
  std::string main_text, main_binary, other_text, expiring_text, subkey_expiring_text;
  // revoked_before and revoked_text hold the same key, exported before and after its revocation.
  // Tests pass both to see how two texts with one key are combined.
  std::string revoked_before, revoked_text, revoked_subkey_text;
  std::string revoked_signature, revoked_subkey_signature;
};

class PgpVerify : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The tests only read the keys afterwards, so a
  // test that revoked or changed one would affect those that run later.
  static void SetUpTestSuite() {
    keys_ = std::make_unique<PgpKeys>();
    PgpKeys& k = *keys_;
    // Ten days, or 864000 seconds, ago. The lifetimes of 1000 and 500 seconds below are therefore
    // long over, and signatures can be dated just before or just after an expiry without lying in
    // the future.
    k.past = static_cast<std::uint32_t>(unix_seconds_now() - 10 * 86400);
    k.main = k.signer.generate({.created_at = k.past});
    k.other = k.signer.generate({.created_at = k.past, .user_id = "Other <other@example.org>"});
    // The expiration is relative to created_at, so this primary expires at past + 1000 and the
    // subkey of the next key at past + 500.
    k.expiring = k.signer.generate({.created_at = k.past, .expiration = 1000});
    k.subkey_expiring = k.signer.generate({.created_at = k.past, .subkey_expiration = 500});
    k.revoked = k.signer.generate({.created_at = k.past});
    k.revoked_subkey = k.signer.generate({.created_at = k.past});
    k.main_text = k.signer.public_key_text(k.main.primary);
    // The false asks for the binary form instead of the armored text; the policy table feeds it in
    // together with a binary signature.
    k.main_binary = k.signer.public_key_text(k.main.primary, false);
    k.other_text = k.signer.public_key_text(k.other.primary);
    k.expiring_text = k.signer.public_key_text(k.expiring.primary);
    k.subkey_expiring_text = k.signer.public_key_text(k.subkey_expiring.primary);
    // Has to stay above the revocation below, otherwise this text would carry the revocation as
    // well.
    k.revoked_before = k.signer.public_key_text(k.revoked.primary);
    {
      // The directory is needed only while signing. The signatures are kept as strings and later
      // checked against another file with the same content.
      test::TempDir dir;
      write_file(dir.path() / "artifact.bin", kContent);
      // Dated past + 100, well before the revocation. The policy table uses it to show that a
      // revoked key is refused even for signatures that are older than its revocation.
      k.revoked_signature = k.signer.sign(dir.path() / "artifact.bin", k.revoked.subkey, "SHA256", k.past + 100);
      k.revoked_subkey_signature = k.signer.sign(dir.path() / "artifact.bin", k.revoked_subkey.subkey);
    }
    k.signer.revoke(k.revoked.primary);
    k.revoked_text = k.signer.public_key_text(k.revoked.primary);
    // Only the subkey is revoked here; the primary must stay unrevoked, which
    // ReadsSignatureAndKeyFacts checks.
    k.signer.revoke(k.revoked_subkey.subkey);
    k.revoked_subkey_text = k.signer.public_key_text(k.revoked_subkey.primary);
  }
  // Releases the keys when the suite ends rather than leaving them to static destruction at
  // process exit.
  static void TearDownTestSuite() { keys_.reset(); }

  // Every test gets its own directory and a fresh file, so a test may overwrite the artifact
  // without disturbing the others.
  void SetUp() override {
    file_ = dir_.path() / "artifact.bin";
    write_file(file_, kContent);
  }

  // Signs the file as it is at the time of the call. A test that alters the file has to sign
  // first.
  std::string sign(const std::string& fingerprint, const char* hash = "SHA256",
                                 std::uint32_t created_at = 0, bool armored = true) {
    return keys_->signer.sign(file_, fingerprint, hash, created_at, armored);
  }

  static inline std::unique_ptr<PgpKeys> keys_;
  test::TempDir dir_;
  std::filesystem::path file_;
};

// The fixed frame around every refusal that comes from checking the signature itself. The reason
// inside is either an English text about the signature or a German one about the validity of the
// key.
std::string mismatch_text(std::string_view reason) {
  return "Signatur passt nicht zur Datei oder stammt nicht von einem erlaubten Schlüssel (" + std::string(reason) +
         ")";
}

// Wraps the message in its alternative of the error variant. Comparing with it checks the kind of
// error as well as its text, so a key that is not allowed cannot pass for a bad signature.
VerifyError signature_error(std::string message) { return VerifyError{VerifyError::Signature{std::move(message)}}; }
VerifyError not_allowed(std::string message) { return VerifyError{VerifyError::KeyNotAllowed{std::move(message)}}; }

// Expected whenever no key with an allowed primary fingerprint is found, whether the texts are
// absent, unreadable or hold only other keys.
const std::string kNoListedKey = "Keiner der hinterlegten öffentlichen Schlüssel passt zu den erlaubten Fingerabdrücken";

// On success the result is the fingerprint of the primary, even when a subkey signed. The
// allow-list works on primaries as well: listing the subkey's own fingerprint does not admit its
// signature.
TEST_F(PgpVerify, AcceptsAndRefusesByPolicy) {
  const PgpKeys& k = *keys_;
  const std::int64_t p = k.past;
  const auto up = ChecksumOrigin::Upstream;
  const auto pinned = ChecksumOrigin::VeltroPinned;

  struct Case {
    const char* name;
    // Filled while the table is built, so every signature exists before the first check runs.
    std::string signature;
    std::vector<std::string> key_texts;
    std::vector<std::string> fingerprints;
    // Decides how weak hashes are treated: SHA1 ends the check for Upstream, while the same kind
    // of signature goes on to the key check for VeltroPinned.
    ChecksumOrigin origin;
    tl::expected<std::string, VerifyError> expected;
  };
  // Expiry is compared with the signing time, not with the present, and the expiry second itself
  // still counts as valid. For the primary, p + 1000 passes and p + 1001 fails; for the subkey the
  // pair is p + 500 and p + 501. The SHA-1 row without key texts would end in the not-allowed
  // error if keys were looked at first. With several texts for one key, a single accepting text is
  // enough, so the unrevoked copy after the revoked one succeeds.
  const std::vector<Case> cases = {
      {"primary key", sign(k.main.primary), {k.main_text}, {k.main.primary}, up, k.main.primary},
      {"signing subkey gives the primary", sign(k.main.subkey), {k.main_text}, {k.main.primary}, up, k.main.primary},
      {"binary signature and key", sign(k.main.subkey, "SHA512", 0, false), {k.main_binary}, {k.main.primary}, up,
       k.main.primary},
      {"allow-list entry in lower case with spaces",
       sign(k.main.primary),
       {k.main_text},
       {" " + lower(k.main.primary.substr(0, 20)) + " \u00A0\t" + lower(k.main.primary.substr(20)) + "\n"},
       up,
       k.main.primary},
      {"later key text after an unreadable one",
       sign(k.main.primary),
       {"not a key", k.other_text, k.main_text},
       {k.main.primary},
       up,
       k.main.primary},
      {"primary not allowed", sign(k.main.primary), {k.main_text}, {k.other.primary}, up,
       tl::unexpected(not_allowed(kNoListedKey))},
      {"subkey fingerprint never admits", sign(k.main.subkey), {k.main_text}, {k.main.subkey}, up,
       tl::unexpected(not_allowed(kNoListedKey))},
      {"only an unreadable key text", sign(k.main.primary), {"-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nxx\n"},
       {k.main.primary}, up, tl::unexpected(not_allowed(kNoListedKey))},
      {"no key texts", sign(k.main.primary), {}, {k.main.primary}, up, tl::unexpected(not_allowed(kNoListedKey))},
      {"signed by a key that is not allowed",
       sign(k.other.primary),
       {k.main_text, k.other_text},
       {k.main.primary},
       up,
       tl::unexpected(signature_error(mismatch_text("signature was not issued by key " + k.main.subkey_id)))},
      {"SHA-1 refused for upstream before any key is read", sign(k.main.primary, "SHA1"), {}, {k.main.primary}, up,
       tl::unexpected(
           signature_error("Die Signatur nutzt den Hash SHA1 (zu schwach; erlaubt sind SHA-256 und stärker)"))},
      {"SHA-224 refused for upstream", sign(k.main.primary, "SHA224"), {k.main_text}, {k.main.primary}, up,
       tl::unexpected(
           signature_error("Die Signatur nutzt den Hash SHA224 (zu schwach; erlaubt sind SHA-256 und stärker)"))},
      {"SHA-1 goes on for a pinned checksum", sign(k.main.primary, "SHA1"), {k.main_text}, {k.main.primary}, pinned,
       k.main.primary},
      {"primary valid up to its expiry second", sign(k.expiring.primary, "SHA256", p + 1000), {k.expiring_text},
       {k.expiring.primary}, up, k.expiring.primary},
      {"signed while valid, expired since", sign(k.expiring.subkey, "SHA256", p + 500), {k.expiring_text},
       {k.expiring.primary}, up, k.expiring.primary},
      {"primary expired at signing time",
       sign(k.expiring.primary, "SHA256", p + 1001),
       {k.expiring_text},
       {k.expiring.primary},
       up,
       tl::unexpected(signature_error(mismatch_text("Schlüssel " + k.expiring.primary +
                                                    ": der Schlüssel war zum Zeitpunkt der Signatur abgelaufen")))},
      {"subkey valid up to its expiry second", sign(k.subkey_expiring.subkey, "SHA256", p + 500),
       {k.subkey_expiring_text}, {k.subkey_expiring.primary}, up, k.subkey_expiring.primary},
      {"subkey expired at signing time",
       sign(k.subkey_expiring.subkey, "SHA256", p + 501),
       {k.subkey_expiring_text},
       {k.subkey_expiring.primary},
       up,
       tl::unexpected(signature_error(mismatch_text("Unterschlüssel von " + k.subkey_expiring.primary +
                                                    ": der Schlüssel war zum Zeitpunkt der Signatur abgelaufen")))},
      {"revoked primary, signature older than the revocation",
       k.revoked_signature,
       {k.revoked_text},
       {k.revoked.primary},
       up,
       tl::unexpected(
           signature_error(mismatch_text("Schlüssel " + k.revoked.primary + ": der Schlüssel ist widerrufen")))},
      {"same key in a second text without the revocation",
       k.revoked_signature,
       {k.revoked_text, k.revoked_before},
       {k.revoked.primary},
       up,
       k.revoked.primary},
      {"revoked subkey",
       k.revoked_subkey_signature,
       {k.revoked_subkey_text},
       {k.revoked_subkey.primary},
       up,
       tl::unexpected(signature_error(
           mismatch_text("Unterschlüssel von " + k.revoked_subkey.primary + ": der Schlüssel ist widerrufen")))},
  };

  for (const Case& c : cases) {
    const auto result = verify_pgp_signature(file_, c.signature, c.key_texts, c.fingerprints, c.origin);
    // The branches differ only in what a failure prints: the error behind an unexpected refusal,
    // or the fingerprint behind an unexpected acceptance.
    if (c.expected) {
      EXPECT_EQ(result, c.expected) << c.name << ": " << (result ? "" : verify_error_text(result.error()));
    } else {
      EXPECT_EQ(result, c.expected) << c.name << ": " << (result ? *result : verify_error_text(result.error()));
    }
  }
}

TEST_F(PgpVerify, TamperedFileFailsWithTheLastAttemptsReason) {
  const PgpKeys& k = *keys_;
  // Has to come before the file is rewritten, since sign reads its current content.
  const auto signature = sign(k.main.subkey);
  write_file(file_, "program archive content, altered\n");
  const auto result = verify_pgp_signature(file_, signature, {k.main_text}, {k.main.primary},
                                           ChecksumOrigin::Upstream);
  // Stops the test here, because error() may only be used when the result holds no value.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), signature_error(mismatch_text("Invalid signature")));

  // Two texts with the same key: the reason comes from the last attempt.
    write_file(file_, "altered again\n");
  // The order is the reverse of the one in the policy table. The unrevoked copy fails on the
  // altered content first, then the revoked copy fails on its revocation, and that second reason
  // is the one reported.
  const auto twice = verify_pgp_signature(file_, k.revoked_signature, {k.revoked_before, k.revoked_text},
                                          {k.revoked.primary}, ChecksumOrigin::Upstream);
  EXPECT_EQ(twice, tl::unexpected(signature_error(
                       mismatch_text("Schlüssel " + k.revoked.primary + ": der Schlüssel ist widerrufen"))));
}

// Whatever reaches the process's standard error (descriptor 2) while `work` runs.
std::string standard_error_of(const std::function<void()>& work) {
  // Sends out text that is still buffered while descriptor 2 points to its usual target, so it is
  // not mistaken for output of work.
  std::fflush(stderr);
  // Keeps a second descriptor for the original target, the only way back once dup2 has replaced
  // descriptor 2. Working on descriptors also catches output that bypasses the C++ streams.
  const int saved = ::dup(2);
  // A file takes any amount of output, where a pipe without a reader would block once full. It is
  // deleted by itself when closed.
  std::FILE* sink = std::tmpfile();
  if (saved < 0 || sink == nullptr) {
    ADD_FAILURE() << "standard error not captured";
    return {};
  }
  ::dup2(::fileno(sink), 2);
  // The work has to return normally, as descriptor 2 is restored by the plain code after it.
  work();
  // Must come before the descriptor is restored, or text still buffered by stdio would go to the
  // real standard error and be missing from the result.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::string written;
  // Descriptor 2 was a duplicate of the sink's and shared its file offset, so the position is now
  // behind the last byte written. Without going back, nothing would be read.
  std::rewind(sink);
  // The int keeps EOF distinct from a byte of value 0xFF.
  for (int c = std::fgetc(sink); c != EOF; c = std::fgetc(sink)) written.push_back(static_cast<char>(c));
  std::fclose(sink);
  return written;
}

// librnp prints its own diagnostics ("signer's key not found") to the
// standard error; a check, refused or not, must leave it alone.
TEST_F(PgpVerify, LeavesTheStandardErrorAlone) {
  const PgpKeys& k = *keys_;
  struct Case {
    const char* name;
    std::string signature;
    bool accepted;
  };
  // Signing happens while this table is built, outside the capture, so only output from the check
  // itself is counted.
  const Case cases[] = {
      {"signer unknown", sign(k.other.primary), false},
      {"signer listed", sign(k.main.subkey), true},
  };
  for (const Case& c : cases) {
    // Lives outside the lambda because the capture hands back only the text that was written.
    tl::expected<std::string, VerifyError> result;
    const std::string written = standard_error_of([&] {
      result = verify_pgp_signature(file_, c.signature, {k.main_text}, {k.main.primary}, ChecksumOrigin::Upstream);
    });
    EXPECT_EQ(result.has_value(), c.accepted) << c.name;
    EXPECT_EQ(written, "") << c.name;
  }
}

TEST_F(PgpVerify, EarlyFailures) {
  const PgpKeys& k = *keys_;
  const auto good = sign(k.main.primary);
  const std::filesystem::path missing = dir_.path() / "missing.bin";
  const std::string read_prefix = "Signaturdatei nicht lesbar: ";

  // No allow-list: nothing else is looked at, not even the file.
  EXPECT_EQ(verify_pgp_signature(missing, good, {k.main_text}, {}, ChecksumOrigin::Upstream),
            tl::unexpected(not_allowed("Für diese Signatur ist kein Fingerabdruck als vertrauenswürdig hinterlegt")));

  // A directory is reported just like a missing file: kind NotFound, with the path as given and no
  // system error code.
  for (const auto& path : {missing, dir_.path()}) {
    const auto result = verify_pgp_signature(path, good, {k.main_text}, {k.main.primary}, ChecksumOrigin::Upstream);
    ASSERT_FALSE(result) << path;
    // get_if yields null for any other kind of error, so a wrong kind ends in a test failure and
    // not in an exception.
    const auto* io = std::get_if<IoError>(&result.error().v);
    ASSERT_NE(io, nullptr) << path;
    EXPECT_EQ(io->op, IoOp::Read);
    EXPECT_EQ(io->path, path);
    EXPECT_EQ(io->source.kind, OsErrorKind::NotFound);
    EXPECT_FALSE(io->source.has_code());
  }

  // In turn: nothing, plain text, a key block where a signature belongs, armor around a useless
  // packet, and a valid signature cut in half.
  const std::string unreadable[] = {
      "",
      "hello, this is no signature",
      k.main_text,
      "-----BEGIN PGP SIGNATURE-----\n\nAAAA\n-----END PGP SIGNATURE-----\n",
      good.substr(0, good.size() / 2),
  };
  for (const auto& signature : unreadable) {
    const auto result =
        verify_pgp_signature(file_, signature, {k.main_text}, {k.main.primary}, ChecksumOrigin::Upstream);
    ASSERT_FALSE(result);
    const auto* error = std::get_if<VerifyError::Signature>(&result.error().v);
    ASSERT_NE(error, nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The next line asks for some reason after the prefix without fixing its wording.
    EXPECT_EQ(error->message.rfind(read_prefix, 0), 0u) << error->message;
    EXPECT_GT(error->message.size(), read_prefix.size()) << error->message;
  }
}

// Checks what the parsers report about real data, whereas the validity tests above fill in the
// same records by hand.
TEST_F(PgpVerify, ReadsSignatureAndKeyFacts) {
  const PgpKeys& k = *keys_;
  const auto signature = read_pgp_signature(sign(k.main.subkey, "SHA384", k.past + 42));
  ASSERT_TRUE(signature) << signature.error();
  EXPECT_TRUE(signature->readable);
  EXPECT_EQ(signature->type, 0x00);
  EXPECT_EQ(signature->hash_algorithm, 9);
  EXPECT_EQ(signature->created, k.past + 42);
  // The issuer is the subkey that signed, not its primary. Finding the primary behind it is left
  // to verify_pgp_signature.
  EXPECT_EQ(signature->issuer_fingerprints, std::vector<std::string>{k.main.subkey});
  EXPECT_EQ(signature->issuer_key_ids, std::vector<std::string>{k.main.subkey_id});

  // Two keys in one text, in order.
  const auto keys = read_pgp_public_keys(k.expiring_text + k.subkey_expiring_text);
  // Guards the indexing below; the count of subkeys is asserted for the same reason.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].fingerprint, k.expiring.primary);
  EXPECT_EQ(keys[0].created, k.past);
  // The outer parentheses are needed because the preprocessor would otherwise split the braced
  // list at its commas into extra macro arguments.
  EXPECT_EQ(primary_key_validity(keys[0]), (KeyValidity{true, k.past + 1000, false}));
  EXPECT_EQ(keys[1].fingerprint, k.subkey_expiring.primary);
  // The limit of the subkey must not spread to its primary: the primary has no expiry, while the
  // subkey below ends at past + 500.
  EXPECT_EQ(primary_key_validity(keys[1]), (KeyValidity{false, 0, false}));
  ASSERT_EQ(keys[1].subkeys.size(), 1u);
  EXPECT_EQ(keys[1].subkeys[0].fingerprint, k.subkey_expiring.subkey);
  EXPECT_EQ(subkey_validity(keys[1], keys[1].subkeys[0]), (KeyValidity{true, k.past + 500, false}));

  const auto revoked = read_pgp_public_keys(k.revoked_text);
  ASSERT_EQ(revoked.size(), 1u);
  EXPECT_TRUE(primary_key_validity(revoked[0]).revoked);
  const auto revoked_sub = read_pgp_public_keys(k.revoked_subkey_text);
  ASSERT_EQ(revoked_sub.size(), 1u);
  ASSERT_EQ(revoked_sub[0].subkeys.size(), 1u);
  // Revocation stays with the key it was issued for: revoking the subkey leaves the primary
  // usable.
  EXPECT_FALSE(primary_key_validity(revoked_sub[0]).revoked);
  EXPECT_TRUE(subkey_validity(revoked_sub[0], revoked_sub[0].subkeys[0]).revoked);

  // Text without a key gives an empty list and not an error, which lets a check move on to the
  // next key text.
  EXPECT_TRUE(read_pgp_public_keys("no key at all").empty());
  EXPECT_TRUE(read_pgp_public_keys("").empty());
}

}  // namespace
}  // namespace veltro

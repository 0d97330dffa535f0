/*
 * Follows minisign texts from base64 line to verdict: key ids and public keys are read first, then
 * a signature text is matched to one of the keys by id, and last the signature is checked against
 * the data, whole or in pieces. Reading and checking are separate steps, so a text can parse well
 * and still fail verification. Key pairs come from the fixtures at run time, and SignatureParts
 * lets a test damage one piece of an otherwise valid text. Expected error texts are compared word
 * for word, so a changed wording breaks these tests.
 */
#include "verify/minisign.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/verify/minisign_fixtures.hpp"

namespace veltro {
namespace {

using test::make_signature_parts;
using test::MinisignKeyPair;
using test::minisign_base64;

constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
constexpr std::string_view kVerificationFailed = "The signature verification failed";
constexpr std::string_view kUnsupportedAlgorithm = "This signature algorithm is not supported by this implementation";

// A decoded key or signature line of the given algorithm, id and filler.
std::string line_of(std::string_view algorithm, const MinisignKeyId& id, std::size_t body_bytes) {
  // With a two-letter algorithm the line decodes to 2 + 8 + body_bytes bytes: 32 gives the 42
  // bytes of a key line, 64 the 74 bytes of a signature line, and 0 just algorithm and id.
  std::string bytes(algorithm);
  bytes.append(reinterpret_cast<const char*>(id.data()), id.size());
  bytes.append(body_bytes, '\x5a');
  return minisign_base64(bytes);
}

// Flattens a parse result to one string so that a table needs a single expected column. The "key:"
// prefix keeps an unknown key id apart from an error message.
std::string signature_message(const tl::expected<ParsedMinisignSignature, VerifyError>& result) {
  if (result) return "<ok>";
  if (const auto* s = std::get_if<VerifyError::Signature>(&result.error().v)) return s->message;
  if (const auto* k = std::get_if<VerifyError::KeyNotAllowed>(&result.error().v)) return "key:" + k->key_id;
  return "<other>";
}

// --- key id text -------------------------------------------------------------

TEST(MinisignKeyId, BytesNineDownToTwoAsUpperCaseHex) {
  struct Case {
    MinisignKeyId id;
    std::string_view text;
  };
  // The id is stored with its lowest byte first and printed from the last byte to the first, two
  // digits per byte. In the second case 0a comes out last as "0A", and the zero bytes in between
  // are kept.
  const Case cases[] = {
      {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, "0807060504030201"},
      {{0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff}, "FF0000000000000A"},
      {{0xec, 0xf5, 0xd1, 0x08, 0x23, 0x0a, 0x55, 0x14}, "14550A2308D1F5EC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(minisign_key_id_text(c.id), c.text);
    EXPECT_EQ(minisign_key_id(line_of("Ed", c.id, 32)), std::optional<std::string>(c.text));
    EXPECT_EQ(minisign_key_id(line_of("ED", c.id, 64)), std::optional<std::string>(c.text)) << "signature line";
    EXPECT_EQ(minisign_key_id("  " + line_of("Ed", c.id, 0) + "\r\n"), std::optional<std::string>(c.text))
        << "ten bytes, surrounding blanks";
  }
}

TEST(MinisignKeyId, NoneForShortOrNonCanonicalBase64) {
  const MinisignKeyId id{1, 2, 3, 4, 5, 6, 7, 8};
  // Nine bytes encode to twelve characters without padding, so the line is valid base64 and fails
  // for its length alone: algorithm and id need ten bytes.
  const std::string nine_bytes = minisign_base64(std::string_view("Ed\x01\x02\x03\x04\x05\x06\x07", 9));
  std::string no_padding = line_of("Ed", id, 31);  // 41 bytes: one "=" at the end
  ASSERT_EQ(no_padding.back(), '=');
  // The untouched line must be readable, otherwise the two damaged copies could be refused for
  // some other reason.
  ASSERT_TRUE(minisign_key_id(no_padding));
  no_padding.pop_back();
  std::string stray_bits = line_of("Ed", id, 31);
  // The last group holds two bytes in three characters, so the third carries four data bits and
  // two bits that must be zero. The filler 0x5a ends in 1010, giving 101000; 'B' is 000001 and
  // sets an unused bit.
  stray_bits[stray_bits.size() - 2] = 'B';  // a set bit below the last whole byte
  const std::string cases[] = {"", "   ", nine_bytes, no_padding, stray_bits, "RWT$", "untrusted comment: x"};
  for (const std::string& line : cases) EXPECT_EQ(minisign_key_id(line), std::nullopt) << line;
}

// --- public-key texts --------------------------------------------------------

TEST(ParseMinisignPublicKey, ReadsKeyTextForms) {
  // Distinct id bytes make a wrong byte order visible: reversed, they read B0 06 05 04 03 02 01
  // 0A.
  const MinisignKeyPair pair = MinisignKeyPair::generate({0x0a, 1, 2, 3, 4, 5, 6, 0xb0});
  const std::string line = pair.key_line();
  struct Case {
    std::string name;
    std::string text;
  };
  // All forms must yield the same key. Blanks are trimmed around the whole text and around the key
  // line, including the UTF-8 no-break space and ideographic space, and a key line may carry "ED"
  // as well as "Ed".
  const Case cases[] = {
      {"bare key line", line},
      {"bare line with blanks", "  \t" + line + " \n"},
      {"comment and key", "untrusted comment: minisign public key\n" + line + "\n"},
      {"CRLF line ends", "untrusted comment: minisign public key\r\n" + line + "\r\n"},
      {"leading and trailing blanks", "\n  untrusted comment: x\n  " + line + "  \n\n"},
      {"non-ASCII white space around", "\xC2\xA0" + line + "\xE3\x80\x80"},
      {"pre-hashed algorithm bytes", pair.key_line("ED")},
      {"written by the signing helper", pair.public_key_text()},
  };
  for (const Case& c : cases) {
    const std::string_view texts[] = {c.text};
    auto keys = parse_minisign_public_key(texts);
    ASSERT_TRUE(keys) << c.name << ": " << keys.error();
    ASSERT_EQ(keys->size(), 1U) << c.name;
    EXPECT_EQ((*keys)[0].key_id, "B00605040302010A") << c.name;
    EXPECT_EQ((*keys)[0].public_key.key_id, pair.key_id) << c.name;
    EXPECT_EQ((*keys)[0].public_key.key, pair.public_key) << c.name;
  }
}

TEST(ParseMinisignPublicKey, ReasonsForUnreadableTexts) {
  const MinisignKeyPair pair = MinisignKeyPair::generate();
  const std::string line = pair.key_line();
  struct Case {
    std::string name;
    std::string text;
    std::string_view reason;
  };
  // The cases also pin which reason wins. A text made up of comments gives "leer", but one with no
  // content at all gives the encoding error. The 41-byte line starts with "EE", yet its length is
  // reported and not its algorithm; the "Ee" and "ed" lines have the right 42 bytes, so there the
  // algorithm is the reason.
  const Case cases[] = {
      {"only a comment line", "untrusted comment: minisign public key", "leer"},
      {"comment lines only", "untrusted comment: a\n\nuntrusted comment: b\n", "leer"},
      {"empty", "", kInvalidEncoding},
      {"white space only", " \r\n\t ", kInvalidEncoding},
      {"not base64", "RWT!!!", kInvalidEncoding},
      {"41 bytes", minisign_base64(std::string(41, 'E')), kInvalidEncoding},
      {"43 bytes", line_of("Ed", pair.key_id, 33), kInvalidEncoding},
      {"algorithm Ee", pair.key_line("Ee"), kUnsupportedAlgorithm},
      {"algorithm ed", pair.key_line("ed"), kUnsupportedAlgorithm},
      // The verifier takes the second line as key line, whatever the first says.
      {"blank line before the key", "untrusted comment: x\n\n" + line, kInvalidEncoding},
      {"key line first", line + "\nuntrusted comment: x", kInvalidEncoding},
      // The id comes from the first line that is no comment, here not base64.
      {"free-text first line", "a comment\n" + line, "Schlüssel-ID nicht lesbar"},
  };
  for (const Case& c : cases) {
    const std::string_view texts[] = {c.text};
    auto keys = parse_minisign_public_key(texts);
    ASSERT_FALSE(keys) << c.name;
    EXPECT_EQ(keys.error(), c.reason) << c.name;
  }
}

TEST(ParseMinisignPublicKey, ListIsAllOrNothing) {
  const MinisignKeyPair first = MinisignKeyPair::generate();
  const MinisignKeyPair second = MinisignKeyPair::generate();

  // An empty list is a success with no keys, not an error.
  EXPECT_EQ(parse_minisign_public_key(std::vector<std::string_view>{}), std::vector<TrustedKey>{});

  // The result keeps the order of the texts, and full key files and bare key lines may be mixed.
  const std::vector<std::string> good = {first.public_key_text(), second.key_line()};
  auto keys = parse_minisign_public_key(good);
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->size(), 2U);
  EXPECT_EQ((*keys)[0].key_id, first.key_id_text());
  EXPECT_EQ((*keys)[1].key_id, second.key_id_text());

  // One unreadable text fails the whole call: the good first key is not returned, and the error is
  // the bare reason without the position of the bad text.
  const std::vector<std::string> second_bad = {first.public_key_text(), "untrusted comment: only"};
  EXPECT_EQ(parse_minisign_public_key(second_bad), tl::unexpected(std::string("leer")));
}

// --- signature texts ---------------------------------------------------------

class MinisignSignatureTest : public ::testing::Test {
 protected:
  // Printed in reverse byte order this id is FEDCBA9876543210, which the tests below expect.
  const MinisignKeyPair signer = MinisignKeyPair::generate({0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe});
  const MinisignKeyPair other = MinisignKeyPair::generate({9, 9, 9, 9, 9, 9, 9, 9});
  const std::string data = "{\"schemaVersion\":1}\n";

  // Returns the keys in the order of `pairs`, which tests rely on when they index the result.
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded and an
  // empty list is returned.
  std::vector<TrustedKey> keys_of(const std::vector<const MinisignKeyPair*>& pairs) {
    std::vector<std::string> texts;
    for (const MinisignKeyPair* p : pairs) texts.push_back(p->public_key_text());
    auto keys = parse_minisign_public_key(texts);
    EXPECT_TRUE(keys);
    return keys ? *keys : std::vector<TrustedKey>{};
  }
};

TEST_F(MinisignSignatureTest, PicksTheKeyTheSignatureNames) {
  // The signer stands second, so a parser that simply took the first key would fail here.
  const std::vector<TrustedKey> keys = keys_of({&other, &signer});
  auto parsed = parse_minisign_signature(keys, signer.sign(data));
  ASSERT_TRUE(parsed) << signature_message(parsed);
  // Comparing addresses shows that the result refers to the element in `keys` and holds no copy.
  // The list must therefore outlive `parsed` and must not be reallocated while it is in use.
  EXPECT_EQ(&parsed->key.get(), &keys[1]);
  EXPECT_EQ(parsed->key.get().key_id, "FEDCBA9876543210");
  EXPECT_TRUE(parsed->signature.prehashed);
  EXPECT_EQ(parsed->signature.trusted_comment, "timestamp:1700000000\tfile:test");
  // The untrusted comment is kept with its prefix, while the trusted comment above is stored
  // without it.
  EXPECT_EQ(parsed->signature.untrusted_comment, "untrusted comment: signature from minisign secret key");
  EXPECT_TRUE(minisign_verify(parsed->key.get().public_key, data, parsed->signature, false));
}

TEST_F(MinisignSignatureTest, FirstOfTwoKeysWithTheSameIdWins) {
  // Same id bytes but a freshly made key, so nothing except the key material tells the two apart.
  const MinisignKeyPair twin = MinisignKeyPair::generate(signer.key_id);
  const std::vector<TrustedKey> keys = keys_of({&twin, &signer});
  auto parsed = parse_minisign_signature(keys, signer.sign(data));
  ASSERT_TRUE(parsed);
  // The choice goes by id alone and no signature is checked while parsing. The matching second key
  // is not tried, even though the first one cannot verify the data.
  EXPECT_EQ(&parsed->key.get(), &keys[0]);
  // The twin's key does not hold the signature.
  EXPECT_EQ(minisign_verify(parsed->key.get().public_key, data, parsed->signature, false),
            tl::unexpected(MinisignError{MinisignErrorKind::VerificationFailed, {}}));
}

TEST_F(MinisignSignatureTest, ReadingFailures) {
  const std::vector<TrustedKey> keys = keys_of({&signer});
  const test::SignatureParts good = make_signature_parts(signer, data);
  const std::string good_text = good.text();

  struct Case {
    std::string name;
    std::string text;
    std::string expected;
  };
  // The three-line text is cut by searching backwards from just before the final line feed. That
  // finds the feed ending the trusted line, and the + 1 keeps it.
  std::vector<Case> cases = {
      {"valid", good_text, "<ok>"},
      {"CRLF line ends", good.untrusted_line + "\r\n" + good.signature_line() + "\r\n" + good.trusted_line +
                             "\r\n" + good.global_line() + "\r\n",
       "<ok>"},
      {"no final line feed", good_text.substr(0, good_text.size() - 1), "<ok>"},
      {"empty", "", std::string(kInvalidEncoding)},
      {"three lines", good_text.substr(0, good_text.rfind('\n', good_text.size() - 2) + 1),
       std::string(kInvalidEncoding)},
      {"unknown key", other.sign(data), "key:0909090909090909"},
  };
  {
    auto parts = good;
    // Only the two algorithm letters change, so the line still decodes to 74 bytes and the
    // algorithm is what gets refused.
    parts.algorithm = "Ee";
    cases.push_back({"algorithm Ee", parts.text(), std::string(kUnsupportedAlgorithm)});
  }
  {
    auto parts = good;
    // The required prefix is "trusted comment: " with its blank, 17 characters long and
    // case-sensitive. The variants lack the blank, stop after 16 characters, or start with a
    // capital.
    parts.trusted_line = "trusted comment:timestamp:1";
    cases.push_back({"prefix without blank", parts.text(), std::string(kInvalidEncoding)});
    parts.trusted_line = "trusted comment:";
    cases.push_back({"short trusted line", parts.text(), std::string(kInvalidEncoding)});
    parts.trusted_line = "Trusted comment: x";
    cases.push_back({"prefix case", parts.text(), std::string(kInvalidEncoding)});
    // Exactly the prefix is enough. The global signature no longer fits this line, but parsing
    // does not check it, so the text still reads as valid.
    parts.trusted_line = "trusted comment: ";
    cases.push_back({"empty trusted comment", parts.text(), "<ok>"});
  }
  {
    std::string text = good_text;
    // Overwrites the first four characters after the first line feed, which is the start of the
    // signature line.
    text.replace(text.find('\n') + 1, 4, "####");
    cases.push_back({"signature line not base64", text, std::string(kInvalidEncoding)});
    // A signature line needs 2 + 8 + 64 = 74 bytes, so this one is a byte short. It starts with
    // "EE", and still the length is reported rather than the algorithm.
    const std::string short_line = minisign_base64(std::string(73, 'E'));
    cases.push_back({"signature line 73 bytes",
                     good.untrusted_line + "\n" + short_line + "\n" + good.trusted_line + "\n" + good.global_line(),
                     std::string(kInvalidEncoding)});
    // Here the first three lines are intact and just the last is short, 63 bytes instead of 64.
    // The missing final line feed is harmless, as an earlier case shows.
    cases.push_back({"global line 63 bytes",
                     good.untrusted_line + "\n" + good.signature_line() + "\n" + good.trusted_line + "\n" +
                         minisign_base64(std::string(63, 'x')),
                     std::string(kInvalidEncoding)});
  }
  {
    // The untrusted comment is free text for the reader, but the key id is
    // taken from the first line that is no comment.
    auto parts = good;
    parts.untrusted_line = "signed by the publisher";
    cases.push_back({"free-text untrusted comment", parts.text(), "Schlüssel-ID fehlt"});
    // When the key id is looked up, the prefix counts as a comment even without a blank after the
    // colon, unlike the prefix of the trusted line.
    parts.untrusted_line = "untrusted comment:";
    cases.push_back({"bare untrusted prefix", parts.text(), "<ok>"});
  }
  for (const Case& c : cases) EXPECT_EQ(signature_message(parse_minisign_signature(keys, c.text)), c.expected) << c.name;
}

TEST_F(MinisignSignatureTest, UnknownKeyOnlyAfterTheTextWasRead) {
  // With no keys at all a malformed text still reports its encoding first.
  const std::vector<TrustedKey> none;
  // "RWQ=" decodes to the two bytes "Ed", far too short for a signature line. The key list is
  // empty too, but the encoding error takes precedence.
  EXPECT_EQ(signature_message(parse_minisign_signature(none, "untrusted comment: x\nRWQ=\n")),
            kInvalidEncoding);
  // A well-formed text gets as far as the key lookup, and the error names the id that was not
  // found.
  EXPECT_EQ(signature_message(parse_minisign_signature(none, signer.sign(data))), "key:FEDCBA9876543210");
}

// --- the verifier's checks -----------------------------------------------------

TEST_F(MinisignSignatureTest, WholeDataCheck) {
  // Shares the signer's id, so the id check passes and the signature check itself has to fail.
  const MinisignKeyPair twin = MinisignKeyPair::generate(signer.key_id);
  const auto decode_key = [](const MinisignKeyPair& p) { return *minisign_public_key_from_base64(p.key_line()); };
  const MinisignPublicKey key = decode_key(signer);

  struct Case {
    std::string name;
    MinisignPublicKey key;
    std::string signature_text;
    std::string checked_data;
    bool allow_legacy;
    // An empty value means that verification must succeed.
    std::optional<MinisignErrorKind> error;
  };
  auto edited_comment = make_signature_parts(signer, data);
  // The comment is changed after signing. The signature over the data still holds, so the failure
  // must come from the global signature, which covers the trusted comment.
  edited_comment.trusted_line += "x";
  // The legacy form signs the data itself instead of its hash. This signature is valid, so the
  // "legacy refused" case depends on the flag alone.
  auto legacy = make_signature_parts(signer, data, false);
  auto bad_global = make_signature_parts(signer, data);
  // Flips a single bit and leaves the data signature intact, so a check that skipped the global
  // signature would wrongly pass.
  bad_global.global_signature[5] ^= 0x01;
  const Case cases[] = {
      {"pre-hashed", key, signer.sign(data), data, false, std::nullopt},
      {"pre-hashed, legacy allowed", key, signer.sign(data), data, true, std::nullopt},
      {"legacy refused", key, legacy.text(), data, false, MinisignErrorKind::UnexpectedAlgorithm},
      {"legacy allowed", key, legacy.text(), data, true, std::nullopt},
      {"legacy, other data", key, legacy.text(), data + " ", true, MinisignErrorKind::VerificationFailed},
      {"other data", key, signer.sign(data), data + " ", false, MinisignErrorKind::VerificationFailed},
      {"empty data", key, signer.sign(""), "", false, std::nullopt},
      {"edited trusted comment", key, edited_comment.text(), data, false, MinisignErrorKind::VerificationFailed},
      {"broken global signature", key, bad_global.text(), data, false, MinisignErrorKind::VerificationFailed},
      {"other key id", decode_key(other), signer.sign(data), data, false, MinisignErrorKind::UnexpectedKeyId},
      {"same id, other key", decode_key(twin), signer.sign(data), data, false,
       MinisignErrorKind::VerificationFailed},
  };
  for (const Case& c : cases) {
    // Every text here must decode, the damaged ones included, so that each expected error comes
    // from minisign_verify.
    auto signature = minisign_decode_signature(c.signature_text);
    ASSERT_TRUE(signature) << c.name;
    auto result = minisign_verify(c.key, c.checked_data, *signature, c.allow_legacy);
    if (c.error) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().kind, *c.error) << c.name;
    } else {
      // The streamed text is evaluated only when the expectation fails, so error() is not read on
      // a successful result.
      EXPECT_TRUE(result) << c.name << ": " << minisign_error_text(result.error());
    }
  }
}

TEST_F(MinisignSignatureTest, StreamingCheckMatchesWholeCheck) {
  const MinisignPublicKey key = *minisign_public_key_from_base64(signer.key_line());
  std::string big(300000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  const auto signature = *minisign_decode_signature(signer.sign(big));

  // For 300000 bytes, 1 << 20 passes everything in one update, 4096 takes 74 updates with a last
  // piece of 992 bytes, and 7 takes 42858 with a last piece of one byte. The verdict must not
  // depend on the split.
  for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{7}}) {
    auto verifier = MinisignStreamVerifier::start(key, signature);
    ASSERT_TRUE(verifier);
    // substr cuts the count at the end of the data, so the last piece may be shorter than `piece`.
    for (std::size_t at = 0; at < big.size(); at += piece) verifier->update(std::string_view(big).substr(at, piece));
    EXPECT_TRUE(verifier->finish()) << "pieces of " << piece;
  }

  auto changed = MinisignStreamVerifier::start(key, signature);
  ASSERT_TRUE(changed);
  // Leaves out the last byte. Key and signature fit each other, so start succeeds and the mismatch
  // shows up in finish.
  changed->update(std::string_view(big).substr(0, big.size() - 1));
  EXPECT_EQ(changed->finish(), tl::unexpected(MinisignError{MinisignErrorKind::VerificationFailed, {}}));
}

TEST_F(MinisignSignatureTest, StreamingCheckRefusesBeforeData) {
  const MinisignPublicKey key = *minisign_public_key_from_base64(signer.key_line());
  // Both signatures are valid for their own signer. They are refused by start, before any update,
  // so a caller learns of the refusal without reading the data.
  const auto legacy = *minisign_decode_signature(make_signature_parts(signer, data, false).text());
  const auto foreign = *minisign_decode_signature(other.sign(data));

  auto legacy_start = MinisignStreamVerifier::start(key, legacy);
  ASSERT_FALSE(legacy_start);
  // start takes no flag for legacy signatures, and the error kind differs from the
  // UnexpectedAlgorithm that minisign_verify gives when legacy is not allowed.
  EXPECT_EQ(legacy_start.error().kind, MinisignErrorKind::LegacyStreamUnsupported);
  auto foreign_start = MinisignStreamVerifier::start(key, foreign);
  ASSERT_FALSE(foreign_start);
  EXPECT_EQ(foreign_start.error().kind, MinisignErrorKind::UnexpectedKeyId);
}

TEST(MinisignErrorText, EnglishVerifierTexts) {
  struct Case {
    MinisignError error;
    std::string_view text;
  };
  // Of these kinds, Io is the one shown with a detail string, which is appended after "I/O error:
  // ". The others are tested with an empty detail and give a fixed text.
  const Case cases[] = {
      {{MinisignErrorKind::InvalidEncoding, {}}, kInvalidEncoding},
      {{MinisignErrorKind::VerificationFailed, {}}, kVerificationFailed},
      {{MinisignErrorKind::Io, "No such file or directory (os error 2)"},
       "I/O error: No such file or directory (os error 2)"},
      {{MinisignErrorKind::UnexpectedAlgorithm, {}}, "Unexpected signature algorithm"},
      {{MinisignErrorKind::UnexpectedKeyId, {}},
       "The signature was created with a different key than the one provided"},
      {{MinisignErrorKind::UnsupportedAlgorithm, {}}, kUnsupportedAlgorithm},
      {{MinisignErrorKind::LegacyStreamUnsupported, {}}, "StreamVerifier is only supported with non-legacy mode"},
  };
  for (const Case& c : cases) EXPECT_EQ(minisign_error_text(c.error), c.text);
}

TEST(SignMinisign, WritesTheFourLinePreHashedText) {
  const MinisignKeyPair pair = MinisignKeyPair::generate();
  // Both comments are passed without their prefixes; the checks below expect the signing function
  // to add them.
  const std::string text = sign_minisign(pair.secret_key, pair.key_id, "data", "timestamp:1\tfile:x", "made here");
  const std::size_t first = text.find('\n');
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.substr(0, first), "untrusted comment: made here");
  EXPECT_NE(text.find("\ntrusted comment: timestamp:1\tfile:x\n"), std::string::npos);
  // Four line feeds for four lines, so the last line must be terminated as well.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  // 64 bytes are 21 groups of three and one byte left over, hence two padding signs. The 74-byte
  // signature line would end in a single one.
  EXPECT_TRUE(text.ends_with("==\n"));  // 64 bytes of global signature

  auto signature = minisign_decode_signature(text);
  ASSERT_TRUE(signature);
  EXPECT_EQ(std::string(signature->algorithm.begin(), signature->algorithm.end()), "ED");
  EXPECT_EQ(signature->key_id, pair.key_id);
  // Reads the two-line key file, whereas minisign_public_key_from_base64 is given the bare key
  // line in the tests above.
  const MinisignPublicKey key = *minisign_decode_public_key(pair.public_key_text());
  EXPECT_TRUE(minisign_verify(key, "data", *signature, false));
}

}  // namespace
}  // namespace veltro

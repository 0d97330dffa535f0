/*
 * Decodes minisign key and signature texts, checks a signature over data held whole or fed in
 * pieces, and builds the same kinds of text when signing. Key texts become TrustedKey values; a
 * signature text is decoded and matched to one of them by id text. That match says nothing yet
 * about the data: the proof takes minisign_verify, or start, update and finish in that order. Both
 * routes end in check_global, so the data and the trusted comment must hold under the same key.
 * The helpers blake2b512 and ed25519_holds do not set up libsodium and rely on a caller that ran
 * ensure_sodium.
 */
#include "verify/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/text.hpp"

namespace veltro {

namespace {

constexpr std::size_t kKeyLineBytes = 2 + kMinisignKeyIdBytes + kMinisignPublicKeyBytes;         // 42
constexpr std::size_t kSignatureLineBytes = 2 + kMinisignKeyIdBytes + kMinisignSignatureBytes;   // 74
constexpr std::size_t kKeyIdEnd = 2 + kMinisignKeyIdBytes;                                       // 10
constexpr std::string_view kUntrustedPrefix = "untrusted comment";
constexpr std::string_view kTrustedPrefix = "trusted comment";
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

// The decoded arrays go straight into libsodium calls that take bare pointers, so a size that
// differed from libsodium's would read or write past an array. These checks turn such a change
// into a build error.
static_assert(kMinisignSecretKeyBytes == crypto_sign_SECRETKEYBYTES);
static_assert(kMinisignPublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(kMinisignSignatureBytes == crypto_sign_BYTES);
static_assert(crypto_generichash_BYTES_MAX == 64);

// Without a working libsodium no signature can be checked at all; going on
// would mean accepting or refusing everything.
void ensure_sodium() {
  // The static runs sodium_init once even when several threads arrive together. It returns 1 when
  // the library was already set up, which is why any value from 0 upwards counts as ready.
  static const bool ready = sodium_init() >= 0;
  if (!ready) {
    std::fputs("veltro: libsodium lässt sich nicht initialisieren\n", stderr);
    std::abort();
  }
}

tl::unexpected<MinisignError> verifier_error(MinisignErrorKind kind) {
  return tl::unexpected(MinisignError{kind, {}});
}

// Lines split at line feeds, one carriage return before a line feed dropped;
// a final line feed does not open another (empty) line.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The views point into the caller's text, which must outlive the result. "a\r\n\nb\n" gives "a",
  // "" and "b": empty lines in the middle are kept, because the decoders address lines by
  // position.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A carriage return at the end of an unterminated last line stays; callers that decode such a
    // line trim it themselves.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Standard base64 with required padding and no stray bits; nothing else may
// stand in the text.
std::optional<std::vector<unsigned char>> decode_base64(std::string_view text) {
  ensure_sodium();
  // One byte more than the text keeps the buffer non-empty for an empty text and larger than any
  // decoded result.
  std::vector<unsigned char> out(text.size() + 1);
  std::size_t size = 0;
  // The first null means that no character is skipped; the last one makes libsodium fail unless
  // the whole text was consumed. An empty text decodes to zero bytes, so the callers must still
  // check the length.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

std::string encode_base64(std::span<const unsigned char> bytes) {
  ensure_sodium();
  // The length libsodium reports includes the terminating NUL, which the resize below cuts off
  // again.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

using Blake2b512 = std::array<unsigned char, crypto_generichash_BYTES_MAX>;

// Unkeyed BLAKE2b with the full 64-byte output. The streaming verifier must use the same length
// and no key, or the two routes would disagree on the same data.
Blake2b512 blake2b512(std::string_view data) {
  Blake2b512 digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
                     data.size(), nullptr, 0);
  return digest;
}

bool ed25519_holds(const std::array<unsigned char, kMinisignSignatureBytes>& signature,
                   std::span<const unsigned char> message, const MinisignPublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.key.data()) == 0;
}

// Rebuilds what the global signature covers: the 64 raw signature bytes, then the trusted comment
// without its prefix. A comment "hello" gives 69 bytes. sign_minisign puts its bytes together in
// the same order.
std::vector<unsigned char> global_message(const MinisignSignature& signature) {
  std::vector<unsigned char> message(signature.signature.begin(), signature.signature.end());
  message.insert(message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  return message;
}

// The first signature covers only the data, so without this step a changed trusted comment would
// go unnoticed.
tl::expected<void, MinisignError> check_global(const MinisignPublicKey& key, const MinisignSignature& signature) {
  if (!ed25519_holds(signature.global_signature, global_message(signature), key))
    return verifier_error(MinisignErrorKind::VerificationFailed);
  return {};
}

tl::expected<TrustedKey, std::string> read_key_text(std::string_view text) {
  const std::string_view trimmed = trim_unicode_space(text);
  std::string_view key_line;
  tl::expected<MinisignPublicKey, MinisignError> key;
  // A line feed or a leading comment marks a full key text; anything else is taken as a bare key
  // line. An empty text therefore takes the bare branch and ends as an encoding error, while a
  // lone comment line ends as "leer".
  if (trimmed.find('\n') != std::string_view::npos ||
      (trimmed.size() >= kUntrustedPrefix.size() && trimmed.starts_with(kUntrustedPrefix))) {
    bool found = false;
    for (std::string_view line : split_lines(trimmed)) {
      line = trim_unicode_space(line);
      if (line.empty() || line.starts_with(kUntrustedPrefix)) continue;
      key_line = line;
      found = true;
      break;
    }
    if (!found) return tl::unexpected(std::string("leer"));
    key = minisign_decode_public_key(trimmed);
  } else {
    key_line = trimmed;
    key = minisign_public_key_from_base64(trimmed);
  }
  if (!key) return tl::unexpected(minisign_error_text(key.error()));
  // The id text is derived from the line and not from the decoded key, in the same way as for
  // signature lines, so that both sides of the later comparison are spelled alike.
  std::optional<std::string> id = minisign_key_id(key_line);
  if (!id) return tl::unexpected(std::string("Schlüssel-ID nicht lesbar"));
  return TrustedKey{std::move(*id), *key};
}

// Serves both public overloads. The first unreadable text discards the keys gathered so far, so a
// caller never works with a shortened list unawares.
template <class Text>
tl::expected<std::vector<TrustedKey>, std::string> read_key_texts(std::span<const Text> texts) {
  std::vector<TrustedKey> keys;
  keys.reserve(texts.size());
  for (const Text& text : texts) {
    auto key = read_key_text(text);
    if (!key) return tl::unexpected(std::move(key.error()));
    keys.push_back(std::move(*key));
  }
  return keys;
}

}  // namespace

// ---------------------------------------------------------------------------
// The verifier

std::string minisign_error_text(const MinisignError& error) {
  switch (error.kind) {
    case MinisignErrorKind::InvalidEncoding: return "Invalid encoding in minisign data";
    case MinisignErrorKind::VerificationFailed: return "The signature verification failed";
    case MinisignErrorKind::Io: return "I/O error: " + error.io_message;
    case MinisignErrorKind::UnexpectedAlgorithm: return "Unexpected signature algorithm";
    case MinisignErrorKind::UnexpectedKeyId:
      return "The signature was created with a different key than the one provided";
    case MinisignErrorKind::UnsupportedAlgorithm:
      return "This signature algorithm is not supported by this implementation";
    case MinisignErrorKind::LegacyStreamUnsupported:
      return "StreamVerifier is only supported with non-legacy mode";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so the compiler
  // can warn when a new kind lacks its text.
  return "Invalid encoding in minisign data";
}

tl::expected<MinisignPublicKey, MinisignError> minisign_public_key_from_base64(std::string_view line) {
  const auto bytes = decode_base64(line);
  // The exact length is settled before any byte is looked at, so the copies below stay within the
  // 42 bytes: 2 for the algorithm, 8 for the id, 32 for the key.
  if (!bytes || bytes->size() != kKeyLineBytes) return verifier_error(MinisignErrorKind::InvalidEncoding);
  const unsigned char* b = bytes->data();
  if (b[0] != 'E' || (b[1] != 'd' && b[1] != 'D')) return verifier_error(MinisignErrorKind::UnsupportedAlgorithm);
  MinisignPublicKey key;
  std::copy_n(b, 2, key.algorithm.begin());
  std::copy_n(b + 2, kMinisignKeyIdBytes, key.key_id.begin());
  std::copy_n(b + kKeyIdEnd, kMinisignPublicKeyBytes, key.key.begin());
  return key;
}

tl::expected<MinisignPublicKey, MinisignError> minisign_decode_public_key(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  if (lines.size() < 2) return verifier_error(MinisignErrorKind::InvalidEncoding);
  return minisign_public_key_from_base64(trim_unicode_space(lines[1]));
}

tl::expected<MinisignSignature, MinisignError> minisign_decode_signature(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  if (lines.size() < 2) return verifier_error(MinisignErrorKind::InvalidEncoding);
  const auto signature_line = decode_base64(trim_unicode_space(lines[1]));
  if (!signature_line || signature_line->size() != kSignatureLineBytes)
    return verifier_error(MinisignErrorKind::InvalidEncoding);
  // The line count is checked in two steps, with the signature line decoded in between; both end
  // in the same error. The algorithm is judged only after both base64 lines have decoded, so a
  // text with an unknown algorithm and no global line reports an encoding error.
  if (lines.size() < 4) return verifier_error(MinisignErrorKind::InvalidEncoding);
  const auto global_line = decode_base64(trim_unicode_space(lines[3]));
  if (!global_line || global_line->size() != kMinisignSignatureBytes)
    return verifier_error(MinisignErrorKind::InvalidEncoding);

  const unsigned char* b = signature_line->data();
  MinisignSignature signature;
  if (b[0] == 'E' && b[1] == 'd') {
    signature.prehashed = false;
  } else if (b[0] == 'E' && b[1] == 'D') {
    signature.prehashed = true;
  } else {
    return verifier_error(MinisignErrorKind::UnsupportedAlgorithm);
  }
  // This line is not trimmed, unlike the base64 lines: spaces at the end of the comment are part
  // of the signed bytes, and dropping them would make check_global fail. The blank after the colon
  // is part of the required prefix.
  const std::string_view trusted = lines[2];
  if (trusted.size() < kTrustedCommentPrefix.size() || !trusted.starts_with(kTrustedCommentPrefix))
    return verifier_error(MinisignErrorKind::InvalidEncoding);

  signature.untrusted_comment = std::string(lines[0]);
  std::copy_n(b, 2, signature.algorithm.begin());
  std::copy_n(b + 2, kMinisignKeyIdBytes, signature.key_id.begin());
  std::copy_n(b + kKeyIdEnd, kMinisignSignatureBytes, signature.signature.begin());
  signature.trusted_comment = std::string(trusted.substr(kTrustedCommentPrefix.size()));
  std::copy_n(global_line->data(), kMinisignSignatureBytes, signature.global_signature.begin());
  return signature;
}

tl::expected<void, MinisignError> minisign_verify(const MinisignPublicKey& key, std::string_view data,
                                                  const MinisignSignature& signature, bool allow_legacy) {
  ensure_sodium();
  // The form is judged before the key id, and both before any hashing, so a legacy signature made
  // with a foreign key is reported as the wrong algorithm.
  if (!allow_legacy && !signature.prehashed) return verifier_error(MinisignErrorKind::UnexpectedAlgorithm);
  if (key.key_id != signature.key_id) return verifier_error(MinisignErrorKind::UnexpectedKeyId);
  bool holds = false;
  // The pre-hashed form verifies the 64 digest bytes, the legacy form the data itself. Mixing them
  // up would refuse every genuine signature.
  if (signature.prehashed) {
    holds = ed25519_holds(signature.signature, blake2b512(data), key);
  } else {
    holds = ed25519_holds(signature.signature,
                          std::span(reinterpret_cast<const unsigned char*>(data.data()), data.size()), key);
  }
  if (!holds) return verifier_error(MinisignErrorKind::VerificationFailed);
  return check_global(key, signature);
}

// Holds copies of key and signature, so the objects given to start need not live until finish.
struct MinisignStreamVerifier::State {
  MinisignPublicKey key;
  MinisignSignature signature;
  crypto_generichash_state hash;
};

// These members are defined here because unique_ptr needs the complete State to destroy it, and
// the header only declares that type.
MinisignStreamVerifier::MinisignStreamVerifier(std::unique_ptr<State> state) : state_(std::move(state)) {}
MinisignStreamVerifier::MinisignStreamVerifier(MinisignStreamVerifier&&) noexcept = default;
MinisignStreamVerifier& MinisignStreamVerifier::operator=(MinisignStreamVerifier&&) noexcept = default;
MinisignStreamVerifier::~MinisignStreamVerifier() = default;

tl::expected<MinisignStreamVerifier, MinisignError> MinisignStreamVerifier::start(
    const MinisignPublicKey& key, const MinisignSignature& signature) {
  ensure_sodium();
  // Ed25519 is checked here in one call over the complete message, which a legacy signature would
  // require to be in memory. Only the pre-hashed form can be reduced to a running digest.
  if (!signature.prehashed) return verifier_error(MinisignErrorKind::LegacyStreamUnsupported);
  if (key.key_id != signature.key_id) return verifier_error(MinisignErrorKind::UnexpectedKeyId);
  auto state = std::make_unique<State>();
  state->key = key;
  state->signature = signature;
  crypto_generichash_init(&state->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
  return MinisignStreamVerifier(std::move(state));
}

void MinisignStreamVerifier::update(std::span<const unsigned char> piece) {
  // A verifier that was finished or moved from has no state, and feeding it does nothing. Its
  // later finish still fails, so the lost data cannot lead to a success.
  if (!state_ || piece.empty()) return;
  crypto_generichash_update(&state_->hash, piece.data(), piece.size());
}

void MinisignStreamVerifier::update(std::string_view piece) {
  update(std::span(reinterpret_cast<const unsigned char*>(piece.data()), piece.size()));
}

tl::expected<void, MinisignError> MinisignStreamVerifier::finish() {
  if (!state_) return verifier_error(MinisignErrorKind::VerificationFailed);
  // Taking the state out first spends the verifier whatever the outcome; a second finish meets the
  // null check above and returns VerificationFailed.
  const std::unique_ptr<State> state = std::move(state_);
  Blake2b512 digest{};
  crypto_generichash_final(&state->hash, digest.data(), digest.size());
  if (!ed25519_holds(state->signature.signature, digest, state->key))
    return verifier_error(MinisignErrorKind::VerificationFailed);
  return check_global(state->key, state->signature);
}

// ---------------------------------------------------------------------------
// Trusted keys and signature texts

tl::expected<std::vector<TrustedKey>, std::string> parse_minisign_public_key(
    std::span<const std::string_view> texts) {
  return read_key_texts(texts);
}

tl::expected<std::vector<TrustedKey>, std::string> parse_minisign_public_key(std::span<const std::string> texts) {
  return read_key_texts(texts);
}

std::string minisign_key_id_text(const MinisignKeyId& key_id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * key_id.size());
  // The id is stored with its lowest byte first and shown as one number. Bytes 01 02 03 04 05 06
  // 07 08 give "0807060504030201"; leading zeros are kept, so the text has 16 digits.
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
    out.push_back(kDigits[*it >> 4]);
    out.push_back(kDigits[*it & 0x0F]);
  }
  return out;
}

std::optional<std::string> minisign_key_id(std::string_view line) {
  const auto bytes = decode_base64(trim_unicode_space(line));
  // Ten bytes are enough to reach the id, and neither the algorithm nor the full length is
  // checked. That lets one function serve key lines of 42 bytes and signature lines of 74.
  if (!bytes || bytes->size() < kKeyIdEnd) return std::nullopt;
  MinisignKeyId id{};
  std::copy_n(bytes->data() + 2, kMinisignKeyIdBytes, id.begin());
  return minisign_key_id_text(id);
}

tl::expected<ParsedMinisignSignature, VerifyError> parse_minisign_signature(std::span<const TrustedKey> keys,
                                                                            std::string_view text) {
  auto decoded = minisign_decode_signature(text);
  if (!decoded) return tl::unexpected(VerifyError{VerifyError::Signature{minisign_error_text(decoded.error())}});

  std::optional<std::string_view> first;
  for (std::string_view line : split_lines(text)) {
    line = trim_unicode_space(line);
    // A base64 line cannot be mistaken for a comment, since both prefixes contain a space, which
    // the alphabet lacks.
    if (line.empty() || line.starts_with(kUntrustedPrefix) || line.starts_with(kTrustedPrefix)) continue;
    first = line;
    break;
  }
  if (!first) return tl::unexpected(VerifyError{VerifyError::Signature{"Signatur leer"}});
  std::optional<std::string> id = minisign_key_id(*first);
  if (!id) return tl::unexpected(VerifyError{VerifyError::Signature{"Schlüssel-ID fehlt"}});

  const auto match = std::find_if(keys.begin(), keys.end(), [&](const TrustedKey& k) { return k.key_id == *id; });
  if (match == keys.end()) return tl::unexpected(VerifyError{VerifyError::KeyNotAllowed{std::move(*id)}});
  // The result refers to an element of keys instead of copying it, so the list must neither be
  // destroyed nor reallocated while the result is in use.
  return ParsedMinisignSignature{std::cref(*match), std::move(*decoded)};
}

// ---------------------------------------------------------------------------
// Signing

std::string sign_minisign(std::span<const unsigned char, kMinisignSecretKeyBytes> secret_key,
                          const MinisignKeyId& key_id, std::string_view data, std::string_view trusted_comment,
                          std::string_view untrusted_comment) {
  ensure_sodium();
  const Blake2b512 digest = blake2b512(data);
  std::array<unsigned char, kSignatureLineBytes> line{};
  line[0] = 'E';
  line[1] = 'D';
  std::copy(key_id.begin(), key_id.end(), line.begin() + 2);
  crypto_sign_detached(line.data() + kKeyIdEnd, nullptr, digest.data(), digest.size(), secret_key.data());

  // The signature must already stand in the line at this point, since its 64 bytes open the
  // message of the global signature.
  std::vector<unsigned char> global(line.begin() + kKeyIdEnd, line.end());
  global.insert(global.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<unsigned char, kMinisignSignatureBytes> global_signature{};
  crypto_sign_detached(global_signature.data(), nullptr, global.data(), global.size(), secret_key.data());

  std::string text = "untrusted comment: ";
  text += untrusted_comment;
  text += '\n';
  text += encode_base64(line);
  text += '\n';
  text += kTrustedCommentPrefix;
  text += trusted_comment;
  text += '\n';
  text += encode_base64(global_signature);
  text += '\n';
  return text;
}

std::string minisign_public_key_text(const MinisignKeyId& key_id,
                                     std::span<const unsigned char, kMinisignPublicKeyBytes> public_key,
                                     std::string_view comment) {
  std::array<unsigned char, kKeyLineBytes> line{};
  line[0] = 'E';
  // Key texts carry "Ed" although signatures are written as "ED". The decoder accepts both for
  // keys, and the checks compare only the key id, so such a key verifies pre-hashed signatures.
  line[1] = 'd';
  std::copy(key_id.begin(), key_id.end(), line.begin() + 2);
  std::copy(public_key.begin(), public_key.end(), line.begin() + kKeyIdEnd);
  std::string text = "untrusted comment: ";
  text += comment;
  text += '\n';
  text += encode_base64(line);
  text += '\n';
  return text;
}

}  // namespace veltro

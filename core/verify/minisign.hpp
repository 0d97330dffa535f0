#pragma once

// Minisign public-key and signature texts: the small verifier (decoding,
// BLAKE2b-512 pre-hashing, Ed25519 checks of the signature and of the trusted
// comment) and, on top of it, the program's own rules for trusted keys and for
// choosing the key that a signature names.
//
// Verifier errors carry the English texts users see inside the German
// messages around them; the key and signature rules produce German texts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"

namespace veltro {

inline constexpr std::size_t kMinisignKeyIdBytes = 8;
inline constexpr std::size_t kMinisignPublicKeyBytes = 32;
inline constexpr std::size_t kMinisignSecretKeyBytes = 64;  // libsodium's Ed25519 form: seed + public key
inline constexpr std::size_t kMinisignSignatureBytes = 64;

using MinisignKeyId = std::array<unsigned char, kMinisignKeyIdBytes>;

// ---------------------------------------------------------------------------
// The verifier

// A public key as decoded from its key line: algorithm bytes ("Ed" or "ED"),
// key id bytes and the Ed25519 key.
struct MinisignPublicKey {
  std::array<unsigned char, 2> algorithm{};
  MinisignKeyId key_id{};
  std::array<unsigned char, kMinisignPublicKeyBytes> key{};

  bool operator==(const MinisignPublicKey&) const = default;
};

// A decoded signature text. `prehashed` is true for algorithm "ED" (the
// signature covers the BLAKE2b-512 digest of the data), false for the legacy
// "Ed" (the data itself was signed).
struct MinisignSignature {
  std::string untrusted_comment;  // line 1 as written
  std::array<unsigned char, 2> algorithm{};
  MinisignKeyId key_id{};
  std::array<unsigned char, kMinisignSignatureBytes> signature{};
  bool prehashed = true;
  std::string trusted_comment;  // line 3 without "trusted comment: "
  std::array<unsigned char, kMinisignSignatureBytes> global_signature{};

  bool operator==(const MinisignSignature&) const = default;
};

enum class MinisignErrorKind : std::uint8_t {
  InvalidEncoding,
  VerificationFailed,
  Io,
  UnexpectedAlgorithm,    // legacy form where only the pre-hashed one is allowed
  UnexpectedKeyId,        // signature made with another key
  UnsupportedAlgorithm,   // algorithm bytes other than "Ed" / "ED"
  LegacyStreamUnsupported,
};

struct MinisignError {
  MinisignErrorKind kind = MinisignErrorKind::InvalidEncoding;
  std::string io_message;  // the system's text, for Io only

  bool operator==(const MinisignError&) const = default;
};

// The verifier's English text, e.g. "Invalid encoding in minisign data".
std::string minisign_error_text(const MinisignError& error);

// Reads a key text of a comment line and a key line (the first line is taken
// as comment whatever it says, the second as key line).
tl::expected<MinisignPublicKey, MinisignError> minisign_decode_public_key(std::string_view text);

// Reads a bare key line: base64 of exactly 42 bytes, algorithm "Ed" or "ED".
tl::expected<MinisignPublicKey, MinisignError> minisign_public_key_from_base64(std::string_view line);

// Reads a signature text of four lines (untrusted comment, signature line,
// trusted comment line, global signature line); later lines are ignored.
tl::expected<MinisignSignature, MinisignError> minisign_decode_signature(std::string_view text);

// Checks whole data: key ids, form (legacy only when allowed), the Ed25519
// signature and the global signature over signature and trusted comment.
tl::expected<void, MinisignError> minisign_verify(const MinisignPublicKey& key, std::string_view data,
                                                  const MinisignSignature& signature, bool allow_legacy);

// The streaming check of a pre-hashed signature: start, feed the data in
// pieces, finish. Start refuses a legacy signature and a key id mismatch
// before any data is read.
class MinisignStreamVerifier {
 public:
  static tl::expected<MinisignStreamVerifier, MinisignError> start(const MinisignPublicKey& key,
                                                                   const MinisignSignature& signature);

  MinisignStreamVerifier(MinisignStreamVerifier&&) noexcept;
  MinisignStreamVerifier& operator=(MinisignStreamVerifier&&) noexcept;
  ~MinisignStreamVerifier();

  void update(std::span<const unsigned char> piece);
  void update(std::string_view piece);

  // Checks the signature over the digest of everything fed, then the global
  // signature. The verifier cannot be used afterwards.
  tl::expected<void, MinisignError> finish();

 private:
  struct State;  // the BLAKE2b-512 state, kept out of sight of libsodium-free callers
  explicit MinisignStreamVerifier(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

// ---------------------------------------------------------------------------
// Trusted keys and signature texts

// One usable public key with its id text (16 upper-case hex digits).
struct TrustedKey {
  std::string key_id;
  MinisignPublicKey public_key;

  bool operator==(const TrustedKey&) const = default;
};

// Reads every key text in order. The first text that cannot be read ends the
// call with its reason ("leer", "Schlüssel-ID nicht lesbar" or the verifier's
// text) and no keys at all are returned. An empty list gives no keys.
tl::expected<std::vector<TrustedKey>, std::string> parse_minisign_public_key(
    std::span<const std::string_view> texts);
tl::expected<std::vector<TrustedKey>, std::string> parse_minisign_public_key(std::span<const std::string> texts);

// The id text of a key or signature line: key-id bytes 9 down to 2 of the
// decoded line as upper-case hex, or none when the line is not canonical
// base64 of at least 10 bytes.
std::optional<std::string> minisign_key_id(std::string_view line);

// The id text of raw key-id bytes (last byte first).
std::string minisign_key_id_text(const MinisignKeyId& key_id);

// A signature text read against a key list: the chosen key (an element of the
// list passed in, which must outlive this value) and the decoded signature.
struct ParsedMinisignSignature {
  std::reference_wrapper<const TrustedKey> key;
  MinisignSignature signature;
};

// Reads the signature text and picks the first key whose id text equals the
// signature's. Fails with Signature (the verifier's text, "Signatur leer",
// "Schlüssel-ID fehlt") or KeyNotAllowed with the signature's key id text.
tl::expected<ParsedMinisignSignature, VerifyError> parse_minisign_signature(std::span<const TrustedKey> keys,
                                                                            std::string_view text);

// ---------------------------------------------------------------------------
// Signing (tools and tests)

// A signature text in the pre-hashed form:
//   "untrusted comment: {untrusted_comment}\n{signature line}\n"
//   "trusted comment: {trusted_comment}\n{global signature line}\n"
// `secret_key` is libsodium's 64-byte Ed25519 secret key.
std::string sign_minisign(std::span<const unsigned char, kMinisignSecretKeyBytes> secret_key,
                          const MinisignKeyId& key_id, std::string_view data, std::string_view trusted_comment,
                          std::string_view untrusted_comment);

// A public-key text "untrusted comment: {comment}\n{key line}\n" for algorithm "Ed".
std::string minisign_public_key_text(const MinisignKeyId& key_id,
                                     std::span<const unsigned char, kMinisignPublicKeyBytes> public_key,
                                     std::string_view comment);

}  // namespace veltro

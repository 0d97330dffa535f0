#pragma once

// The OpenPGP check of downloaded artifacts. The catalog lists the publisher's
// public-key texts and, apart from them, the primary-key fingerprints it
// trusts; only a key whose primary fingerprint is on that list can make a
// signature acceptable. librnp reads the packets and does the cryptography;
// the policy around it (allow-list, key validity at signing time, hash
// strength, order of the checks, the German reasons) lives here.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "error/core_error.hpp"

namespace veltro {

// What the policy needs to know of one signature packet. Fingerprints and key
// ids are upper-case hexadecimal; times are seconds since 1970-01-01 UTC.
struct PgpSignatureInfo {
  bool readable = true;  // false when the packet could not be read (unknown version)
  std::uint8_t type = 0;
  std::optional<std::uint8_t> hash_algorithm;   // OpenPGP hash id
  std::optional<std::int64_t> created;          // hashed creation-time subpacket
  std::optional<std::uint32_t> key_expiration;  // hashed key-expiration subpacket, seconds after key creation
  std::vector<std::string> issuer_fingerprints;  // issuer-fingerprint subpackets, either area
  std::vector<std::string> issuer_key_ids;       // issuer key-id subpackets, either area

  bool operator==(const PgpSignatureInfo&) const = default;
};

struct PgpSubkeyInfo {
  std::string fingerprint;
  std::string key_id;
  std::int64_t created = 0;
  std::vector<PgpSignatureInfo> signatures;  // bindings and revocations, in packet order

  bool operator==(const PgpSubkeyInfo&) const = default;
};

// A primary key with everything attached to it.
struct PgpPublicKeyInfo {
  std::string fingerprint;
  std::string key_id;
  std::int64_t created = 0;
  std::vector<PgpSignatureInfo> key_signatures;  // direct-key and key-revocation signatures, in order
  std::vector<std::vector<PgpSignatureInfo>> user_id_certifications;  // per user id, in order
  std::vector<PgpSubkeyInfo> subkeys;

  bool operator==(const PgpPublicKeyInfo&) const = default;
};

struct KeyValidity {
  bool expires = false;
  std::int64_t expires_at = 0;  // meaningful when expires
  bool revoked = false;

  bool operator==(const KeyValidity&) const = default;
};

// Signature types the policy looks at.
inline constexpr std::uint8_t kPgpSubkeyBinding = 0x18;
inline constexpr std::uint8_t kPgpDirectKey = 0x1F;
inline constexpr std::uint8_t kPgpKeyRevocation = 0x20;
inline constexpr std::uint8_t kPgpSubkeyRevocation = 0x28;

// White space (the Unicode White_Space set) removed, the rest upper-cased by
// the Unicode mapping. Allow-list entries and key fingerprints are compared in
// this form.
std::string normalize_fingerprint(std::string_view text);

// A readable user-id certification (0x10..0x13), subkey binding or direct-key
// signature whose issuer fingerprint names the primary, or else whose issuer
// key id does. The signature itself is not verified for this.
bool is_self_signature(const PgpSignatureInfo& signature, std::string_view primary_fingerprint,
                       std::string_view primary_key_id);

// Revoked by any key-revocation signature (unverified, whoever issued it);
// expiry from the newest self-signature among the direct-key signatures and
// then the user-id certifications.
KeyValidity primary_key_validity(const PgpPublicKeyInfo& key);

// Revoked by any subkey-revocation signature; expiry from the newest
// self-signature of the primary among the subkey's signatures, counted from
// the subkey's own creation.
KeyValidity subkey_validity(const PgpPublicKeyInfo& primary, const PgpSubkeyInfo& subkey);

// SHA-256, SHA-384, SHA-512, SHA3-256 and SHA3-512.
bool is_strong_pgp_hash(std::uint8_t id);

// Display name of a hash id in the weak-hash reason ("SHA1", "SHA224", ...,
// the id in decimal for the ones without a name).
std::string pgp_hash_name(std::uint8_t id);

// The first signature of a detached signature file (armored or binary), or
// librnp's reason why none could be read.
tl::expected<PgpSignatureInfo, std::string> read_pgp_signature(std::string_view bytes);

// The primary keys of one key text (armored or binary), in order; keys that
// cannot be read are left out, and an unreadable text gives none.
std::vector<PgpPublicKeyInfo> read_pgp_public_keys(std::string_view key_text);

// Checks `signature` (the fetched signature file, armored or binary) over
// the file against the listed public-key texts, accepting only keys whose
// primary fingerprint is among `fingerprints` (a subkey of such a key may
// have made it). Gives the accepted primary key's normalised fingerprint.
// Takes no cancellation token: runs to its end, on the blocking pool.
tl::expected<std::string, VerifyError> verify_pgp_signature(const std::filesystem::path& file,
                                                            std::string_view signature,
                                                            const std::vector<std::string>& public_keys,
                                                            const std::vector<std::string>& fingerprints,
                                                            ChecksumOrigin checksum_origin);

}  // namespace veltro

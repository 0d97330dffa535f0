#pragma once

// Throwaway minisign key pairs and signature texts for tests. Keys are made
// fresh at run time; no secret key is ever stored. SignatureParts gives every
// piece of a signature text so a test can break exactly one of them.

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "verify/minisign.hpp"

namespace veltro::test {

inline std::string minisign_base64(std::span<const unsigned char> bytes) {
  if (sodium_init() < 0) std::abort();
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

inline std::string minisign_base64(std::string_view bytes) {
  return minisign_base64(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

struct MinisignKeyPair {
  MinisignKeyId key_id{};
  std::array<unsigned char, kMinisignPublicKeyBytes> public_key{};
  std::array<unsigned char, kMinisignSecretKeyBytes> secret_key{};

  // A new Ed25519 pair with the given id bytes.
  static MinisignKeyPair generate(const MinisignKeyId& id) {
    if (sodium_init() < 0) std::abort();
    MinisignKeyPair pair;
    pair.key_id = id;
    crypto_sign_keypair(pair.public_key.data(), pair.secret_key.data());
    return pair;
  }

  // A new pair with random id bytes.
  static MinisignKeyPair generate() {
    if (sodium_init() < 0) std::abort();
    MinisignKeyId id{};
    randombytes_buf(id.data(), id.size());
    return generate(id);
  }

  std::string key_id_text() const { return minisign_key_id_text(key_id); }

  // The bare key line: base64 of algorithm, key id and key.
  std::string key_line(std::string_view algorithm = "Ed") const {
    std::string bytes(algorithm);
    bytes.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    bytes.append(reinterpret_cast<const char*>(public_key.data()), public_key.size());
    return minisign_base64(bytes);
  }

  // The usual two-line public-key file.
  std::string public_key_text() const {
    return minisign_public_key_text(key_id, public_key, "minisign public key " + key_id_text());
  }

  // A pre-hashed signature text, as the signing tool writes it.
  std::string sign(std::string_view data, std::string_view trusted_comment = "timestamp:1700000000\tfile:test") const {
    return sign_minisign(secret_key, key_id, data, trusted_comment, "signature from minisign secret key");
  }
};

// The pieces of a signature text; text() joins them as the signature file.
struct SignatureParts {
  std::string untrusted_line = "untrusted comment: signature from minisign secret key";
  std::string algorithm = "ED";
  MinisignKeyId key_id{};
  std::array<unsigned char, kMinisignSignatureBytes> signature{};
  std::string trusted_line;  // the whole third line, prefix included
  std::array<unsigned char, kMinisignSignatureBytes> global_signature{};

  std::string signature_line() const {
    std::string bytes = algorithm;
    bytes.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    bytes.append(reinterpret_cast<const char*>(signature.data()), signature.size());
    return minisign_base64(bytes);
  }
  std::string global_line() const { return minisign_base64(global_signature); }

  std::string text() const {
    return untrusted_line + "\n" + signature_line() + "\n" + trusted_line + "\n" + global_line() + "\n";
  }
};

// Signs `data` in the pre-hashed ("ED") or legacy ("Ed") form, with a valid
// global signature over the signature and the trusted comment.
inline SignatureParts make_signature_parts(const MinisignKeyPair& key, std::string_view data,
                                           bool prehashed = true,
                                           std::string_view trusted_comment = "timestamp:1700000000\tfile:test") {
  if (sodium_init() < 0) std::abort();
  SignatureParts parts;
  parts.algorithm = prehashed ? "ED" : "Ed";
  parts.key_id = key.key_id;
  std::vector<unsigned char> message(data.begin(), data.end());
  if (prehashed) {
    message.assign(crypto_generichash_BYTES_MAX, 0);
    crypto_generichash(message.data(), message.size(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
  }
  crypto_sign_detached(parts.signature.data(), nullptr, message.data(), message.size(), key.secret_key.data());
  parts.trusted_line = "trusted comment: " + std::string(trusted_comment);
  std::vector<unsigned char> global(parts.signature.begin(), parts.signature.end());
  global.insert(global.end(), trusted_comment.begin(), trusted_comment.end());
  crypto_sign_detached(parts.global_signature.data(), nullptr, global.data(), global.size(),
                       key.secret_key.data());
  return parts;
}

}  // namespace veltro::test

/*
 * Wraps one OpenSSL digest context that the constructor initialises, update extends and hex
 * finalises; a failure at any of these steps ends the process instead of reaching the caller.
 */
#include "util/sha256_stream.hpp"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <span>

#include "util/hash.hpp"

namespace veltro {

namespace {

[[noreturn]] void digest_unavailable() {
  std::fputs("veltro: SHA-256 ist nicht verfügbar (OpenSSL)\n", stderr);
  std::abort();
}

}  // namespace

struct Sha256Stream::Ctx {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Ctx() { EVP_MD_CTX_free(md); }
};

Sha256Stream::Sha256Stream() : ctx_(std::make_unique<Ctx>()) {
  if (!ctx_->md || EVP_DigestInit_ex(ctx_->md, EVP_sha256(), nullptr) != 1) digest_unavailable();
}

// Defaulted here, where Ctx is complete, because unique_ptr needs the full type to delete it.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(std::string_view bytes) {
  if (EVP_DigestUpdate(ctx_->md, bytes.data(), bytes.size()) != 1) digest_unavailable();
}

std::string Sha256Stream::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx_->md, digest, &length) != 1) digest_unavailable();
  return to_hex(std::span<const unsigned char>(digest, length));
}

}  // namespace veltro

#include "util/hash.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace veltro {

namespace {

constexpr std::size_t kShortHashChars = 12;

// Bytes per read of a hashed file. The buffer stays in the core's L2 cache
// while the kernel copies into it and the digest reads it back; 1 MiB reads
// overflow smaller L2 caches and spend the difference in the copy. The
// cancellation check before each read is one call per 64 KiB.
constexpr std::size_t kReadSize = 64 * 1024;

// A digest that cannot be computed means the crypto library is unusable;
// there is no sensible result to go on with.
[[noreturn]] void digest_unavailable() {
  std::fputs("veltro: SHA-256 ist nicht verfügbar (OpenSSL)\n", stderr);
  std::abort();
}

struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

MdCtx new_sha256_ctx() {
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) digest_unavailable();
  return ctx;
}

std::string finish_hex(EVP_MD_CTX* ctx) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx, digest.data(), &length) != 1) digest_unavailable();
  return to_hex(std::span<const unsigned char>(digest.data(), length));
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string to_hex(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  MdCtx ctx = new_sha256_ctx();
  if (EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) digest_unavailable();
  return finish_hex(ctx.get());
}

std::string short_hash(std::string_view bytes) { return sha256_hex(bytes).substr(0, kShortHashChars); }

tl::expected<std::string, OsError> sha256_file_hex(const std::filesystem::path& path) {
  return sha256_file_hex(path, std::function<bool()>{});
}

tl::expected<std::string, OsError> sha256_file_hex(const std::filesystem::path& path,
                                                   const std::function<bool()>& cancelled) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return tl::unexpected(OsError::last_errno());
  FdCloser closer{fd};

  MdCtx ctx = new_sha256_ctx();
  auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kReadSize);
  while (true) {
    if (cancelled && cancelled())
      return tl::unexpected(OsError::custom(OsErrorKind::Interrupted, "abgebrochen"));
    const ssize_t n = ::read(fd, buffer.get(), kReadSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(OsError::last_errno());
    }
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<std::size_t>(n)) != 1) digest_unavailable();
  }
  return finish_hex(ctx.get());
}

Sha256Stream::Sha256Stream() : ctx_(new_sha256_ctx().release()) {}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256Stream::update(std::string_view bytes) {
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size()) != 1) digest_unavailable();
}

std::string Sha256Stream::finish_hex() { return veltro::finish_hex(static_cast<EVP_MD_CTX*>(ctx_)); }

}  // namespace veltro

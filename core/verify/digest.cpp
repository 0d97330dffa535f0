#include "verify/digest.hpp"

#include <cstdlib>

#include "util/hash.hpp"
#include "util/text.hpp"

namespace veltro {

tl::expected<Sha256Digest, VerifyError> sha256_file(const std::filesystem::path& path,
                                                    const CancellationToken& token) {
  // The streaming digest lives in util/hash; the flag tells a cancellation
  // apart from a system error that happens to be "interrupted".
  bool cancelled = false;
  auto hex = sha256_file_hex(path, [&] {
    cancelled = token.is_cancelled();
    return cancelled;
  });
  if (!hex) {
    if (cancelled) return tl::unexpected(VerifyError{Cancelled{}});
    return tl::unexpected(VerifyError{io_error_read(path, std::move(hex.error()))});
  }
  Sha256Digest digest{};
  if (hex->size() != 2 * digest.size()) std::abort();  // util/hash always gives 64 digits
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = hex_value((*hex)[2 * i]);
    const int low = hex_value((*hex)[2 * i + 1]);
    if (high < 0 || low < 0) std::abort();
    digest[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return digest;
}

tl::expected<std::string, SetupError> verify_file_sha256_hex(const std::filesystem::path& path) {
  const CancellationToken never;
  auto digest = sha256_file(path, never);
  if (!digest) {
    if (auto* io = std::get_if<IoError>(&digest.error().v)) return tl::unexpected(SetupError{std::move(*io)});
    // Nothing sets the token; any other error would be a fault of sha256_file.
    std::abort();
  }
  return to_hex(*digest);
}

}  // namespace veltro

/*
 * Checks a file against a separate signature, by minisign or OpenPGP depending on the signature
 * type. The minisign path parses the keys, parses the signature, starts a verifier and only then
 * streams the file through it, so a malformed key or signature is reported before the file is
 * opened. The OpenPGP path leaves the work to verify_pgp_signature. Signature faults, read errors
 * and cancellation come back as different forms of VerifyError.
 */
#include "verify/artifact.hpp"

#include <cerrno>
#include <memory>

#include "util/fs.hpp"
#include "util/hash.hpp"
#include "util/text.hpp"
#include "verify/minisign.hpp"
#include "verify/openpgp.hpp"

namespace veltro {

namespace {

struct FdCloser {
  int fd;
  // Closes the descriptor on each way out of the read loop, including cancellation and read
  // errors.
  ~FdCloser() {
    if (fd >= 0) close_fd(fd);
  }
};

tl::unexpected<VerifyError> signature_error(std::string message) {
  return tl::unexpected(VerifyError{VerifyError::Signature{std::move(message)}});
}

}  // namespace

tl::expected<void, VerifyError> verify_minisign_artifact(const std::filesystem::path& file,
                                                         std::string_view signature,
                                                         const std::vector<std::string>& public_keys,
                                                         const CancellationToken& token) {
  const auto keys = parse_minisign_public_key(std::span<const std::string>(public_keys));
  const std::string text = lossy_utf8(signature);
  if (!keys) return signature_error("ungültiger Schlüssel: " + keys.error());

  auto parsed = parse_minisign_signature(*keys, text);
  if (!parsed) return tl::unexpected(std::move(parsed.error()));

  auto verifier = MinisignStreamVerifier::start(parsed->key.get().public_key, parsed->signature);
  if (!verifier) return signature_error(minisign_error_text(verifier.error()));

  const int fd = open_file_read(file);
  if (fd < 0) return tl::unexpected(VerifyError{io_error_read(file, OsError::last_errno())});
  const FdCloser closer{fd};

  // Left uninitialised on purpose: only the n bytes that read_fd reports are passed on.
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kHashBufferSize);
  while (true) {
    // Looked at before each read, so a cancelled check of a large file stops after at most one
    // more buffer.
    if (token.is_cancelled()) return tl::unexpected(VerifyError{Cancelled{}});
    const long n = read_fd(fd, buffer.get(), kHashBufferSize);
    if (n < 0) {
      // A signal interrupted the read, which is no fault of the file; the loop tries again after
      // another look at the token.
      if (errno == EINTR) continue;
      return tl::unexpected(VerifyError{io_error_read(file, OsError::last_errno())});
    }
    if (n == 0) break;
    verifier->update(std::span<const unsigned char>(buffer.get(), static_cast<std::size_t>(n)));
  }

  // The loop above only feeds data. The file counts as verified only when finish succeeds, so no
  // earlier exit may return success.
  auto checked = verifier->finish();
  if (!checked) return signature_error(minisign_error_text(checked.error()));
  return {};
}

tl::expected<void, VerifyError> verify_artifact_signature(std::filesystem::path file, std::string signature,
                                                          SignatureType type, std::vector<std::string> public_keys,
                                                          std::vector<std::string> fingerprints,
                                                          ChecksumOrigin checksum_origin, CancellationToken token) {
  switch (type) {
    case SignatureType::Minisign:
      return verify_minisign_artifact(file, signature, public_keys, token);
    case SignatureType::Pgp: {
      auto fingerprint = verify_pgp_signature(file, signature, public_keys, fingerprints, checksum_origin);
      if (!fingerprint) return tl::unexpected(std::move(fingerprint.error()));
      return {};
    }
  }
  // A type that matches no case ends as an error, not as a pass.
  return signature_error("unbekannter Signaturtyp");
}

}  // namespace veltro

#pragma once

// SHA-256 digests of whole files for the installation pipeline and the setup
// code. Files are streamed in 64 KiB steps, so memory stays constant for
// archives of any size; the job's token is asked before every read.

#include <array>
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "jobs/cancel.hpp"

namespace veltro {

using Sha256Digest = std::array<unsigned char, 32>;

// The digest of the file's content. Io (operation read, the path, the system
// error) when it cannot be opened or read; Cancelled when the token is set
// before a read (the file is opened first, so a missing file is Io even then).
tl::expected<Sha256Digest, VerifyError> sha256_file(const std::filesystem::path& path,
                                                    const CancellationToken& token);

// The digest as 64 lower-case hex digits; cannot be cancelled. An I/O failure
// is the setup error Io with the same IoError.
tl::expected<std::string, SetupError> verify_file_sha256_hex(const std::filesystem::path& path);

}  // namespace veltro

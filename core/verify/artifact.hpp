#pragma once

// The check of a downloaded program artifact against the publisher's detached
// signature that the catalog lists for it. Minisign is checked here; OpenPGP
// goes to verify_pgp_signature (verify/openpgp.hpp). Fetching the signature
// and deciding whether a failure stops the installation are the caller's.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "error/core_error.hpp"
#include "jobs/cancel.hpp"

namespace veltro {

// `signature` holds the bytes of the fetched signature file. The arguments are
// owned by the call, so it can run as one blocking task. `fingerprints` and
// `checksum_origin` matter only to OpenPGP, `token` only to minisign (asked
// before every 1 MiB read).
tl::expected<void, VerifyError> verify_artifact_signature(std::filesystem::path file, std::string signature,
                                                          SignatureType type, std::vector<std::string> public_keys,
                                                          std::vector<std::string> fingerprints,
                                                          ChecksumOrigin checksum_origin, CancellationToken token);

// The minisign branch: reads the key texts, then the signature (invalid UTF-8
// replaced by U+FFFD), picks the listed key it names and streams the file
// through the pre-hashed check. Key and signature faults are reported before
// the file is opened.
tl::expected<void, VerifyError> verify_minisign_artifact(const std::filesystem::path& file,
                                                         std::string_view signature,
                                                         const std::vector<std::string>& public_keys,
                                                         const CancellationToken& token);

}  // namespace veltro

#pragma once

// The signature check of an update package: a minisign signature (given
// base64-encoded in the manifest) over the package, made with the secret half
// of the update key, whose trusted comment also names the version it was
// signed for.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "updater/update_error.hpp"
#include "verify/minisign.hpp"

namespace veltro::shell {

// Standard base64 with padding; nothing else may stand in the text.
std::optional<std::string> decode_update_base64(std::string_view text);

// The update key from its base64 form (the text of a minisign public-key
// file). Failures are signature errors.
tl::expected<MinisignPublicKey, UpdateError> decode_update_public_key(std::string_view base64);

// The "version:" field of a trusted comment (fields split at tabs), without
// the prefix; none when there is no such field.
std::optional<std::string> signed_version(std::string_view trusted_comment);

struct SignatureCheck {
  std::string_view public_key;  // base64, as in the build settings
  std::string_view signature;   // base64, as in the manifest
  std::string_view announced_version;
  bool require_signed_version = true;
};

// Reads the package in pieces and checks it. Signature errors: bad base64,
// not text, a malformed signature or key, another key, a failed check. With
// require_signed_version a missing or different signed version is refused
// too (as a failure of the update, not of the signature).
tl::expected<void, UpdateError> verify_update_package(const std::filesystem::path& package,
                                                      const SignatureCheck& check);

}  // namespace veltro::shell

/*
 * Checks that a downloaded package carries a valid minisign signature and, if required, that it
 * was signed for the announced version. Key and signature arrive as base64 text, pass through the
 * same strict decoder and a UTF-8 check, and are then parsed. The package is streamed through the
 * verifier, and the trusted comment is consulted only after the verifier has accepted it. Failures
 * of key, signature or match become signature errors; file and version problems become general
 * update failures.
 */
#include "updater/signature.hpp"

#include <array>
#include <fstream>

#include <fmt/format.h>

#include "updater/manifest.hpp"
#include "util/text.hpp"

namespace veltro::shell {

namespace {

constexpr std::string_view kVersionField = "version:";

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

UpdateError minisign_failure(const MinisignError& error) {
  return update_signature_error(minisign_error_text(error));
}

}  // namespace

std::optional<std::string> decode_update_base64(std::string_view text) {
  // Padding is mandatory, so a length that is no multiple of four is refused. Empty text passes
  // and decodes to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only in the last two places of the last group. Anywhere else '=' reaches
      // base64_value, which has no value for it, and the text is refused.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return std::nullopt;  // data after padding
      v[k] = base64_value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Four 6-bit values make 24 bits. "TQ==" gives 19 and 16, so bits is 0x4D0000 and the single
    // byte is 0x4D, "M". "TR==" would give 0x4D1000, whose leftover bits are not zero, and is
    // refused.
    const std::uint32_t bits = (static_cast<std::uint32_t>(v[0]) << 18) |
                               (static_cast<std::uint32_t>(v[1]) << 12) |
                               (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    // Bits that padding leaves over must be zero, so each text has one reading.
    if ((padding == 1 && (bits & 0xFF) != 0) || (padding == 2 && (bits & 0xFFFF) != 0)) return std::nullopt;
    out.push_back(static_cast<char>(bits >> 16));
    if (padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(bits & 0xFF));
  }
  return out;
}

tl::expected<MinisignPublicKey, UpdateError> decode_update_public_key(std::string_view base64) {
  const auto text = decode_update_base64(base64);
  if (!text) return tl::unexpected(update_signature_error("the update public key is not valid base64"));
  // Text that lossy_utf8 would alter is not valid UTF-8, so comparing the result with the input
  // serves as the validity test.
  if (lossy_utf8(*text) != *text)
    return tl::unexpected(update_signature_error("the update public key is not valid UTF-8"));
  auto key = minisign_decode_public_key(*text);
  if (!key) return tl::unexpected(minisign_failure(key.error()));
  return *key;
}

// Walks the tab-separated fields and returns the first one that starts with the prefix.
// "timestamp:1\tversion:1.2.0" yields "1.2.0". In the last field tab is npos, so substr takes the
// whole rest. A field "version:" with nothing after it yields an empty string, not none.
std::optional<std::string> signed_version(std::string_view trusted_comment) {
  while (true) {
    const std::size_t tab = trusted_comment.find('\t');
    const std::string_view field = trusted_comment.substr(0, tab);
    if (field.starts_with(kVersionField)) return std::string(field.substr(kVersionField.size()));
    if (tab == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(tab + 1);
  }
}

// The key and signature are decoded before the file is opened, so malformed input is reported
// without reading the package.
tl::expected<void, UpdateError> verify_update_package(const std::filesystem::path& package,
                                                      const SignatureCheck& check) {
  auto key = decode_update_public_key(check.public_key);
  if (!key) return tl::unexpected(std::move(key.error()));

  const auto text = decode_update_base64(check.signature);
  if (!text) return tl::unexpected(update_signature_error("the update signature is not valid base64"));
  if (lossy_utf8(*text) != *text)
    return tl::unexpected(update_signature_error("the update signature is not valid UTF-8"));
  auto signature = minisign_decode_signature(*text);
  if (!signature) return tl::unexpected(minisign_failure(signature.error()));

  auto verifier = MinisignStreamVerifier::start(*key, *signature);
  if (!verifier) return tl::unexpected(minisign_failure(verifier.error()));
  std::ifstream in(package, std::ios::binary);
  if (!in)
    return tl::unexpected(
        update_failed(fmt::format("the update package {} cannot be read", package.string())));
  std::array<char, 64 * 1024> buffer;
  // The last read usually comes up short and sets the end and fail flags, yet its bytes still
  // count; hence gcount is used instead of the stream state. A package of 100000 bytes arrives as
  // 65536 and then 34464. The fixed buffer keeps memory use independent of the package size.
  while (in) {
    in.read(buffer.data(), buffer.size());
    const auto got = in.gcount();
    if (got > 0) verifier->update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  // Reaching the end also sets the fail flag, so only bad() tells a real read error from a normal
  // finish. It is tested before finish so that a broken read is not reported as a wrong signature.
  if (in.bad())
    return tl::unexpected(
        update_failed(fmt::format("the update package {} cannot be read", package.string())));
  if (auto done = verifier->finish(); !done) return tl::unexpected(minisign_failure(done.error()));

  // Only now is the trusted comment known to come from the key's owner.
  if (!check.require_signed_version) return {};
  const std::optional<std::string> signed_text = signed_version(signature->trusted_comment);
  if (!signed_text) {
    return tl::unexpected(update_failed(
        "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
        "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`."));
  }
  // The versions are compared parsed rather than as text, so "v1.2.0" and "1.2.0" match. If either
  // does not parse, the package is refused just like one with a different version.
  const auto signed_semver = parse_release_version(*signed_text);
  const auto announced_semver = parse_release_version(check.announced_version);
  if (!signed_semver || !announced_semver || !same_release_version(*signed_semver, *announced_semver)) {
    return tl::unexpected(
        update_failed(fmt::format("The update was signed for version {} but the update endpoint announced "
                                  "version {}. The endpoint response "
                                  "may have been tampered with to force installing a different release.",
                                  *signed_text, check.announced_version)));
  }
  return {};
}

}  // namespace veltro::shell

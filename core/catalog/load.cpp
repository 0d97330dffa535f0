/*
 * Takes a catalog text through steps that each rely on the one before: nothing is parsed until the
 * signature over the raw bytes has held, and nothing is validated until it has parsed. A failing
 * step becomes the CatalogError kind that fits it and ends the call, so a LoadedCatalog is built
 * only after the last check. Nothing is kept between calls.
 */
#include "catalog/load.hpp"

#include <utility>
#include <variant>

#include <openssl/sha.h>

#include "catalog/reader.hpp"
#include "catalog/validate.hpp"

namespace veltro {

std::string_view catalog_source_name(CatalogSource source) {
  switch (source) {
    case CatalogSource::Remote:
      return "remote";
    case CatalogSource::Cache:
      return "cache";
    case CatalogSource::Embedded:
      return "embedded";
  }
  // Reached only by a value outside the three enumerators, since each case above returns.
  return "embedded";
}

namespace {

CatalogError parse_error(std::string message) {
  return CatalogError{CatalogError::Parse{std::move(message)}};
}
CatalogError signature_error(std::string message) {
  return CatalogError{CatalogError::Signature{std::move(message)}};
}

}  // namespace

tl::expected<LoadedCatalog, CatalogError> load_catalog(std::string_view text, std::string_view signature_text,
                                                       std::span<const TrustedKey> trusted_keys,
                                                       const DownloadPolicy& policy,
                                                       const SemVer& program_version, CatalogSource source,
                                                       std::optional<std::string> source_url) {
  // 1. Size first: an oversized text costs nothing but this comparison.
  if (text.size() > kCatalogMaxBytes) return tl::unexpected(parse_error("Katalog größer als erlaubt"));

  // 2. The signature text, against the trusted keys.
  auto parsed = parse_minisign_signature(trusted_keys, signature_text);
  if (!parsed) {
    // A key id that is not among the trusted keys gets its own error carrying that id; other
    // failures here become a Signature error with a message.
    if (const auto* unknown = std::get_if<VerifyError::KeyNotAllowed>(&parsed.error().v)) {
      return tl::unexpected(CatalogError{CatalogError::UnknownKey{unknown->key_id}});
    }
    return tl::unexpected(signature_error(verify_error_text(parsed.error())));
  }

  // 3. The bytes exactly as passed in; the legacy form is not accepted.
  if (auto ok =
          minisign_verify(parsed->key.get().public_key, text, parsed->signature, /*allow_legacy=*/false);
      !ok) {
    return tl::unexpected(signature_error("Signatur ungültig: " + minisign_error_text(ok.error())));
  }

  // 4. Only a signed text reaches the reader.
  auto catalog = parse_catalog_document(text);
  if (!catalog) return tl::unexpected(parse_error(std::move(catalog.error())));

  // 5. Validation errors pass through unchanged.
  auto warnings = validate_catalog(*catalog, policy, program_version);
  if (!warnings) return tl::unexpected(std::move(warnings.error()));

  LoadedCatalog loaded;
  loaded.warnings = std::move(*warnings);
  loaded.source_url = std::move(source_url);
  // Moved out only now, after validation has finished reading it; from here on it is shared as
  // const.
  loaded.catalog = std::make_shared<const Catalog>(std::move(*catalog));
  // Hashes the caller's text, the bytes the signature covers, not the parsed values. SHA256 writes
  // 32 bytes, the size of raw_sha256.
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), loaded.raw_sha256.data());
  loaded.source = source;
  return loaded;
}

}  // namespace veltro

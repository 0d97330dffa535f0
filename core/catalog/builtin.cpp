/*
 * Gives the embedded catalog bytes out as string views without copying, and parses the key text
 * anew on each call for trusted keys. The views point into arrays that live as long as the
 * program, so callers may keep them.
 */
#include "catalog/builtin.hpp"

#include <cstddef>
#include <span>
#include <utility>

namespace veltro {

namespace catalog_data {
extern const unsigned char kCatalogJson[];
// The arrays are declared without bounds, so sizeof cannot be used on them here; each needs its
// size constant beside it.
extern const std::size_t kCatalogJsonSize;
extern const unsigned char kCatalogSignature[];
extern const std::size_t kCatalogSignatureSize;
extern const unsigned char kCatalogPublicKey[];
extern const std::size_t kCatalogPublicKeySize;
}  // namespace catalog_data

namespace {

std::string_view view(const unsigned char* bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace

std::string_view builtin_catalog_text() {
  return view(catalog_data::kCatalogJson, catalog_data::kCatalogJsonSize);
}

std::string_view builtin_catalog_signature() {
  return view(catalog_data::kCatalogSignature, catalog_data::kCatalogSignatureSize);
}

std::vector<std::string_view> builtin_catalog_key_texts() {
  return {view(catalog_data::kCatalogPublicKey, catalog_data::kCatalogPublicKeySize)};
}

tl::expected<std::vector<TrustedKey>, CatalogError> builtin_catalog_keys() {
  // The named vector must outlive the parse call, because the span only refers to its elements.
  const auto texts = builtin_catalog_key_texts();
  auto keys = parse_minisign_public_key(std::span<const std::string_view>(texts));
  if (!keys)
    return tl::unexpected(CatalogError{CatalogError::Parse{"ungültiger Schlüssel: " + keys.error()}});
  return std::move(*keys);
}

}  // namespace veltro

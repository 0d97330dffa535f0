#pragma once

// The catalog compiled into the program: the document and its detached
// signature exactly as signed, and the trusted catalog public key. The bytes
// come from resources/catalog through a generated source; nothing is read from
// disk at run time.

#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "verify/minisign.hpp"

namespace veltro {

// The built-in catalog document, byte for byte as signed.
std::string_view builtin_catalog_text();
// Its minisign signature text.
std::string_view builtin_catalog_signature();
// The built-in list of trusted catalog public-key texts (one entry). The
// shell's start-up hook reads it with parse_minisign_public_key.
std::vector<std::string_view> builtin_catalog_key_texts();

// The built-in key list read into trusted keys, as the start-up hook hands it
// to the core. A broken built-in key is the catalog error Parse
// "ungültiger Schlüssel: {}" with the reader's reason.
tl::expected<std::vector<TrustedKey>, CatalogError> builtin_catalog_keys();

}  // namespace veltro

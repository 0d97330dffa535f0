// Signature and key texts: minisign keys and signatures as the catalog and
// downloads carry them, OpenPGP signatures and key blocks (armored or binary).
// The input's first byte picks the reader, the rest is its text.

#include <array>
#include <span>

#include "fuzz_support.hpp"
#include "verify/minisign.hpp"
#include "verify/openpgp.hpp"

using namespace veltro;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::text_of(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      (void)minisign_decode_public_key(text);
      (void)minisign_key_id(text);
      break;
    }
    case 1: {
      // A signature read against the keys that a key text before it gives.
      const auto [key_text, sig_text] = fuzz::split_two(text, "\n--\n");
      const std::array<std::string_view, 1> texts{key_text};
      auto keys = parse_minisign_public_key(std::span<const std::string_view>(texts));
      (void)minisign_decode_signature(sig_text);
      if (keys) {
        auto parsed = parse_minisign_signature(*keys, sig_text);
        if (parsed) (void)minisign_verify(parsed->key.get().public_key, "data", parsed->signature, true);
      }
      break;
    }
    case 2:
      (void)read_pgp_signature(text);
      break;
    case 3:
      (void)read_pgp_public_keys(text);
      break;
    default:
      (void)normalize_fingerprint(text);
      break;
  }
  return 0;
}

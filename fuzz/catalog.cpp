// The catalog document: strict reading, then the validation every loaded copy
// passes, against the built-in host table and a fixed clock.

#include "catalog/reader.hpp"
#include "catalog/validate.hpp"
#include "download/policy.hpp"
#include "fuzz_support.hpp"
#include "util/semver.hpp"
#include "util/time.hpp"

using namespace veltro;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const DownloadPolicy policy = builtin_download_policy();
  static const SemVer version = *parse_semver("0.1.0");
  static const UtcTime now = *parse_rfc3339("2026-06-01T12:00:00Z");

  auto catalog = parse_catalog_document(fuzz::text_of(data, size));
  if (!catalog) return 0;
  (void)validate_catalog(*catalog, policy, version, now);
  return 0;
}

// URL and IP address texts as downloads, catalogs and settings carry them:
// a parsed URL's text parses to the same URL (the browser's reading is
// idempotent), and an address's canonical text reads back as that address.

#include "catalog/validate.hpp"
#include "fuzz_support.hpp"
#include "net/url.hpp"

using namespace veltro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);

  if (auto url = parse_url(text)) {
    const std::string serialised = url->text();
    auto again = parse_url(serialised);
    fuzz::check(again.has_value(), "a URL's own text does not parse");
    fuzz::check(*again == *url, "a URL's own text parses as another URL");
    fuzz::check(again->text() == serialised, "a URL's text changes on a second reading");
    (void)redacted_url(*url);
    if (auto ip = url->ip()) (void)is_public_ip(*ip);
  }

  if (auto ip = parse_ip_address(text)) {
    const std::string canonical =
        std::holds_alternative<Ipv4Address>(*ip) ? ip_address_text(std::get<Ipv4Address>(*ip))
                                                 : ip_address_text(std::get<Ipv6Address>(*ip));
    auto again = parse_ip_address(canonical);
    fuzz::check(again.has_value() && *again == *ip, "an address's canonical text reads as another address");
  }

  (void)check_catalog_url(text);
  (void)check_catalog_rel_path(text);
  return 0;
}

#pragma once

// URLs in the browser's reading and the hosts in them: IP address literals,
// domains (international names through IDNA), percent-encoding of the parts.
// All of it is pure: no I/O, no state.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <tl/expected.hpp>

namespace veltro {

// --- IP addresses ------------------------------------------------------------------

struct Ipv4Address {
  std::array<std::uint8_t, 4> octets{};
  bool operator==(const Ipv4Address&) const = default;
};

struct Ipv6Address {
  std::array<std::uint8_t, 16> octets{};
  bool operator==(const Ipv6Address&) const = default;
};

using IpAddress = std::variant<Ipv4Address, Ipv6Address>;

// Strict textual forms: dotted-quad decimal without leading zeros, and the
// usual IPv6 notation (with "::" and an optional trailing dotted quad), no
// brackets, no zone.
std::optional<Ipv4Address> parse_ipv4_address(std::string_view text);
std::optional<Ipv6Address> parse_ipv6_address(std::string_view text);
std::optional<IpAddress> parse_ip_address(std::string_view text);

// "a.b.c.d", and the compressed lower-case IPv6 form ("::ffff:c0a8:101").
std::string ip_address_text(const Ipv4Address& address);
std::string ip_address_text(const Ipv6Address& address);

// False for private, loopback, link-local, shared (carrier NAT), documentation,
// benchmarking, multicast and reserved ranges; IPv4-mapped and NAT64 addresses
// are judged by the IPv4 address they carry.
bool is_public_ip(const Ipv4Address& address);
bool is_public_ip(const Ipv6Address& address);
bool is_public_ip(const IpAddress& address);

// --- URLs ----------------------------------------------------------------------------

enum class HostKind : std::uint8_t { None, Domain, Ipv4, Ipv6 };

// A parsed absolute URL in the browser's (WHATWG) reading: scheme and domain
// lower-cased, IP literals in their canonical form, the scheme's default port
// dropped, dot segments of the path resolved, unsafe characters percent-encoded.
struct Url {
  std::string scheme;    // lower case, without ":"
  std::string username;  // percent-encoded, empty when absent
  std::optional<std::string> password;
  HostKind host_kind = HostKind::None;
  // Serialised host: a domain, "a.b.c.d", or "[v6]" with brackets; empty for
  // HostKind::None.
  std::string host;
  std::optional<std::uint16_t> port;    // explicit and not the scheme's default
  std::string path;                     // "/..." for hierarchical URLs, otherwise opaque
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
  // "//" follows the scheme (also for "file:///x", whose host is empty).
  bool has_authority = false;

  // The address for IP hosts.
  std::optional<IpAddress> ip() const;
  // The serialised URL.
  std::string text() const;

  bool operator==(const Url&) const = default;
};

// The scheme's default port for http, https, ws, wss and ftp.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Reads an absolute URL. The error is a short English description such as
// "relative URL without a base", "invalid port number" or "empty host".
tl::expected<Url, std::string> parse_url(std::string_view text);

// The URL without user name, password and query; the text of InsecureUrl.
std::string redacted_url(const Url& url);

}  // namespace veltro

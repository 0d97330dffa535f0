/*
 * Reads text into a Url in the manner of browsers, writes it back in one normal form, and tells
 * public IP addresses from the rest. parse_url cleans the text, cuts off the scheme and then sends
 * the remainder through read_authority, read_host and read_path_query_fragment, each of which
 * fills its part of the Url. Hosts are normalised on the way, so that different spellings of an
 * IPv4 address end as the same dotted text, which Url::ip can read back for is_public_ip. The
 * scheme has to be set first, because it decides the separators, the host rules and the default
 * port.
 */
#include "net/url.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <unicode/uidna.h>

#include "util/percent.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex_digit(char c) { return hex_value(c) >= 0; }

// --- IP addresses --------------------------------------------------------------------

// The IPv6 reading of the URL standard, which is also the usual textual form:
// 8 groups, one "::", an optional dotted quad (no leading zeros) at the end.
std::optional<Ipv6Address> read_ipv6(std::string_view input) {
  // `piece` is the next group to fill and `compress` the group index right after the "::". Empty
  // input falls through to the final count and fails there.
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  std::optional<int> compress;
  std::size_t pos = 0;
  // Returns -1 past the end. Bytes are read as unsigned, so none of them, NUL included, can be
  // taken for the end.
  auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
  };

  if (at(pos) == ':') {
    if (at(pos + 1) != ':') return std::nullopt;
    pos += 2;
    // Counting a group here makes "::" stand for at least one zero group, so eight written groups
    // plus "::" are refused.
    ++piece;
    compress = piece;
  }
  while (at(pos) != -1) {
    if (piece == 8) return std::nullopt;
    if (at(pos) == ':') {
      // A second "::" would leave the lengths of the two gaps open.
      if (compress) return std::nullopt;
      ++pos;
      ++piece;
      compress = piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(pos) != -1 && is_hex_digit(static_cast<char>(at(pos)))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(pos))));
      ++pos;
      ++length;
    }
    if (at(pos) == '.') {
      if (length == 0) return std::nullopt;
      // The digits were read as hex, but "10" before a dot means ten, so the reader goes back and
      // takes them again as decimal.
      pos -= static_cast<std::size_t>(length);
      // The dotted quad fills two groups, so at most six may come before it.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(pos) != -1) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (at(pos) == '.' && numbers_seen < 4) {
            ++pos;
          } else {
            return std::nullopt;
          }
        }
        if (at(pos) == -1 || !is_ascii_digit(static_cast<char>(at(pos)))) return std::nullopt;
        while (at(pos) != -1 && is_ascii_digit(static_cast<char>(at(pos)))) {
          const unsigned digit = static_cast<unsigned>(at(pos) - '0');
          if (!v4) {
            v4 = digit;
          } else if (*v4 == 0) {
            // A digit after a leading 0 is refused: "0" is fine, "01" is not.
            return std::nullopt;
          } else {
            *v4 = *v4 * 10 + digit;
          }
          if (*v4 > 255) return std::nullopt;
          ++pos;
        }
        // Two numbers share one group: 1.2 becomes 1 × 256 + 2 = 0x0102. That is why `piece`
        // advances after the second and fourth number.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(pos) == ':') {
      ++pos;
      // A single colon at the end, as in "1:", promises a group that never comes.
      if (at(pos) == -1) return std::nullopt;
    } else if (at(pos) != -1) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Moves the groups read after "::" to the end and leaves zeros in the gap. For "::1", compress
    // is 1 and piece is 2, so one swap takes group 1 to group 7.
    int swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  Ipv6Address out;
  for (int i = 0; i < 8; ++i) {
    out.octets[2 * i] = static_cast<std::uint8_t>(address[i] >> 8);
    out.octets[2 * i + 1] = static_cast<std::uint8_t>(address[i] & 0xff);
  }
  return out;
}

Ipv4Address ipv4_from_u32(std::uint32_t value) {
  return Ipv4Address{{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                      static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)}};
}

std::uint32_t ipv4_to_u32(const Ipv4Address& a) {
  return (std::uint32_t{a.octets[0]} << 24) | (std::uint32_t{a.octets[1]} << 16) |
         (std::uint32_t{a.octets[2]} << 8) | std::uint32_t{a.octets[3]};
}

}  // namespace

// The strict form only: four decimal numbers without leading zeros. Shorter, hex and octal
// spellings belong to read_url_ipv4.
std::optional<Ipv4Address> parse_ipv4_address(std::string_view text) {
  Ipv4Address out;
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    const std::size_t start = pos;
    unsigned value = 0;
    // Stops after three digits, which keeps `value` small; the fourth digit of "1234" then fails
    // the test for a dot or for the end.
    while (pos < text.size() && is_ascii_digit(text[pos]) && pos - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    const std::size_t length = pos - start;
    if (length == 0 || value > 255 || (length > 1 && text[start] == '0')) return std::nullopt;
    out.octets[i] = static_cast<std::uint8_t>(value);
  }
  if (pos != text.size()) return std::nullopt;
  return out;
}

std::optional<Ipv6Address> parse_ipv6_address(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return read_ipv6(text);
}

std::optional<IpAddress> parse_ip_address(std::string_view text) {
  if (auto v4 = parse_ipv4_address(text)) return IpAddress{*v4};
  if (auto v6 = parse_ipv6_address(text)) return IpAddress{*v6};
  return std::nullopt;
}

std::string ip_address_text(const Ipv4Address& address) {
  return std::to_string(address.octets[0]) + "." + std::to_string(address.octets[1]) + "." +
         std::to_string(address.octets[2]) + "." + std::to_string(address.octets[3]);
}

std::string ip_address_text(const Ipv6Address& address) {
  std::array<unsigned, 8> pieces{};
  for (int i = 0; i < 8; ++i) pieces[i] = (unsigned{address.octets[2 * i]} << 8) | address.octets[2 * i + 1];
  // The first longest run of two or more zero groups becomes "::".
  int best_start = -1;
  // Starting at 1 leaves a single zero group written out, and the strict comparison below keeps
  // the first of two equally long runs. 2001:db8:0:0:1:0:0:1 becomes 2001:db8::1:0:0:1.
  int best_len = 1;
  for (int i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out;
  char buffer[8];
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      // The group before has already written its colon, so one more completes the "::". At the
      // very start there is none, so both are written.
      out += i == 0 ? "::" : ":";
      // Together with the loop's own step this lands on the first group after the run.
      i += best_len - 1;
      continue;
    }
    std::snprintf(buffer, sizeof buffer, "%x", pieces[i]);
    out += buffer;
    if (i != 7) out += ':';
  }
  return out;
}

bool is_public_ip(const Ipv4Address& address) {
  // `base` must have no bits set below the prefix, or the comparison could never match. `prefix`
  // must lie in 1 to 32, since a shift by 32 is undefined for this type.
  struct Range {
    std::uint32_t base;
    int prefix;
  };
  static constexpr Range kNonPublic[] = {
      {0x00000000, 8},   // current network
      {0x0A000000, 8},   // private
      {0x64400000, 10},  // shared address space (carrier NAT)
      {0x7F000000, 8},   // loopback
      {0xA9FE0000, 16},  // link-local
      {0xAC100000, 12},  // private
      {0xC0000000, 24},  // protocol assignments
      {0xC0000200, 24},  // documentation
      {0xC0A80000, 16},  // private
      {0xC6120000, 15},  // benchmarking
      {0xC6336400, 24},  // documentation
      {0xCB007100, 24},  // documentation
      {0xE0000000, 4},   // multicast
      {0xF0000000, 4},   // reserved, broadcast
  };
  const std::uint32_t value = ipv4_to_u32(address);
  for (const Range& range : kNonPublic) {
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - range.prefix);
    if ((value & mask) == range.base) return false;
  }
  return true;
}

bool is_public_ip(const Ipv6Address& address) {
  const auto& o = address.octets;
  // Tests the half-open range of octets from `from` up to but not including `to`.
  const auto zero = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      if (o[i] != 0) return false;
    }
    return true;
  };
  const Ipv4Address tail{{o[12], o[13], o[14], o[15]}};
  // The IPv4 address inside a mapped or NAT64 address decides.
  if (zero(0, 10) && o[10] == 0xff && o[11] == 0xff) return is_public_ip(tail);
  if (o[0] == 0x00 && o[1] == 0x64 && o[2] == 0xff && o[3] == 0x9b && zero(4, 12)) return is_public_ip(tail);

  if (zero(0, 15) && (o[15] == 0 || o[15] == 1)) return false;  // unspecified, loopback
  if (o[0] == 0xff) return false;                               // multicast
  // The mask drops the lowest bit, so first octets 0xfc and 0xfd both match.
  if ((o[0] & 0xfe) == 0xfc) return false;                      // unique local
  if (o[0] == 0xfe && o[1] >= 0x80) return false;               // link-local, former site-local
  if (o[0] == 0x20 && o[1] == 0x01 && o[2] == 0x0d && o[3] == 0xb8) return false;  // documentation
  if (o[0] == 0x01 && o[1] == 0x00 && zero(2, 8)) return false;                    // discard-only
  return true;
}

bool is_public_ip(const IpAddress& address) {
  return std::visit([](const auto& a) { return is_public_ip(a); }, address);
}

// --- URL reading ---------------------------------------------------------------------------

namespace {

// Compares exactly, so the scheme must already be lower case. Special schemes need a host, except
// "file", and treat a backslash as a slash.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// Names the part of the URL being written, since each part reserves different characters.
enum class EncodeSet : std::uint8_t { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

bool needs_encoding(unsigned char c, EncodeSet set) {
  // Control characters and bytes outside ASCII are escaped in every set. "%" is in none of them,
  // so an escape already in the text stays as it is and encoding twice changes nothing.
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case EncodeSet::Path:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
             c == '}';
    case EncodeSet::Userinfo:
      // Builds on the path set and adds the characters that would split user, password and host
      // when the URL is read again.
      return needs_encoding(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
  }
  return false;
}

void percent_encode_into(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    // Without the unsigned cast a byte above 0x7F could be negative and index outside kHex. "ü" in
    // UTF-8 gives %C3%BC.
    const auto c = static_cast<unsigned char>(ch);
    if (needs_encoding(c, set)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  std::string out;
  percent_encode_into(out, text, set);
  return out;
}

bool is_forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_char(unsigned char c) {
  // Stricter than the host rule, because a domain has been decoded by then and a "%" left over is
  // no escape.
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// A number of the URL standard's IPv4 reading: decimal, "0x" hex or "0" octal.
std::optional<std::uint64_t> read_ipv4_number(std::string_view text) {
  // "010" is 8, "0x1f" is 31, and "08" fails because 8 is no octal digit.
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  // What is left of a bare "0x" is empty and counts as zero.
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (radix == 16 && is_hex_digit(c)) digit = hex_value(c);
    if (radix == 10 && is_ascii_digit(c)) digit = c - '0';
    if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    if (digit < 0) return std::nullopt;
    // Saturate: anything this large fails the range checks anyway.
    value =
        std::min<std::uint64_t>(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit),
                                std::uint64_t{1} << 40);
  }
  return value;
}

bool ends_in_a_number(std::string_view domain) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = domain.find('.', start);
    parts.push_back(
        domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // One trailing dot is allowed, so "1.2.3.4." is still judged by its "4".
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // Plain digits count even when they are no valid number: "09" fails as octal, yet the host must
  // then be refused as a bad IPv4 address instead of passing as a name.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return read_ipv4_number(last).has_value();
}

// Takes one to four parts, the last of which fills all the bytes the others leave. "192.168.257"
// has 257 for the last two bytes and becomes 192.168.1.1.
std::optional<Ipv4Address> read_url_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = domain.find('.', start);
    parts.push_back(
        domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Drops a single trailing dot, in step with ends_in_a_number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = read_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::size_t n = numbers.size();
  // With n parts the last one has 5 - n bytes: below 256 for four parts, below 2^32 for one. As n
  // is 1 to 4, the shift stays between 8 and 32.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - n)))) return std::nullopt;
  std::uint64_t value = numbers.back();
  // Places the leading parts from the top byte down: for "127.1" the value is 1 + (127 << 24),
  // that is 127.0.0.1.
  for (std::size_t i = 0; i + 1 < n; ++i) value += numbers[i] << (8 * (3 - i));
  return ipv4_from_u32(static_cast<std::uint32_t>(value));
}

// UTS #46 processing as browsers apply it to host names: non-transitional,
// without the hyphen and DNS length rules.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
  struct Closer {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
  };
  // Opened once on first use and shared by later calls; the language makes this initialisation
  // thread-safe. If opening fails, the null result is kept and each later call returns none.
  static const std::unique_ptr<UIDNA, Closer> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened =
        uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    return std::unique_ptr<UIDNA, Closer>(U_SUCCESS(status) ? opened : nullptr);
  }();
  if (!idna) return std::nullopt;
  std::string out(std::max<std::size_t>(domain.size() * 4 + 64, 256), '\0');
  // On overflow ICU reports the length it needs, so the second attempt runs with a buffer of that
  // size.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t length =
        uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<std::int32_t>(domain.size()),
                               out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                       UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                       UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // ICU reports faults in the name through `info`, not through `status`, so both have to be
    // checked. The masked bits are the length, hyphen and empty-label rules that are not applied
    // here.
    if ((info.errors & ~kIgnored) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

struct ParsedHost {
  HostKind kind = HostKind::None;
  std::string text;
};

tl::expected<ParsedHost, std::string> read_host(std::string_view input, bool special) {
  // Only brackets lead to IPv6. The address is written anew from its octets, so different
  // spellings of it give the same text.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return tl::unexpected(std::string("invalid IPv6 address"));
    auto v6 = read_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return tl::unexpected(std::string("invalid IPv6 address"));
    return ParsedHost{HostKind::Ipv6, "[" + ip_address_text(*v6) + "]"};
  }
  if (!special) {
    // An opaque host: kept as written, unsafe bytes percent-encoded.
    for (char c : input) {
      if (is_forbidden_host_char(static_cast<unsigned char>(c))) {
        return tl::unexpected(std::string("invalid domain character"));
      }
    }
    if (input.empty()) return ParsedHost{HostKind::None, {}};
    return ParsedHost{HostKind::Domain, percent_encode(input, EncodeSet::C0)};
  }
  // A broken escape leaves a "%" and a NUL stays a NUL, both forbidden in a
  // domain; bytes that are no UTF-8 can be no international name.
  auto decoded_text = percent_decode_text(input);
  if (!decoded_text) {
    return tl::unexpected(std::string(decoded_text.error() == PercentDecodeError::InvalidUtf8
                                          ? "invalid international domain name"
                                          : "invalid domain character"));
  }
  const std::string& decoded = *decoded_text;
  const bool plain_ascii = std::none_of(decoded.begin(), decoded.end(),
                                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
                           ascii_lower(decoded).find("xn--") == std::string::npos;
  std::string ascii;
  if (plain_ascii) {
    ascii = ascii_lower(decoded);
  } else {
    auto converted = domain_to_ascii(decoded);
    if (!converted) return tl::unexpected(std::string("invalid international domain name"));
    ascii = std::move(*converted);
  }
  // Tested after the conversion, because the mapping can remove characters and leave nothing.
  if (ascii.empty()) return tl::unexpected(std::string("empty host"));
  // Runs on the decoded text, so an escaped slash as in "a%2Fb" is caught as "/".
  for (char c : ascii) {
    if (is_forbidden_domain_char(static_cast<unsigned char>(c))) {
      return tl::unexpected(std::string("invalid domain character"));
    }
  }
  // Comes last, on the final lower-case ASCII form, so that escaped or non-ASCII digits are
  // recognised as an address too.
  if (ends_in_a_number(ascii)) {
    auto v4 = read_url_ipv4(ascii);
    if (!v4) return tl::unexpected(std::string("invalid IPv4 address"));
    return ParsedHost{HostKind::Ipv4, ip_address_text(*v4)};
  }
  return ParsedHost{HostKind::Domain, std::move(ascii)};
}

// Escaped dots count as dots in either letter case, so "%2E%2E" climbs a level just like "..".
bool is_single_dot(std::string_view segment) { return segment == "." || ascii_lower(segment) == "%2e"; }

bool is_double_dot(std::string_view segment) {
  const std::string lower = ascii_lower(segment);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// A hierarchical path: segments split at "/" (and "\" for special schemes),
// "." and ".." resolved, each segment percent-encoded.
std::string read_path(std::string_view input, bool special) {
  const auto is_separator = [&](char c) { return c == '/' || (special && c == '\\'); };
  // Drops the leading separator, which would otherwise produce an empty first segment. Empty input
  // still gives one empty segment and so the path "/".
  if (!input.empty() && is_separator(input.front())) input.remove_prefix(1);
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < input.size() && !is_separator(input[end])) ++end;
    const std::string_view segment = input.substr(start, end - start);
    const bool last = end >= input.size();
    if (is_double_dot(segment)) {
      // ".." at the top has nothing to remove and is ignored, so the path cannot climb above its
      // root.
      if (!segments.empty()) segments.pop_back();
      // A dot segment at the end leaves a trailing slash: "/a/b/.." becomes "/a/".
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(percent_encode(segment, EncodeSet::Path));
    }
    if (last) break;
    start = end + 1;
  }
  std::string out;
  for (const std::string& segment : segments) {
    out += '/';
    out += segment;
  }
  return out;
}

// Splits "user:pass@host:port" and reads each part.
tl::expected<void, std::string> read_authority(std::string_view authority, bool special,
                                               bool allow_empty_host, Url& url) {
  std::string_view host_port = authority;
  // Splits at the last "@", so one inside the user info stays there and is escaped as %40.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    host_port = authority.substr(at + 1);
    // The first colon ends the user name; later ones belong to the password and become %3A.
    const std::size_t colon = userinfo.find(':');
    url.username = percent_encode(userinfo.substr(0, colon), EncodeSet::Userinfo);
    if (colon != std::string_view::npos) {
      std::string password = percent_encode(userinfo.substr(colon + 1), EncodeSet::Userinfo);
      // An empty password is stored as none, so "u:@h" is written back as "u@h".
      if (!password.empty()) url.password = std::move(password);
    }
    if (host_port.empty()) return tl::unexpected(std::string("empty host"));
  }
  // The port colon is the first one outside brackets.
  std::size_t colon = std::string_view::npos;
  // Colons inside brackets belong to the IPv6 address: "[::1]:80" splits before 80.
  bool in_brackets = false;
  for (std::size_t i = 0; i < host_port.size(); ++i) {
    if (host_port[i] == '[') in_brackets = true;
    if (host_port[i] == ']') in_brackets = false;
    if (host_port[i] == ':' && !in_brackets) {
      colon = i;
      break;
    }
  }
  const std::string_view host_text = host_port.substr(0, colon);
  if (host_text.empty()) {
    if (special || colon != std::string_view::npos || !url.username.empty() || url.password ||
        !allow_empty_host) {
      return tl::unexpected(std::string("empty host"));
    }
  } else {
    auto host = read_host(host_text, special);
    if (!host) return tl::unexpected(host.error());
    url.host_kind = host->kind;
    url.host = std::move(host->text);
  }
  if (colon != std::string_view::npos) {
    const std::string_view port_text = host_port.substr(colon + 1);
    if (!port_text.empty()) {
      std::uint32_t port = 0;
      for (char c : port_text) {
        if (!is_ascii_digit(c)) return tl::unexpected(std::string("invalid port number"));
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so `port` cannot overflow however long the text is. Leading
        // zeros do no harm: "0080" is 80.
        if (port > 65535) return tl::unexpected(std::string("invalid port number"));
      }
      // The scheme's own port is left out, so that a URL with and without it gives the same text.
      // A scheme without a default compares unequal and keeps its port.
      if (default_port(url.scheme) != static_cast<std::uint16_t>(port))
        url.port = static_cast<std::uint16_t>(port);
    }
  }
  return {};
}

// Path, query and fragment after the authority (or after the scheme).
void read_path_query_fragment(std::string_view rest, bool special, bool hierarchical, Url& url) {
  std::string_view fragment;
  bool has_fragment = false;
  // The fragment goes first, because a "?" after the "#" belongs to it: "a#b?c" has no query.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    has_fragment = true;
    rest = rest.substr(0, hash);
  }
  std::string_view query;
  // Present but empty differs from absent: "x?" keeps an empty query and is written back with its
  // "?".
  bool has_query = false;
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    query = rest.substr(question + 1);
    has_query = true;
    rest = rest.substr(0, question);
  }
  if (!hierarchical) {
    url.path = percent_encode(rest, EncodeSet::C0);
  } else if (special || !rest.empty()) {
    url.path = read_path(rest, special);
  }
  if (has_query) url.query = percent_encode(query, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
  if (has_fragment) url.fragment = percent_encode(fragment, EncodeSet::Fragment);
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

tl::expected<Url, std::string> parse_url(std::string_view text) {
  // Like a browser: surrounding controls and blanks go, tabs and line breaks
  // anywhere are dropped.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string input;
  input.reserve(text.size());
  for (char c : text) {
    // Goes before the scheme is looked for, so a line break inside "ht\ntps:" does not hide it.
    if (c != '\t' && c != '\n' && c != '\r') input += c;
  }

  std::size_t colon = std::string::npos;
  // A scheme starts with a letter and runs to the first colon; any other character before that
  // colon makes the text relative.
  if (!input.empty() && is_ascii_alpha(input.front())) {
    std::size_t i = 1;
    while (i < input.size() && (is_ascii_alpha(input[i]) || is_ascii_digit(input[i]) || input[i] == '+' ||
                                input[i] == '-' || input[i] == '.')) {
      ++i;
    }
    if (i < input.size() && input[i] == ':') colon = i;
  }
  if (colon == std::string::npos) return tl::unexpected(std::string("relative URL without a base"));

  Url url;
  url.scheme = ascii_lower(std::string_view(input).substr(0, colon));
  // A view into `input`, which must stay alive and unchanged until the parts are copied into
  // `url`.
  std::string_view rest = std::string_view(input).substr(colon + 1);
  const bool special = is_special_scheme(url.scheme);
  const auto is_separator = [&](char c) { return c == '/' || (special && c == '\\'); };
  // For special schemes a backslash ends the authority too: in "a\@b" the host is "a" and "@b"
  // goes to the path.
  const auto authority_end = [&](std::string_view s) {
    std::size_t end = 0;
    while (end < s.size() && !is_separator(s[end]) && s[end] != '?' && s[end] != '#') ++end;
    return end;
  };

  if (url.scheme == "file") {
    url.has_authority = true;
    if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
      rest.remove_prefix(2);
      const std::size_t end = authority_end(rest);
      const std::string_view host_text = rest.substr(0, end);
      rest.remove_prefix(end);
      if (!host_text.empty()) {
        // The whole authority is read as a host, so a port or user info fails here on its ":" or
        // "@".
        auto host = read_host(host_text, true);
        if (!host) return tl::unexpected(host.error());
        // "localhost" means the same as no host and is dropped, so both forms of a file URL give
        // the same text.
        if (host->text != "localhost") {
          url.host_kind = host->kind;
          url.host = std::move(host->text);
        }
      }
    }
    read_path_query_fragment(rest, true, true, url);
    return url;
  }

  if (special) {
    while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
    url.has_authority = true;
    const std::size_t end = authority_end(rest);
    if (auto r = read_authority(rest.substr(0, end), true, false, url); !r) return tl::unexpected(r.error());
    read_path_query_fragment(rest.substr(end), true, true, url);
    return url;
  }

  // Only forward slashes open an authority here, as a backslash is an ordinary character for these
  // schemes.
  if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
    rest.remove_prefix(2);
    url.has_authority = true;
    const std::size_t end = authority_end(rest);
    if (auto r = read_authority(rest.substr(0, end), false, true, url); !r) return tl::unexpected(r.error());
    read_path_query_fragment(rest.substr(end), false, true, url);
    return url;
  }
  // Without a leading slash the rest is opaque, as in "mailto:a@b": dot segments are not resolved
  // and only controls and non-ASCII bytes are escaped.
  read_path_query_fragment(rest, false, !rest.empty() && rest.front() == '/', url);
  return url;
}

// Relies on the forms read_host writes: strict dotted decimal, or IPv6 in brackets, which are cut
// off here. A domain gives none; no name is looked up.
std::optional<IpAddress> Url::ip() const {
  if (host_kind == HostKind::Ipv4) {
    if (auto v4 = parse_ipv4_address(host)) return IpAddress{*v4};
  }
  if (host_kind == HostKind::Ipv6 && host.size() >= 2) {
    if (auto v6 = parse_ipv6_address(std::string_view(host).substr(1, host.size() - 2)))
      return IpAddress{*v6};
  }
  return std::nullopt;
}

std::string Url::text() const {
  std::string out = scheme + ":";
  if (has_authority) {
    out += "//";
    // The "@" appears for a password alone as well, since dropping it would turn the password into
    // part of the host.
    if (!username.empty() || password) {
      out += username;
      if (password) out += ":" + *password;
      out += '@';
    }
    out += host;
    if (port) out += ":" + std::to_string(*port);
  } else if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
    // Keeps a path that begins with "//" from reading as an authority.
    out += "/.";
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

// Works on a copy, so the caller's Url keeps its parts. User name and password must both go, or
// text() would still write the "@".
std::string redacted_url(const Url& url) {
  Url copy = url;
  copy.username.clear();
  copy.password.reset();
  copy.query.reset();
  return copy.text();
}

}  // namespace veltro

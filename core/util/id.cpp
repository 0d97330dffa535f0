/*
 * Builds random UUID text and checks the shape of such text. new_id fills 16 bytes through
 * fill_random, which has one body for Windows and one for other platforms, then hands them to
 * format_uuid_v4 for the fixed bits and hyphens. Both bodies abort rather than return a partly
 * filled buffer, so callers have no error to handle.
 */
#include "util/id.hpp"

#ifdef _WIN32
#include <windows.h>

#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/hash.hpp"

namespace veltro {

namespace {

#ifdef _WIN32
void fill_random(unsigned char* out, std::size_t size) {
  const NTSTATUS status =
      ::BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) {
    std::fprintf(stderr, "veltro: Zufallsquelle des Systems nicht verfügbar: 0x%08lx\n",
                 static_cast<unsigned long>(status));
    std::abort();
  }
}
#else
void fill_random(unsigned char* out, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // resumes at the first unfilled byte.
    const ssize_t n = ::getrandom(out + filled, size - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "veltro: Zufallsquelle des Systems nicht verfügbar: %s\n", std::strerror(errno));
      std::abort();
    }
    filled += static_cast<std::size_t>(n);
  }
}
#endif

}  // namespace

std::string format_uuid_v4(std::array<unsigned char, 16> bytes) {
  // The high nibble of byte 6 becomes 4 and the top two bits of byte 8 become 10: 0xFF turns into
  // 0x4F and 0xBF.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  const std::string hex = to_hex(bytes);
  std::string out;
  out.reserve(36);
  out.append(hex, 0, 8).push_back('-');
  out.append(hex, 8, 4).push_back('-');
  out.append(hex, 12, 4).push_back('-');
  out.append(hex, 16, 4).push_back('-');
  out.append(hex, 20, 12);
  return out;
}

bool is_id_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

std::string new_id() {
  std::array<unsigned char, 16> bytes{};
  fill_random(bytes.data(), bytes.size());
  return format_uuid_v4(bytes);
}

}  // namespace veltro

#pragma once

// Pixel sizes of image files from their headers alone, and the guard that
// every image decoder of the program runs under.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

namespace veltro {

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const ImageSize&) const = default;
};

// Width and height of a PNG, JPEG, TIFF or WebP file. The format comes from
// the first bytes, else from the extension. Only the header is read, never
// the pixels. Every problem (missing file, unknown format, damaged header)
// gives none, without a log line.
std::optional<ImageSize> image_dimensions(const std::filesystem::path& path);

namespace detail {
// Logs "{label}: Absturz im Dekoder abgefangen ({message})" at error level and
// returns "{label}: interner Fehler beim Lesen der Datei".
tl::unexpected<std::string> decoder_crashed(std::string_view label, std::string_view message);
}  // namespace detail

// Runs `work`; an exception escaping a decoder is logged and becomes an error
// text instead of tearing down the caller.
template <class F>
auto catch_decoder_panic(std::string_view label, F&& work)
    -> tl::expected<std::invoke_result_t<F&>, std::string> {
  using Value = std::invoke_result_t<F&>;
  try {
    if constexpr (std::is_void_v<Value>) {
      work();
      return {};
    } else {
      return work();
    }
  } catch (const std::exception& e) {
    return detail::decoder_crashed(label, e.what());
  } catch (...) {
    return detail::decoder_crashed(label, "unbekannt");
  }
}

}  // namespace veltro

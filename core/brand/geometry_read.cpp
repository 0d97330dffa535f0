/*
 * Reads points, sizes and rectangles from JSON as small arrays of doubles. The public readers
 * differ just in their name table and the struct they build; read_numbers does the parsing for
 * them, and read_optional_rect puts a null check in front of read_rect.
 */
#include "brand/geometry_read.hpp"

#include <array>

#include "json/read_values.hpp"
#include "json/struct_reader.hpp"

namespace veltro::brand {

namespace {

constexpr std::string_view kPointNames[] = {"x", "y"};
constexpr std::string_view kSizeNames[] = {"width", "height"};
constexpr std::string_view kRectNames[] = {"x", "y", "width", "height"};
// Holds four flags, so read_numbers works up to N = 4; a wider record needs a longer array here.
constexpr bool kAll[] = {true, true, true, true};

// A record of N doubles, each member required in both forms.
template <std::size_t N>
json::ReadResult<std::array<double, N>> read_numbers(json::Reader& reader, std::string_view expecting,
                                                     std::span<const std::string_view> names) {
  std::array<double, N> out{};
  json::StructShape shape{expecting, names, std::span<const bool>(kAll, N), N};
  // The slot follows the member's place in names, not in the text: {"height": 2, "width": 1} gives
  // a Size of 1 by 2.
  auto read = json::read_struct(reader, shape, [&](std::size_t i) { return json::assign(reader.read_f64(), out[i]); });
  if (!read) return json::read_fail(read.error());
  return out;
}

}  // namespace

json::ReadResult<Point> read_point(json::Reader& reader) {
  auto v = read_numbers<2>(reader, "struct Point", kPointNames);
  if (!v) return json::read_fail(v.error());
  return Point{(*v)[0], (*v)[1]};
}

json::ReadResult<Size> read_size(json::Reader& reader) {
  auto v = read_numbers<2>(reader, "struct Size", kSizeNames);
  if (!v) return json::read_fail(v.error());
  return Size{(*v)[0], (*v)[1]};
}

json::ReadResult<Rect> read_rect(json::Reader& reader) {
  auto v = read_numbers<4>(reader, "struct Rect", kRectNames);
  if (!v) return json::read_fail(v.error());
  return Rect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
}

json::ReadResult<std::optional<Rect>> read_optional_rect(json::Reader& reader) {
  // Two levels: a failed result is a read error, while the bool inside tells whether a null was
  // taken. This must come before read_rect, which refuses null.
  auto null = reader.take_null();
  if (!null) return json::read_fail(null.error());
  if (*null) return std::optional<Rect>{};
  auto rect = read_rect(reader);
  if (!rect) return json::read_fail(rect.error());
  return std::optional<Rect>(*rect);
}

}  // namespace veltro::brand

#pragma once

// The shared geometry records of replies, each with its one writer.

#include "json/writer.hpp"

namespace veltro {

struct Rect {
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  double x = 0.0, y = 0.0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0.0, height = 0.0;
  bool operator==(const Size&) const = default;
};

// {"width","height"}, numbers (null when not finite).
void serialize_size(double width, double height, json::Writer& writer);
// {"x","y"}.
void serialize_point(const Point& point, json::Writer& writer);
// {"x","y","width","height"}.
void serialize_rect(const Rect& rect, json::Writer& writer);

}  // namespace veltro

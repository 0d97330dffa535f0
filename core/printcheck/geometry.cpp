/*
 * Writes sizes, points and rectangles as one complete JSON object each into the caller's writer,
 * so they can stand as a value inside a larger reply.
 */
#include "printcheck/geometry.hpp"

namespace veltro {

void serialize_size(double width, double height, json::Writer& writer) {
  writer.begin_object().member("width", width).member("height", height).end_object();
}

void serialize_point(const Point& point, json::Writer& writer) {
  writer.begin_object().member("x", point.x).member("y", point.y).end_object();
}

void serialize_rect(const Rect& rect, json::Writer& writer) {
  writer.begin_object()
      .member("x", rect.x)
      .member("y", rect.y)
      .member("width", rect.width)
      .member("height", rect.height)
      .end_object();
}

}  // namespace veltro

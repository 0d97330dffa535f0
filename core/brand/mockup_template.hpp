#pragma once

// One mockup template (mockups/<id>/template.json): a garment view with its
// canvas, print area and the layer pictures per group of textile colours,
// read from its generic value after the layer paths were turned into URLs.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "printcheck/geometry.hpp"

namespace veltro::brand {

enum class PrintProductKind : std::uint8_t { Tee, Hoodie };
enum class MockupView : std::uint8_t { Front, Back };
enum class MockupExposure : std::uint8_t { Light, Dark };

std::string_view print_product_kind_name(PrintProductKind kind);
std::string_view mockup_view_name(MockupView view);
std::string_view mockup_exposure_name(MockupExposure exposure);

struct MockupLayerSet {
  std::string mask;
  std::string shade;
  std::string light;
  std::optional<std::string> displace;
  std::optional<std::string> texture;
  std::optional<std::string> heather;
  std::optional<std::string> background;
  bool operator==(const MockupLayerSet&) const = default;
};

struct MockupVariant {
  MockupExposure exposure = MockupExposure::Light;
  MockupLayerSet layers;
  std::vector<std::string> color_ids;
  bool operator==(const MockupVariant&) const = default;
};

struct MockupPrintArea {
  std::array<Point, 4> quad{};  // top left, top right, bottom right, bottom left
  bool operator==(const MockupPrintArea&) const = default;
};

struct MockupTemplate {
  std::string id;
  std::string title;
  PrintProductKind product = PrintProductKind::Tee;
  MockupView view = MockupView::Front;
  Size canvas;
  std::string print_profile_id;
  MockupPrintArea print_area;
  double displace_strength_px = 0.0;
  std::vector<MockupVariant> variants;
  bool operator==(const MockupTemplate&) const = default;
};

json::ReadResult<MockupTemplate> read_mockup_template(json::Reader& reader);

}  // namespace veltro::brand

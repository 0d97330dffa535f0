#pragma once

// Mockup templates as the front end receives them: every key in declared
// order, absent optional layers as null, the quad always four points.

#include <vector>

#include "brand/mockup_template.hpp"
#include "json/writer.hpp"

namespace veltro::brand {

void write_mockup_template(json::Writer& w, const MockupTemplate& t);
void write_mockup_templates(json::Writer& w, const std::vector<MockupTemplate>& templates);

}  // namespace veltro::brand

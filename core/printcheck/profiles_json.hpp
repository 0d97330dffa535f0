#pragma once

// The print profiles of the catalog as the front end reads them: every key in
// declaration order, absent values as null.

#include <string>
#include <vector>

#include "catalog/catalog.hpp"
#include "json/writer.hpp"

namespace veltro {

void serialize_print_profile(const PrintProfile& profile, json::Writer& writer);
// A compact JSON array of the profiles in the given order.
std::string print_profiles_json(const std::vector<PrintProfile>& profiles);

}  // namespace veltro

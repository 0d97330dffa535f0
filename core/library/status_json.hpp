#pragma once

// The JSON form of the library status and of collection lists.

#include <optional>
#include <string>
#include <vector>

#include "json/writer.hpp"
#include "library/state.hpp"

namespace veltro::library {

// Each as {"id","name","hex"}, in list order.
void write_collections(json::Writer& w, const std::vector<Collection>& collections);

// Every key always present; none stands for "no library open".
void write_library_status(json::Writer& w, const std::optional<LibraryStatus>& status);
std::string library_status_json(const std::optional<LibraryStatus>& status);

}  // namespace veltro::library

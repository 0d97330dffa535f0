#pragma once

// A table of changes to a valid record and what its reader must say.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "json/reader.hpp"
#include "json/writer.hpp"

namespace veltro::brand::test {

struct RecordCase {
  std::string what;
  std::function<void(nlohmann::json&)> change;
  // None: accepted. Otherwise a text the error message must hold.
  std::optional<std::string> error;
};

// Reads `value` the way the loader does after its rewrite: from the generic
// value's text.
template <class Read>
auto read_value(const nlohmann::json& value, Read&& read) {
  const std::string text = json::dump(value);
  return json::read_document(text, read);
}

template <class Read>
void expect_cases(const nlohmann::json& valid, const std::vector<RecordCase>& cases, Read&& read) {
  for (const RecordCase& c : cases) {
    nlohmann::json value = valid;
    c.change(value);
    auto got = read_value(value, read);
    if (!c.error) {
      EXPECT_TRUE(got) << c.what << ": " << (got ? "" : got.error().text());
    } else {
      ASSERT_FALSE(got) << c.what;
      EXPECT_NE(got.error().message.find(*c.error), std::string::npos) << c.what << ": " << got.error().message;
    }
  }
}

}  // namespace veltro::brand::test

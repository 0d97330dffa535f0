#pragma once

// A URL the test expects to read; a failure is reported and an empty record
// returned, so the test goes on to its other cases.

#include <string_view>

#include <gtest/gtest.h>

#include "net/url.hpp"

namespace veltro::test {

inline Url url_of(std::string_view text) {
  auto url = parse_url(text);
  EXPECT_TRUE(url) << text << ": " << (url ? "" : url.error());
  return url ? *url : Url{};
}

}  // namespace veltro::test

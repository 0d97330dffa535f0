#pragma once

// What a process that died with the crash hook installed left in its log
// folder: one daily file that ends with exactly one crash line.

#include <filesystem>
#include <regex>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/file_text.hpp"

namespace veltro::test {

// `message` is the crash line's text after the target, its "\n" included.
inline void expect_one_crash_line_at_end(const std::filesystem::path& logs, std::string_view message,
                                         std::string_view label) {
  const auto names = names_in(logs);
  ASSERT_EQ(names.size(), 1u) << label;
  const std::string text = read_text(logs / *names.begin());
  const std::string expected_tail = " ERROR veltro::desktop::logging: " + std::string(message);
  ASSERT_GE(text.size(), expected_tail.size()) << label << ": " << text;
  EXPECT_EQ(text.substr(text.size() - expected_tail.size()), expected_tail) << label << ": " << text;
  EXPECT_EQ(text.find("Absturz"), text.rfind("Absturz")) << label << ": " << text;
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z ERROR )"))) << text;
}

}  // namespace veltro::test

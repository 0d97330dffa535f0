#pragma once

// Reading back what a test made on disk.

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace veltro::test {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The names of a folder's entries, sorted.
inline std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Everything below a folder: each file's path (relative, with "/") and its
// bytes, each folder's path with a trailing "/". Two equal answers say that
// nothing was written there.
inline std::map<std::string, std::string> contents_of(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string rel = entry.path().lexically_relative(folder).generic_string();
    if (entry.is_directory()) {
      contents[rel + "/"];
    } else {
      contents[rel] = read_text(entry.path());
    }
  }
  return contents;
}

}  // namespace veltro::test

#pragma once
// Shared pieces of the fuzz targets: the input as text, a scratch folder for
// readers that take a path, quiet logging and a hard stop when a property a
// reader promises does not hold.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include <spdlog/spdlog.h>

namespace veltro::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A broken promise is a finding: report it and stop, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// Readers log their refusals; a fuzz run would spend its time writing them.
inline void quiet_logs() { spdlog::set_level(spdlog::level::off); }

// One folder per process under the system's temporary folder, emptied for
// each input, so parallel runs never share files.
class Scratch {
 public:
  Scratch() {
    root_ = std::filesystem::temp_directory_path() / ("veltro-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // An empty folder below the root, fresh for this input.
  std::filesystem::path fresh(std::string_view name) {
    const std::filesystem::path dir = root_ / name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    return dir;
  }

  static void write(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

inline Scratch& scratch() {
  static Scratch instance;
  return instance;
}

// Splits the input at the first occurrence of `separator`: targets that read
// two texts (a document and its signature, a range and a version) take both
// from one input.
inline std::pair<std::string_view, std::string_view> split_two(std::string_view text, std::string_view separator) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + separator.size())};
}

}  // namespace veltro::fuzz

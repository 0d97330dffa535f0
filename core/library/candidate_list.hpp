#pragma once

// The folders the root chooser handed out, remembered by candidate id for
// 600 seconds so that using a root never takes a path from the page.

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltro::library {

inline constexpr std::chrono::seconds kCandidateLifetime{600};

class RootCandidates {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit RootCandidates(Clock now = {});

  // Drops the expired ones, then appends.
  void remember(std::string candidate_id, std::filesystem::path root);
  // Drops the expired ones, then the root of exactly that id; the entry stays.
  std::optional<std::filesystem::path> find(std::string_view candidate_id);
  std::size_t size() const;

 private:
  struct Entry {
    std::string id;
    std::filesystem::path root;
    std::chrono::steady_clock::time_point created;
  };
  void prune(std::chrono::steady_clock::time_point now);

  Clock now_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;  // in insertion order
};

}  // namespace veltro::library

/*
 * Keeps a short-lived list of folders by id behind a mutex. Both adding and looking up first drop
 * what has expired, so no timer is needed, while size counts expired entries until then.
 */
#include "library/candidate_list.hpp"

#include <algorithm>

namespace veltro::library {

RootCandidates::RootCandidates(Clock now)
    : now_(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); })) {}

void RootCandidates::prune(std::chrono::steady_clock::time_point now) {
  std::erase_if(entries_, [&](const Entry& e) {
    // The age is cut to whole seconds: 599.9 s counts as 599 and stays, 600 s goes.
    return std::chrono::duration_cast<std::chrono::seconds>(now - e.created) >= kCandidateLifetime;
  });
}

void RootCandidates::remember(std::string candidate_id, std::filesystem::path root) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  prune(now);
  entries_.push_back(Entry{std::move(candidate_id), std::move(root), now});
}

std::optional<std::filesystem::path> RootCandidates::find(std::string_view candidate_id) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  prune(now);
  // Should an id have been remembered twice, the older entry is found.
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == candidate_id; });
  if (found == entries_.end()) return std::nullopt;
  return found->root;
}

std::size_t RootCandidates::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace veltro::library

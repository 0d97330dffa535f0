#include "library/first_read_walk.hpp"

#include <algorithm>
#include <mutex>

namespace veltro::library {

namespace {

// Under the read's walks_mutex.
void show_furthest(FirstRead& read) {
  std::uint32_t furthest = 0;
  for (const auto& entry : read.walks) furthest = std::max(furthest, entry.second);
  read.found = furthest;
}

}  // namespace

FirstReadWalk::FirstReadWalk(std::shared_ptr<FirstRead> read) : read_(std::move(read)) {
  std::lock_guard lock(read_->walks_mutex);
  id_ = read_->next_walk++;
  read_->walks.emplace(id_, 0);
  read_->ended = false;
  show_furthest(*read_);
}

FirstReadWalk::~FirstReadWalk() {
  if (!finished_) finish(true);
}

void FirstReadWalk::count(std::uint32_t found) {
  std::lock_guard lock(read_->walks_mutex);
  auto walk = read_->walks.find(id_);
  if (walk == read_->walks.end()) return;
  walk->second = found;
  show_furthest(*read_);
}

void FirstReadWalk::finish(bool failed) {
  if (finished_) return;
  finished_ = true;
  std::lock_guard lock(read_->walks_mutex);
  auto walk = read_->walks.find(id_);
  if (walk == read_->walks.end()) return;
  const std::uint32_t own = walk->second;
  read_->walks.erase(walk);
  if (!read_->walks.empty()) {
    show_furthest(*read_);
    return;
  }
  // A result that was not installed (an edit came between) is walked again:
  // the read goes on with what this walk found.
  read_->found = own;
  if (failed) read_->ended = true;
}

}  // namespace veltro::library

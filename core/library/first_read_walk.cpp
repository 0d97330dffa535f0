#include "library/first_read_walk.hpp"

#include <algorithm>
#include <map>
#include <mutex>

namespace veltro::library {

namespace {

// The walks that run, by the read they belong to; a read is here only while
// one of its walks runs.
std::mutex g_mutex;
std::map<const FirstRead*, std::map<std::uint64_t, std::uint32_t>> g_running;
std::uint64_t g_next_walk = 1;

// Under g_mutex.
void show_furthest(FirstRead& read, const std::map<std::uint64_t, std::uint32_t>& walks) {
  std::uint32_t furthest = 0;
  for (const auto& entry : walks) furthest = std::max(furthest, entry.second);
  read.found = furthest;
}

}  // namespace

FirstReadWalk::FirstReadWalk(std::shared_ptr<FirstRead> read) : read_(std::move(read)) {
  std::lock_guard lock(g_mutex);
  id_ = g_next_walk++;
  auto& walks = g_running[read_.get()];
  walks.emplace(id_, 0);
  read_->ended = false;
  show_furthest(*read_, walks);
}

FirstReadWalk::~FirstReadWalk() {
  if (!finished_) finish(true);
}

void FirstReadWalk::count(std::uint32_t found) {
  std::lock_guard lock(g_mutex);
  auto read = g_running.find(read_.get());
  if (read == g_running.end()) return;
  read->second[id_] = found;
  show_furthest(*read_, read->second);
}

void FirstReadWalk::finish(bool failed) {
  if (finished_) return;
  finished_ = true;
  std::lock_guard lock(g_mutex);
  auto read = g_running.find(read_.get());
  if (read == g_running.end()) return;
  const std::uint32_t own = read->second[id_];
  read->second.erase(id_);
  if (!read->second.empty()) {
    show_furthest(*read_, read->second);
    return;
  }
  g_running.erase(read);
  // A result that was not installed (an edit came between) is walked again:
  // the read goes on with what this walk found.
  read_->found = own;
  if (failed) read_->ended = true;
}

}  // namespace veltro::library

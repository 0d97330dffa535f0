#include "gtk/main_queue.hpp"

#include <glib.h>

#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <spdlog/spdlog.h>

namespace veltro::shell {

namespace {

struct Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> items;
  bool scheduled = false;
};

// Never destroyed: idle callbacks may still be pending when main() returns.
Queue& queue() {
  static auto* q = new Queue();
  return *q;
}

std::thread::id& main_thread_id() {
  static std::thread::id id;
  return id;
}

gboolean drain(gpointer) {
  auto& q = queue();
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(q.mutex);
    batch.swap(q.items);
    q.scheduled = false;
  }
  for (auto& work : batch) {
    // Nothing may unwind into the C main loop.
    try {
      work();
    } catch (const std::exception& e) {
      spdlog::error("Hauptthread-Aufgabe fehlgeschlagen: {}", e.what());
    } catch (...) {
      spdlog::error("Hauptthread-Aufgabe fehlgeschlagen");
    }
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void post_to_main(std::function<void()> work) {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  q.items.push_back(std::move(work));
  if (!q.scheduled) {
    q.scheduled = true;
    // The default context is the one gtk_main runs; g_idle_add_full is thread-safe.
    g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
  }
}

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id(); }

void mark_main_thread() { main_thread_id() = std::this_thread::get_id(); }

}  // namespace veltro::shell

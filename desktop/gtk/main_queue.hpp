#pragma once

// Work for the GTK main thread, posted from any thread and run there in the
// order it was posted. One queue for the process: broadcasts, channel
// messages, replies and window requests all keep their relative order.

#include <functional>

namespace veltro::shell {

// Queues `work` for the main loop. Safe from any thread, the main thread
// included (it then runs at the next turn of the loop, after what is queued).
void post_to_main(std::function<void()> work);

// Whether the caller runs on the thread that called mark_main_thread().
bool on_main_thread();
void mark_main_thread();

}  // namespace veltro::shell

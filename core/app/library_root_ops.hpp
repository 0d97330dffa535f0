#pragma once

// Choosing and using a library root: the picked folder inspected and
// remembered as a candidate, and a candidate made the open library.

#include <filesystem>
#include <functional>

#include "app/app.hpp"
#include "app/library_ops.hpp"
#include "jobs/blocking.hpp"
#include "library/request_json.hpp"
#include "library/root_inspect.hpp"

namespace veltro {

// Inspects the picked folder on the blocking pool and remembers it under
// the new candidate id. notADirectory remembers nothing.
Result<library::LibraryCandidate> inspect_root_candidate(App& app, const std::filesystem::path& root,
                                                         const BlockingSubmit& submit);

struct UseRootServices {
  BlockingSubmit submit;  // unset: on the calling thread
  // Watcher rescans and the background refresh run through tasks.spawn;
  // unset: the refresh runs before the call returns.
  LibraryTasks tasks;
  // Called once the root is recorded, before the library is installed.
  std::function<void()> recorded;
};

// In order: the folder test, the initialisation when asked, opening, then
// the settings, then the state, then the library installed and announced.
// A failure before the settings are saved records nothing; calls run one
// at a time. Answers the status of the new library as opened.
Result<library::LibraryStatus> use_library_root(App& app, const library::UseRootRequest& req,
                                                const UseRootServices& services);

}  // namespace veltro

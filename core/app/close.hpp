#pragma once

// Ending the application while jobs may run: refused without force; with
// force, what can be cancelled is cancelled and the jobs get a bounded time
// to end before the process exits.

#include <chrono>
#include <functional>

#include "app/app.hpp"
#include "error/app_error.hpp"

namespace veltro {

inline constexpr std::chrono::milliseconds kCloseCheckInterval{100};
inline constexpr int kCloseMaxChecks = 100;

struct AppCloseReq {
  bool force = false;
};

json::ReadResult<AppCloseReq> read_app_close_req(json::Reader& reader);

struct CloseHooks {
  std::function<void(int)> exit;                        // ends the application with the code
  std::function<void(std::chrono::milliseconds)> sleep;  // the runtime's timer
};

// Without force and with jobs running: busy {jobRunning, first job}; nothing
// changes. Otherwise exits with code 0 (with force after setting `closing`,
// cancelling and waiting up to kCloseMaxChecks checks).
tl::expected<void, AppError> close_app(App& app, const AppCloseReq& req, const CloseHooks& hooks);

}  // namespace veltro

#include "library/root_looks.hpp"

#include <system_error>
#include <thread>

namespace veltro::library {

bool start_root_looks(std::function<bool()> look, std::chrono::milliseconds every) {
  try {
    // It holds nothing of the library, so it may outlive it by one period.
    std::thread([look = std::move(look), every] {
      do {
        std::this_thread::sleep_for(every);
      } while (look());
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace veltro::library

/*
 * Tells live calls from stale ones by a page counter and the set of ids still waiting on that
 * page.
 */
#include "gtk/page_calls.hpp"

#include <utility>

namespace veltro::shell {

void PageCalls::page_loaded() {
  ++page_;
  open_.clear();
}

std::optional<PageCalls::Call> PageCalls::open(std::string id) {
  if (!open_.insert(id).second) return std::nullopt;
  return Call{page_, std::move(id)};
}

// The page is tested first, so a stale call cannot erase an equal id opened by the new page.
bool PageCalls::close(const Call& call) { return call.page == page_ && open_.erase(call.id) == 1; }

}  // namespace veltro::shell

#pragma once

// The page's command calls that wait for their answers. The shell takes a
// call at once and sends the answer later as a script, the way channel
// messages go; a call belongs to the page that sent it, and once the view has
// loaded another page its answer is dropped instead of sent. Window-free and
// used on the main thread only.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace veltro::shell {

class PageCalls {
 public:
  // One waiting call: the page it came from and the id that page gave it.
  struct Call {
    std::uint64_t page = 0;
    std::string id;
  };

  // The view committed a new page (reload, navigation, a restarted web
  // process): the calls of the one before are forgotten.
  void page_loaded();

  // Takes call `id` of the page shown now; none when that page already waits
  // on a call of that id (its answer could not be told apart).
  std::optional<Call> open(std::string id);

  // Ends `call`: true when its answer is to be sent, that is its page is
  // still shown and it was not ended before.
  bool close(const Call& call);

  // The page shown now, as counted here; the page of the calls opened now.
  std::uint64_t page() const { return page_; }
  // Whether `page` is still the one shown: what is meant for it (a message
  // on one of its channels) is sent only then.
  bool shows(std::uint64_t page) const { return page == page_; }

 private:
  std::uint64_t page_ = 0;
  std::set<std::string> open_;
};

}  // namespace veltro::shell

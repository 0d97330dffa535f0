#pragma once

// One walk of a library's first read. A refresh and a scan job may walk the
// library at the same time: each counts its own files, the read shows the
// count of the walk furthest on, and a walk that fails or is cancelled ends
// the read only when no other walk still runs.

#include <cstdint>
#include <memory>

#include "library/state.hpp"

namespace veltro::library {

class FirstReadWalk {
 public:
  // The read starts (again) with this walk.
  explicit FirstReadWalk(std::shared_ptr<FirstRead> read);
  // A walk left without `finish` brought no result.
  ~FirstReadWalk();
  FirstReadWalk(const FirstReadWalk&) = delete;
  FirstReadWalk& operator=(const FirstReadWalk&) = delete;

  void count(std::uint32_t found);
  // `failed`: the walk brought no result (an error, a cancel).
  void finish(bool failed);

 private:
  std::shared_ptr<FirstRead> read_;
  std::uint64_t id_ = 0;
  bool finished_ = false;
};

}  // namespace veltro::library

#pragma once

// A SHA-256 digest fed piece by piece, for content hashed while it is
// copied, so the content is read once.

#include <memory>
#include <string>
#include <string_view>

namespace veltro {

class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void update(std::string_view bytes);
  // The 64 lower-case hex digits; feed nothing after this.
  std::string hex();

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

}  // namespace veltro

/*
 * Wraps the real file probe and passes a question on only when the path lies under the root. The
 * test is purely textual and runs before the disk is touched.
 */
#include "detect/fenced_fs.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace veltro {

namespace {

namespace fs = std::filesystem;

class FencedDetectFs final : public DetectFs {
 public:
  // The root is normalised once here, because inside() compares it with normalised paths.
  explicit FencedDetectFs(fs::path root) : root_(std::move(root).lexically_normal()), real_(real_detect_fs()) {}

  bool fs_exists(const fs::path& path) const override { return inside(path) && real_->fs_exists(path); }
  bool fs_is_dir(const fs::path& path) const override { return inside(path) && real_->fs_is_dir(path); }
  std::optional<std::string> fs_read_text(const fs::path& path) const override {
    return inside(path) ? real_->fs_read_text(path) : std::nullopt;
  }
  std::vector<fs::path> fs_list_dir(const fs::path& path) const override {
    return inside(path) ? real_->fs_list_dir(path) : std::vector<fs::path>();
  }

 private:
  bool inside(const fs::path& path) const {
    const fs::path normal = path.lexically_normal();
    // Comparing whole components keeps "/tmp/ab" outside the root "/tmp/a", which a comparison of
    // characters would let in. "/tmp/a/../b" normalises to "/tmp/b" and is outside too.
    const auto root_end = std::mismatch(root_.begin(), root_.end(), normal.begin(), normal.end()).first;
    // A trailing separator of the root leaves one empty component behind.
    return root_end == root_.end() || (std::next(root_end) == root_.end() && root_end->empty());
  }

  fs::path root_;
  std::shared_ptr<const DetectFs> real_;
};

}  // namespace

std::shared_ptr<const DetectFs> fenced_detect_fs(fs::path root) {
  return std::make_shared<const FencedDetectFs>(std::move(root));
}

}  // namespace veltro

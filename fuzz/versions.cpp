// Version texts: program versions, version ranges such as ">=4.2, <6",
// semantic versions and pack versions. Input is "range\n--\nversion";
// the comparisons must order consistently and texts must read back.

#include <compare>

#include "detect/program_version.hpp"
#include "fuzz_support.hpp"
#include "setup/manifest_store.hpp"
#include "setup/version_range.hpp"
#include "util/semver.hpp"

using namespace veltro;

namespace {

// Mirrors an ordering so that the result of a <=> b can be compared with that of b <=> a: less
// becomes greater, greater becomes less, and equal stays as it is.
std::strong_ordering flip(std::strong_ordering order) {
  if (order < 0) return std::strong_ordering::greater;
  if (order > 0) return std::strong_ordering::less;
  return std::strong_ordering::equal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The left half is read as a range and also as a version of each kind, so one input reaches
  // several readers. A half that a reader refuses only skips the checks that need it.
  const auto [left, right] = fuzz::split_two(fuzz::text_of(data, size), "\n--\n");

  auto a = parse_program_version(left);
  auto b = parse_program_version(right);
  if (a && b) {
    fuzz::check((*a <=> *b) == flip(*b <=> *a), "program versions order one way and the other");
    fuzz::check((*a <=> *a) == 0, "a program version is not equal to itself");
  }
  if (a) {
    auto again = parse_program_version(a->text);
    fuzz::check(again.has_value() && *again == *a, "a program version's text reads as another version");
  }

  auto range = parse_version_range(left);
  if (range && b) {
    const bool in = version_in_range(*range, *b);
    // Without comparators there is no bound to fail, so a version that parsed must be inside.
    if (range->comparators.empty()) fuzz::check(in, "an empty range refuses a version");
  }

  auto sa = parse_semver(left);
  auto sb = parse_semver(right);
  if (sa) {
    auto again = parse_semver(sa->text());
    fuzz::check(again.has_value() && *again == *sa, "a semantic version's text reads as another version");
  }
  if (sa && sb) fuzz::check((*sa <=> *sb) == flip(*sb <=> *sa), "semantic versions order one way and the other");

  auto pa = compare_pack_versions(left, right);
  auto pb = compare_pack_versions(right, left);
  // Whether two texts can be compared must not depend on their order. The dereference of pb below
  // relies on this as well, since only pa is tested there.
  fuzz::check(pa.has_value() == pb.has_value(), "pack versions compare only one way");
  if (pa) fuzz::check(*pa == flip(*pb), "pack versions order one way and the other");
  return 0;
}

/*
 * Reads the install start request with its nested consent from JSON and compares a consent with
 * the plan record. Both record readers go through read_record, which handles the object and array
 * forms and passes a callback the index of each value in the name list. Reading checks only the
 * shape; whether the consent fits the plan is decided by check_install_consent alone, so that has
 * to run on the parsed consent before an install relies on it.
 */
#include "install/start_request.hpp"

#include <array>
#include <span>
#include <string_view>

#include "util/text.hpp"

namespace veltro {

namespace {

using json::ReadResult;
using json::Reader;
using json::ValueKind;

// A request array that ends after one value gives "invalid length 1, expected struct
// InstallStartReq with 2 elements".
ReadResult<void> array_too_short(Reader& reader, std::size_t got, std::string_view expecting, std::size_t want) {
  return json::read_fail(reader.error_here("invalid length " + std::to_string(got) + ", expected " +
                                           std::string(expecting) + " with " + std::to_string(want) + " elements"));
}

// Reads a record in object or array form; `read_field(index)` reads one value.
template <class F>
ReadResult<void> read_record(Reader& reader, std::string_view expecting, std::span<const std::string_view> names,
                             F&& read_field) {
  auto kind = reader.peek_kind();
  if (!kind) return json::read_fail(kind.error());
  if (*kind == ValueKind::Array) {
    if (auto begun = reader.begin_array(expecting); !begun) return begun;
    // In array form the position is the field index, so reordering the names changes which arrays
    // are accepted.
    for (std::size_t i = 0; i < names.size(); ++i) {
      auto more = reader.has_next();
      if (!more) return json::read_fail(more.error());
      if (!*more) return array_too_short(reader, i, expecting, names.size());
      if (auto read = read_field(i); !read) return read;
    }
    // One more look after the last expected value: a sixth element in a consent array is refused
    // here, not ignored.
    auto more = reader.has_next();
    if (!more) return json::read_fail(more.error());
    if (*more) return json::read_fail(reader.error_at_peek("trailing characters"));
    return {};
  }
  // Runs parallel to `names` and serves twice: to refuse a repeated key and, at the end, to find
  // missing ones.
  std::vector<bool> seen(names.size(), false);
  if (auto begun = reader.begin_object(expecting); !begun) return begun;
  while (true) {
    auto key = reader.next_key();
    if (!key) return json::read_fail(key.error());
    if (!*key) break;
    // names.size() stands for "no such name", as valid indexes end one below it.
    std::size_t index = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == **key) index = i;
    }
    if (index == names.size()) {
      // The value has to be consumed before the next key can be read. Unknown keys are not
      // tracked, so they may repeat.
      if (auto skipped = reader.skip_value(); !skipped) return skipped;
      continue;
    }
    if (seen[index]) return json::read_fail(reader.duplicate_field(**key));
    seen[index] = true;
    if (auto read = read_field(index); !read) return read;
  }
  // Reports the first missing name in list order, whatever order the input had.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!seen[i]) return json::read_fail(reader.missing_field(names[i]));
  }
  return {};
}

ReadResult<void> read_into(Reader& reader, std::string& out) {
  auto value = reader.read_string();
  if (!value) return json::read_fail(value.error());
  out = std::move(*value);
  return {};
}

bool sha256_text_equal(std::string_view a, std::string_view b) {
  // Equal lengths also keep b[i] in range in the loop.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace

ReadResult<InstallConsent> read_install_consent(Reader& reader) {
  static constexpr std::array<std::string_view, 5> kNames = {"planId", "sha256", "licenseSpdx", "targetDir",
                                                            "acceptedAt"};
  InstallConsent consent;
  // Must stay in the order of kNames, since slots[i] receives the value of kNames[i]. The pointers
  // refer to the local `consent`, which outlives the read below.
  std::array<std::string*, 5> slots = {&consent.plan_id, &consent.sha256, &consent.license_spdx, &consent.target_dir,
                                       &consent.accepted_at};
  auto read = read_record(reader, "struct InstallConsent", kNames,
                          [&](std::size_t i) { return read_into(reader, *slots[i]); });
  if (!read) return json::read_fail(read.error());
  return consent;
}

ReadResult<InstallStartReq> deserialize_install_start_req(Reader& reader) {
  static constexpr std::array<std::string_view, 2> kNames = {"planId", "consent"};
  InstallStartReq req;
  auto read = read_record(reader, "struct InstallStartReq", kNames, [&](std::size_t i) -> ReadResult<void> {
    if (i == 0) return read_into(reader, req.plan_id);
    // Picks its own form, so an array consent inside an object request is accepted, and the
    // reverse.
    auto consent = read_install_consent(reader);
    if (!consent) return json::read_fail(consent.error());
    req.consent = std::move(*consent);
    return {};
  });
  if (!read) return json::read_fail(read.error());
  return req;
}

tl::expected<void, InstallError> check_install_consent(const InstallConsent& consent, const InstallPlanRecord& record) {
  const InstallPlan& plan = record.plan;
  const bool same = consent.plan_id == plan.plan_id && sha256_text_equal(consent.sha256, record.artifact.sha256) &&
                    consent.license_spdx == plan.license.spdx && consent.target_dir == plan.target.dir;
  if (same) return {};
  // Carries the id of the recorded plan, not the one the consent named, and does not tell which
  // value differed.
  return tl::unexpected(InstallError{InstallError::ConsentMismatch{plan.plan_id}});
}

}  // namespace veltro

#pragma once

// Failures of the self-update. The page needs one distinction only: a
// signature that does not hold versus everything else. Texts are English,
// like the rest of the updater's own messages.

#include <cstdint>
#include <string>
#include <string_view>

#include "error/app_error.hpp"

namespace veltro::shell {

struct UpdateError {
  enum class Kind : std::uint8_t {
    Signature,  // malformed key or signature, not base64, not text, no match
    Failed,     // everything else: endpoints, manifest, network, install
  };
  Kind kind = Kind::Failed;
  std::string message;

  bool operator==(const UpdateError&) const = default;
};

inline UpdateError update_failed(std::string message) {
  return {UpdateError::Kind::Failed, std::move(message)};
}
inline UpdateError update_signature_error(std::string message) {
  return {UpdateError::Kind::Signature, std::move(message)};
}

// The display text (the message itself).
std::string update_error_text(const UpdateError& error);

// Signature failures: signatureInvalid {subject appUpdate, reason text};
// all others: updateFailed {reason text}.
AppError update_error_to_app_error(const UpdateError& error);

// The standard reason phrase of an HTTP status ("Not Found"); empty when the
// status has none.
std::string_view http_reason_phrase(std::uint16_t status);

// "`Download request failed with status: 404 Not Found`" (without a known
// phrase only the number).
std::string download_status_text(std::uint16_t status);

}  // namespace veltro::shell

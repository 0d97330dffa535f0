#pragma once

// What a piece of work that threw tells the user and the log: running out of
// memory is said as such, the exception's own text (English, technical) is
// only for the log.

#include <string>
#include <string_view>

namespace veltro {

inline constexpr std::string_view kOutOfMemoryText = "Es war nicht genug Arbeitsspeicher frei.";

struct ThrownFailure {
  // The exception's what(), or "unbekannter Fehler" for anything else thrown.
  std::string logged;
  bool out_of_memory = false;
};

// Call only inside a catch block: reads the exception being handled.
ThrownFailure current_thrown_failure();

}  // namespace veltro

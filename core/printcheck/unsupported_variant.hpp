#pragma once

// A decoder's refusal of a sound file whose variant it does not read (a
// colour mode, a sample format, a number of components), as opposed to a
// damaged one. The print check shows its text like any decoder message; the
// library's preview tells the two apart.

#include <string>

#include "error/core_error.hpp"

namespace veltro {

// `message` names the variant, as in "JPEG mit 2 Komponenten wird nicht
// unterstützt"; the decode error carries the mark beside it.
PrintError unsupported_variant(std::string message);

bool is_unsupported_variant(const PrintError& error);

}  // namespace veltro

#pragma once

// libzip's failures in our words. The library's own text is English; it goes
// to the log only, the user reads the German reason.

#include <string>

#include <zip.h>

namespace veltro {

std::string zip_error_reason(zip_error_t* error);
// The code zip_open and zip_fdopen hand back.
std::string zip_error_reason(int code);

}  // namespace veltro

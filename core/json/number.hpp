#pragma once

// Number texts shared by every writer.

#include <string>

namespace veltro::json {

// Shortest text that reads back as the same double, in the Ryu standard form:
// zero and magnitudes from 1e-5 up to below 1e16 in plain notation with at
// least one digit after the point (280.0, 0.5, -0.0); other magnitudes in
// exponent notation with a lower-case "e", "-" for negative exponents and no
// "+" (1e16, 1.5e-7, 1.7976931348623157e308). NaN: "NaN"; infinities: "inf",
// "-inf" (writers turn non-finite values into null before calling this).
std::string format_double(double value);

// Shortest round-trip digits in plain notation: no exponent, and no fraction
// for whole numbers (24 -> "24", 0.5 -> "0.5", 1e20 -> "100000000000000000000",
// 1.5e-7 -> "0.00000015"). Non-finite values as in format_double.
std::string format_double_plain(double value);

}  // namespace veltro::json

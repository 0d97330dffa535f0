/*
 * Turns doubles into text in two layouts that share one source of digits. shortest_digits takes
 * the sign, the digits and the decimal exponent from std::to_chars, and each formatter then only
 * places the point and the zeros. Both formatters deal with non-finite values and zero first,
 * because the digit layout has no form for them.
 */
#include "json/number.hpp"

#include <charconv>
#include <cmath>

namespace veltro::json {

namespace {

// Shortest round-trip digits of a finite, non-zero double, with `exponent`
// such that |value| = 0.d1d2...dn x 10^exponent.
struct Digits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// 280.0 prints as "2.8e+02", giving digits "28" and exponent 3, since 0.28 x 10^3 is 280.
Digits shortest_digits(double value) {
  // The scientific form of to_chars without a precision is the shortest text
  // that reads back exactly: [-]d[.ddd]e(+|-)xx.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));

  Digits out;
  std::size_t i = 0;
  if (text[i] == '-') {
    out.negative = true;
    ++i;
  }
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] != '.') out.digits.push_back(text[i]);
  }
  int exp10 = 0;
  // from_chars accepts a leading '-' but not a '+', so the plus is stepped over.
  std::from_chars(text.data() + i + 1 + (text[i + 1] == '+' ? 1 : 0), text.data() + text.size(), exp10);
  // to_chars gives d.ddd x 10^exp10; the layout below counts from 0.ddd.
  out.exponent = exp10 + 1;
  return out;
}

std::string non_finite(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string format_double(double value) {
  if (!std::isfinite(value)) return non_finite(value);
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

  const Digits d = shortest_digits(value);
  const int n = static_cast<int>(d.digits.size());
  const int kk = d.exponent;
  // Zeros missing between the last digit and the point: 280.0 has kk 3 and n 2, so one.
  const int k = kk - n;

  std::string out;
  if (d.negative) out.push_back('-');
  // 1e15 has kk 16 and stays plain; 1e16 has kk 17 and takes the exponent form.
  if (k >= 0 && kk <= 16) {
    out += d.digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // 12.5 has digits "125" and kk 2: "12", the point, "5".
    out.append(d.digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(d.digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // 0.00015 has kk -3, so three zeros precede "15".
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += d.digits;
  } else {
    out.push_back(d.digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(d.digits, 1);
    }
    out.push_back('e');
    // kk counts from 0.ddd, while one digit stands before the point here, hence the minus one.
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string format_double_plain(double value) {
  if (!std::isfinite(value)) return non_finite(value);
  if (value == 0.0) return std::signbit(value) ? "-0" : "0";

  const Digits d = shortest_digits(value);
  const int n = static_cast<int>(d.digits.size());
  const int kk = d.exponent;

  std::string out;
  if (d.negative) out.push_back('-');
  if (kk >= n) {
    out += d.digits;
    // No upper limit applies, so 1e308 becomes 309 digits.
    out.append(static_cast<std::size_t>(kk - n), '0');
  } else if (kk > 0) {
    out.append(d.digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(d.digits, static_cast<std::size_t>(kk));
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += d.digits;
  }
  return out;
}

}  // namespace veltro::json

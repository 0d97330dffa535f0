#pragma once

// Every id of the program: jobs, plans, file handles, setups, correlation ids.

#include <array>
#include <string>
#include <string_view>

namespace veltro {

// A random UUID (version 4, RFC 4122 variant) as 36 lower-case characters in
// the groups 8-4-4-4-12. The bytes come from the kernel's cryptographic random
// source; if that fails the program cannot go on and aborts.
std::string new_id();

// The UUID text of 16 random bytes, with the version and variant bits set.
std::string format_uuid_v4(std::array<unsigned char, 16> bytes);

// Whether `text` has the form new_id gives: 36 characters, lower-case hex
// digits in the groups 8-4-4-4-12.
bool is_id_text(std::string_view text);

}  // namespace veltro

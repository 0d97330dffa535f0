#pragma once

// Small facts about the platform the program runs on.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veltro::platform {

// The user's home folder as the system reports it ($HOME, else the password
// database; on Windows the known folder Profile). None when there is none.
std::optional<std::filesystem::path> home_dir();

// The URL base of one of the custom schemes (vxfile, vxthumb, vxasset):
// "http://{scheme}.localhost/" where the web view serves only http-like
// schemes (Windows), "{scheme}://localhost/" elsewhere. Every URL the core
// builds for the web view starts with this.
std::string scheme_url_base(std::string_view scheme);

}  // namespace veltro::platform

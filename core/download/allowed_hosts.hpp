#pragma once

// The built-in table of hosts downloads may come from. The download policy
// copies it at start-up; the network page lists it (all but the last two,
// which are the catalog's own sources).

#include <array>
#include <string_view>

namespace veltro {

struct BuiltinAllowedHost {
  std::string_view host;  // lower case, compared byte for byte
  // A redirect from this host may lead to any public https host (mirrors).
  bool mirror_redirects = false;
};

inline constexpr std::array<BuiltinAllowedHost, 9> kBuiltinAllowedHosts = {{
    {"download.blender.org", false},
    {"download.kde.org", true},  // answers with redirects to its mirrors
    {"inkscape.org", false},
    {"media.inkscape.org", false},
    {"github.com", false},
    {"objects.githubusercontent.com", false},
    {"release-assets.githubusercontent.com", false},
    {"veltro.studio", false},              // first catalog source
    {"raw.githubusercontent.com", false},  // second catalog source
}};

}  // namespace veltro

// The uninstall entries of the Windows registry. Other systems have none.

#include "detect/env.hpp"

#ifdef _WIN32
#include <windows.h>

#include "detect/text_path.hpp"
#include "util/text.hpp"
#endif

namespace veltro {

namespace {

#ifdef _WIN32

// UTF-16 to UTF-8 with unpaired surrogates replaced by U+FFFD.
std::string narrow(const wchar_t* data, std::size_t size) {
  // wchar_t holds one UTF-16 unit here. A valid pair is joined and its second unit skipped: D83D
  // DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. After a lone high surrogate the next unit is
  // read afresh.
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    std::uint32_t cp = static_cast<std::uint16_t>(data[i]);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < size && data[i + 1] >= 0xDC00 && data[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint16_t>(data[i + 1]) - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    append_utf8(out, cp);
  }
  return out;
}

// A string value (REG_SZ, REG_EXPAND_SZ unexpanded, REG_MULTI_SZ joined with
// line feeds); any other type or a failed read counts as missing.
std::optional<std::string> read_string_value(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD bytes = 0;
  // The first call asks for type and size alone, the second fetches the data. A value that has
  // outgrown the buffer in between makes the second call fail and counts as missing.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return std::nullopt;
  // One extra character of room, and the division rounds odd byte counts down: 10 bytes give a
  // buffer of 6 characters.
  std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got) != ERROR_SUCCESS)
    return std::nullopt;
  // Registry strings may be stored with or without a final NUL, so the length comes from the bytes
  // received and trailing NULs are then removed.
  buffer.resize(got / sizeof(wchar_t));
  while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
  // Runs after the trailing NULs are gone; "a", NUL, "b", NUL, NUL therefore becomes "a", line
  // feed, "b" with no line feed at the end.
  if (type == REG_MULTI_SZ) {
    for (auto& c : buffer) {
      if (c == L'\0') c = L'\n';
    }
  }
  return narrow(buffer.data(), buffer.size());
}

// Walks the direct subkeys of each uninstall root and makes one entry per subkey with a
// DisplayName. Roots or subkeys that can't be opened are skipped, and a program listed under
// several roots appears several times.
class WinUninstallRegistry final : public UninstallRegistry {
 public:
  std::vector<UninstallEntry> read_uninstall_entries() const override {
    struct Root {
      HKEY hive;
      const wchar_t* path;
    };
    // Machine-wide entries, those of 32-bit programs on 64-bit Windows, then those of the current
    // user. The results keep this order.
    static const Root roots[] = {
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
        {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    };
    std::vector<UninstallEntry> out;
    for (const auto& root : roots) {
      HKEY key = nullptr;
      if (RegOpenKeyExW(root.hive, root.path, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
      for (DWORD index = 0;; ++index) {
        wchar_t name[2048];
        // RegEnumKeyExW overwrites the length with that of the name found, so it has to be set
        // anew for each subkey.
        DWORD length = 2048;
        const LSTATUS status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) continue;
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        auto display_name = read_string_value(sub, L"DisplayName");
        if (display_name) {
          UninstallEntry entry;
          entry.display_name = std::move(*display_name);
          entry.display_version = read_string_value(sub, L"DisplayVersion");
          entry.install_location = read_string_value(sub, L"InstallLocation");
          // An empty location counts as missing, as does an empty icon below; otherwise
          // windows_uninstall would search a folder with an empty name.
          if (entry.install_location && entry.install_location->empty()) entry.install_location.reset();
          entry.display_icon = read_string_value(sub, L"DisplayIcon");
          if (entry.display_icon && entry.display_icon->empty()) entry.display_icon.reset();
          out.push_back(std::move(entry));
        }
        RegCloseKey(sub);
      }
      RegCloseKey(key);
    }
    return out;
  }
};

using Registry = WinUninstallRegistry;

#else

class NoUninstallRegistry final : public UninstallRegistry {
 public:
  std::vector<UninstallEntry> read_uninstall_entries() const override { return {}; }
};

using Registry = NoUninstallRegistry;

#endif

}  // namespace

std::shared_ptr<const UninstallRegistry> real_uninstall_registry() {
  // Built on the first call and shared by later ones; it holds no data, so each read goes to the
  // registry again.
  static const auto registry = std::make_shared<const Registry>();
  return registry;
}

}  // namespace veltro

// The system opener on Windows: the shell's own calls, no command line.
// Built only for Windows.
#ifdef _WIN32

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "launch/system_opener.hpp"
#include "platform/win_text.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

namespace fs = std::filesystem;

// If the system has no text for the code, the pointer stays null and the number itself is
// reported. IGNORE_INSERTS is needed because no arguments are passed for placeholders such as %1.
std::string windows_error_text(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (text != nullptr) {
    message = platform::narrow(text);
    LocalFree(text);
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  if (message.empty()) message = fmt::format("Windows-Fehler {}", code);
  return message;
}

// The shell's calls want COM on the calling thread; a thread that already
// has it in another mode is fine as it is.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    // S_FALSE, meaning COM was already initialized in this mode, also counts as success and must
    // be balanced. A thread in another mode gives a failure code, and uninitializing then would
    // undo someone else's initialization.
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

tl::expected<void, std::string> shell_open(const std::wstring& target) {
  ComScope com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // NOASYNC makes the shell finish the handover before returning, while COM is still held by this
  // scope. NO_UI suppresses the shell's error box, so the caller gets the text instead.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return tl::unexpected(windows_error_text(GetLastError()));
  return {};
}

tl::expected<void, std::string> refuse_missing(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return tl::unexpected(fmt::format("nicht vorhanden: {}", path_text(path)));
  return {};
}

class WindowsOpener final : public SystemOpener {
 public:
  tl::expected<void, std::string> open_url(const std::string& url) override {
    // The "open" verb also accepts file paths and programs, so the prefix limits this method to
    // web addresses.
    if (url.rfind("https://", 0) != 0) return tl::unexpected(std::string("keine https-Adresse"));
    return shell_open(platform::widen(url));
  }

  tl::expected<void, std::string> open_folder(const fs::path& folder) override {
    if (auto present = refuse_missing(folder); !present) return present;
    return shell_open(fs::absolute(folder).wstring());
  }

  tl::expected<void, std::string> reveal_item(const fs::path& item) override {
    if (auto present = refuse_missing(item); !present) return present;
    // Declared before the shell calls so that COM outlives them; this method does not go through
    // shell_open.
    ComScope com;
    const std::wstring absolute = fs::absolute(item).wstring();
    PIDLIST_ABSOLUTE list = ILCreateFromPathW(absolute.c_str());
    if (list == nullptr) return tl::unexpected(fmt::format("Pfad nicht lesbar: {}", path_text(item)));
    // With a count of zero the list names the item itself, and the shell opens its parent with the
    // item selected.
    const HRESULT hr = SHOpenFolderAndSelectItems(list, 0, nullptr, 0);
    ILFree(list);
    // HRESULT_CODE keeps the low 16 bits: 0x80070002 becomes 2, the code for a file not found.
    if (FAILED(hr)) return tl::unexpected(windows_error_text(static_cast<DWORD>(HRESULT_CODE(hr))));
    return {};
  }
};

}  // namespace

SystemOpener& default_system_opener() {
  static WindowsOpener opener;
  return opener;
}

}  // namespace veltro

#endif

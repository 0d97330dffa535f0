#pragma once

// Opening web pages: the front end names a page of the application or of the
// catalog, never an address; the address comes from the build settings or the
// current catalog, must be https and goes to the default browser as the URL
// parser serialises it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "app/app.hpp"
#include "catalog/catalog.hpp"
#include "error/app_error.hpp"
#include "json/reader.hpp"
#include "launch/system_opener.hpp"

namespace veltro {

enum class AppPage : std::uint8_t { Help, SourceCode, ThirdParty, ReleaseNotes, Downloads };
enum class ProgramPage : std::uint8_t { Homepage, License, ReleaseNotes };

inline constexpr std::array<std::string_view, 5> kAppPageNames = {"help", "sourceCode", "thirdParty", "releaseNotes",
                                                                  "downloads"};
inline constexpr std::array<std::string_view, 3> kProgramPageNames = {"homepage", "license", "releaseNotes"};

struct ExternalTarget {
  struct App {
    AppPage page;
    bool operator==(const App&) const = default;
  };
  struct CatalogLink {
    std::string link_id;
    bool operator==(const CatalogLink&) const = default;
  };
  struct Program {
    std::string program_id;
    ProgramPage page;
    bool operator==(const Program&) const = default;
  };
  std::variant<App, CatalogLink, Program> v;
  bool operator==(const ExternalTarget&) const = default;
};

struct OpenExternalReq {
  ExternalTarget target;
};

// {"target": {"kind": "appPage" | "catalogLink" | "programPage", …}}.
json::ReadResult<OpenExternalReq> read_open_external_req(json::Reader& reader);

// The application's own address of a page (from the build settings).
std::string app_page_url(AppPage page);

// The address a target names: NotFound (catalogLink or program) when the
// catalog has no entry of that id, compared byte for byte.
Result<std::string> external_target_url(const Catalog& catalog, const ExternalTarget& target);

// The address as the URL parser serialises it, when it parses and is https;
// else InvalidInput on "target".
Result<std::string> checked_https_url(std::string_view address);

// Resolves against the current catalog, checks, and hands the address to
// `opener`; its failure is internal "Adresse nicht geöffnet: {}".
tl::expected<void, AppError> open_external(const App& app, const OpenExternalReq& req, SystemOpener& opener);

}  // namespace veltro

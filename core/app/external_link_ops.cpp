/*
 * Turns a request that names an app page, a catalog link or a program page into an https address
 * and opens it. The request carries names and ids, not an address: app pages are built from the
 * site constants, the others are looked up in the current catalog. Reading gives a typed target,
 * the lookup gives its address, and the https check stands between that and the opener for all
 * three kinds. Failures while reading are JSON errors, those after it become an AppError.
 */
#include "app/external_link_ops.hpp"

#include <vector>

#include "config/site.hpp"
#include "error/convert.hpp"
#include "json/struct_reader.hpp"
#include "json/tagged_texts.hpp"
#include "net/url.hpp"

namespace veltro {

namespace {

// Gives name arrays of different lengths one common type, so page_index need not be a template.
// Only the views are copied, not the characters behind them.
template <std::size_t N>
std::vector<std::string_view> name_list(const std::array<std::string_view, N>& names) {
  return {names.begin(), names.end()};
}

// Callers cast the returned position straight to a page enum, so each name list must keep the
// order of its enum. An unknown name fails with a message that is built from the allowed ones.
json::ReadResult<std::size_t> page_index(const json::Reader& reader, const std::string& given,
                                         const std::vector<std::string_view>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == given) return i;
  }
  return json::read_fail(reader.error_here(json::unknown_variant_message(given, names)));
}

json::ReadResult<ExternalTarget> read_external_target(json::Reader& reader) {
  // Positions in the member list passed to read_tagged_texts below; a change to one order needs
  // the same change in the other.
  enum Member : std::size_t { Page, LinkId, ProgramId };
  auto texts = json::read_tagged_texts(reader, "internally tagged enum ExternalTarget",
                                       {"appPage", "catalogLink", "programPage"}, {"page", "linkId", "programId"});
  if (!texts) return json::read_fail(texts.error());
  // `kind` follows the order of the tags above: 0 is "appPage", 1 is "catalogLink", and
  // "programPage" takes the default branch.
  switch (texts->kind) {
    case 0: {
      auto page = json::take_tagged_text(reader, *texts, Page, "page");
      if (!page) return json::read_fail(page.error());
      auto index = page_index(reader, *page, name_list(kAppPageNames));
      if (!index) return json::read_fail(index.error());
      return ExternalTarget{ExternalTarget::App{static_cast<AppPage>(*index)}};
    }
    case 1: {
      auto id = json::take_tagged_text(reader, *texts, LinkId, "linkId");
      if (!id) return json::read_fail(id.error());
      return ExternalTarget{ExternalTarget::CatalogLink{std::move(*id)}};
    }
    default: {
      auto id = json::take_tagged_text(reader, *texts, ProgramId, "programId");
      if (!id) return json::read_fail(id.error());
      auto page = json::take_tagged_text(reader, *texts, Page, "page");
      if (!page) return json::read_fail(page.error());
      auto index = page_index(reader, *page, name_list(kProgramPageNames));
      if (!index) return json::read_fail(index.error());
      return ExternalTarget{ExternalTarget::Program{std::move(*id), static_cast<ProgramPage>(*index)}};
    }
  }
}

CoreError not_found(EntityKind entity, std::string id) { return CoreError{CoreError::NotFound{entity, std::move(id)}}; }

CoreError bad_target(std::string reason) { return CoreError{InvalidInput{"target", std::move(reason)}}; }

}  // namespace

json::ReadResult<OpenExternalReq> read_open_external_req(json::Reader& reader) {
  json::Fields fields{"target"};
  OpenExternalReq req;
  auto members = json::read_members(reader, "struct OpenExternalReq", fields, [&](std::size_t) -> json::ReadResult<void> {
    auto target = read_external_target(reader);
    if (!target) return json::read_fail(target.error());
    req.target = std::move(*target);
    return {};
  });
  if (!members) return json::read_fail(members.error());
  // An object without "target" never calls the member callback and so raises no error there; this
  // check is what refuses it.
  if (auto complete = fields.require_all(reader); !complete) return json::read_fail(complete.error());
  return req;
}

std::string app_page_url(AppPage page) {
  const std::string site(kSiteBaseUrl);
  const std::string source(kSourceRepositoryUrl);
  // Has no default branch, so a compiler can warn when a new page lacks its case; the return after
  // the switch catches values outside the enum.
  switch (page) {
    case AppPage::Help: return site + "/anleitung/";
    case AppPage::ReleaseNotes: return site + "/releases/";
    case AppPage::Downloads: return site + "/";
    case AppPage::SourceCode: return source;
    case AppPage::ThirdParty: return source + "/tree/main/docs/third-party";
  }
  return site + "/";
}

// Ids are compared exactly and the first match wins. The address is returned as the catalog has
// it, so it still needs checked_https_url before use.
Result<std::string> external_target_url(const Catalog& catalog, const ExternalTarget& target) {
  if (const auto* app_page = std::get_if<ExternalTarget::App>(&target.v)) return app_page_url(app_page->page);
  if (const auto* link = std::get_if<ExternalTarget::CatalogLink>(&target.v)) {
    for (const auto& entry : catalog.links) {
      if (entry.id == link->link_id) return entry.url;
    }
    return fail(not_found(EntityKind::CatalogLink, link->link_id));
  }
  const auto& program_page = std::get<ExternalTarget::Program>(target.v);
  for (const auto& program : catalog.programs) {
    if (program.id != program_page.program_id) continue;
    switch (program_page.page) {
      case ProgramPage::Homepage: return program.homepage;
      case ProgramPage::License: return program.license.url;
      // A program without release notes of its own leads to its homepage instead.
      case ProgramPage::ReleaseNotes: return program.release_notes_url.value_or(program.homepage);
    }
  }
  return fail(not_found(EntityKind::Program, program_page.program_id));
}

// Returns the parsed address written out again rather than the given text, so what gets opened is
// the same address whose scheme was tested.
Result<std::string> checked_https_url(std::string_view address) {
  auto url = parse_url(address);
  if (!url) return fail(bad_target("ungültige Adresse: " + url.error()));
  if (url->scheme != "https") return fail(bad_target("Nur https-Adressen werden geöffnet"));
  return url->text();
}

tl::expected<void, AppError> open_external(const App& app, const OpenExternalReq& req, SystemOpener& opener) {
  // Kept in a local for the whole call, so the lookup works on one catalog even if a refresh
  // stores a newer one meanwhile.
  const auto current = app.catalog.current();
  auto address = external_target_url(*current->catalog, req.target);
  if (!address) return tl::unexpected(to_app_error(address.error()));
  auto checked = checked_https_url(*address);
  if (!checked) return tl::unexpected(to_app_error(checked.error()));
  if (auto opened = opener.open_url(*checked); !opened) {
    return tl::unexpected(new_internal_error("Adresse nicht geöffnet: " + opened.error()));
  }
  return {};
}

}  // namespace veltro

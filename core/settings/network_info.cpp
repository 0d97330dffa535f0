#include "settings/network_info.hpp"

#include "catalog/endpoints.hpp"
#include "config/site.hpp"
#include "download/allowed_hosts.hpp"
#include "update/endpoints.hpp"

namespace veltro {

std::string url_host(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    return std::string(close == std::string_view::npos ? rest : rest.substr(0, close + 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

std::vector<NetworkEndpoint> network_endpoints(const Settings& settings) {
  std::vector<NetworkEndpoint> endpoints;
  // Each address of a list is asked only after the one before it failed.
  auto add_in_order = [&](RequestPurpose purpose, const auto& urls, bool on) {
    bool first = true;
    for (std::string_view url : urls) {
      endpoints.push_back({purpose, url_host(url), std::string(url), on ? EndpointWhen::OnStart : EndpointWhen::OnDemand,
                           on, !first});
      first = false;
    }
  };
  add_in_order(RequestPurpose::Catalog, kCatalogSources, settings.catalog.auto_refresh);
  add_in_order(RequestPurpose::AppUpdate, kUpdateEndpoints, settings.updates.frequency != UpdateFrequency::Never);

  // The two catalog-source hosts are already listed above (by purpose).
  const std::string site_host = url_host(kSiteBaseUrl);
  const std::string raw_host = url_host(kCatalogSources[1]);
  for (const auto& allowed : kBuiltinAllowedHosts) {
    if (allowed.host == site_host || allowed.host == raw_host) continue;
    endpoints.push_back({RequestPurpose::ProgramDownload, std::string(allowed.host),
                         "https://" + std::string(allowed.host) + "/\u2026", EndpointWhen::AfterConsent, true,
                         false});
  }
  return endpoints;
}

NetworkInfo build_network_info(const Settings& settings, std::vector<NetworkRequestLog> recent) {
  return NetworkInfo{network_endpoints(settings), std::move(recent), false};
}

NetworkInfo network_info(const SettingsStore& store, const RequestLog& log) {
  return build_network_info(store.snapshot(), log.snapshot());
}

void write_network_endpoint(json::Writer& w, const NetworkEndpoint& endpoint) {
  w.begin_object();
  w.member("purpose", request_purpose_text(endpoint.purpose));
  w.member("host", endpoint.host);
  w.member("urlPattern", endpoint.url_pattern);
  w.member("when", endpoint_when_text(endpoint.when));
  w.member("enabled", endpoint.enabled);
  w.member("fallback", endpoint.fallback);
  w.end_object();
}

void write_network_info(json::Writer& w, const NetworkInfo& info) {
  w.begin_object();
  w.key("endpoints").begin_array();
  for (const auto& endpoint : info.endpoints) write_network_endpoint(w, endpoint);
  w.end_array();
  w.key("recent").begin_array();
  for (const auto& entry : info.recent) write_network_request_log(w, entry);
  w.end_array();
  w.member("telemetry", info.telemetry);
  w.end_object();
}

std::string network_info_to_json(const NetworkInfo& info) {
  json::Writer writer(json::Style::Compact);
  write_network_info(writer, info);
  return writer.take();
}

}  // namespace veltro

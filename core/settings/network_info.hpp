#pragma once

// The network page's report: every destination the program may contact, when
// and whether that contact is on, the requests it actually made recently, and
// the telemetry flag (always off).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "download/request_log.hpp"
#include "json/writer.hpp"
#include "settings/settings.hpp"
#include "settings/store.hpp"

namespace veltro {

enum class EndpointWhen : std::uint8_t { OnStart, OnDemand, AfterConsent };

inline constexpr std::array<std::string_view, 3> kEndpointWhenNames = {"onStart", "onDemand", "afterConsent"};

constexpr std::string_view endpoint_when_text(EndpointWhen when) {
  return kEndpointWhenNames[static_cast<std::size_t>(when)];
}

struct NetworkEndpoint {
  RequestPurpose purpose = RequestPurpose::Catalog;
  std::string host;
  std::string url_pattern;
  EndpointWhen when = EndpointWhen::OnDemand;
  bool enabled = false;
  // Asked only when the address before it, of the same purpose, did not answer.
  bool fallback = false;
  bool operator==(const NetworkEndpoint&) const = default;
};

struct NetworkInfo {
  std::vector<NetworkEndpoint> endpoints;
  std::vector<NetworkRequestLog> recent;  // oldest first
  bool telemetry = false;
  bool operator==(const NetworkInfo&) const = default;
};

// The host part of an absolute URL ("https://host:port/path" → "host");
// empty when there is none.
std::string url_host(std::string_view url);

// The endpoint list for these settings: every catalog source and every update
// manifest in the order they are tried, then one download entry per built-in
// allowed host other than the site's own host and the raw-content host.
std::vector<NetworkEndpoint> network_endpoints(const Settings& settings);

// The whole report: endpoints from `settings`, `recent` as given.
NetworkInfo build_network_info(const Settings& settings, std::vector<NetworkRequestLog> recent);

// network_info: a settings snapshot and a copy of the request log, each
// taken under its own lock only while copying. Never fails.
NetworkInfo network_info(const SettingsStore& store, const RequestLog& log);

void write_network_endpoint(json::Writer& writer, const NetworkEndpoint& endpoint);
void write_network_info(json::Writer& writer, const NetworkInfo& info);
// The command's answer: compact JSON.
std::string network_info_to_json(const NetworkInfo& info);

}  // namespace veltro

#pragma once

// The network under the self-update, behind one small interface so the
// update logic can be exercised without a server. The real transport goes
// through the program's HTTPS clients (download/http_client.hpp).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "download/http_client.hpp"
#include "updater/update_error.hpp"

namespace veltro::shell {

struct ManifestResponse {
  std::uint16_t status = 0;
  std::string body;  // empty unless the status is 2xx
  bool operator==(const ManifestResponse&) const = default;
};

// Called for every received piece of the package: its length and the
// length the response announced (none when it announced no usable number).
using PackageChunkCallback =
    std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> content_length)>;

class UpdateTransport {
 public:
  virtual ~UpdateTransport() = default;

  // GET of a manifest address: the status and, for 2xx, the body. Failures
  // to get any answer are errors; a status is not judged here.
  virtual tl::expected<ManifestResponse, UpdateError> fetch_manifest(const std::string& url) = 0;

  // GET of the package into `dest` (created or replaced). A status outside
  // 2xx fails with download_status_text.
  virtual tl::expected<void, UpdateError> download_package(const std::string& url,
                                                           const std::filesystem::path& dest,
                                                           const PackageChunkCallback& on_chunk) = 0;
};

// Over the application's clients: manifests through the strict client
// (every redirect on the allowed list), packages through the normal one;
// both logged as purpose appUpdate. Bodies above the limits are refused.
std::shared_ptr<UpdateTransport> make_http_update_transport(HttpClients clients, std::uint64_t manifest_limit,
                                                            std::uint64_t package_limit);

// The English text of a download-client failure, as the updater reports it.
std::string update_network_error_text(const DownloadError& error);

}  // namespace veltro::shell

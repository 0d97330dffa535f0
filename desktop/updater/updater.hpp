#pragma once

// The updater: built from the update build settings and a transport, it asks
// the manifest endpoints in order and, for an update found, downloads the
// package, checks its signature and hands it to the installer.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "updater/install.hpp"
#include "updater/pending.hpp"
#include "updater/transport.hpp"
#include "updater/update_error.hpp"
#include "util/semver.hpp"

namespace veltro::shell {

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // tried in this order
  std::string public_key;              // base64 of the minisign public-key file text
  bool require_signed_version = true;
  std::string windows_install_mode = "passive";
  bool operator==(const UpdaterConfig&) const = default;
};

// The configuration compiled into the program (config/build_settings.hpp).
UpdaterConfig builtin_updater_config();

// What an endpoint may name with placeholders, plain or percent-encoded:
// {{current_version}}, {{target}}, {{arch}}, {{bundle_type}}.
struct EndpointValues {
  std::string current_version;
  std::string target;
  std::string arch;
  std::string bundle_type;
};
std::string expand_endpoint(std::string_view url, const EndpointValues& values);

// The bundle kind of this system's packages ("executable" on Linux,
// "installer" on Windows).
std::string_view update_bundle_type();

class Updater {
 public:
  // Refuses a configuration without endpoints, with an endpoint that is not
  // https, or with a key that does not decode.
  static tl::expected<Updater, UpdateError> build(UpdaterConfig config,
                                                  std::shared_ptr<UpdateTransport> transport,
                                                  SemVer current_version, std::string target,
                                                  std::string arch);

  const UpdaterConfig& config() const { return config_; }

  // Asks the endpoints in order until one answers: 204 means no update, a
  // manifest decides by its version. A failing endpoint passes on to the
  // next; when all fail, the last failure is returned.
  tl::expected<std::optional<PendingUpdate>, UpdateError> check() const;

  // Downloads the package to the installer's staging path, reporting every
  // chunk; calls `on_downloaded` when the body is complete; checks the
  // signature; installs. A failure removes the staged package.
  tl::expected<void, UpdateError> download_and_install(const PendingUpdate& update,
                                                       UpdateInstaller& installer,
                                                       const PackageChunkCallback& on_chunk,
                                                       const std::function<void()>& on_downloaded) const;

 private:
  Updater(UpdaterConfig config, std::shared_ptr<UpdateTransport> transport, SemVer current_version,
          std::string target, std::string arch);

  UpdaterConfig config_;
  std::shared_ptr<UpdateTransport> transport_;
  SemVer current_version_;
  std::string target_;
  std::string arch_;
};

}  // namespace veltro::shell

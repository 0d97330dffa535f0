/*
 * Finds an update by asking the configured endpoints in turn, and later downloads, verifies and
 * installs the one that was found. Updater::build validates the configuration first, so check and
 * download_and_install can rely on a usable key, transport and endpoint list. Between the two
 * steps the result travels as a PendingUpdate held by the caller; both methods are const and keep
 * nothing in the updater. Installation is reached only after the package has passed the signature
 * check.
 */
#include "updater/updater.hpp"

#include <fmt/format.h>

#include "config/build_settings.hpp"
#include "net/url.hpp"
#include "update/endpoints.hpp"
#include "updater/manifest.hpp"
#include "updater/signature.hpp"

namespace veltro::shell {

namespace {

constexpr std::string_view kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";

// The search resumes behind the inserted text, so a value that itself contains the placeholder is
// not expanded again and cannot cause an endless loop.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

UpdaterConfig builtin_updater_config() {
  UpdaterConfig config;
  for (std::string_view endpoint : kUpdateEndpoints) config.endpoints.emplace_back(endpoint);
  config.public_key = std::string(config::kUpdatePublicKey);
  config.require_signed_version = config::kUpdateRequireSignedVersion;
  config.windows_install_mode = std::string(config::kUpdateWindowsInstallMode);
  return config;
}

std::string expand_endpoint(std::string_view url, const EndpointValues& values) {
  std::string text(url);
  const std::pair<std::string_view, const std::string*> names[] = {
      {"current_version", &values.current_version},
      {"target", &values.target},
      {"arch", &values.arch},
      {"bundle_type", &values.bundle_type},
  };
  for (const auto& [name, value] : names) {
    // In a format string a doubled brace stands for one, so this builds "{{target}}" for the name
    // target. The next two lines cover addresses whose braces are percent-encoded, in upper-case
    // or lower-case hex.
    replace_all(text, fmt::format("{{{{{}}}}}", name), *value);
    replace_all(text, fmt::format("%7B%7B{}%7D%7D", name), *value);
    replace_all(text, fmt::format("%7b%7b{}%7d%7d", name), *value);
  }
  return text;
}

std::string_view update_bundle_type() {
#ifdef _WIN32
  return "installer";
#else
  return "executable";
#endif
}

Updater::Updater(UpdaterConfig config, std::shared_ptr<UpdateTransport> transport, SemVer current_version,
                 std::string target, std::string arch)
    : config_(std::move(config)),
      transport_(std::move(transport)),
      current_version_(std::move(current_version)),
      target_(std::move(target)),
      arch_(std::move(arch)) {}

// All endpoints must be valid https addresses; a single bad one refuses the whole configuration
// instead of being skipped. They are checked with their placeholders still in place, since
// expansion happens only in check.
tl::expected<Updater, UpdateError> Updater::build(UpdaterConfig config,
                                                  std::shared_ptr<UpdateTransport> transport,
                                                  SemVer current_version, std::string target,
                                                  std::string arch) {
  if (config.endpoints.empty()) return tl::unexpected(update_failed("no update endpoints are configured"));
  for (const std::string& endpoint : config.endpoints) {
    auto url = parse_url(endpoint);
    if (!url) {
      return tl::unexpected(update_failed(
          fmt::format("the updater endpoint `{}` is not a valid URL: {}", endpoint, url.error())));
    }
    if (url->scheme != "https") return tl::unexpected(update_failed(std::string(kInsecureEndpoint)));
  }
  // The decoded key is thrown away. Decoding here only makes a broken key show up at once rather
  // than after a download; verify_update_package decodes the text again.
  if (auto key = decode_update_public_key(config.public_key); !key)
    return tl::unexpected(std::move(key.error()));
  if (!transport) return tl::unexpected(update_failed("the updater has no network transport"));
  return Updater(std::move(config), std::move(transport), std::move(current_version), std::move(target),
                 std::move(arch));
}

// Endpoints are tried in order until one gives a usable answer. A network error, a status outside
// 2xx, an unreadable manifest or one without a proper entry for this target moves on to the next.
tl::expected<std::optional<PendingUpdate>, UpdateError> Updater::check() const {
  const EndpointValues values{current_version_.text(), target_, arch_, std::string(update_bundle_type())};
  std::optional<UpdateError> last_error;
  for (const std::string& endpoint : config_.endpoints) {
    const std::string url = expand_endpoint(endpoint, values);
    auto response = transport_->fetch_manifest(url);
    if (!response) {
      last_error = std::move(response.error());
      continue;
    }
    // 204 means there is no update. It settles the check, so later endpoints are not asked; it has
    // to be handled before the body is parsed, because an empty body is no manifest.
    if (response->status == 204) return std::optional<PendingUpdate>{};
    if (response->status < 200 || response->status > 299) {
      last_error = update_failed(fmt::format("the update endpoint {} answered with status {} {}", url,
                                             response->status, http_reason_phrase(response->status)));
      continue;
    }
    auto manifest = parse_release_manifest(response->body);
    if (!manifest) {
      last_error = std::move(manifest.error());
      continue;
    }
    auto update = select_update(*manifest, current_version_, target_);
    if (!update) {
      last_error = std::move(update.error());
      continue;
    }
    // The first manifest that select_update accepts decides, even if it offers nothing newer. An
    // empty optional is therefore a final answer, not a reason to continue.
    return std::move(*update);
  }
  // Each pass through the loop either returns or sets last_error, so this reports the last
  // endpoint's failure. The fallback text would need an empty endpoint list, which build refuses.
  return tl::unexpected(
      last_error.value_or(update_failed("Could not fetch a valid release JSON from the remote")));
}

// The order is fixed: check the address, stage, download, verify, install. An address that is
// refused costs no staging file.
tl::expected<void, UpdateError> Updater::download_and_install(
    const PendingUpdate& update, UpdateInstaller& installer, const PackageChunkCallback& on_chunk,
    const std::function<void()>& on_downloaded) const {
  // Whatever carries the bytes, a package only comes over a protected connection.
  auto url = parse_url(update.download_url);
  if (!url) {
    return tl::unexpected(update_failed(fmt::format("the download URL `{}` of the update is not valid: {}",
                                                    update.download_url, url.error())));
  }
  if (url->scheme != "https") {
    return tl::unexpected(update_failed(fmt::format(
        "the download URL `{}` of the update must use a secure protocol like `https`", redacted_url(*url))));
  }

  auto staged = installer.stage_path(update);
  if (!staged) return tl::unexpected(std::move(staged.error()));
  // From here on a staging path exists, so every later failure goes through this helper, which
  // discards it before returning the error. The earlier returns have nothing to clean up.
  auto fail = [&](UpdateError error) -> tl::expected<void, UpdateError> {
    installer.discard(*staged);
    return tl::unexpected(std::move(error));
  };

  if (auto got = transport_->download_package(update.download_url, *staged, on_chunk); !got)
    return fail(std::move(got.error()));
  // Runs once the download is complete but before verification, so it does not mean that the
  // package was accepted. Unlike on_chunk, it may be empty.
  if (on_downloaded) on_downloaded();

  // The check holds views into config_ and update, which both outlive the call. update.version is
  // what the endpoint announced and is compared with the signed version.
  const SignatureCheck check{config_.public_key, update.signature, update.version,
                             config_.require_signed_version};
  if (auto verified = verify_update_package(*staged, check); !verified)
    return fail(std::move(verified.error()));
  // On success the staged file is not discarded here; what becomes of it is left to the installer.
  if (auto installed = installer.install(*staged); !installed) return fail(std::move(installed.error()));
  return {};
}

}  // namespace veltro::shell

#pragma once

// Stand-ins for the self-update's network and installation, and a key pair
// that signs packages the way the release process does.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/verify/minisign_fixtures.hpp"
#include "updater/install.hpp"
#include "updater/transport.hpp"
#include "updater/updater.hpp"

namespace veltro::shell::test {

inline std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The update key pair of a test and the texts the manifest and the build
// settings carry.
struct UpdateSigner {
  veltro::test::MinisignKeyPair pair = veltro::test::MinisignKeyPair::generate();

  // The build setting's form: base64 of the public-key file text.
  std::string public_key() const { return veltro::test::minisign_base64(pair.public_key_text()); }

  // The manifest's form: base64 of the signature text.
  std::string signature(std::string_view package, std::string_view trusted_comment) const {
    return veltro::test::minisign_base64(pair.sign(package, trusted_comment));
  }
  std::string signature_for(std::string_view package, std::string_view version) const {
    return signature(package, "timestamp:1700000000\tfile:veltro-studio\tversion:" + std::string(version));
  }
};

// Manifests by address, packages by address, each delivered in chunks.
class FakeTransport final : public UpdateTransport {
 public:
  struct Package {
    std::uint16_t status = 200;
    std::string body;
    std::optional<std::uint64_t> content_length;
    std::size_t chunk_size = 4;
  };

  std::map<std::string, tl::expected<ManifestResponse, UpdateError>> manifests;
  std::map<std::string, Package> packages;

  tl::expected<ManifestResponse, UpdateError> fetch_manifest(const std::string& url) override {
    std::lock_guard lock(mutex_);
    fetched_.push_back(url);
    auto it = manifests.find(url);
    if (it == manifests.end()) return ManifestResponse{404, {}};
    return it->second;
  }

  tl::expected<void, UpdateError> download_package(const std::string& url, const std::filesystem::path& dest,
                                                   const PackageChunkCallback& on_chunk) override {
    {
      std::lock_guard lock(mutex_);
      downloaded_.push_back(url);
    }
    auto it = packages.find(url);
    const std::uint16_t status = it == packages.end() ? 404 : it->second.status;
    if (status < 200 || status > 299) return tl::unexpected(update_failed(download_status_text(status)));
    const Package& package = it->second;
    std::ofstream out(dest, std::ios::binary | std::ios::trunc);
    for (std::size_t at = 0; at < package.body.size(); at += package.chunk_size) {
      const std::string_view piece = std::string_view(package.body).substr(at, package.chunk_size);
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      on_chunk(piece.size(), package.content_length);
    }
    return {};
  }

  std::vector<std::string> fetched() const {
    std::lock_guard lock(mutex_);
    return fetched_;
  }
  std::vector<std::string> downloaded() const {
    std::lock_guard lock(mutex_);
    return downloaded_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> fetched_;
  std::vector<std::string> downloaded_;
};

// Stages into a folder, records what it installed, never replaces a process.
class FakeInstaller final : public UpdateInstaller {
 public:
  explicit FakeInstaller(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::optional<UpdateError> install_error;
  std::vector<std::string> installed;  // contents of the installed packages
  int restarts = 0;
  std::vector<std::filesystem::path> staged;

  tl::expected<std::filesystem::path, UpdateError> stage_path(const PendingUpdate& update) override {
    staged.push_back(folder_ / ("package-" + update.version));
    return staged.back();
  }
  tl::expected<void, UpdateError> install(const std::filesystem::path& package) override {
    if (install_error) return tl::unexpected(*install_error);
    installed.push_back(read_whole(package));
    return {};
  }
  UpdateError restart() override {
    ++restarts;
    return update_failed("restart (test)");
  }

 private:
  std::filesystem::path folder_;
};

// Hands every call to an installer the test keeps, so what it recorded
// outlives the install that owned this one.
class BorrowedInstaller final : public UpdateInstaller {
 public:
  explicit BorrowedInstaller(UpdateInstaller& inner) : inner_(inner) {}
  tl::expected<std::filesystem::path, UpdateError> stage_path(const PendingUpdate& update) override {
    return inner_.stage_path(update);
  }
  tl::expected<void, UpdateError> install(const std::filesystem::path& package) override {
    return inner_.install(package);
  }
  void discard(const std::filesystem::path& package) noexcept override { inner_.discard(package); }
  UpdateError restart() override { return inner_.restart(); }

 private:
  UpdateInstaller& inner_;
};

}  // namespace veltro::shell::test

#pragma once

// Inputs of install planning over a temporary data folder, a catalog of the
// test's choosing and volumes whose free space the test sets.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../programs/programs_fixture.hpp"
#include "../temp_dir.hpp"
#include "error/convert.hpp"
#include "install/plan_build.hpp"
#include "util/text.hpp"

namespace veltro::test {

inline constexpr std::uint64_t kPlenty = std::uint64_t{1} << 50;

// Free space by the folder asked for; every other folder has plenty.
class FakeVolumes final : public platform::VolumeProbe {
 public:
  std::map<std::filesystem::path, std::uint64_t> free;
  std::optional<OsError> failure;
  mutable std::vector<std::filesystem::path> asked;

  tl::expected<std::uint64_t, OsError> available_bytes(const std::filesystem::path& folder) const override {
    asked.push_back(folder);
    if (failure) return tl::unexpected(*failure);
    auto it = free.find(folder);
    return it == free.end() ? kPlenty : it->second;
  }
};

// An artifact the built-in policy admits, named after its platform.
inline ArtifactSpec plan_artifact(Os os, ArtifactArch arch, ArtifactKind kind = ArtifactKind::Zip,
                                  std::uint64_t size = 1000, std::uint64_t unpacked = 5000) {
  ArtifactSpec a;
  a.os = os;
  a.arch = arch;
  a.kind = kind;
  a.file_name = std::string("b-") + std::string(catalog_name(os)) + "-" + std::string(catalog_name(arch)) + "." +
                std::string(catalog_name(kind));
  a.url = "https://download.blender.org/release/" + a.file_name;
  a.size = size;
  a.sha256 = std::string(64, 'a');
  a.checksum_source = "https://download.blender.org/release/b.sha256";
  a.unpacked_size_max = unpacked;
  a.launch.exe = "blender";
  return a;
}

class PlanInputsTest : public ::testing::Test {
 protected:
  // Inputs over `programs` in a catalog of sequence 7 for the given host.
  InstallPlanInputs inputs(std::vector<ProgramSpec> programs, HostPlatform host = {Os::Linux, Arch::X86_64},
                           bool expired = false) {
    Catalog catalog;
    catalog.sequence = 7;
    catalog.programs = std::move(programs);
    auto loaded = std::make_shared<LoadedCatalog>();
    loaded->catalog = std::make_shared<const Catalog>(std::move(catalog));
    if (expired) loaded->warnings.push_back("2020-01-01T00:00:00Z");
    InstallPlanInputs in;
    in.catalog = std::move(loaded);
    in.settings.programs_dir = path_text(programs_dir());
    in.host = host;
    in.policy = builtin_download_policy();
    in.data_dir = data_dir();
    in.home = dir_.path();
    in.volumes = &volumes_;
    return in;
  }

  std::filesystem::path data_dir() const { return dir_.path() / "data"; }
  std::filesystem::path programs_dir() const { return data_dir() / "programs"; }
  std::filesystem::path downloads_dir() const { return data_dir() / "downloads"; }

  // The failure as the front end receives it.
  static std::string app_error(const Result<InstallPlanRecord>& built,
                               const std::optional<std::filesystem::path>& home = std::nullopt) {
    if (built) return "(built)";
    return serialize_app_error(to_app_error(built.error(), home));
  }

  TempDir dir_;
  FakeVolumes volumes_;
};

inline InstallPreviewReq preview(std::string program_id, std::optional<std::string> version = std::nullopt,
                                 std::optional<ReleaseChannel> channel = std::nullopt) {
  return InstallPreviewReq{std::move(program_id), std::move(version), channel};
}

}  // namespace veltro::test

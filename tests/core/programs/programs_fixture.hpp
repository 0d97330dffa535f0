/*
 * Builders turn a few arguments into catalog specs, and a gtest base class runs an App on them. A
 * derived test calls open() once its environment and catalog are ready; open() starts the App with
 * a sink that appends to events_, then installs the catalog through set_catalog(). Tests read the
 * collected events as strings through event_names(), which takes the same mutex_ as the sink.
 */
#pragma once

// An App in a temporary folder with a catalog and a detection environment of
// the test's choosing, and the events it sends.

#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "../detect/detect_fakes.hpp"
#include "../temp_dir.hpp"
#include "app/app.hpp"
#include "events/events.hpp"

namespace veltro::test {

inline ArtifactSpec artifact(Os os, ArtifactArch arch, std::uint64_t size = 100) {
  ArtifactSpec a;
  a.os = os;
  a.arch = arch;
  a.size = size;
  return a;
}

inline ReleaseSpec release(std::string version, ReleaseChannel channel, std::vector<ArtifactSpec> artifacts) {
  ReleaseSpec r;
  r.version = std::move(version);
  r.channel = channel;
  r.artifacts = std::move(artifacts);
  return r;
}

inline ProgramSpec catalog_program(std::string id, std::string name, std::vector<ReleaseSpec> releases = {}) {
  ProgramSpec p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.vendor = "Vendor";
  p.description = "Beschreibung";
  p.license = LicenseInfo{"GPL-3.0-or-later", "GNU GPL", "https://www.gnu.org/licenses/gpl-3.0.html"};
  p.releases = std::move(releases);
  return p;
}

class ProgramsApp : public ::testing::Test {
 protected:
  // ASSERT_TRUE leaves only this method, so after a failed start app_ stays null and the catalog
  // is not set.
  void open(std::shared_ptr<const DetectEnv> env, Catalog catalog) {
    AppOpenParams p;
    const auto base = dir_.path();
    p.paths = AppPaths{base / "data", base / "config", base / "cache", base / "data" / "logs", base / "docs", base,
                       base / "res"};
    p.app_version = "0.1.0";
    p.host = current_host("test");
    // Overrides what current_host() found, so the choice of artifacts does not depend on the
    // machine that runs the tests.
    p.host.os = Os::Linux;
    p.host.arch = Arch::X86_64;
    p.detect_env = std::move(env);
    auto app = open_app(std::move(p), make_event_sink([this](AppEvent e) {
                          std::lock_guard lock(mutex_);
                          events_.push_back(std::move(e));
                        }));
    ASSERT_TRUE(app) << core_error_text(app.error());
    app_ = std::move(*app);
    set_catalog(std::move(catalog));
  }

  // Needs an opened App. The whole LoadedCatalog is replaced, so nothing of the former catalog
  // stays behind.
  void set_catalog(Catalog catalog) {
    auto loaded = std::make_shared<LoadedCatalog>();
    loaded->catalog = std::make_shared<const Catalog>(std::move(catalog));
    app_->catalog.replace_current(std::move(loaded));
  }

  // A ProgramsChanged event carries its reason after a space, as in "programs:changed rescanned";
  // other events give the bare name.
  std::vector<std::string> event_names() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_) {
      std::string name(app_event_name(e));
      if (const auto* p = std::get_if<ProgramsChanged>(&e)) name += std::string(" ") + std::string(programs_change_reason_json(p->reason));
      out.push_back(std::move(name));
    }
    return out;
  }

  // Declared before app_, so the folder outlives this reference to the App.
  TempDir dir_;
  std::shared_ptr<App> app_;
  std::mutex mutex_;
  std::vector<AppEvent> events_;
};

}  // namespace veltro::test

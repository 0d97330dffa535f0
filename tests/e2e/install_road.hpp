#pragma once

// The install road as in production, but closed in on the test machine: a
// generated tar.xz program (a shell-script launcher), a catalog signed by a
// key made for this test and left in the application's catalog cache, and a
// loopback HTTPS server answering for the catalog's download host. The
// application reaches it through the automation-only doors (connect-to
// address, trusted certificate, extra catalog key).

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app_fixture.hpp"
#include "core/download/test_server.hpp"
#include "core/verify/minisign_fixtures.hpp"

namespace veltro::e2e {

// The catalog program the tests install and the version they install.
inline constexpr const char* kRoadProgram = "blender";
inline constexpr const char* kRoadProgramName = "Blender";
inline constexpr const char* kRoadVersion = "5.1.9";

// Writes the test's catalog, signed with `key`, into the catalog cache of the
// data folder: the built-in catalog with a higher sequence and one release of
// the program whose Linux artifact is `artifact`.
void write_road_catalog(const std::filesystem::path& data_dir, const test::MinisignKeyPair& key,
                        const std::string& artifact);

class InstallRoad : public AppFixture {
 protected:
  void prepare_environment(std::map<std::string, std::string>& env) override;

  // The application's data folder and its managed programs folder.
  std::filesystem::path data_dir() const;
  std::filesystem::path programs_dir() const { return data_dir() / "programs"; }
  // Where the launcher writes when it is started.
  std::filesystem::path launch_marker() const { return dir_.path() / "home" / "launched"; }
  // The files the archive unpacks to, relative to the installation folder.
  static const std::map<std::string, std::string>& program_files();

  // While set, the artifact's download stalls after its first piece (the
  // install waits on it as on a slow server).
  std::atomic<bool> hold_artifact_{false};
  // The same before its first piece: the answer has begun, no byte has come.
  std::atomic<bool> hold_artifact_start_{false};
  // The next this many requests for the artifact are answered 503, as by an
  // overloaded server.
  std::atomic<int> fail_artifact_{0};
  // Whether the application has asked for the artifact yet.
  bool artifact_requested() const;
  // From the programs page through the install dialog's review to its start
  // button, pressed (the road's program, not installed yet).
  void start_road_install();

  std::unique_ptr<test::TestHttpsServer> server_;
  test::MinisignKeyPair key_ = test::MinisignKeyPair::generate();
  std::string artifact_;
};

}  // namespace veltro::e2e

#pragma once

// A programs root with a staged install ready to be swapped in, shared by the
// swap and the recovery tests.

#include <filesystem>
#include <fstream>
#include <string>

#include "core/file_text.hpp"
#include "core/state/state_fixtures.hpp"
#include "core/temp_dir.hpp"
#include "install/journal.hpp"
#include "install/plan_record.hpp"
#include "install/staging_area.hpp"
#include "install/swap.hpp"
#include "state/state.hpp"

namespace veltro::test {

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct SwapFixture {
  TempDir dir;
  std::filesystem::path root = dir.path() / "Programme";
  std::filesystem::path target = root / "krita" / "5.2.3";
  std::string job_id = "6f1c2d3e-0000-4000-8000-000000000001";
  std::filesystem::path staging = root / ".staging" / job_id;
  std::filesystem::path state_path = dir.path() / "data" / "state.json";
  StateStore state{state_path, PersistedState{}};

  // The staging area as an install makes it, with our marker.
  SwapFixture() {
    (void)claim_staging_area(root, std::nullopt);
    write_file(staging / "bin" / "krita", "new");
  }

  // The previous version of the installation, in place at the target.
  void install_old() { write_file(target / "bin" / "krita", "old"); }

  StoredInstallation installation() const {
    StoredInstallation inst = exe_installation();
    inst.id = "veltro:krita:5.2.3";
    inst.version = "5.2.3";
    inst.path = target;
    inst.programs_root = root;
    return inst;
  }

  InstallPlanRecord record() const {
    InstallPlanRecord record;
    record.program_id = "krita";
    record.version = "5.2.3";
    record.installation_id = "veltro:krita:5.2.3";
    record.target_dir = target;
    // The previous version at the target is the installation the state records.
    record.target_recorded = true;
    record.programs_root = root;
    return record;
  }

  SwapContext context() { return SwapContext{job_id, state}; }

  std::filesystem::path journal() const { return install_journal_path(root, job_id); }

  // The launcher's content at the target: "old", "new" or "" when missing.
  std::string target_content() const { return read_text(target / "bin" / "krita"); }

  // The names beside the target folder.
  std::set<std::string> siblings() const { return names_in(target.parent_path()); }

  // The names in the staging area but our marker.
  std::set<std::string> staging_entries() const {
    auto names = names_in(root / ".staging");
    names.erase(std::string(kStagingMarkerName));
    return names;
  }
};

}  // namespace veltro::test

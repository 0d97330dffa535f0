/*
 * Builds the sample data in two steps: one function fills an installation with an exe launcher,
 * the other copies it, changes single fields to reach the remaining launcher kinds and adds the
 * other record types. Both return by value, so a test can change its copy freely. Tests address
 * records by index, such as installation 1 for the bundle launcher, so the push order must stay as
 * it is.
 */
#pragma once

// A state that uses every record, launcher kind and optional member, shared by
// the state tests.

#include "state/state.hpp"

namespace veltro::test {

inline StoredInstallation exe_installation() {
  StoredInstallation inst;
  inst.id = "veltro:krita:5.2.2";
  inst.program_id = "krita";
  inst.version = "5.2.2";
  inst.kind = "veltro";
  inst.path = "/home/anna/Programme/krita-5.2.2";
  inst.launcher.v = StoredLauncher::Exe{"bin/krita.exe"};
  inst.programs_root = std::filesystem::path("/home/anna/Programme");
  inst.installed_at = "2024-05-01T10:20:30Z";
  inst.verified = StoredVerified{std::string(64, 'a'), 17, true};
  inst.artifact = StoredArtifact{"https://download.example.org/krita.zip", "Zip"};
  inst.not_notarized = false;
  return inst;
}

inline PersistedState full_state() {
  PersistedState s;
  // The largest unsigned 64-bit value; passing it through a signed or floating-point number would
  // not keep it.
  s.catalog_highest_sequence = 18446744073709551615ull;
  s.installations.push_back(exe_installation());

  StoredInstallation mac = exe_installation();
  mac.id = "veltro:blender:4.1.0";
  mac.program_id = "blender";
  mac.version = "4.1.0";
  mac.launcher.v = StoredLauncher::MacApp{"Blender.app"};
  // Leaves one optional root empty while the other installations keep theirs.
  mac.programs_root.reset();
  mac.artifact.kind = "Dmg";
  mac.verified.signature_checked = false;
  mac.not_notarized = true;
  s.installations.push_back(mac);

  StoredInstallation image = exe_installation();
  image.id = "veltro:inkscape:1.3";
  image.program_id = "inkscape";
  image.version = "1.3";
  image.launcher.v = StoredLauncher::AppImage{"Inkscape.AppImage", std::string("squashfs-root/AppRun")};
  image.artifact.kind = "AppImage";
  s.installations.push_back(image);

  StoredInstallation plain_image = image;
  plain_image.id = "veltro:inkscape:1.2";
  plain_image.launcher.v = StoredLauncher::AppImage{"Inkscape-1.2.AppImage", std::nullopt};
  s.installations.push_back(plain_image);

  s.manual_installations.push_back(StoredManual{"manual:gimp:1", "gimp", "/opt/gimp/bin/gimp"});
  // The second entry names an id that no record here has, so the round trip also shows that such
  // an entry is kept.
  s.preferred = {{"krita", "veltro:krita:5.2.2"}, {"blender", "manual:blender:7"}};

  StoredSetup setup;
  setup.setup_id = "0b7f0c1e-54a4-4a53-9a2d-7c1c2f3d4e5f";
  setup.pack_id = "krita-basis";
  setup.program_id = "krita";
  setup.scope_id = "veltro:krita:5.2.2";
  setup.pack_version = "1.0.0";
  setup.applied_at = "2024-05-02T08:00:00Z";
  setup.status = "partial";
  setup.files_written = 4294967295u;
  setup.backups_taken = 3;
  s.setups.push_back(setup);
  StoredSetup undone = setup;
  undone.setup_id = "1c8f0c1e-54a4-4a53-9a2d-7c1c2f3d4e5f";
  undone.program_id.reset();
  undone.status = "undone";
  s.setups.push_back(undone);

  // The quotes and the line break in this folder name have to be escaped in JSON.
  s.project_index.push_back(
      ProjectIndexEntry{"p1", "/home/anna/Plakat \"Sommer\"\n", "2024-05-03T09:00:00Z"});
  s.project_index.push_back(ProjectIndexEntry{"p2", "/srv/Projekte/Überall", std::nullopt});
  s.library_root = std::filesystem::path("/home/anna/Bibliothek");
  return s;
}

}  // namespace veltro::test

/*
 * Works out the folders in which a pack can be applied. For each installation of the pack's
 * program, resolve_setup_scopes takes the folders from roots_for, a possible objection from
 * reason_for and an id from make_setup_scope; installations that arrive at the same id become one
 * scope. A base folder missing from ScopeEnv travels through join as an empty optional and ends as
 * empty roots, which gives an unsupported scope instead of an error. A pack without a program
 * skips all this and gets at most the single fonts scope.
 */
#include "setup/scopes.hpp"

#include <utility>

#include "detect/program_version.hpp"
#include "util/hash.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

namespace fs = std::filesystem;
using Roots = std::map<RootKind, fs::path>;

// Passes a missing base through, so callers can chain lookups and test only the final result.
std::optional<fs::path> join(const std::optional<fs::path>& base, std::initializer_list<const char*> parts) {
  if (!base) return std::nullopt;
  fs::path out = *base;
  for (const char* part : parts) out /= part;
  return out;
}

std::optional<fs::path> config_dir(const ScopeEnv& env) {
  if (env.xdg_config_home) return env.xdg_config_home;
  return join(env.home, {".config"});
}

// "{major}.{minor}" of the Blender version, a missing minor counting as 0.
std::optional<std::string> blender_version_dir(const std::optional<std::string>& version) {
  if (!version) return std::nullopt;
  auto parsed = parse_program_version(*version);
  if (!parsed || parsed->parts.empty()) return std::nullopt;
  // Parts 4, 2, 1 give "4.2"; a lone 4 gives "4.0".
  const auto minor = parsed->parts.size() > 1 ? parsed->parts[1] : 0;
  return std::to_string(parsed->parts[0]) + "." + std::to_string(minor);
}

// All four roots hang on one base and partly nest: the extension config folder lies inside the
// extensions folder, which lies inside the base.
Roots blender_roots(const fs::path& base) {
  return {{RootKind::BlenderConfig, base},
          {RootKind::BlenderScripts, base / "scripts"},
          {RootKind::BlenderExtensions, base / "extensions"},
          {RootKind::BlenderExtensionConfig, base / "extensions" / ".user" / "user_default" / "veltro_export"}};
}

// A default-made value means that no folders were found; resolve_setup_scopes recognises it by the
// empty `roots` and sets the kind itself.
struct RootsAndKind {
  Roots roots;  // empty: a folder the rule needs is missing, or no rule for the program
  ScopeKind kind = ScopeKind::UserProfile;
};

// Flatpak is tested before the operating system, because such an installation keeps its data below
// its own app folder and not in the usual per-user places.
RootsAndKind roots_for(std::string_view program, const InstallationScopeInput& c, const ScopeEnv& env) {
  const bool flatpak = c.kind == InstallSource::Flatpak;
  auto one = [](RootKind root, const std::optional<fs::path>& folder, ScopeKind kind) {
    return folder ? RootsAndKind{{{root, *folder}}, kind} : RootsAndKind{};
  };
  // Both folders or neither: if one is missing the result has empty roots, not a scope with half
  // of its targets.
  auto two = [](RootKind a, const std::optional<fs::path>& fa, RootKind b, const std::optional<fs::path>& fb,
                ScopeKind kind) { return fa && fb ? RootsAndKind{{{a, *fa}, {b, *fb}}, kind} : RootsAndKind{}; };
  const auto support = mac_app_support_dir(env);
  const auto data = scope_data_dir(env);

  if (program == "krita") {
    if (flatpak) return one(RootKind::KritaResources, join(flatpak_app_dir(env, "org.kde.krita"), {"data", "krita"}), ScopeKind::FlatpakProfile);
    switch (env.os) {
      case Os::Windows: return one(RootKind::KritaResources, join(env.appdata, {"krita"}), ScopeKind::UserProfile);
      case Os::Macos: return one(RootKind::KritaResources, join(support, {"Krita"}), ScopeKind::UserProfile);
      case Os::Linux: return one(RootKind::KritaResources, join(data, {"krita"}), ScopeKind::UserProfile);
    }
  }
  if (program == "inkscape") {
    if (flatpak) {
      return one(RootKind::InkscapeProfile, join(flatpak_app_dir(env, "org.inkscape.Inkscape"), {"config", "inkscape"}),
                 ScopeKind::FlatpakProfile);
    }
    switch (env.os) {
      case Os::Windows:
        // A profile folder given in the environment replaces the default one; only this Windows
        // branch looks at it.
        return one(RootKind::InkscapeProfile,
                   env.inkscape_profile_dir ? env.inkscape_profile_dir : join(env.appdata, {"inkscape"}),
                   ScopeKind::UserProfile);
      case Os::Macos:
        return one(RootKind::InkscapeProfile, join(support, {"org.inkscape.Inkscape", "config", "inkscape"}),
                   ScopeKind::UserProfile);
      case Os::Linux: return one(RootKind::InkscapeProfile, join(config_dir(env), {"inkscape"}), ScopeKind::UserProfile);
    }
  }
  if (program == "kdenlive") {
    if (flatpak) {
      // One folder serves as both roots here; only the Windows branch below keeps the two apart.
      const auto folder = join(flatpak_app_dir(env, "org.kde.kdenlive"), {"data", "kdenlive"});
      return two(RootKind::KdenliveData, folder, RootKind::KdenliveLocalData, folder, ScopeKind::FlatpakProfile);
    }
    switch (env.os) {
      case Os::Windows:
        return two(RootKind::KdenliveData, join(env.appdata, {"kdenlive"}), RootKind::KdenliveLocalData,
                   join(env.local_appdata, {"kdenlive"}), ScopeKind::UserProfile);
      case Os::Macos: {
        const auto folder = join(support, {"kdenlive"});
        return two(RootKind::KdenliveData, folder, RootKind::KdenliveLocalData, folder, ScopeKind::UserProfile);
      }
      case Os::Linux: {
        const auto folder = join(data, {"kdenlive"});
        return two(RootKind::KdenliveData, folder, RootKind::KdenliveLocalData, folder, ScopeKind::UserProfile);
      }
    }
  }
  if (program == "blender") {
    const auto mm = blender_version_dir(c.version);
    // Stands before the branches, so an installation without a readable version gets no roots,
    // whatever its kind.
    if (!mm) return {};
    std::optional<fs::path> base;
    ScopeKind kind = ScopeKind::UserProfile;
    // Outside macOS this kind keeps its data in a folder inside the installation, so each copy has
    // a scope of its own. On macOS it uses the per-user folder and so shares a scope with an
    // ordinary installation of the same major and minor version.
    if (c.kind == InstallSource::Veltro && env.os != Os::Macos) {
      base = c.root / "portable";
      kind = ScopeKind::PortableInstall;
    } else if (c.kind == InstallSource::Veltro) {
      base = join(support, {"Blender", mm->c_str()});
    } else if (flatpak) {
      base = join(flatpak_app_dir(env, "org.blender.Blender"), {"config", "blender", mm->c_str()});
      kind = ScopeKind::FlatpakProfile;
    } else if (env.os == Os::Windows) {
      base = join(env.appdata, {"Blender Foundation", "Blender", mm->c_str()});
    } else if (env.os == Os::Macos) {
      base = join(support, {"Blender", mm->c_str()});
    } else {
      base = join(config_dir(env), {"blender", mm->c_str()});
    }
    if (!base) return {};
    return RootsAndKind{blender_roots(*base), kind};
  }
  return {};
}

// The install kind is tested first and wins over a version mismatch. A version that is missing or
// does not parse raises no objection; only one known to lie outside the pack's range does.
std::optional<SetupUnsupportedReason> reason_for(const SetupPack& pack, const InstallationScopeInput& c) {
  if (c.kind == InstallSource::Snap || c.kind == InstallSource::MsStore) return SetupUnsupportedReason::InstallKind;
  if (!pack.program_versions || !c.version) return std::nullopt;
  auto version = parse_program_version(*c.version);
  if (!version || version_in_range(*pack.program_versions, *version)) return std::nullopt;
  return SetupUnsupportedReason::ProgramVersion;
}

std::optional<fs::path> fonts_dir(const ScopeEnv& env) {
  switch (env.os) {
    case Os::Windows: return join(env.local_appdata, {"Microsoft", "Windows", "Fonts"});
    case Os::Macos: return join(env.home, {"Library", "Fonts"});
    // Linux leaves the switch for the return below, where the fonts get a subfolder of their own.
    case Os::Linux: break;
  }
  return join(scope_data_dir(env), {"fonts", "veltro"});
}

}  // namespace

// With home /home/u, "org.kde.krita" gives /home/u/.var/app/org.kde.krita; the callers append the
// data or config part.
std::optional<fs::path> flatpak_app_dir(const ScopeEnv& env, std::string_view app_id) {
  if (!env.home) return std::nullopt;
  return *env.home / ".var" / "app" / std::string(app_id);
}

std::optional<fs::path> mac_app_support_dir(const ScopeEnv& env) {
  return join(env.home, {"Library", "Application Support"});
}

std::optional<fs::path> scope_data_dir(const ScopeEnv& env) {
  if (env.xdg_data_home) return env.xdg_data_home;
  return join(env.home, {".local", "share"});
}

// Hashes a text of the form program|kind|root=folder|root=folder, with "-" for no program. The
// map's order by RootKind makes the text repeatable. Changing the format, a name or the order
// gives scopes new ids, and recover.cpp picks out the unfinished journals of a pack by comparing
// scope ids.
std::string make_setup_scope(const std::optional<std::string>& program_id, ScopeKind kind, const Roots& roots) {
  std::string text = program_id ? *program_id : std::string("-");
  text += '|';
  text += scope_kind_variant(kind);
  for (const auto& [root, folder] : roots) {
    text += '|';
    text += root_kind_name(root);
    text += '=';
    text += path_text(folder);
  }
  return short_hash(text);
}

std::vector<ResolvedScope> resolve_setup_scopes(const SetupPack& pack,
                                                const std::vector<InstallationScopeInput>& candidates,
                                                const ScopeEnv& env) {
  std::vector<ResolvedScope> out;
  const fs::path templates = env.state_dir / "templates";

  if (!pack.program_id) {
    const auto fonts = fonts_dir(env);
    // Without a base folder for fonts the list stays empty; no unsupported scope is made.
    if (!fonts) return out;
    ResolvedScope scope;
    scope.kind = ScopeKind::UserFonts;
    scope.roots = {{RootKind::UserFonts, *fonts}, {RootKind::ProjectTemplates, templates}};
    scope.scope_id = make_setup_scope(std::nullopt, scope.kind, scope.roots);
    out.push_back(std::move(scope));
    return out;
  }

  const std::string& program = *pack.program_id;
  for (const auto& c : candidates) {
    if (c.program_id != program) continue;
    // Found before the folders are looked at, so that this reason is kept over NoPack.
    auto reason = reason_for(pack, c);
    auto [roots, kind] = roots_for(program, c, env);
    // The installation still gets a scope, so that the reason can be reported. The fixed kind lets
    // such installations of one program fall together under one id.
    if (roots.empty()) {
      kind = ScopeKind::UserProfile;
      if (!reason) reason = SetupUnsupportedReason::NoPack;
    }
    // Must follow the block above, which would overwrite it. The kind is part of the id, so a snap
    // installation does not merge with an ordinary one that resolves to the same folders.
    if (c.kind == InstallSource::Snap) kind = ScopeKind::SnapProfile;
    // Added only after the emptiness test; any earlier, `roots` would never be empty and the
    // NoPack case would be lost.
    roots[RootKind::ProjectTemplates] = templates;
    const std::string id = make_setup_scope(program, kind, roots);

    auto same = std::find_if(out.begin(), out.end(), [&](const ResolvedScope& s) { return s.scope_id == id; });
    // The first installation of a scope sets its reason and source; later ones add their id and,
    // at most, a start file that is still missing.
    if (same != out.end()) {
      same->installation_ids.push_back(c.installation_id);
      if (!same->start_file) same->start_file = c.launcher_path;
      continue;
    }
    ResolvedScope scope;
    scope.scope_id = id;
    scope.installation_ids = {c.installation_id};
    scope.program_id = program;
    scope.start_file = c.launcher_path;
    // The map can be moved because the id has already been computed from it.
    scope.roots = std::move(roots);
    scope.kind = kind;
    scope.unsupported = reason;
    scope.install_source = c.kind;
    out.push_back(std::move(scope));
  }
  return out;
}

}  // namespace veltro

/*
 * Finds pack folders, reads each pack.json and checks the rules that link its records, returning a
 * SetupPack only when all of them hold. load_setup_packs lists the folders and hands them one by
 * one to load_setup_pack, which gets a RawPack from read_raw_pack, checks it and moves it into the
 * result at the end. The order of the checks matters because later ones use what earlier ones
 * gathered: file ids serve the components, component ids serve the fallbacks, and claimed targets
 * are shared by files and writeConfig actions. No state is kept between packs.
 */
#include "setup/pack_load.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

#include "paths/rel_path.hpp"
#include "detect/text_path.hpp"
#include "setup/pack_read.hpp"
#include "setup/pack_rules.hpp"
#include "util/fs.hpp"
#include "util/semver.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

namespace fs = std::filesystem;

std::string ticked(std::string_view text) { return "`" + std::string(text) + "`"; }

// Returns the bare unexpected, so the same call fits functions and lambdas with different value
// types, such as claim_target with void and load_setup_pack with SetupPack.
tl::unexpected<SetupError> fail_pack(std::string_view pack_id, std::string_view message) {
  return tl::unexpected(pack_error(pack_id, message));
}

// The error_code overload turns a missing path or a dangling link into false instead of an
// exception.
bool is_file_followed(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);  // follows links
}

// For `packs/demo/` filename() is empty, so the name is taken from the parent path `packs/demo`
// and becomes `demo`. A bare root has no name and gives an empty string.
std::string folder_name(const fs::path& dir) {
  auto name = dir.filename();
  if (name.empty()) name = dir.parent_path().filename();  // a trailing separator
  return name.empty() ? std::string() : path_text(name);
}

bool valid_pack_id(std::string_view id) {
  // all_of is true for an empty range, so an empty id has to be refused separately.
  if (id.empty()) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// "." dropped, ".." removes the part before it (none left: refused).
std::optional<fs::path> normalize_lexically(const fs::path& path) {
  fs::path out;
  std::vector<fs::path> parts;
  fs::path prefix = path.root_path();
  // The parts act as a stack: `/packs/demo/../shared/a.ttf` collects packs and demo, drops demo at
  // "..", and ends as `/packs/shared/a.ttf`. The root is kept apart in `prefix`, so ".." cannot
  // remove it.
  for (const auto& part : path.relative_path()) {
    if (part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    // A trailing separator yields an empty last part. If it were kept, a packs folder written
    // `/packs/` would fail the comparison in resolve_pack_source.
    if (part.empty()) continue;
    parts.push_back(part);
  }
  out = prefix;
  for (const auto& part : parts) out /= part;
  return out;
}

}  // namespace

std::vector<fs::path> list_pack_dirs(const fs::path& packs_dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(packs_dir, ec);
  if (ec) return out;
  // A failed increment sets the iterator to the end, so the walk stops there and the folders found
  // so far are still returned.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (is_file_followed(it->path() / "pack.json")) out.push_back(it->path());
  }
  // Directory iteration has no defined order; sorting makes the load order, and with it the order
  // of packs and problems, repeatable.
  std::sort(out.begin(), out.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return out;
}

std::optional<fs::path> resolve_pack_source(const fs::path& pack_dir, const fs::path& packs_dir,
                                            std::string_view src) {
  // An absolute right-hand side would replace pack_dir in the `/` join below instead of being
  // appended to it.
  if (src.empty() || src.front() == '/' || src.front() == '\\') return std::nullopt;
  if (src.find(':') != std::string_view::npos || src.find('\\') != std::string_view::npos) return std::nullopt;
  auto source = normalize_lexically(pack_dir / fs_path_from_text(src));
  auto packs = normalize_lexically(packs_dir);
  if (!source || !packs) return std::nullopt;
  auto s = source->begin();
  // Compares whole path parts, so `/packs2/a` does not count as below `/packs`, which a plain text
  // prefix would allow. The limit is the packs folder and not the pack's own: from `/packs/demo`,
  // `../shared/a.ttf` is accepted, while `../../a.ttf` becomes `/a.ttf` and is refused.
  for (auto p = packs->begin(); p != packs->end(); ++p, ++s) {
    if (s == source->end() || *s != *p) return std::nullopt;
  }
  return source;
}

tl::expected<SetupPack, SetupError> load_setup_pack(const fs::path& pack_dir, const fs::path& packs_dir) {
  const fs::path file = pack_dir / "pack.json";
  auto bytes = read_file(file);
  if (!bytes) return tl::unexpected(SetupError{io_error_read(file, bytes.error())});

  auto raw = read_raw_pack(*bytes);
  if (!raw) {
    // The pack id is unknown while the JSON cannot be read, so the folder name takes its place in
    // the message.
    std::string prefix = folder_name(pack_dir);
    if (prefix.empty()) prefix = "?";
    spdlog::info("pack.json in {} nicht lesbar: {}", prefix, raw.error().text());
    return fail_pack(prefix, "pack.json nicht lesbar: " + raw.error().user_text());
  }
  // A reference into `raw`, not a copy: it must not be used once raw->id has been moved into the
  // pack below.
  const std::string& id = raw->id;

  if (!valid_pack_id(id)) return fail_pack(id, "Paket-ID muss aus a-z, 0-9 und - bestehen");
  if (!parse_semver(raw->version)) return fail_pack(id, "Version " + ticked(raw->version) + " ist keine SemVer-Version");

  std::optional<VersionRange> program_versions;
  if (raw->program_versions) {
    auto range = parse_pack_version_range(id, "programVersions", *raw->program_versions);
    if (!range) return tl::unexpected(range.error());
    program_versions = std::move(*range);
  }
  if (raw->components.empty()) return fail_pack(id, "keine Bausteine");

  std::set<std::string> file_ids;
  // Two writes to one target would back up the same file twice, the second
  // time saving the pack's copy in place of the user's original.
  std::map<std::pair<RootKind, std::string>, std::string> targets;  // key -> the entry that writes it
  // emplace leaves an existing entry alone, so on a clash `at->second` still names the first
  // writer and the message can show both. The root is part of the key, so equal paths under
  // different roots do not clash.
  auto claim_target = [&](RootKind root, const std::string& rel, std::string entry) -> tl::expected<void, SetupError> {
    auto [at, fresh] = targets.emplace(std::pair(root, normalize_rel_path(rel)), entry);
    if (fresh) return {};
    return fail_pack(id, "Ziel " + ticked(rel) + " kommt doppelt vor: " + at->second + " und " + entry);
  };
  for (const PackFile& f : raw->files) {
    if (!file_ids.insert(f.id).second) return fail_pack(id, "Datei-ID " + ticked(f.id) + " doppelt");
    // Checked before claim_target, so that only a path that splits is normalized and entered as a
    // target. The split parts themselves are not needed here.
    if (auto split = split_rel_path(f.rel); !split) {
      return tl::unexpected(bad_target_error(id, f.id, f.rel, split.error()));
    }
    if (auto claimed = claim_target(f.root, f.rel, "Datei " + ticked(f.id)); !claimed) {
      return tl::unexpected(std::move(claimed.error()));
    }
    // Parsed only to refuse a bad range while loading; the PackFile keeps its text, unlike the
    // pack's own range, which is stored parsed.
    if (f.program_versions) {
      auto range = parse_pack_version_range(id, "Datei " + ticked(f.id), *f.program_versions);
      if (!range) return tl::unexpected(range.error());
    }
    auto source = resolve_pack_source(pack_dir, packs_dir, f.src);
    if (!source) return tl::unexpected(source_outside_error(id, f.id, f.src));
    if (!is_file_followed(*source)) {
      return fail_pack(id, "Datei " + ticked(f.id) + ": Quelle " + ticked(f.src) + " fehlt");
    }
    // The key is the source text exactly as written, so `./a.ttf` and `a.ttf` are different keys.
    // Only the presence of a digest is checked here.
    if (!raw->sha256.contains(f.src)) {
      return fail_pack(id, "Datei " + ticked(f.id) + ": Prüfsumme für " + ticked(f.src) + " fehlt");
    }
  }

  std::set<std::string> component_ids;
  for (const PackComponent& c : raw->components) {
    if (!component_ids.insert(c.id).second) return fail_pack(id, "Baustein-ID " + ticked(c.id) + " doppelt");
    for (const auto& file_id : c.files) {
      if (!file_ids.contains(file_id)) {
        return fail_pack(id, "Baustein " + ticked(c.id) + " verweist auf unbekannte Datei " + ticked(file_id));
      }
    }
  }
  // A separate pass, because a fallback may name a component that stands later in the list.
  for (const PackComponent& c : raw->components) {
    if (c.fallback_for && !component_ids.contains(*c.fallback_for)) {
      return fail_pack(id, "Baustein " + ticked(c.id) + ": Ausweichweg für unbekannten Baustein " +
                               ticked(*c.fallback_for));
    }
  }

  for (const PackAction& action : raw->actions) {
    if (const auto* font = std::get_if<InstallFontAction>(&action)) {
      // The font action claims no target of its own: it refers to a file entry that has already
      // claimed one in the loop above.
      auto it = std::find_if(raw->files.begin(), raw->files.end(),
                             [&](const PackFile& f) { return f.id == font->file; });
      if (it == raw->files.end()) return tl::unexpected(unknown_font_file_error(id, font->file));
      if (it->root != RootKind::UserFonts) {
        return fail_pack(id, "installFont " + ticked(font->file) + ": nur für die Wurzel userFonts");
      }
    } else if (const auto* config = std::get_if<WriteConfigAction>(&action)) {
      if (auto split = split_rel_path(config->rel); !split) {
        return tl::unexpected(bad_config_target_error(id, config->rel, split.error()));
      }
      if (auto claimed = claim_target(config->root, config->rel, "writeConfig " + ticked(config->rel)); !claimed) {
        return tl::unexpected(std::move(claimed.error()));
      }
      for (const auto& [key, value] : config->fields) {
        if (auto unknown = find_unknown_placeholder(value)) {
          return fail_pack(id, "writeConfig: unbekannter Platzhalter " + ticked(*unknown));
        }
      }
    } else {
      // Relies on this being the last alternative left. With a fourth type in PackAction, std::get
      // would throw here until that type gets its own branch.
      const auto& ext = std::get<BlenderExtensionInstallAction>(action);
      auto zip = resolve_pack_source(pack_dir, packs_dir, ext.zip);
      if (!zip) return tl::unexpected(extension_outside_error(id, ext.zip));
      if (!is_file_followed(*zip)) return fail_pack(id, "blenderExtensionInstall: " + ticked(ext.zip) + " fehlt");
    }
  }

  // Only a reference to itself can be seen here, since one pack is loaded without knowledge of the
  // others.
  for (const auto& required : raw->requires_packs) {
    if (required == id) return tl::unexpected(requires_itself_error(id));
  }

  // Moving starts after the last check, as the error messages and lookups above still read from
  // `raw`.
  SetupPack pack;
  pack.id = std::move(raw->id);
  pack.version = std::move(raw->version);
  pack.title = std::move(raw->title);
  pack.description = std::move(raw->description);
  pack.program_id = std::move(raw->program_id);
  pack.program_versions = std::move(program_versions);
  pack.requires_program_closed = raw->requires_program_closed;
  pack.requires_packs = std::move(raw->requires_packs);
  pack.components = std::move(raw->components);
  pack.files = std::move(raw->files);
  pack.actions = std::move(raw->actions);
  pack.sha256 = std::move(raw->sha256);
  pack.dir = pack_dir;
  pack.packs_dir = packs_dir;
  return pack;
}

LoadedPacks load_setup_packs(const fs::path& packs_dir) {
  LoadedPacks loaded;
  for (const auto& dir : list_pack_dirs(packs_dir)) {
    auto pack = load_setup_pack(dir, packs_dir);
    if (pack) {
      loaded.packs.push_back(std::move(*pack));
    } else {
      // The failure is stored as display text, and the loop goes on with the next folder.
      loaded.problems.push_back(PackProblem{folder_name(dir), setup_error_text(pack.error())});
    }
  }
  for (const auto& problem : loaded.problems) {
    spdlog::warn("Paket {} nicht geladen: {}", problem.folder, problem.message);
  }
  return loaded;
}

}  // namespace veltro

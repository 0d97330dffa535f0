#include "library/scan.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <optional>
#include <unordered_set>

#include "json/reader.hpp"
#include "library/classify.hpp"
#include "library/picture_facts.hpp"
#include "library/conflict_copy.hpp"
#include "library/library_file.hpp"
#include "util/scan_threads.hpp"
#include "library/scan_walk.hpp"
#include "library/sidecar.hpp"
#include "library/walk.hpp"
#include "paths/rel_path.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"
#include "util/image.hpp"
#include "util/time.hpp"

namespace veltro::library {

namespace {

namespace fs = std::filesystem;

bool reads_image_size(const std::optional<std::string>& ext) {
  if (!ext) return false;
  for (std::string_view e : {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "webp"}) {
    if (*ext == e) return true;
  }
  return false;
}

std::optional<std::string> read_project_id(const fs::path& file) {
  auto bytes = read_file(file);
  if (!bytes) return std::nullopt;
  std::optional<std::string> id;
  auto read = json::read_document(*bytes, [&](json::Reader& reader) -> json::ReadResult<void> {
    json::Fields fields({"id"});
    auto members = json::read_members(reader, "struct Project", fields, [&](std::size_t) -> json::ReadResult<void> {
      auto text = reader.read_string();
      if (!text) return json::read_fail(text.error());
      id = std::move(*text);
      return {};
    });
    if (!members) return members;
    return fields.require_all(reader);
  });
  if (!read) return std::nullopt;
  return id;
}

// The project of a path Projekte/p/rest, looked up once per folder p.
class ProjectIds {
 public:
  explicit ProjectIds(const fs::path& root) : root_(root) {}

  std::optional<std::string> of(std::string_view rel_path) {
    if (!rel_path.starts_with(kProjectsFolder) || rel_path.size() <= kProjectsFolder.size() ||
        rel_path[kProjectsFolder.size()] != '/') {
      return std::nullopt;
    }
    const auto rest = rel_path.substr(kProjectsFolder.size() + 1);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    const std::string folder(rest.substr(0, slash));
    auto found = ids_.find(folder);
    if (found == ids_.end()) {
      found = ids_.emplace(folder, read_project_id(root_ / kProjectsFolder / fs::path(folder) / kProjectFile)).first;
    }
    return found->second;
  }

 private:
  fs::path root_;
  std::map<std::string, std::optional<std::string>> ids_;
};

std::string id_for_path(std::string_view rel_path) { return "f-" + short_hash(rel_path); }

bool is_plain_folder(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  return !ec && fs::is_directory(status);
}

struct Orphan {
  std::string rel_path;
  SidecarFile sidecar;
};

// The relPaths of the files the sidecars below the sidecar folder describe,
// in walk order. A linked .veltro or meta folder yields none: its sidecars
// are not ours.
std::vector<std::string> list_sidecars(const fs::path& root) {
  std::vector<std::string> listed;
  const auto folder = sidecar_folder(root);
  if (!is_plain_folder(root / kAppFolder) || !is_plain_folder(folder)) return listed;
  walk_folder(folder, WalkOptions{}, [&](const WalkEntry& entry) {
    if (entry.is_dir || entry.is_link) return true;
    if (!entry.rel_path.ends_with(".json") || entry.rel_path.size() <= 5) return true;
    // The extension must be exactly "json", so the name needs a stem too.
    const auto name = entry.name;
    if (name.size() <= 5 || name.rfind('.') == 0) return true;
    listed.push_back(entry.rel_path.substr(0, entry.rel_path.size() - 5));
    return true;
  });
  return listed;
}

// Sidecars whose file is gone, keyed by the content hash they record.
std::unordered_map<std::string, Orphan> collect_orphans(const fs::path& root, const std::vector<std::string>& listed,
                                                        const std::unordered_set<std::string_view>& loaded) {
  std::unordered_map<std::string, Orphan> orphans;
  for (const auto& rel : listed) {
    if (loaded.contains(rel)) continue;
    auto target = join_rel_path(root, rel);
    if (!target) continue;
    std::error_code ec;
    if (fs::symlink_status(*target, ec).type() != fs::file_type::not_found) continue;
    auto read = read_sidecar(sidecar_path(root, rel));
    if (!read || !*read || !(*read)->content_sha256) continue;
    // Re-attaching a newer sidecar would write it back in our older format.
    if ((*read)->format_version > kFormatVersion) continue;
    std::string hash = *(*read)->content_sha256;
    orphans.insert_or_assign(std::move(hash), Orphan{rel, std::move(**read)});
  }
  return orphans;
}

// Turns found files into entries; one per thread, each with its own caches.
class EntryMaker {
 public:
  EntryMaker(const fs::path& root, const PreviousEntries& previous)
      : root_(root), previous_(previous), projects_(root), sidecars_(root) {}

  void make(FoundFile& found, IndexEntry& entry) { make(found, entry, previous_.find_index(found.rel_path)); }

  // `record`: the previous entry of the file's relPath, if any.
  void make(FoundFile& found, IndexEntry& entry, std::optional<std::uint32_t> record) {
    entry.rel_path = std::move(found.rel_path);
    entry.size = found.size;
    entry.modified_ms = found.modified_ms;
    const std::string& rel = entry.rel_path;
    const auto ext = lower_extension(rel);
    entry.kind = kind_from_extension(ext ? *ext : std::string());
    std::optional<PreviousEntries::Entry> unchanged;
    if (record) unchanged = previous_.at(*record);
    if (unchanged && (unchanged->size != entry.size || unchanged->modified_ms != entry.modified_ms)) {
      unchanged.reset();
    }
    if (unchanged) {
      entry.width_px = unchanged->width_px;
      entry.height_px = unchanged->height_px;
    } else if (reads_image_size(ext)) {
      if (auto size = image_dimensions(root_ / fs::u8path(rel))) {
        entry.width_px = size->width;
        entry.height_px = size->height;
      }
    }
    // An index written before the facts were kept, or a read that failed,
    // leaves an unchanged picture without them: read them now.
    if (unchanged && unchanged->picture) {
      entry.picture = unchanged->picture;
    } else {
      entry.picture = read_picture_facts(entry.kind, root_ / fs::u8path(rel), entry.size);
    }
    if (auto sidecar = load_sidecar(root_, rel, &sidecars_)) {
      entry.id = std::move(sidecar->id);
      entry.meta = std::move(sidecar->meta);
      entry.content_sha256 = std::move(sidecar->content_sha256);
      entry.sidecar_missing = false;
    } else {
      if (unchanged) {
        entry.id = unchanged->id;
        if (unchanged->content_sha256) entry.content_sha256 = std::string(*unchanged->content_sha256);
      } else {
        entry.id = id_for_path(rel);
      }
      entry.meta = default_sidecar_meta(rel, format_ms_rfc3339(entry.modified_ms));
      entry.sidecar_missing = true;
    }
    entry.project_id = projects_.of(rel);
    entry.conflict = detect_conflict_copy(rel);
  }

 private:
  const fs::path& root_;
  const PreviousEntries& previous_;
  ProjectIds projects_;
  SidecarFolders sidecars_;
};

// Which entry holds each id: an open hash table of entry positions, since a
// node per file would cost an allocation each. Every entry claims at most
// twice, so a table of four slots per entry stays at most half full. Ids
// are read through `id_of(k)` on every probe, as an entry may be re-made
// meanwhile.
template <typename IdOf>
class IdClaims {
 public:
  IdClaims(std::size_t entries, IdOf id_of) : id_of_(std::move(id_of)) {
    std::size_t size = 16;
    while (size < entries * 4) size *= 2;
    slots_.assign(size, 0);
  }

  // False when another entry holds the entry's id already.
  bool claim(std::uint32_t k) {
    const std::string_view id = id_of_(k);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(id) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t held = slots_[slot];
      if (held == 0) {
        slots_[slot] = k + 1;
        return true;
      }
      if (id_of_(held - 1) == id) return held - 1 == k;
    }
  }

 private:
  IdOf id_of_;
  std::vector<std::uint32_t> slots_;  // 0 free, else the entry's position + 1
};

// The scan's entries in relPath order. A full scan makes every entry into
// one part. A scan from a copy of the store keeps a row that it built equal
// to the store's entry as that entry's previous record, and makes only the
// other rows, each thread into a part of its own; a kept row that has to
// change after all is re-made into `remade`.
class Rows {
 public:
  static constexpr std::uint32_t kKept = 1u << 31;

  explicit Rows(const PreviousEntries& previous) : previous_(previous) {}

  std::vector<std::uint32_t> at;  // per row: kKept | record, else an index over the parts; empty: row k is entry k
  std::vector<std::vector<IndexEntry>> parts;
  std::vector<std::size_t> bases;  // the index of each part's first entry
  std::deque<IndexEntry> remade;   // after the parts; a deque, so references stay

  bool kept(std::uint32_t k) const { return !at.empty() && (at[k] & kKept) != 0; }
  std::uint32_t record(std::uint32_t k) const { return at[k] & ~kKept; }

  IndexEntry& made(std::uint32_t k) {
    const std::size_t index = at.empty() ? k : at[k];
    if (index >= bases.back()) return remade[index - bases.back()];
    const std::size_t part = static_cast<std::size_t>(std::upper_bound(bases.begin(), bases.end(), index) - bases.begin()) - 1;
    return parts[part][index - bases[part]];
  }

  std::string_view rel_path(std::uint32_t k) { return kept(k) ? previous_.path_at(record(k)) : made(k).rel_path; }
  std::string_view id(std::uint32_t k) { return kept(k) ? previous_.at(record(k)).id : std::string_view(made(k).id); }
  std::uint64_t size(std::uint32_t k) { return kept(k) ? previous_.at(record(k)).size : made(k).size; }
  bool sidecar_missing(std::uint32_t k) {
    return kept(k) ? previous_.sidecar_missing_at(record(k)) : made(k).sidecar_missing;
  }

  // The entry of row k, made from disk again if it was kept.
  IndexEntry& materialise(std::uint32_t k, EntryMaker& maker) {
    if (!kept(k)) return made(k);
    const std::uint32_t r = record(k);
    const auto previous = previous_.at(r);
    FoundFile found{std::string(previous_.path_at(r)), previous.size, previous.modified_ms};
    IndexEntry& entry = remade.emplace_back();
    maker.make(found, entry, r);
    at[k] = static_cast<std::uint32_t>(bases.back() + remade.size() - 1);
    return entry;
  }

 private:
  const PreviousEntries& previous_;
};

// Below this many files a second thread costs more than it saves.
constexpr std::size_t kFilesPerThread = 2000;

// Row k made from files[order[k]]; false when cancelled. `delta`: keep
// the rows built equal to their store entry (see Rows).
bool make_entries(const fs::path& root, const PreviousEntries& previous, std::vector<FoundFile>& files,
                  const std::vector<std::uint32_t>& order, bool delta, Rows& rows, const CancellationToken& cancel) {
  const std::size_t threads = std::clamp<std::size_t>(files.size() / kFilesPerThread, 1, scan_threads());
  const std::size_t chunk = (files.size() + threads - 1) / threads;
  if (delta) {
    rows.at.resize(files.size());
    rows.parts.resize(threads);
  } else {
    rows.parts.resize(1);
    rows.parts[0].resize(files.size());
  }
  std::atomic<bool> cancelled{false};
  auto work = [&](std::size_t t, std::size_t begin, std::size_t end) {
    EntryMaker maker(root, previous);
    if (!delta) {
      for (std::size_t k = begin; k < end; ++k) {
        if (cancel.is_cancelled()) {
          cancelled = true;
          return;
        }
        maker.make(files[order[k]], rows.parts[0][k]);
      }
      return;
    }
    // Reserved for the whole chunk: untouched room costs no memory.
    std::vector<IndexEntry>& part = rows.parts[t];
    part.reserve(end - begin);
    IndexEntry built;
    for (std::size_t k = begin; k < end; ++k) {
      if (cancel.is_cancelled()) {
        cancelled = true;
        return;
      }
      FoundFile& found = files[order[k]];
      const auto record = previous.find_index(found.rel_path);
      const bool in_store = record && previous.position_at(*record) != PreviousEntries::kNoPosition;
      const auto before = in_store ? std::optional(previous.at(*record)) : std::nullopt;
      if (before && before->size == found.size && before->modified_ms == found.modified_ms) {
        // The maker only sets the optional fields it finds.
        built = IndexEntry{};
        maker.make(found, built, record);
        if (entry_fingerprint(built) == previous.fingerprint_at(*record)) {
          rows.at[k] = Rows::kKept | *record;
          continue;
        }
        part.push_back(std::move(built));
      } else {
        maker.make(found, part.emplace_back(), record);
      }
      rows.at[k] = static_cast<std::uint32_t>(part.size() - 1);
    }
  };
  {
    ScanThreads workers;
    for (std::size_t t = 1; t < threads; ++t) {
      workers.start([&work, &files, t, chunk] { work(t, t * chunk, std::min(files.size(), (t + 1) * chunk)); });
    }
    work(0, 0, std::min(files.size(), chunk));
    workers.join();
  }
  if (cancelled) return false;
  std::size_t base = 0;
  for (const auto& part : rows.parts) {
    rows.bases.push_back(base);
    base += part.size();
  }
  rows.bases.push_back(base);
  if (delta) {
    for (std::size_t t = 0; t < threads; ++t) {
      for (std::size_t k = t * chunk; k < std::min(files.size(), (t + 1) * chunk); ++k) {
        if ((rows.at[k] & Rows::kKept) == 0) rows.at[k] += static_cast<std::uint32_t>(rows.bases[t]);
      }
    }
  }
  return true;
}

// Positions of the files in relPath order: parts of the list sorted on
// several threads, then merged pairwise.
std::vector<std::uint32_t> sorted_order(const std::vector<FoundFile>& files) {
  const auto before = [&](std::uint32_t a, std::uint32_t b) { return files[a].rel_path < files[b].rel_path; };
  std::vector<std::uint32_t> order(files.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  const std::size_t parts = std::clamp<std::size_t>(files.size() / kFilesPerThread, 1, scan_threads());
  const std::size_t part = (order.size() + parts - 1) / parts;
  // Each of bounds[p] .. bounds[p + 1] is in order after each round.
  std::vector<std::size_t> bounds{0};
  for (std::size_t at = part; at < order.size(); at += part) bounds.push_back(at);
  bounds.push_back(order.size());
  {
    const auto sort_part = [&](std::size_t p) {
      std::sort(order.begin() + bounds[p], order.begin() + bounds[p + 1], before);
    };
    ScanThreads workers;
    for (std::size_t p = 1; p + 1 < bounds.size(); ++p) workers.start([&sort_part, p] { sort_part(p); });
    sort_part(0);
    workers.join();
  }
  if (bounds.size() <= 2) return order;
  std::vector<std::uint32_t> merged(order.size());
  while (bounds.size() > 2) {
    ScanThreads workers;
    std::vector<std::size_t> next;
    for (std::size_t p = 0; p + 1 < bounds.size(); p += 2) {
      const std::size_t begin = bounds[p];
      const std::size_t middle = bounds[p + 1];
      const std::size_t end = p + 2 < bounds.size() ? bounds[p + 2] : middle;
      next.push_back(begin);
      workers.start([&, begin, middle, end] {
        std::merge(order.begin() + begin, order.begin() + middle, order.begin() + middle, order.begin() + end,
                   merged.begin() + begin, before);
      });
    }
    next.push_back(order.size());
    workers.join();
    order.swap(merged);
    bounds = std::move(next);
  }
  return order;
}

// `beside_walk` runs beside the walk and has ended before `previous` is
// looked at.
tl::expected<ScanResult, LibraryError> scan_with(const fs::path& root, const std::function<void()>& beside_walk,
                                                 const PreviousEntries& previous, const ScanProgress& progress,
                                                 const CancellationToken& cancel, const ScanHooks& hooks) {
  {
    std::error_code ec;
    const auto status = fs::status(root, ec);
    if (ec || !fs::is_directory(status)) {
      return tl::unexpected(LibraryError{LibraryError::RootInvalid{RootInvalidReason::NotADirectory}});
    }
    fs::directory_iterator probe(root, ec);
    if (ec) return tl::unexpected(LibraryError{LibraryError::RootInvalid{RootInvalidReason::NotADirectory}});
  }
  // The sidecar folder is listed beside the walk; what it holds is looked
  // at once the walk has said which sidecars belong to files still there.
  // Neither it nor `beside_walk` is needed before the files are sorted.
  std::vector<std::string> sidecars;
  FoundFiles walked;
  // The result is sorted by relPath; what one claim on an id or a moved
  // sidecar wins over another goes by walk order.
  std::vector<std::uint32_t> order;
  {
    ScanThreads beside;
    beside.start([&] { sidecars = list_sidecars(root); });
    if (beside_walk) beside.start(beside_walk);
    walked = find_library_files(root, 0, progress, cancel, hooks.before_listing);
    if (!walked.cancelled) order = sorted_order(walked.files);
    beside.join();
  }
  std::vector<FoundFile>& files = walked.files;
  if (walked.cancelled) return tl::unexpected(LibraryError{Cancelled{}});
  // Only a copy of a store can say which of its entries stayed.
  const bool delta = previous.store_version() != 0;
  Rows rows(previous);
  if (!make_entries(root, previous, files, order, delta, rows, cancel)) {
    return tl::unexpected(LibraryError{Cancelled{}});
  }
  const auto count = static_cast<std::uint32_t>(files.size());
  files = {};
  std::vector<std::uint32_t> walk_order(order.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) walk_order[order[k]] = k;
  order = {};
  if (hooks.after_walk) hooks.after_walk();

  std::unordered_map<std::string, Orphan> orphans;
  {
    std::unordered_set<std::string_view> loaded;
    for (std::uint32_t k = 0; k < count; ++k) {
      if (!rows.sidecar_missing(k)) loaded.insert(rows.rel_path(k));
    }
    orphans = collect_orphans(root, sidecars, loaded);
  }
  sidecars = {};
  EntryMaker remaker(root, previous);
  std::vector<SidecarMove> moves;
  if (!orphans.empty()) {
    std::size_t budget = kHashBudget;
    for (const std::uint32_t k : walk_order) {
      if (budget == 0 || orphans.empty()) break;
      if (!rows.sidecar_missing(k) || rows.size(k) > kLargestHashedFile) continue;
      --budget;
      if (cancel.is_cancelled()) return tl::unexpected(LibraryError{Cancelled{}});
      auto file = join_rel_path(root, rows.rel_path(k));
      if (!file) continue;
      auto hash = sha256_file_hex(*file);
      if (!hash) continue;
      auto found = orphans.find(*hash);
      if (found == orphans.end()) continue;
      Orphan orphan = std::move(found->second);
      orphans.erase(found);
      IndexEntry& entry = rows.materialise(k, remaker);
      // Written only where the result is installed (move_sidecars): an edit
      // or import made since the walk must not be overwritten.
      SidecarMove& move = moves.emplace_back(
          SidecarMove{entry.rel_path, std::move(orphan.rel_path), std::move(orphan.sidecar), now_rfc3339(), entry});
      entry.id = move.sidecar.id;
      entry.meta = move.sidecar.meta;
      entry.meta.updated_at = move.updated_at;
      entry.content_sha256 = move.sidecar.content_sha256;
      entry.sidecar_missing = false;
    }
  }

  IdClaims ids(count, [&rows](std::uint32_t k) { return rows.id(k); });
  for (const std::uint32_t k : walk_order) {
    if (!ids.claim(k)) {
      IndexEntry& entry = rows.materialise(k, remaker);
      entry.id = id_for_path(entry.rel_path);
      entry.sidecar_missing = true;
      ids.claim(k);
    }
  }

  if (progress) progress(walked.scanned, count);
  ScanResult result;
  result.scanned_at = now_rfc3339();
  result.project_count = walked.project_count;
  result.moved_sidecars = std::move(moves);
  if (!delta) {
    result.entries = std::move(rows.parts[0]);
    return result;
  }
  result.base_version = previous.store_version();
  result.kept.reserve(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    if (rows.kept(k)) result.kept.push_back(previous.position_at(rows.record(k)));
  }
  result.changed = std::move(rows.parts);
  if (!rows.remade.empty()) {
    auto& last = result.changed.emplace_back(std::make_move_iterator(rows.remade.begin()),
                                             std::make_move_iterator(rows.remade.end()));
    std::sort(last.begin(), last.end(),
              [](const IndexEntry& a, const IndexEntry& b) { return a.rel_path < b.rel_path; });
  }
  return result;
}

// The entry of `rel_path` that the scan made (not one it kept).
IndexEntry* made_entry(ScanResult& result, std::string_view rel_path) {
  const auto in = [rel_path](std::vector<IndexEntry>& entries) -> IndexEntry* {
    const auto at = std::lower_bound(entries.begin(), entries.end(), rel_path,
                                     [](const IndexEntry& e, std::string_view rel) { return e.rel_path < rel; });
    return at != entries.end() && at->rel_path == rel_path ? &*at : nullptr;
  };
  if (IndexEntry* entry = in(result.entries)) return entry;
  for (auto& part : result.changed) {
    if (IndexEntry* entry = in(part)) return entry;
  }
  return nullptr;
}

bool nothing_at(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

// False when the disk changed since the walk in a way the move must not
// undo, or when writing fails.
bool move_sidecar(const fs::path& root, const SidecarMove& move) {
  // The file got a sidecar of its own meanwhile.
  if (!nothing_at(sidecar_path(root, move.rel_path))) return false;
  // The file the sidecar describes is back, so it is no orphan any more.
  auto old_file = join_rel_path(root, move.from_rel_path);
  if (!old_file || !nothing_at(*old_file)) return false;
  const auto old_path = sidecar_path(root, move.from_rel_path);
  auto read = read_sidecar(old_path);
  if (!read || !*read || **read != move.sidecar) return false;
  SidecarFile moved = move.sidecar;
  moved.meta.updated_at = move.updated_at;
  if (!write_sidecar(root, move.rel_path, moved)) return false;
  // Never delete through a link, even one planted after the walk.
  if (ensure_no_links(root, old_path)) {
    std::error_code ec;
    fs::remove(old_path, ec);
  }
  return true;
}

}  // namespace

tl::expected<ScanResult, LibraryError> scan_library(const fs::path& root, const PreviousEntries& previous,
                                                    const ScanProgress& progress, const CancellationToken& cancel,
                                                    const ScanHooks& hooks) {
  return scan_with(root, {}, previous, progress, cancel, hooks);
}

tl::expected<ScanResult, LibraryError> rescan_library(const fs::path& root, const PreviousSource& previous,
                                                      const ScanProgress& progress, const CancellationToken& cancel,
                                                      const ScanHooks& hooks) {
  PreviousEntries copy;
  return scan_with(root, [&] { copy = previous(); }, copy, progress, cancel, hooks);
}

void move_sidecars(const fs::path& root, ScanResult& result) {
  for (const auto& move : result.moved_sidecars) {
    IndexEntry* entry = made_entry(result, move.rel_path);
    if (entry == nullptr || move_sidecar(root, move)) continue;
    // As the walk found it; an id that went to an earlier claim stays gone.
    if (entry->id == move.sidecar.id) entry->id = move.unattached.id;
    entry->meta = move.unattached.meta;
    entry->content_sha256 = move.unattached.content_sha256;
    entry->sidecar_missing = true;
  }
  result.moved_sidecars = {};
}

}  // namespace veltro::library

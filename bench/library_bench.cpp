// The asset library at its design point: 100,000 files in 2,000 folders
// (a tenth of them PNG images, some with sidecars). The first scan, a rescan
// of the unchanged tree, saving and loading the index cache, and beside them
// `find -printf` over the same tree as the floor of any walk that reads each
// file's size and time. Each row reports the process's peak memory so far;
// the scans hold what the app holds: the open library with its entries while
// the next scan is built, then the result installed into it.
//
//   ./veltro_bench --benchmark_filter=Library

#include <sqlite3.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_folder.hpp"
#include "library/index_cache.hpp"
#include "library/query.hpp"
#include "library/scan.hpp"
#include "library/sidecar.hpp"
#include "library/state.hpp"
#include "peer_ratio.hpp"
#include "util/text.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using namespace veltro::library;

constexpr int kFolders = 2000;
constexpr int kFilesPerFolder = 50;

constexpr char kTinyPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x00\x00"
    "\x00\x00\x3a\x7e\x9b\x55\x00\x00\x00\x0a\x49\x44\x41\x54\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01\x48\xaf\xa4"
    "\x71\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

struct Tree {
  bench::BenchFolder folder{"veltro-library-bench"};
  fs::path root = folder.path() / "Bibliothek";
  Library lib;  // the open library, once the first scan is installed
  bool scanned = false;
  bool ready = false;
};

Tree& tree() {
  static Tree t;
  if (t.ready) return t;
  for (int d = 0; d < kFolders; ++d) {
    const auto dir = t.root / ("Motive" + std::to_string(d / 100)) / ("Ordner " + std::to_string(d));
    fs::create_directories(dir);
    for (int f = 0; f < kFilesPerFolder; ++f) {
      const bool image = f % 10 == 0;
      const std::string name = "datei-" + std::to_string(f) + (image ? ".png" : ".txt");
      std::ofstream out(dir / name, std::ios::binary);
      if (image) {
        out.write(kTinyPng, sizeof kTinyPng - 1);
      } else {
        out << "inhalt " << d << " " << f;
      }
      if (f == 1) {
        SidecarMeta meta;
        meta.title = name;
        meta.created_at = meta.updated_at = "2024-01-01T00:00:00Z";
        const auto rel = path_text(fs::relative(dir / name, t.root));
        (void)write_sidecar(t.root, rel, sidecar_file_from_meta("id-" + std::to_string(d), meta, std::nullopt));
      }
    }
  }
  t.lib.root = t.root;
  t.lib.root_text = path_text(t.root);
  t.lib.index_path = index_file_path(t.folder.path() / "cache", t.lib.root_text);
  t.ready = true;
  return t;
}

// The app's install step, timed apart from the scan.
void install(benchmark::State& state, Library& lib, ScanResult result, double& install_ms) {
  state.PauseTiming();
  const auto start = std::chrono::steady_clock::now();
  apply_scan_result(lib, std::move(result), std::nullopt);
  install_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  state.ResumeTiming();
}

Library& scanned_library() {
  Tree& t = tree();
  if (!t.scanned) {
    apply_scan_result(t.lib, *scan_library(t.root, {}, nullptr, CancellationToken()), std::nullopt);
    t.scanned = true;
  }
  return t.lib;
}

void peak_memory(benchmark::State& state) {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  // The whole process's high-water mark over the entries of the library.
  state.counters["peak_KiB_per_entry"] = static_cast<double>(usage.ru_maxrss) / (kFolders * kFilesPerFolder);
}

void BM_LibraryFirstScan(benchmark::State& state) {
  Tree& t = tree();
  double install_ms = 0;
  for (auto _ : state) {
    auto result = scan_library(t.root, {}, nullptr, CancellationToken());
    if (!result || result->entry_count() != kFolders * kFilesPerFolder) {
      state.SkipWithError("scan failed");
      break;
    }
    install(state, t.lib, std::move(*result), install_ms);
    t.scanned = true;
  }
  state.counters["entries"] = static_cast<double>(t.lib.entries.size());
  state.counters["install_ms"] = install_ms / static_cast<double>(state.iterations());
  peak_memory(state);
}

// As the app's refresh does it: the previous entries copied from the open
// library beside the walk, the copy dropped, the result installed. The time
// is the copy and the walk; the install (maps and index cache) is its own
// counter.
void BM_LibraryRescanUnchanged(benchmark::State& state) {
  Library& lib = scanned_library();
  double install_ms = 0;
  for (auto _ : state) {
    auto result = rescan_library(lib.root, [&lib] { return previous_entries(lib); }, nullptr, CancellationToken());
    if (!result || result->entry_count() != kFolders * kFilesPerFolder) {
      state.SkipWithError("scan failed");
      break;
    }
    install(state, lib, std::move(*result), install_ms);
  }
  state.counters["install_ms"] = install_ms / static_cast<double>(state.iterations());
  peak_memory(state);
}

void BM_LibraryIndexSave(benchmark::State& state) {
  const auto& entries = scanned_library().entries;
  const auto path = tree().folder.path() / "cache/library-index/bench.json";
  for (auto _ : state) {
    if (!write_index(path, IndexHeader{"root", "2024-01-01T00:00:00Z", 0}, entries)) {
      state.SkipWithError("save failed");
      break;
    }
  }
  std::error_code ec;
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(path, ec)) / (1024.0 * 1024.0);
  peak_memory(state);
}

void BM_LibraryIndexLoad(benchmark::State& state) {
  const auto path = tree().folder.path() / "cache/library-index/bench.json";
  if (!fs::exists(path)) (void)write_index(path, IndexHeader{"root", std::nullopt, 0}, scanned_library().entries);
  for (auto _ : state) {
    auto loaded = load_index(path, "root");
    if (!loaded) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(loaded);
  }
  peak_memory(state);
}

void BM_LibraryFindPrintf(benchmark::State& state) {
  const std::string command = "find '" + tree().root.string() + "' -printf '%s %T@ %P\\n' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("find failed");
      break;
    }
  }
}

// The library page's query over an index of the same 100,000 files, with
// metadata spread over them: a search word, two facet conditions and a page
// of 200, newest first. Beside it the same filter, order and page as one
// SQL statement over an in-memory SQLite table with the same search texts.
constexpr const char* kQueryWord = "ordner 1";

const Library& query_library() {
  static const Library lib = [] {
    Library l;
    std::vector<IndexEntry> entries;
    entries.reserve(kFolders * kFilesPerFolder);
    for (int d = 0; d < kFolders; ++d) {
      for (int f = 0; f < kFilesPerFolder; ++f) {
        IndexEntry e;
        const int n = d * kFilesPerFolder + f;
        e.id = "f-" + std::to_string(1000000 + n * 7919 % 1000003);
        const bool image = f % 10 == 0;
        e.kind = image ? LibraryKind::Image : (f % 3 ? LibraryKind::Document : LibraryKind::Vector);
        e.rel_path = "Motive" + std::to_string(d / 100) + "/Ordner " + std::to_string(d) + "/datei-" +
                     std::to_string(f) + (image ? ".png" : ".txt");
        e.size = static_cast<std::uint64_t>(100 + n % 5000);
        e.modified_ms = 1700000000000 + static_cast<std::int64_t>(n % 977) * 60000;
        e.meta.title = "Datei " + std::to_string(f);
        e.meta.tags = {n % 4 ? "Druck" : "Web", "Serie " + std::to_string(n % 25)};
        if (n % 3 != 0) e.meta.collection = n % 3 == 1 ? "nebelbank" : "kupfer";
        e.meta.notes = n % 11 ? "" : "Entwurf fuer den Sommer";
        entries.push_back(std::move(e));
      }
    }
    rebuild_entry_maps(l, std::move(entries));
    return l;
  }();
  return lib;
}

LibraryQuery bench_query() {
  LibraryQuery q;
  q.text = kQueryWord;
  q.kinds = {LibraryKind::Document, LibraryKind::Vector};
  q.collections = {"nebelbank"};
  q.limit = 200;
  return q;
}

void BM_LibraryQueryPage(benchmark::State& state) {
  const Library& lib = query_library();
  const LibraryQuery q = bench_query();
  std::uint32_t total = 0;
  for (auto _ : state) {
    auto page = run_library_query(lib, q);
    total = page.total;
    benchmark::DoNotOptimize(page);
  }
  state.counters["matches"] = total;
}

struct Sqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt* page = nullptr;
  sqlite3_stmt* count = nullptr;
  ~Sqlite() {
    sqlite3_finalize(page);
    sqlite3_finalize(count);
    sqlite3_close(db);
  }
};

void BM_LibraryQuerySqlite(benchmark::State& state) {
  Sqlite s;
  if (sqlite3_open(":memory:", &s.db) != SQLITE_OK) {
    state.SkipWithError("sqlite open failed");
    return;
  }
  sqlite3_exec(s.db, "CREATE TABLE e(id TEXT PRIMARY KEY, kind INT, coll TEXT, search TEXT, modified INT, rel TEXT)",
               nullptr, nullptr, nullptr);
  sqlite3_exec(s.db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(s.db, "INSERT INTO e VALUES(?,?,?,?,?,?)", -1, &insert, nullptr);
  const Library& lib = query_library();
  for (auto at = lib.entries.begin(); at != lib.entries.end(); ++at) {
    const IndexEntry& e = *at;
    sqlite3_bind_text(insert, 1, e.id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, static_cast<int>(e.kind));
    if (e.meta.collection) {
      sqlite3_bind_text(insert, 3, e.meta.collection->c_str(), -1, SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(insert, 3);
    }
    const std::string_view search = at.search_text();
    sqlite3_bind_text(insert, 4, search.data(), static_cast<int>(search.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 5, e.modified_ms);
    sqlite3_bind_text(insert, 6, e.rel_path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr);
  // instr() is a case-sensitive substring test over the lower-cased text,
  // as ours is (LIKE would fold case on its own); each word of the search
  // is looked for on its own.
  const char* where = " FROM e WHERE kind IN (?1, ?2) AND coll = ?3 AND instr(search, ?4) > 0 AND instr(search, ?5) > 0";
  sqlite3_prepare_v2(s.db, (std::string("SELECT id, rel, modified") + where + " ORDER BY modified DESC, rel LIMIT 200").c_str(),
                     -1, &s.page, nullptr);
  sqlite3_prepare_v2(s.db, (std::string("SELECT count(*)") + where).c_str(), -1, &s.count, nullptr);
  const auto q = bench_query();
  std::int64_t matches = 0;
  for (auto _ : state) {
    for (sqlite3_stmt* stmt : {s.count, s.page}) {
      sqlite3_bind_int(stmt, 1, static_cast<int>(q.kinds[0]));
      sqlite3_bind_int(stmt, 2, static_cast<int>(q.kinds[1]));
      sqlite3_bind_text(stmt, 3, q.collections[0].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, 4, "ordner", -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, 5, "1", -1, SQLITE_STATIC);
    }
    if (sqlite3_step(s.count) == SQLITE_ROW) matches = sqlite3_column_int64(s.count, 0);
    sqlite3_reset(s.count);
    int rows = 0;
    while (sqlite3_step(s.page) == SQLITE_ROW) ++rows;
    sqlite3_reset(s.page);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["matches"] = static_cast<double>(matches);
}

BENCHMARK(BM_LibraryQueryPage)->Unit(benchmark::kMillisecond)->Repetitions(25)->ReportAggregatesOnly(true);
BENCHMARK(BM_LibraryQuerySqlite)->Unit(benchmark::kMillisecond)->Repetitions(25)->ReportAggregatesOnly(true);

const bool kVsSqlite = veltro::bench::compare_with_peer("BM_LibraryQueryPage", "BM_LibraryQuerySqlite");

// Wall clock: the peer works in a child process. The first scan runs first,
// so the rescan and the index rows find its result.
BENCHMARK(BM_LibraryFirstScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LibraryRescanUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LibraryFindPrintf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LibraryIndexSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LibraryIndexLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

const bool kVsFind = veltro::bench::compare_with_peer("BM_LibraryRescanUnchanged", "BM_LibraryFindPrintf");

}  // namespace
}  // namespace veltro

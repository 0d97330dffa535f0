// Reading and writing a document of about 2 MiB of records, the size limit
// of the largest documents the program reads. Writing runs side by side with
// nlohmann-json producing the same bytes from the same records.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "peer_ratio.hpp"

namespace {

using veltro::json::Fields;
using veltro::json::read_fail;
using veltro::json::Reader;
using veltro::json::ReadResult;
using veltro::json::Style;
using veltro::json::Writer;

// Generates records, writes them as pretty JSON once, and uses that text both as input for the
// reading benchmarks and as the source of the records for the writing ones. The readers turn each
// object into a struct by matching keys to positions in a name list, and pass the first error
// straight up. On the writing side, write_records and records_tree must produce the same members
// in the same order, or the comparison with nlohmann-json loses its meaning. The static
// initialiser at the end pairs our cases with the peer's by benchmark name.
struct Artifact {
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;
};

struct Record {
  std::string id;
  std::string name;
  std::string description;
  // The only optional member: it is written as null when empty, and the reader accepts null or a
  // missing key.
  std::optional<std::string> note;
  std::uint32_t version = 0;
  double ratio = 0.0;
  bool enabled = false;
  std::vector<std::string> tags;
  std::vector<Artifact> artifacts;
};

// Counts an estimate and not real output, so the result only comes near target_bytes. For 2 MiB
// (2097152) the loop stops after 2996 records, as 2996 × 700 = 2097200.
std::vector<Record> make_records(std::size_t target_bytes) {
  std::vector<Record> records;
  std::size_t bytes = 0;
  for (std::uint32_t i = 0; bytes < target_bytes; ++i) {
    Record r;
    r.id = "program-" + std::to_string(i);
    r.name = "Programm Nr. " + std::to_string(i);
    // Holds non-ASCII letters, quotes and a newline, so both plain copying and escaping get
    // exercised.
    r.description = "Vektorgrafik für Logos, Schriftzüge und \"druckfertige\" Motive.\nZeile zwei.";
    if (i % 2 == 0) r.note = "Nur Verweis, keine Installation.";
    r.version = i;
    // Many of these products have no short decimal form: 0.1 * 3 is 0.30000000000000004. That
    // makes number formatting and parsing do real work.
    r.ratio = 0.1 * i;
    r.enabled = i % 3 == 0;
    r.tags = {"raster", "vector", "3d"};
    for (int a = 0; a < 3; ++a) {
      // The digest is one hex digit repeated 64 times: record 5, artifact 2 gets index 7, so all
      // sevens.
      r.artifacts.push_back({"https://example.org/downloads/" + r.id + "/file-" + std::to_string(a) + ".tar.xz",
                             std::string(64, "0123456789abcdef"[(i + a) % 16]), 123456789ull + i});
    }
    bytes += 700;  // roughly what one record takes in pretty form
    records.push_back(std::move(r));
  }
  return records;
}

// The writer takes over buffer, and take() hands the finished text back. A caller that passes in
// its previous text can thereby offer that memory for reuse; the default is an empty string.
std::string write_records(const std::vector<Record>& records, Style style, std::string buffer = {}) {
  Writer w(style, std::move(buffer));
  w.begin_object().key("records").begin_array();
  for (const auto& r : records) {
    w.begin_object().member("id", r.id).member("name", r.name).member("description", r.description);
    w.key("note");
    if (r.note) {
      w.string(*r.note);
    } else {
      w.null();
    }
    w.member("version", r.version).member("ratio", r.ratio).member("enabled", r.enabled);
    w.key("tags").begin_array();
    for (const auto& t : r.tags) w.string(t);
    w.end_array().key("artifacts").begin_array();
    for (const auto& a : r.artifacts) {
      w.begin_object().member("url", a.url).member("sha256", a.sha256).member("size", a.size).end_object();
    }
    // A member that read_record does not list, so reading each record also goes through the path
    // for unknown keys.
    w.end_array().member("comment", "ignored by the reader").end_object();
  }
  w.end_array().end_object();
  return w.take();
}

// Reads an array by calling read_element for each entry. has_next has three outcomes: an error,
// false at the end of the array, or true when another element follows. An error in any element
// drops the elements gathered so far.
template <class T, class F>
ReadResult<std::vector<T>> read_list(Reader& rd, F&& read_element) {
  if (auto r = rd.begin_array(); !r) return read_fail(r.error());
  std::vector<T> out;
  while (true) {
    auto more = rd.has_next();
    if (!more) return read_fail(more.error());
    if (!*more) return out;
    auto element = read_element(rd);
    if (!element) return read_fail(element.error());
    out.push_back(std::move(*element));
  }
}

// Gives the member function read_string the shape read_list calls, a function taking the reader.
ReadResult<std::string> read_text(Reader& rd) { return rd.read_string(); }

ReadResult<Artifact> read_artifact(Reader& rd) {
  if (auto r = rd.begin_object("struct Artifact"); !r) return read_fail(r.error());
  // The position of a name in this list is its case number in the switch below, so the two must
  // change together.
  Fields fields{"url", "sha256", "size"};
  Artifact a;
  while (true) {
    auto key = rd.next_key();
    if (!key) return read_fail(key.error());
    // The outer result carries an error, the inner optional is empty once the object ends; hence
    // the two checks before **key is used.
    if (!*key) break;
    auto index = fields.take(rd, **key);
    if (!index) return read_fail(index.error());
    ReadResult<void> step;
    // A key outside the list gives no index; 99 matches no case and leads to default, which skips
    // the value.
    switch (index->value_or(99)) {
      case 0: step = rd.read_string().map([&](std::string s) { a.url = std::move(s); }); break;
      case 1: step = rd.read_string().map([&](std::string s) { a.sha256 = std::move(s); }); break;
      case 2: step = rd.read_u64().map([&](std::uint64_t n) { a.size = n; }); break;
      default: step = rd.skip_value();
    }
    if (!step) return read_fail(step.error());
  }
  if (auto r = fields.require_all(rd); !r) return read_fail(r.error());
  return a;
}

ReadResult<Record> read_record(Reader& rd) {
  if (auto r = rd.begin_object("struct Record"); !r) return read_fail(r.error());
  Fields fields{"id", "name", "description", "note", "version", "ratio", "enabled", "tags", "artifacts"};
  Record rec;
  while (true) {
    auto key = rd.next_key();
    if (!key) return read_fail(key.error());
    if (!*key) break;
    auto index = fields.take(rd, **key);
    if (!index) return read_fail(index.error());
    // Starts out as success, which the note case relies on: after a null, nothing is assigned to
    // step.
    ReadResult<void> step;
    switch (index->value_or(99)) {
      case 0: step = rd.read_string().map([&](std::string s) { rec.id = std::move(s); }); break;
      case 1: step = rd.read_string().map([&](std::string s) { rec.name = std::move(s); }); break;
      case 2: step = rd.read_string().map([&](std::string s) { rec.description = std::move(s); }); break;
      case 3: {
        // take_null tells whether a null was there and consumed. If so, note stays empty; if not,
        // the value must be a string.
        auto null = rd.take_null();
        if (!null) return read_fail(null.error());
        if (!*null) step = rd.read_string().map([&](std::string s) { rec.note = std::move(s); });
        break;
      }
      case 4: step = rd.read_u32().map([&](std::uint32_t n) { rec.version = n; }); break;
      case 5: step = rd.read_f64().map([&](double d) { rec.ratio = d; }); break;
      case 6: step = rd.read_bool().map([&](bool b) { rec.enabled = b; }); break;
      case 7:
        step = read_list<std::string>(rd, read_text).map([&](std::vector<std::string> v) { rec.tags = std::move(v); });
        break;
      case 8:
        step = read_list<Artifact>(rd, read_artifact).map([&](std::vector<Artifact> v) {
          rec.artifacts = std::move(v);
        });
        break;
      default: step = rd.skip_value();
    }
    if (!step) return read_fail(step.error());
  }
  // Every position except 3, so a record without note is still accepted.
  if (auto r = fields.require(rd, {0, 1, 2, 4, 5, 6, 7, 8}); !r) return read_fail(r.error());
  return rec;
}

// Reads the outermost object, skipping other keys. A document without a "records" key gives an
// empty list and no error.
ReadResult<std::vector<Record>> read_document_records(Reader& rd) {
  if (auto r = rd.begin_object("struct Document"); !r) return read_fail(r.error());
  std::vector<Record> records;
  while (true) {
    auto key = rd.next_key();
    if (!key) return read_fail(key.error());
    if (!*key) return records;
    if (**key == "records") {
      auto list = read_list<Record>(rd, read_record);
      if (!list) return read_fail(list.error());
      records = std::move(*list);
    } else if (auto s = rd.skip_value(); !s) {
      return read_fail(s.error());
    }
  }
}

// Made on first use and kept for the whole run; the reference it returns stays valid, and the
// benchmarks share the same text.
const std::string& document() {
  static const std::string text = write_records(make_records(2u << 20), Style::Pretty);
  return text;
}

void BM_JsonReadRecords(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto records = veltro::json::read_document(text, read_document_records);
    if (!records) state.SkipWithError(records.error().text().c_str());
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonReadRecords)->Unit(benchmark::kMillisecond);

// Walks the document without building any records, which gives a floor to hold BM_JsonReadRecords
// against: the difference is the cost of matching keys and filling structs.
void BM_JsonSkipDocument(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    Reader rd(text);
    auto skipped = rd.skip_value();
    if (!skipped) state.SkipWithError(skipped.error().text().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonSkipDocument)->Unit(benchmark::kMillisecond);

// Writing, side by side with nlohmann-json. range(0): 0 compact, 1 pretty;
// range(1): 0 the whole document, 1 its first record alone (the size of a
// typical reply or settings file).
const std::vector<Record>& records_of(const benchmark::State& state) {
  // Read back from the text and not taken from make_records, so the writers work on what the
  // reader produced. value() throws if that reading fails.
  static const auto all = veltro::json::read_document(document(), read_document_records).value();
  // Needs at least one record in all, which is initialised just above.
  static const std::vector<Record> first(all.begin(), all.begin() + 1);
  return state.range(1) == 0 ? all : first;
}

Style style_of(const benchmark::State& state) { return state.range(0) == 0 ? Style::Compact : Style::Pretty; }

void apply_write_args(benchmark::internal::Benchmark* b) {
  // Crosses both ranges into four cases, named with the suffixes /0/0, /0/1, /1/0 and /1/1 that
  // kPeers spells out.
  b->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
}

void BM_JsonWriteRecords(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = write_records(records_of(state), style_of(state));
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_JsonWriteRecords)->Apply(apply_write_args);

// Each document written into the memory of the one before.
void BM_JsonWriteRecordsReused(benchmark::State& state) {
  std::size_t bytes = 0;
  std::string text;
  for (auto _ : state) {
    // text is moved in as the buffer and then assigned the result, so the same string goes round
    // from one iteration to the next.
    text = write_records(records_of(state), style_of(state), std::move(text));
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_JsonWriteRecordsReused)->Apply(apply_write_args);

// The same document through nlohmann-json: a tree in member order, dumped.
nlohmann::ordered_json records_tree(const std::vector<Record>& records) {
  // ordered_json keeps members in insertion order, while plain nlohmann::json sorts them by key
  // and would give other text. The assignments below therefore follow the order in write_records.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& r : records) {
    nlohmann::ordered_json record;
    record["id"] = r.id;
    record["name"] = r.name;
    record["description"] = r.description;
    // Both branches are spelled out as ordered_json because the conditional operator needs a
    // common type.
    record["note"] = r.note ? nlohmann::ordered_json(*r.note) : nlohmann::ordered_json(nullptr);
    record["version"] = r.version;
    record["ratio"] = r.ratio;
    record["enabled"] = r.enabled;
    record["tags"] = r.tags;
    nlohmann::ordered_json artifacts = nlohmann::ordered_json::array();
    for (const auto& a : r.artifacts) {
      nlohmann::ordered_json artifact;
      artifact["url"] = a.url;
      artifact["sha256"] = a.sha256;
      artifact["size"] = a.size;
      artifacts.push_back(std::move(artifact));
    }
    record["artifacts"] = std::move(artifacts);
    record["comment"] = "ignored by the reader";
    list.push_back(std::move(record));
  }
  nlohmann::ordered_json doc;
  doc["records"] = std::move(list);
  return doc;
}

// For nlohmann-json, -1 means a single line without spaces. 0 would not do for compact, as it
// still breaks lines.
int indent_of(const benchmark::State& state) { return style_of(state) == Style::Compact ? -1 : 2; }

// What dump() does, appending to a string the caller keeps.
void dump_into(std::string& text, const nlohmann::ordered_json& tree, int indent) {
  text.clear();
  // The adapter appends to text by reference, so text must outlive the serializer. Names in
  // nlohmann::detail are library internals and can change with an update.
  nlohmann::detail::serializer<nlohmann::ordered_json> serializer(
      nlohmann::detail::output_adapter<char, std::string>(text), ' ');
  serializer.dump(tree, indent >= 0, false, indent >= 0 ? static_cast<unsigned>(indent) : 0u);
}

// A ratio means little unless both sides wrote the same text; says so once
// per case when they differ.
void check_same_text(benchmark::State& state, const std::string& theirs) {
  // One flag per style and record set, shared by both dump benchmarks, so whichever runs first
  // does the check for a case. Both ranges must be 0 or 1 to stay inside the array.
  static bool checked[2][2] = {};
  bool& done = checked[state.range(0)][state.range(1)];
  if (done) return;
  done = true;
  const std::string ours = write_records(records_of(state), style_of(state));
  if (ours == theirs) return;
  std::size_t at = 0;
  while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
  // The offset is the first differing byte, or the shorter length when one text begins with the
  // other. The benchmark goes on regardless.
  std::fprintf(stderr, "json_bench: nlohmann-json writes other text from byte %zu on\n", at);
}

void BM_NlohmannWriteRecords(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The tree is built inside the timing, so this row shows the full cost of going from structs
    // to text.
    std::string text = records_tree(records_of(state)).dump(indent_of(state));
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_NlohmannWriteRecords)->Apply(apply_write_args);

// Only the dump, of a tree built before the timing.
void BM_NlohmannDumpTree(benchmark::State& state) {
  const nlohmann::ordered_json tree = records_tree(records_of(state));
  check_same_text(state, tree.dump(indent_of(state)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = tree.dump(indent_of(state));
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_NlohmannDumpTree)->Apply(apply_write_args);

void BM_NlohmannDumpTreeReused(benchmark::State& state) {
  const nlohmann::ordered_json tree = records_tree(records_of(state));
  std::string text;
  // The dump before the loop brings text to its full size, so the timed ones write into memory
  // already there.
  dump_into(text, tree, indent_of(state));
  check_same_text(state, text);
  for (auto _ : state) {
    dump_into(text, tree, indent_of(state));
    benchmark::DoNotOptimize(text);
  }
  // text holds the last dump, and each dump of the unchanged tree has the same length.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannDumpTreeReused)->Apply(apply_write_args);

// Runs during static initialisation for its registrations; the bool exists only to give the lambda
// something to initialise.
const bool kPeers = [] {
  for (const char* args : {"/0/0", "/1/0", "/0/1", "/1/1"}) {
    const std::string a = args;
    veltro::bench::compare_with_peer("BM_JsonWriteRecords" + a, "BM_NlohmannWriteRecords" + a);
    // The same row of ours gets a second, stricter peer: one that starts from a finished tree and
    // is not charged for building it.
    veltro::bench::compare_with_peer("BM_JsonWriteRecords" + a, "BM_NlohmannDumpTree" + a);
    veltro::bench::compare_with_peer("BM_JsonWriteRecordsReused" + a, "BM_NlohmannDumpTreeReused" + a);
  }
  return true;
}();

}  // namespace

/*
 * Replaces dialogs with two files in one folder: answers are taken from the front of a JSON array,
 * and requests are appended as JSON lines. Recording and taking are separate calls, and nothing
 * here ties a line to an answer. One mutex serves both files, but it orders only the threads of
 * this process.
 */
#include "gtk/scripted_dialogs.hpp"

#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "json/writer.hpp"
#include "util/fs.hpp"

namespace veltro::shell {

namespace {

// Two dialogs may be open at once; each takes its own answer.
std::mutex& queue_mutex() {
  static std::mutex mutex;
  return mutex;
}

void write_filter(json::Writer& w, const FileFilter& filter) {
  w.begin_object();
  w.member("name", filter.name);
  w.key("extensions").begin_array();
  for (const auto& ext : filter.extensions) w.string(ext);
  w.end_array();
  w.end_object();
}

void append_request_line(const std::filesystem::path& folder, const std::string& line) {
  // The line is complete before the lock is taken; the lock keeps the lines of two dialogs from
  // mixing.
  std::lock_guard lock(queue_mutex());
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::ofstream out(folder / std::string(kScriptedRequestsFile), std::ios::app | std::ios::binary);
  out << line << '\n';
}

}  // namespace

std::optional<std::filesystem::path> take_scripted_answer(const std::filesystem::path& folder) {
  // Held from the read to the write back; otherwise two dialogs could read the same array and take
  // the same answer.
  std::lock_guard lock(queue_mutex());
  const auto path = folder / std::string(kScriptedAnswersFile);
  auto text = read_file(path);
  if (!text) return std::nullopt;
  // With exceptions off, malformed text yields a discarded value, which the next test catches.
  auto doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_array() || doc.empty()) return std::nullopt;
  // Every entry is checked before one is removed, so a single bad entry leaves the whole file
  // untouched.
  for (const auto& entry : doc) {
    if (!entry.is_null() && !entry.is_string()) return std::nullopt;
  }
  // A copy, since the erase below would invalidate a reference to the first element.
  const nlohmann::json first = doc.front();
  doc.erase(doc.begin());
  (void)write_atomic(path, json::dump(doc) + "\n");
  // A cancel is used up like a path: ["/a", null] first gives "/a" and leaves [null], then gives
  // none and leaves [].
  if (first.is_null()) return std::nullopt;
  return std::filesystem::path(first.get<std::string>());
}

void record_dialog_request(const std::filesystem::path& folder, std::string_view kind, std::string_view title,
                           const std::optional<std::string>& proposed_name, const std::optional<FileFilter>& filter) {
  json::Writer w;
  w.begin_object();
  w.member("kind", kind);
  w.member("title", title);
  w.key("proposedName");
  if (proposed_name) {
    w.string(*proposed_name);
  } else {
    // The key is written even without a value, so each line of this kind has the same members.
    w.null();
  }
  w.key("filter");
  if (filter) {
    write_filter(w, *filter);
  } else {
    w.null();
  }
  w.end_object();
  append_request_line(folder, w.take());
}

void record_open_dialog_request(const std::filesystem::path& folder, std::string_view title,
                                const std::vector<FileFilter>& filters) {
  json::Writer w;
  w.begin_object();
  w.member("kind", "open");
  w.member("title", title);
  w.key("proposedName").null();
  w.key("filters").begin_array();
  for (const auto& filter : filters) write_filter(w, filter);
  w.end_array();
  w.end_object();
  append_request_line(folder, w.take());
}

}  // namespace veltro::shell

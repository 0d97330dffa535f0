/*
 * Keeps a bounded list of network requests in memory and mirrors it to a JSON file.
 * load_request_log builds the RequestLog from that file, and each later record call appends an
 * entry and rewrites the file from the whole list. The same per-entry key set is used in both
 * directions, so what write_network_request_log emits, read_network_request_log accepts. The
 * entries are guarded by the log's mutex, while the conversion functions work on their arguments
 * alone and take no lock.
 */
#include "download/request_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <spdlog/spdlog.h>

#include "error/core_error.hpp"
#include "state/set_aside.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace veltro {

namespace {}  // namespace

// Takes the list as it is, without trimming. A log built with 230 entries keeps them until the
// first record call.
RequestLog::RequestLog(std::filesystem::path path, std::deque<NetworkRequestLog> entries)
    : path_(std::move(path)), entries_(std::move(entries)) {}

// The returned vector is built before the lock guard is destroyed, so a record call on another
// thread cannot change the deque during the copy.
std::vector<NetworkRequestLog> RequestLog::snapshot() const {
  std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

void RequestLog::record(std::string_view host, RequestPurpose purpose, std::optional<std::uint16_t> status,
                        std::uint64_t bytes) {
  // One lock across stamping, trimming, serialising and the write, so the
  // log stays in time order, file writes never overlap and the file always
  // holds a whole list.
  std::lock_guard lock(mutex_);
  // The loop below may have to drop more than one entry, because a loaded list can exceed the
  // capacity: 230 loaded entries become 231 here, and 31 are popped from the front to leave 200.
  entries_.push_back(NetworkRequestLog{now_rfc3339(), std::string(host), purpose, status, bytes});
  while (entries_.size() > kRequestLogCapacity) entries_.pop_front();
  // The braces copy the deque into a temporary vector, the type the serialiser takes.
  const std::string text = request_log_to_pretty_json({entries_.begin(), entries_.end()});
  // The entry is not taken back on failure. Since each call writes the full list, the next
  // successful write also brings the file up to date with entries whose own write failed.
  if (auto written = write_atomic(path_, text); !written) {
    spdlog::debug("Netzwerkprotokoll nicht gespeichert: {}", io_error_text(written.error()));
  }
}

void record_network_request(RequestLog& log, std::string_view host, RequestPurpose purpose,
                            std::optional<std::uint16_t> status, std::uint64_t bytes) {
  log.record(host, purpose, status, bytes);
}

void write_network_request_log(json::Writer& w, const NetworkRequestLog& entry) {
  w.begin_object();
  w.member("at", entry.at);
  w.member("host", entry.host);
  w.member("purpose", request_purpose_text(entry.purpose));
  // The key is written even without a status, with null as its value. The test below asks whether
  // a value is held, not whether it is nonzero, so a held 0 would come out as the number 0.
  w.key("status");
  if (entry.status) {
    w.number(*entry.status);
  } else {
    w.null();
  }
  w.member("bytes", entry.bytes);
  w.end_object();
}

json::ReadResult<NetworkRequestLog> read_network_request_log(json::Reader& reader) {
  // These enumerators serve as positions in `fields`, so both lists must keep the same order.
  enum Field : std::size_t { At, Host, Purpose, Status, Bytes };
  json::Fields fields{"at", "host", "purpose", "status", "bytes"};
  NetworkRequestLog entry;
  auto members = json::read_members(
      reader, "struct NetworkRequestLog", fields, [&](std::size_t index) -> json::ReadResult<void> {
        switch (index) {
          case At:
          // Both text members share this branch, and the index picks the target.
          case Host: {
            auto text = reader.read_string();
            if (!text) return json::read_fail(text.error());
            (index == At ? entry.at : entry.host) = std::move(*text);
            return {};
          }
          case Purpose: {
            // The position found in kRequestPurposeNames is cast straight to the enum, so names
            // and enumerators must stay in step: "programDownload" is at position 2 and becomes
            // ProgramDownload.
            auto purpose = reader.read_variant(
                std::vector<std::string_view>(kRequestPurposeNames.begin(), kRequestPurposeNames.end()));
            if (!purpose) return json::read_fail(purpose.error());
            entry.purpose = static_cast<RequestPurpose>(*purpose);
            return {};
          }
          case Status: {
            // Null has to be tried first, because the number read further down is for a present
            // value.
            auto is_null = reader.take_null();
            if (!is_null) return json::read_fail(is_null.error());
            if (*is_null) {
              entry.status.reset();
              return {};
            }
            auto status = reader.read_u16();
            if (!status) return json::read_fail(status.error());
            entry.status = *status;
            return {};
          }
          // Handles Bytes, the one enumerator without its own case. A new field needs a case
          // above, or its value would be read as a byte count.
          default: {
            auto bytes = reader.read_u64();
            if (!bytes) return json::read_fail(bytes.error());
            entry.bytes = *bytes;
            return {};
          }
        }
      });
  if (!members) return json::read_fail(members.error());
  // Status is left out of this list: when it is missing, the optional stays empty, just as it does
  // for null.
  if (auto complete = fields.require(reader, {At, Host, Purpose, Bytes}); !complete) {
    return json::read_fail(complete.error());
  }
  return entry;
}

std::string request_log_to_pretty_json(const std::vector<NetworkRequestLog>& entries) {
  json::Writer writer(json::Style::Pretty);
  writer.begin_array();
  for (const auto& entry : entries) write_network_request_log(writer, entry);
  writer.end_array();
  std::string text = writer.take();
  text.push_back('\n');
  return text;
}

// One bad record fails the whole parse, and the entries read before it are dropped. The capacity
// is not applied here.
json::ReadResult<std::vector<NetworkRequestLog>> parse_request_log(std::string_view text) {
  return json::read_document(text,
                             [](json::Reader& reader) -> json::ReadResult<std::vector<NetworkRequestLog>> {
                               if (auto begun = reader.begin_array("a sequence"); !begun)
                                 return json::read_fail(begun.error());
                               std::vector<NetworkRequestLog> entries;
                               while (true) {
                                 // Two layers: the outer result reports a read error, the inner
                                 // bool says whether another element follows.
                                 auto more = reader.has_next();
                                 if (!more) return json::read_fail(more.error());
                                 if (!*more) break;
                                 auto entry = read_network_request_log(reader);
                                 if (!entry) return json::read_fail(entry.error());
                                 entries.push_back(std::move(*entry));
                               }
                               return entries;
                             });
}

std::shared_ptr<RequestLog> load_request_log(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  // A first start takes this way out, before the set-aside step and without a warning.
  if (!bytes && bytes.error().kind == OsErrorKind::NotFound) return std::make_shared<RequestLog>(path);
  if (bytes) {
    // An empty array counts as a good file and gives an empty log.
    if (auto entries = parse_request_log(*bytes)) {
      return std::make_shared<RequestLog>(path,
                                          std::deque<NetworkRequestLog>(entries->begin(), entries->end()));
    }
  }
  // Keep a damaged log for inspection instead of letting the next request
  // overwrite it unseen.
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  // The move is tried just when the path can be queried without error; otherwise the empty log is
  // returned with no warning.
  if (!ec) {
    if (auto moved = set_aside_corrupt_file(path)) {
      spdlog::warn("network-log.json war ungültig und liegt jetzt in {}", path_text(*moved));
    } else {
      spdlog::warn("network-log.json konnte nicht beiseite gelegt werden: {}", io_error_text(moved.error()));
    }
  }
  return std::make_shared<RequestLog>(path);
}

}  // namespace veltro

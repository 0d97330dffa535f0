#pragma once

// The log of the download client's recent requests: at most 200 entries,
// oldest first, mirrored to network-log.json in the data folder so the list
// survives a restart. Nothing of it is sent anywhere.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "json/writer.hpp"

namespace veltro {

enum class RequestPurpose : std::uint8_t { Catalog, AppUpdate, ProgramDownload, ModelDownload };

inline constexpr std::array<std::string_view, 4> kRequestPurposeNames = {"catalog", "appUpdate",
                                                                         "programDownload", "modelDownload"};

constexpr std::string_view request_purpose_text(RequestPurpose purpose) {
  return kRequestPurposeNames[static_cast<std::size_t>(purpose)];
}

// One logged request.
struct NetworkRequestLog {
  std::string at;  // RFC 3339, UTC, whole seconds
  std::string host;
  RequestPurpose purpose = RequestPurpose::Catalog;
  std::optional<std::uint16_t> status;  // none: no response arrived
  std::uint64_t bytes = 0;              // body bytes received; 0 when not counted
  bool operator==(const NetworkRequestLog&) const = default;
};

inline constexpr std::size_t kRequestLogCapacity = 200;

class RequestLog {
 public:
  explicit RequestLog(std::filesystem::path path, std::deque<NetworkRequestLog> entries = {});
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // All entries, oldest first, copied under the lock.
  std::vector<NetworkRequestLog> snapshot() const;

  // Stamps the entry with the current time, appends it, trims to the newest
  // 200 and rewrites the file, all under the lock. A failed write is only a
  // debug line; the entry stays in memory.
  void record(std::string_view host, RequestPurpose purpose, std::optional<std::uint16_t> status,
              std::uint64_t bytes);

 private:
  std::filesystem::path path_;
  mutable std::mutex mutex_;
  std::deque<NetworkRequestLog> entries_;
};

// Reads `path` (network-log.json). Missing: an empty log. Unreadable or not a
// list of records: moved aside with a warning, then an empty log. All
// records of a good file are kept, in file order, even beyond 200.
std::shared_ptr<RequestLog> load_request_log(const std::filesystem::path& path);

// Logs one request now (RequestLog::record).
void record_network_request(RequestLog& log, std::string_view host, RequestPurpose purpose,
                            std::optional<std::uint16_t> status, std::uint64_t bytes);

// Object with the keys at, host, purpose, status (null when none), bytes.
void write_network_request_log(json::Writer& writer, const NetworkRequestLog& entry);
// "at", "host", "purpose", "bytes" required; "status" may be missing or null;
// a known key twice is an error; other keys are skipped.
json::ReadResult<NetworkRequestLog> read_network_request_log(json::Reader& reader);

// The file form: a pretty array, oldest first, with a final line feed.
std::string request_log_to_pretty_json(const std::vector<NetworkRequestLog>& entries);
json::ReadResult<std::vector<NetworkRequestLog>> parse_request_log(std::string_view text);

}  // namespace veltro

#pragma once

// Large files (program archives) downloaded into a resumable partial file:
// one attempt (download_file) and the retry loop around it
// (download_with_retry). Bytes go to disk chunk by chunk; the body is never
// held whole in memory.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <tl/expected.hpp>

#include "download/http_client.hpp"
#include "download/partial.hpp"
#include "error/core_error.hpp"
#include "jobs/cancel.hpp"

namespace veltro {

inline constexpr std::chrono::milliseconds kProgressInterval{100};
inline constexpr std::chrono::seconds kMaxRetryAfter{60};
inline constexpr std::chrono::milliseconds kDefaultRetryDelay{1000};

struct DownloadStarted {
  std::uint64_t total = 0;
  bool operator==(const DownloadStarted&) const = default;
};
struct DownloadProgress {
  std::uint64_t downloaded = 0, total = 0, bytes_per_second = 0;
  bool operator==(const DownloadProgress&) const = default;
};
struct DownloadResumed {
  std::uint64_t from_byte = 0;
  bool operator==(const DownloadResumed&) const = default;
};
struct DownloadRetrying {
  std::uint32_t attempt = 0, max_attempts = 0;
  std::uint64_t delay_ms = 0;
  std::string reason;
  bool operator==(const DownloadRetrying&) const = default;
};
using DownloadEvent = std::variant<DownloadStarted, DownloadProgress, DownloadResumed, DownloadRetrying>;

// Called synchronously, in event order, on the thread running the download.
using DownloadEventSink = std::function<void(const DownloadEvent&)>;

// How one attempt failed.
struct AttemptError {
  struct Retry {
    DownloadError error;
    // Replaces the request's pause when set (may be zero).
    std::optional<std::chrono::milliseconds> retry_after;
  };
  struct Fatal {
    DownloadError error;
  };
  std::variant<Retry, Fatal> v;

  const DownloadError& error() const;
  bool retry() const { return std::holds_alternative<Retry>(v); }
};

// One attempt: decides whether to resume, sends one GET on the normal client,
// classifies the answer, streams the body into the partial file and finishes
// the download. Blocks the calling thread.
tl::expected<DownloadOutcome, AttemptError> download_file(const HttpClients& clients,
                                                          const DownloadRequest& request,
                                                          const DownloadEventSink& on_event,
                                                          const CancellationToken& token);

// Started, then up to max_attempts attempts with the pauses of the request
// (or the server's Retry-After, at most 60 s), a Retrying event before each
// further attempt; the last attempt's error when all fail.
tl::expected<DownloadOutcome, DownloadError> download_with_retry(const HttpClients& clients,
                                                                 const DownloadRequest& request,
                                                                 const DownloadEventSink& on_event,
                                                                 const CancellationToken& token);

// Header values. An unsigned decimal with an optional "+", trimmed of white
// space; anything else is no number.
std::optional<std::uint64_t> parse_header_u64(std::optional<std::string_view> text);
// The same without trimming.
std::optional<std::uint64_t> parse_content_length(std::optional<std::string_view> text);

struct ContentRange {
  std::uint64_t start = 0;
  std::optional<std::uint64_t> total;  // none for "*" or an unreadable total
  bool operator==(const ContentRange&) const = default;
};
// "bytes S-E/T"; nullopt when invalid.
std::optional<ContentRange> parse_content_range(std::optional<std::string_view> text);

}  // namespace veltro

#pragma once

// Partial downloads on disk: "{name}.part" holds the first bytes of the file,
// its sidecar "{name}.part.json" records where they came from (URL, the
// server's validators, the whole size), so a later attempt, also after a
// restart, can continue with a range request. finish_download checks the
// digest and moves the partial file into place.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "download/request_log.hpp"
#include "error/core_error.hpp"
#include "jobs/cancel.hpp"
#include "json/reader.hpp"
#include "net/url.hpp"

namespace veltro {

using Sha256Bytes = std::array<unsigned char, 32>;

// The sidecar of a partial file.
struct PartMeta {
  std::string url;  // the URL's normalised text
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
  std::uint64_t expected_size = 0;
  bool operator==(const PartMeta&) const = default;
};

// "x.zip.part" -> "x.zip.part.json", same folder. No file access.
std::filesystem::path part_meta_path(const std::filesystem::path& part_path);

// Compact JSON with the keys url, etag, lastModified, expectedSize (absent
// values as null), no final line feed.
std::string part_meta_to_json(const PartMeta& meta);
// "url" and "expectedSize" required, "etag"/"lastModified" may be missing or
// null, other keys skipped, a key twice or trailing text is an error.
json::ReadResult<PartMeta> parse_part_meta(std::string_view text);
// The sidecar of `part_path`, or nullopt when missing, unreadable or invalid.
std::optional<PartMeta> load_part_meta(const std::filesystem::path& part_path);

// The bytes of the partial file a download of `url_text` with this size can
// resume from: its length when the sidecar names the same URL (byte for byte)
// and size and the file is shorter than that size; 0 otherwise. Never fails.
std::uint64_t read_part_meta(const std::filesystem::path& part_path, std::string_view url_text,
                             std::uint64_t expected_size);

// Deletes the partial file, then its sidecar; failures are ignored.
void remove_partial(const std::filesystem::path& part_path);

// One download as the caller asks for it.
struct DownloadRequest {
  Url url;
  std::filesystem::path part_path;  // the caller's "{name}.part"
  std::filesystem::path dest_path;
  std::string label;  // names the download in size and digest messages
  // The pause after the 1st, 2nd, ... failed attempt; the last entry repeats;
  // empty: 1 s.
  std::vector<std::chrono::milliseconds> retry_delays;
  std::uint64_t expected_size = 0;
  Sha256Bytes expected_sha256{};
  std::uint32_t max_attempts = 1;  // 0 counts as 1
  RequestPurpose purpose = RequestPurpose::ProgramDownload;
};

struct DownloadOutcome {
  std::filesystem::path path;  // dest_path
  std::uint64_t size = 0;      // expected_size
  Sha256Bytes sha256{};        // computed from the file's bytes
  bool operator==(const DownloadOutcome&) const = default;
};

// Hashes the complete partial file (1 MiB steps, the token asked before each),
// compares with the expected digest, on a mismatch deletes the partial file and
// its sidecar (Checksum/ChecksumMismatch with label and both digests in
// lower-case hex), otherwise renames it onto dest_path (retrying for up to
// 10 s while the error may pass) and deletes the sidecar.
tl::expected<DownloadOutcome, DownloadError> finish_download(const DownloadRequest& request,
                                                             const CancellationToken& token);

// As finish_download with the digest already computed while the bytes arrived.
tl::expected<DownloadOutcome, DownloadError> finish_download_with_digest(const DownloadRequest& request,
                                                                         const Sha256Bytes& digest);

}  // namespace veltro

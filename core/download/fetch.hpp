#pragma once

// Small documents fetched whole into memory (catalogs, signatures) through
// the strict client, with a byte limit, up to three attempts and cancellation.

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "download/http_client.hpp"
#include "download/request_log.hpp"
#include "error/core_error.hpp"
#include "jobs/cancel.hpp"
#include "net/url.hpp"

namespace veltro {

// The limits the callers pass.
inline constexpr std::uint64_t kCatalogFetchLimit = 2 * 1024 * 1024;
inline constexpr std::uint64_t kCatalogSignatureFetchLimit = 16 * 1024;
inline constexpr std::uint64_t kArtifactSignatureFetchLimit = 64 * 1024;

// The pauses before the second and the third attempt.
inline constexpr std::array<std::chrono::milliseconds, 2> kFetchRetryPauses = {
    std::chrono::milliseconds{1000}, std::chrono::milliseconds{3000}};

// The whole body, or: the policy's error (unsent, unlogged); Http for a status
// outside 2xx (retried for 5xx); TooLarge when the announced length or the
// bytes read exceed `limit` (never retried); Network from the transfer
// (retried when retryable); Cancelled when the token fires during a wait.
// One retry per entry of `pauses`. Blocks the calling thread.
tl::expected<std::string, DownloadError> fetch_bytes(
    const HttpClients& clients, const Url& url, std::uint64_t limit, RequestPurpose purpose,
    const CancellationToken& token, std::span<const std::chrono::milliseconds> pauses = kFetchRetryPauses);

}  // namespace veltro

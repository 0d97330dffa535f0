#pragma once

// The progress messages of one program install, as the install dialog gets
// them on the "onEvent" channel of install_start: one compact JSON object per
// event, "type" first, every key always present.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "programs/installation_view.hpp"

namespace veltro {

// The steps of an install in the order they run; verifySignature only when the
// catalog names a publisher signature. The JSON texts are also the job's phase.
enum class InstallPhase : std::uint8_t {
  Download,
  VerifyChecksum,
  VerifySignature,
  Extract,
  CheckContent,
  Register
};

std::string_view install_phase_json(InstallPhase phase);

struct InstallEvent {
  struct Started {
    std::string job_id;
    std::uint64_t total_bytes = 0;  // the artifact's size from the catalog
    bool operator==(const Started&) const = default;
  };
  struct Phase {
    InstallPhase phase = InstallPhase::Download;
    bool operator==(const Phase&) const = default;
  };
  struct DownloadProgress {
    std::uint64_t downloaded_bytes = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t bytes_per_second = 0;
    bool operator==(const DownloadProgress&) const = default;
  };
  struct Resumed {
    std::uint64_t from_byte = 0;
    bool operator==(const Resumed&) const = default;
  };
  struct Retrying {
    std::uint32_t attempt = 0;  // the attempt about to start
    std::uint32_t max_attempts = 0;
    std::uint64_t delay_ms = 0;
    std::string reason;  // display text of the failure
    bool operator==(const Retrying&) const = default;
  };
  struct Verified {
    std::string sha256;              // the catalog's
    bool signature_checked = false;  // a publisher signature was fetched and verified
    bool operator==(const Verified&) const = default;
  };
  struct ExtractProgress {
    std::uint64_t entries_done = 0;
    std::optional<std::uint64_t> entries_total;  // none while the extractor does not know
    std::uint64_t bytes_written = 0;
    bool operator==(const ExtractProgress&) const = default;
  };
  struct Finished {
    InstallationView installation;
    bool operator==(const Finished&) const = default;
  };

  std::variant<Started, Phase, DownloadProgress, Resumed, Retrying, Verified, ExtractProgress, Finished> v;
  bool operator==(const InstallEvent&) const = default;
};

// Compact JSON: {"type":"started","jobId",..,"totalBytes"}, {"type":"phase","phase"},
// {"type":"downloadProgress","downloadedBytes","totalBytes","bytesPerSecond"},
// {"type":"resumed","fromByte"}, {"type":"retrying","attempt","maxAttempts","delayMs","reason"},
// {"type":"verified","sha256","signatureChecked"},
// {"type":"extractProgress","entriesDone","entriesTotal" (or null),"bytesWritten"},
// {"type":"finished","installation": InstallationView}.
std::string install_event_json(const InstallEvent& event);

// Where an install sends its events, one at a time and in order.
using InstallEventSink = std::function<void(InstallEvent)>;

}  // namespace veltro

#pragma once

// The active program catalog of the App: chosen once at start-up from the
// built-in and the cached copy, read lock-free by every operation that needs
// it, and replaced as a whole only by a refresh. Beside it the store keeps the
// highest catalog sequence ever accepted (the rollback guard) and the outcome
// of the latest refresh.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "catalog/builtin.hpp"
#include "catalog/load.hpp"
#include "error/app_error.hpp"
#include "json/writer.hpp"

namespace veltro {

// What the front end is told about the active catalog ("catalog_status", and
// the payload of "catalog:updated").
struct CatalogStatus {
  std::optional<std::string> source_url;  // remote only
  std::uint32_t schema_version = 0;
  std::uint64_t sequence = 0;
  std::string generated_at;  // as written in the document
  std::string expires_at;
  bool expired = false;  // the catalog had passed expiresAt when it was loaded
  CatalogSource source = CatalogSource::Embedded;
  std::optional<std::string> last_check_at;  // end of the latest refresh, RFC 3339
  std::optional<AppError> last_error;        // error of the latest refresh

  bool operator==(const CatalogStatus&) const = default;
};

// {"sourceUrl","schemaVersion","sequence","generatedAt","expiresAt","expired",
//  "source","lastCheckAt","lastError"} in this order; absent values are null.
void write_catalog_status(json::Writer& writer, const CatalogStatus& status);
// The same as compact text.
std::string catalog_status_json(const CatalogStatus& status);
// The same as a value tree (keys in byte order when written out).
nlohmann::json catalog_status_to_value(const CatalogStatus& status);

// What the opening chose, handed to the store's constructor.
struct CatalogOpening {
  std::filesystem::path dir;  // <data folder>/catalog
  std::vector<TrustedKey> trusted_keys;
  SemVer app_version;
  std::shared_ptr<const LoadedCatalog> current;
  std::uint64_t highest_sequence = 0;
};

// The file names of the cache inside the catalog folder.
inline constexpr std::string_view kCatalogCacheFile = "catalog.json";
inline constexpr std::string_view kCatalogCacheSignatureFile = "catalog.json.minisig";

// Loads the built-in catalog (its failure is the result), then the cached one
// from `dir` when both files can be read (the signature as UTF-8), and keeps
// the cache only when its sequence is above the built-in one and at least
// `persisted_highest`. A rejected cache and a cache below the highest sequence
// seen are logged as warnings; a missing or unreadable one silently gives the
// built-in catalog. The highest sequence is the larger of `persisted_highest`
// and the chosen catalog's. Nothing is written.
tl::expected<CatalogOpening, CatalogError> open_catalog(
    std::filesystem::path dir, std::vector<TrustedKey> trusted_keys, const DownloadPolicy& policy,
    SemVer app_version, std::uint64_t persisted_highest,
    std::string_view builtin_text = builtin_catalog_text(),
    std::string_view builtin_signature = builtin_catalog_signature());

class CatalogStore {
 public:
  explicit CatalogStore(CatalogOpening opening);
  CatalogStore(const CatalogStore&) = delete;
  CatalogStore& operator=(const CatalogStore&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  const std::vector<TrustedKey>& trusted_keys() const { return trusted_keys_; }
  const SemVer& app_version() const { return app_version_; }

  // The active catalog: one atomic load, never blocks; the reference stays
  // valid however long it is held.
  std::shared_ptr<const LoadedCatalog> current() const;
  std::uint64_t highest_sequence() const;

  // Low-level parts of a refresh: swaps in a new catalog unchecked, raises the
  // highest sequence with an atomic maximum (never lowers it; returns the
  // value now held) and records the outcome of a refresh. A refresh applies a
  // fetched catalog through accept_fetched, which checks before it swaps.
  void replace_current(std::shared_ptr<const LoadedCatalog> next);
  std::uint64_t raise_highest_sequence(std::uint64_t seen);
  void set_refresh_outcome(std::string last_check_at, std::optional<AppError> last_error);

  // Refreshes run one at a time: each holds this lock from its first fetch to
  // its status update. Two overlapping refreshes could otherwise swap in the
  // older catalog last and leave a cache pair that does not match it.
  [[nodiscard]] std::unique_lock<std::mutex> lock_refresh();

  // The apply step of a refresh, under the lock from lock_refresh. A catalog
  // below the highest sequence seen (or below the active one) is Rollback; one
  // with the active catalog's sequence changes nothing and gives false.
  // Otherwise `text` and `signature` are written as the cache pair (a failed
  // write is the I/O error, and a catalog.json already written stays), the
  // highest sequence is raised and `next` becomes current: true.
  tl::expected<bool, CatalogError> accept_fetched(const std::unique_lock<std::mutex>& refresh_lock,
                                                  std::shared_ptr<const LoadedCatalog> next,
                                                  std::string_view text, std::string_view signature);

 private:
  friend CatalogStatus catalog_status_snapshot(const CatalogStore& store);

  const std::filesystem::path dir_;
  const std::vector<TrustedKey> trusted_keys_;
  const SemVer app_version_;
  std::atomic<std::shared_ptr<const LoadedCatalog>> current_;
  std::atomic<std::uint64_t> highest_sequence_;

  std::mutex refresh_mutex_;

  mutable std::mutex status_mutex_;
  std::optional<std::string> last_check_at_;
  std::optional<AppError> last_error_;
};

// A consistent copy of the status: the catalog facts from one reference to
// the current catalog, the refresh outcome under the status lock.
CatalogStatus catalog_status_snapshot(const CatalogStore& store);

}  // namespace veltro

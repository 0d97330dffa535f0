#include "catalog/store.hpp"

#include <algorithm>
#include <cassert>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {

void write_catalog_status(json::Writer& w, const CatalogStatus& s) {
  w.begin_object();
  w.key("sourceUrl");
  if (s.source_url) {
    w.string(*s.source_url);
  } else {
    w.null();
  }
  w.member("schemaVersion", s.schema_version);
  w.member("sequence", s.sequence);
  w.member("generatedAt", s.generated_at);
  w.member("expiresAt", s.expires_at);
  w.member("expired", s.expired);
  w.member("source", catalog_source_name(s.source));
  w.key("lastCheckAt");
  if (s.last_check_at) {
    w.string(*s.last_check_at);
  } else {
    w.null();
  }
  w.key("lastError");
  if (s.last_error) {
    write_app_error(w, *s.last_error);
  } else {
    w.null();
  }
  w.end_object();
}

std::string catalog_status_json(const CatalogStatus& status) {
  json::Writer w;
  write_catalog_status(w, status);
  return w.take();
}

nlohmann::json catalog_status_to_value(const CatalogStatus& s) {
  nlohmann::json v = nlohmann::json::object();
  v["sourceUrl"] = s.source_url ? nlohmann::json(*s.source_url) : nlohmann::json(nullptr);
  v["schemaVersion"] = s.schema_version;
  v["sequence"] = s.sequence;
  v["generatedAt"] = s.generated_at;
  v["expiresAt"] = s.expires_at;
  v["expired"] = s.expired;
  v["source"] = std::string(catalog_source_name(s.source));
  v["lastCheckAt"] = s.last_check_at ? nlohmann::json(*s.last_check_at) : nlohmann::json(nullptr);
  v["lastError"] = s.last_error ? app_error_to_value(*s.last_error) : nlohmann::json(nullptr);
  return v;
}

namespace {

// The signature of a catalog.json being replaced, on disk before the new
// catalog.json and removed once the signature file holds it too: a stop
// between the two files leaves a pair that one of the signatures fits.
constexpr std::string_view kCatalogCacheNextSignatureFile = "catalog.json.minisig.next";

// A signature file's text, when it can be read and is UTF-8.
std::optional<std::string> read_signature(const std::filesystem::path& path) {
  auto signature = read_file(path);
  if (!signature || lossy_utf8(*signature) != *signature) return std::nullopt;
  return std::move(*signature);
}

struct CachedPair {
  std::string text;
  std::string signature;
  // Left by a replacement that stopped before its end; it may be the one
  // that fits the catalog.json on disk.
  std::optional<std::string> next_signature;
};

// The cached pair, when both files can be read and the signature is UTF-8.
// Anything less means there is no cache; nothing is logged.
std::optional<CachedPair> read_cache(const std::filesystem::path& dir) {
  auto text = read_file(dir / kCatalogCacheFile);
  if (!text) return std::nullopt;
  auto next = read_signature(dir / kCatalogCacheNextSignatureFile);
  auto signature = read_signature(dir / kCatalogCacheSignatureFile);
  if (!signature && !next) return std::nullopt;
  if (!signature) return CachedPair{std::move(*text), std::move(*next), std::nullopt};
  return CachedPair{std::move(*text), std::move(*signature), std::move(next)};
}

}  // namespace

tl::expected<CatalogOpening, CatalogError> open_catalog(std::filesystem::path dir,
                                                        std::vector<TrustedKey> trusted_keys,
                                                        const DownloadPolicy& policy, SemVer app_version,
                                                        std::uint64_t persisted_highest,
                                                        std::string_view builtin_text,
                                                        std::string_view builtin_signature) {
  auto builtin = load_catalog(builtin_text, builtin_signature, trusted_keys, policy, app_version,
                              CatalogSource::Embedded);
  if (!builtin) return tl::unexpected(std::move(builtin.error()));
  auto chosen = std::make_shared<const LoadedCatalog>(std::move(*builtin));
  const std::uint64_t b = chosen->catalog->sequence;

  if (auto cache = read_cache(dir)) {
    auto cached =
        load_catalog(cache->text, cache->signature, trusted_keys, policy, app_version, CatalogSource::Cache);
    if (!cached && cache->next_signature) {
      auto next = load_catalog(cache->text, *cache->next_signature, trusted_keys, policy, app_version,
                               CatalogSource::Cache);
      if (next) cached = std::move(next);
    }
    if (!cached) {
      spdlog::warn("zwischengespeicherter Katalog ungültig und ignoriert: {}",
                   catalog_error_text(cached.error()));
    } else if (const std::uint64_t c = cached->catalog->sequence; c > b) {
      // The built-in catalog is never compared with the highest sequence seen;
      // only a newer cache has to reach it.
      if (c >= persisted_highest) {
        chosen = std::make_shared<const LoadedCatalog>(std::move(*cached));
      } else {
        spdlog::warn(
            "zwischengespeicherter Katalog (Sequenz {}) liegt unter der höchsten gesehenen ({}) und wird "
            "ignoriert",
            c, persisted_highest);
      }
    }
  }

  CatalogOpening opening;
  opening.dir = std::move(dir);
  opening.trusted_keys = std::move(trusted_keys);
  opening.app_version = std::move(app_version);
  opening.highest_sequence = std::max(persisted_highest, chosen->catalog->sequence);
  opening.current = std::move(chosen);
  return opening;
}

CatalogStore::CatalogStore(CatalogOpening opening)
    : dir_(std::move(opening.dir)),
      trusted_keys_(std::move(opening.trusted_keys)),
      app_version_(std::move(opening.app_version)),
      current_(std::move(opening.current)),
      highest_sequence_(opening.highest_sequence) {}

std::shared_ptr<const LoadedCatalog> CatalogStore::current() const { return current_.load(); }

std::uint64_t CatalogStore::highest_sequence() const { return highest_sequence_.load(); }

void CatalogStore::replace_current(std::shared_ptr<const LoadedCatalog> next) {
  current_.store(std::move(next));
}

std::uint64_t CatalogStore::raise_highest_sequence(std::uint64_t seen) {
  std::uint64_t held = highest_sequence_.load();
  while (held < seen && !highest_sequence_.compare_exchange_weak(held, seen)) {
  }
  return std::max(held, seen);
}

std::unique_lock<std::mutex> CatalogStore::lock_refresh() { return std::unique_lock(refresh_mutex_); }

tl::expected<bool, CatalogError> CatalogStore::accept_fetched(
    const std::unique_lock<std::mutex>& refresh_lock, std::shared_ptr<const LoadedCatalog> next,
    std::string_view text, std::string_view signature) {
  // Only refreshes swap, and they hold the lock, so nothing can change the
  // active catalog or the highest sequence between these checks and the swap.
  assert(refresh_lock.mutex() == &refresh_mutex_ && refresh_lock.owns_lock());
  (void)refresh_lock;
  const std::uint64_t offered = next->catalog->sequence;
  const std::uint64_t active = current()->catalog->sequence;
  const std::uint64_t highest = highest_sequence();
  if (offered < highest || offered < active) {
    return tl::unexpected(CatalogError{CatalogError::Rollback{std::max(highest, active), offered}});
  }
  if (offered == active) return false;
  // Each file is replaced whole, but not the two together: the new
  // signature goes first to a file of its own, so whichever step the writing
  // stops at, one of the signatures on disk fits the catalog.json there.
  for (const auto& [name, bytes] : {std::pair{kCatalogCacheNextSignatureFile, signature},
                                    std::pair{kCatalogCacheFile, text},
                                    std::pair{kCatalogCacheSignatureFile, signature}}) {
    if (auto written = write_atomic(dir_ / name, bytes); !written) {
      return tl::unexpected(CatalogError{std::move(written.error())});
    }
  }
  std::error_code ec;
  std::filesystem::remove(dir_ / kCatalogCacheNextSignatureFile, ec);
  raise_highest_sequence(offered);
  replace_current(std::move(next));
  return true;
}

void CatalogStore::set_refresh_outcome(std::string last_check_at, std::optional<AppError> last_error) {
  const std::lock_guard lock(status_mutex_);
  last_check_at_ = std::move(last_check_at);
  last_error_ = std::move(last_error);
}

CatalogStatus catalog_status_snapshot(const CatalogStore& store) {
  const auto current = store.current();
  CatalogStatus status;
  const std::lock_guard lock(store.status_mutex_);
  status.source_url = current->source_url;
  status.schema_version = current->catalog->schema_version;
  status.sequence = current->catalog->sequence;
  status.generated_at = current->catalog->generated_at;
  status.expires_at = current->catalog->expires_at;
  status.expired = current->expired();
  status.source = current->source;
  status.last_check_at = store.last_check_at_;
  status.last_error = store.last_error_;
  return status;
}

}  // namespace veltro

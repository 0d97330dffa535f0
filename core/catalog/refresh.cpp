/*
 * Turns a list of source addresses into at most one new active catalog. refresh_from_sources takes
 * the store's refresh lock and passes it through try_sources and try_source down to
 * accept_fetched, so fetching, checking and swapping happen under one lock. Errors travel back the
 * same way, ranked so that the most telling one survives, and end up in the store's status as well
 * as in the result. refresh_catalog then saves the sequence and sends the events after that lock
 * has been released.
 */
#include "catalog/refresh.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <spdlog/spdlog.h>

#include "catalog/load.hpp"
#include "download/fetch.hpp"
#include "error/convert.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace veltro {

void write_catalog_refresh_result(json::Writer& w, const CatalogRefreshResult& result) {
  w.begin_object();
  w.key("status");
  write_catalog_status(w, result.status);
  w.member("changed", result.changed);
  w.end_object();
}

std::string catalog_refresh_result_json(const CatalogRefreshResult& result) {
  json::Writer w;
  write_catalog_refresh_result(w, result);
  return w.take();
}

namespace {

// Cancellation sits two variants deep: a DownloadError inside the CatalogError, and Cancelled
// inside that. cancelled_error builds the same shape, so a stop between sources and a stop during
// a fetch are recognised alike.
bool is_cancelled(const CatalogError& error) {
  const auto* download = std::get_if<DownloadError>(&error.v);
  return download && std::holds_alternative<Cancelled>(download->v);
}

CatalogError cancelled_error() { return CatalogError{DownloadError{Cancelled{}}}; }

// One source: fetch both bodies, load them, apply the catalog.
tl::expected<bool, CatalogError> try_source(CatalogStore& store,
                                            const std::unique_lock<std::mutex>& refresh_lock, const Url& url,
                                            const CatalogFetch& fetch, const DownloadPolicy& policy,
                                            const CancellationToken& cancel) {
  const std::string url_text = url.text();
  auto body = fetch(url, kCatalogFetchLimit, cancel);
  if (!body) return tl::unexpected(CatalogError{std::move(body.error())});

  // The suffix goes onto the text of the address, so "catalog.json" becomes
  // "catalog.json.minisig", and the result is parsed again because fetch takes a Url.
  auto signature_url = parse_url(url_text + ".minisig");
  if (!signature_url) {
    return tl::unexpected(CatalogError{CatalogError::Parse{std::move(signature_url.error())}});
  }
  auto signature_body = fetch(*signature_url, kCatalogSignatureFetchLimit, cancel);
  if (!signature_body) return tl::unexpected(CatalogError{std::move(signature_body.error())});
  const std::string_view signature = *signature_body;
  // A signature that lossy_utf8 would alter is refused. read_signature in the store applies the
  // same test to the cached file, so a signature stored from here can pass it at the next start.
  if (lossy_utf8(signature) != signature) {
    return tl::unexpected(CatalogError{CatalogError::Signature{"Signatur ist kein Text"}});
  }

  // Both views point into the fetched bodies, which must outlive accept_fetched: it writes these
  // exact bytes to the cache, since the signature fits no other form of the text.
  const std::string_view text = *body;
  auto loaded = load_catalog(text, signature, store.trusted_keys(), policy, store.app_version(),
                             CatalogSource::Remote, url_text);
  if (!loaded) return tl::unexpected(std::move(loaded.error()));
  return store.accept_fetched(refresh_lock, std::make_shared<const LoadedCatalog>(std::move(*loaded)), text,
                              signature);
}

tl::expected<bool, CatalogError> try_sources(CatalogStore& store,
                                             const std::unique_lock<std::mutex>& refresh_lock,
                                             const CatalogFetch& fetch, const DownloadPolicy& policy,
                                             const CancellationToken& cancel,
                                             std::span<const std::string_view> sources) {
  // Sources that do not parse are dropped without a log entry; only an empty remainder is an
  // error. That check also guarantees that the loop below runs at least once.
  std::vector<Url> urls;
  for (const auto source : sources) {
    if (auto url = parse_url(source)) urls.push_back(std::move(*url));
  }
  if (urls.empty()) {
    return tl::unexpected(CatalogError{CatalogError::Parse{"keine Katalogquelle konfiguriert"}});
  }

  std::optional<CatalogError> kept;
  for (const auto& url : urls) {
    // A cancel seen here discards the kept error of earlier sources and reports Cancelled instead.
    if (cancel.is_cancelled()) return tl::unexpected(cancelled_error());
    auto outcome = try_source(store, refresh_lock, url, fetch, policy, cancel);
    // A result of false ends the search too: the source delivered the sequence that is already
    // active, so later sources are not asked.
    if (outcome) return *outcome;
    spdlog::info("Katalogquelle {} nicht nutzbar: {}", url.text(), catalog_error_text(outcome.error()));
    // The strict comparison keeps the earliest error among equals: with ranks 1, 2, 2 the second
    // source's error is returned.
    if (!kept || catalog_error_rank(outcome.error()) > catalog_error_rank(*kept)) {
      kept = std::move(outcome.error());
    }
    // Testing the kept error is enough, because a cancelled fetch has the highest rank and has
    // just replaced whatever was kept before.
    if (is_cancelled(*kept)) break;
  }
  return tl::unexpected(std::move(*kept));
}

}  // namespace

int catalog_error_rank(const CatalogError& error) {
  // Has to come before the visit, where a cancelled DownloadError would fall into the last branch
  // and rank 1.
  if (is_cancelled(error)) return 4;
  return std::visit(
      [](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, CatalogError::Rollback> ||
                      std::is_same_v<T, CatalogError::Incompatible>) {
          return 3;
        } else if constexpr (std::is_same_v<T, CatalogError::Signature> ||
                             std::is_same_v<T, CatalogError::UnknownKey>) {
          return 2;
        } else {
          return 1;
        }
      },
      error.v);
}

tl::expected<bool, CatalogError> refresh_from_sources(CatalogStore& store, const CatalogFetch& fetch,
                                                      const DownloadPolicy& policy,
                                                      const CancellationToken& cancel,
                                                      std::span<const std::string_view> sources) {
  // A second refresh waits here until the first one has returned, so its outcome below is recorded
  // before the next one starts.
  const auto refresh_lock = store.lock_refresh();
  auto outcome = try_sources(store, refresh_lock, fetch, policy, cancel, sources);
  // Success, changed or not, passes no error and so clears the one left by an earlier refresh.
  store.set_refresh_outcome(now_rfc3339(),
                            outcome ? std::nullopt : std::optional(app_error_from_catalog(outcome.error())));
  return outcome;
}

Result<CatalogRefreshResult> refresh_catalog(CatalogStore& store, StateStore& state, const EventSink& events,
                                             const CatalogFetch& fetch, const DownloadPolicy& policy,
                                             std::span<const std::string_view> sources) {
  return refresh_catalog(store, state, events, fetch, policy, CancellationToken{}, sources);
}

Result<CatalogRefreshResult> refresh_catalog(CatalogStore& store, StateStore& state, const EventSink& events,
                                             const CatalogFetch& fetch, const DownloadPolicy& policy,
                                             const CancellationToken& cancel,
                                             std::span<const std::string_view> sources) {
  auto changed = refresh_from_sources(store, fetch, policy, cancel, sources);

  // Saved after every refresh, so a catalog once accepted keeps older ones
  // out after a restart even when the cache files are lost.
  const std::uint64_t highest = store.highest_sequence();
  (void)state.update([highest](PersistedState& saved) {
    // The maximum keeps the saved value from dropping: with 12 saved and 9 in the store, 12 stays.
    saved.catalog_highest_sequence = std::max(saved.catalog_highest_sequence, highest);
  });

  // The error is returned only now, so that a failed refresh has saved the sequence as well.
  if (!changed) return fail(CoreError{std::move(changed.error())});
  CatalogRefreshResult result{catalog_status_snapshot(store), *changed};
  if (result.changed) {
    send_event(events, CatalogUpdated{result.status});
    send_event(events, ProgramsChanged{ProgramsChangeReason::CatalogChanged});
  }
  return result;
}

}  // namespace veltro
